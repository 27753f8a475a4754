#pragma once

#include <QByteArray>

namespace gui::model {

// Turns one value text of an instrument text reply into the little-endian bytes of its data type.
class TextImporter
{
public:
    // dataType is a TarvoDataType code; bool, char and invalid codes have no text form.
    static QByteArray import(const QByteArray& text, int dataType);

    // One parser per fixed-width type (float, double, int16_t, int32_t, int64_t, uint16_t,
    // uint32_t, uint64_t). Integers are base 10; white space around the number is accepted,
    // a text without any digit is refused.
    template <typename T>
    static T parse(const QByteArray& text);

    template <typename T>
    static const char* typeName();
};

} // namespace gui::model
