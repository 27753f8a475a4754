/*
 * Converts instrument models to and from their text through one name table, so both directions
 * agree and a new enumerator needs a row here before either conversion knows it.
 */
#include "gui/common/src/tarvotypes.h"

namespace gui::common {

ENUM_NAME_TABLE(tarvoTypeTable, TarvoType, "gui::common",
                {InvalidTarvoType, "InvalidTarvoType"},
                {TarvoS1x, "TarvoS1x"},
                {TarvoS1, "TarvoS1"},
                {TarvoM4, "TarvoM4"},
                {TarvoP7, "TarvoP7"},
                {TarvoP9, "TarvoP9"})

QString tarvoTypeToString(TarvoType type)
{
    return tarvoTypeTable().toString(type);
}

TarvoType tarvoTypeFromString(const QString& text)
{
    return tarvoTypeTable().fromString(text);
}

} // namespace gui::common
