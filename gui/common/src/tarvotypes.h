#pragma once

#include "gui/common/src/enumnametable.h"

namespace gui::common {

// The instrument model. Its text is the model field of the identification reply. Fixed to int:
// any int may reach the conversions (and must get the enum-value failure, not undefined behaviour).
enum TarvoType : int {
    InvalidTarvoType = -1,
    TarvoS1x = 1,
    TarvoS1 = 2,
    TarvoM4 = 3,
    TarvoP7 = 4,
    TarvoP9 = 5,
};

const EnumNameTable<TarvoType>& tarvoTypeTable();
QString tarvoTypeToString(TarvoType type);
TarvoType tarvoTypeFromString(const QString& text);

} // namespace gui::common
