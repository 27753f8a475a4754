#pragma once

#include "gui/common/src/enumnametable.h"

namespace gui::common {

// The instrument model. Its text is the model field of the identification reply.
enum TarvoType {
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
