#include "format/src/exponentialformatter.h"

#include <cstring>

namespace format {

template <int DoubleValue>
ExponentialFormatter<DoubleValue>::ExponentialFormatter() = default;

template <int DoubleValue>
ExponentialFormatter<DoubleValue>::ExponentialFormatter(int precision)
{
    setPrecision(precision);
}

template <int DoubleValue>
size_t ExponentialFormatter<DoubleValue>::write(const void* value, char* out, bool display)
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
        const std::string& exponent = decadeTable()[v.decade - MinDecade].exponentText;
        o = writeSign(v.negative, o);
        o = writeDigits(v.mantissa, p, p - 1, false, o);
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

template class ExponentialFormatter<0>;
template class ExponentialFormatter<1>;

} // namespace format
