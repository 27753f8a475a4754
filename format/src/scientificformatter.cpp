#include "format/src/scientificformatter.h"

#include <cstring>

namespace format {

template <int DoubleValue>
ScientificFormatter<DoubleValue>::ScientificFormatter() = default;

template <int DoubleValue>
size_t ScientificFormatter<DoubleValue>::write(const void* value, char* out, bool display)
{
    const Value v = classify(detail::readFloat<DoubleValue>(value));
    char* o = out;
    switch (v.kind) {
    case Kind::NotANumber:
        if (display)
            return writeInvalid(out);
        std::memcpy(out, notANumberText, 7);
        return 7;
    case Kind::Number: {
        const int p = digits();
        const DecadeEntry& row = decadeTable()[v.decade - MinDecade];
        const std::string& exponent = row.engineeringExponentText;
        o = writeSign(v.negative, o);
        o = writeDigits(v.mantissa, p, row.decimals + p - 6, false, o);
        std::memcpy(o, exponent.data(), exponent.size());
        o += exponent.size();
        break;
    }
    default:
        o = display ? writeDisplaySpecial(v, o) : writeExportSpecial(v, o);
        break;
    }
    o = writeUnit(o);
    return size_t(o - out);
}

template class ScientificFormatter<0>;
template class ScientificFormatter<1>;

} // namespace format
