/*
 * Writes a float or narrowed double with an SI prefix and a unit. The value is classified once
 * into sign, decade and rounded mantissa; the automatic path then uses the prefix of the value's
 * own decade, while the fixed path rounds again for the decade of the column. The fixed path falls
 * back to the automatic one when a number is too large for the column, and numbers on both paths
 * end in the same suffix step. Helpers return the advanced output pointer, so the byte count is
 * end minus start.
 */
#include "format/src/prefixformatter.h"

#include <cstring>

namespace format {

namespace {

constexpr uint32_t kPow10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

inline char* copyText(char* out, const std::string& text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

} // namespace

template <int DoubleValue>
PrefixFormatter<DoubleValue>::PrefixFormatter(const char* unit)
    : IFloatFormatter(unit)
{
}

template <int DoubleValue>
size_t PrefixFormatter<DoubleValue>::write(const void* value, char* out, bool display)
{
    const float f = detail::readFloat<DoubleValue>(value);
    const Value v = classify(f);
    // A fixed decade shapes only the display column; the export keeps its own decade.
    const int fixed = display ? activeFixedDecade() : AutomaticDecade;
    char* end = fixed == AutomaticDecade ? writeAutomatic(v, display, out) : writeFixed(f, v, fixed, out);
    return size_t(end - out);
}

template <int DoubleValue>
char* PrefixFormatter<DoubleValue>::writeSuffix(int decade, bool display, char* out) const
{
    const DecadeEntry& row = decadeTable()[decade - MinDecade];
    const std::string& prefix = display ? row.displayPrefix : row.prefix;
    if (!prefix.empty()) {
        *out++ = ' ';
        out = copyText(out, prefix);
        return writeUnit(out);
    }
    if (unit.empty())
        return out;
    *out++ = ' ';
    // A second blank takes the room of a one-character prefix, so that units line up.
    if (flags & PadUnit)
        *out++ = ' ';
    return writeUnit(out);
}

template <int DoubleValue>
char* PrefixFormatter<DoubleValue>::writeAutomatic(const Value& v, bool display, char* out)
{
    switch (v.kind) {
    case Kind::NotANumber:
        if (display)
            return out + writeInvalid(out);
        std::memcpy(out, notANumberText, 7);
        return out + 7;
    case Kind::Number: {
        const int p = digits();
        out = writeSign(v.negative, out);
        // The table's decimals hold for precision 6, and each digit less drops one: decade 2 at
        // precision 4 has 3 + 4 - 6 = 1, giving "999.9".
        out = writeDigits(v.mantissa, p, decadeTable()[v.decade - MinDecade].decimals + p - 6, compact(), out);
        return writeSuffix(v.decade, display, out);
    }
    default:
        out = display ? writeDisplaySpecial(v, out) : writeExportSpecial(v, out);
        return writeSuffix(0, display, out);
    }
}

template <int DoubleValue>
char* PrefixFormatter<DoubleValue>::writeFixed(float f, const Value& v, int fixed, char* out)
{
    if (v.kind == Kind::NotANumber)
        return out + writeInvalid(out);
    if (v.kind != Kind::Number)
        return writeSuffix(fixed, true, writeDisplaySpecial(v, out));

    const int p = digits();
    const int k = fixed - v.decade;
    if (k < 0)
        return writeAutomatic(v, true, out);  // above the fixed decade: its own prefix
    const int d = decadeTable()[fixed - MinDecade].decimals + p - 6;
    const bool align = (flags & AlignPoint) != 0;

    // At k == p the scaled value still lies between about 0.1 and 1 and may round up to 1; for a
    // larger k it is below 0.1 and gives zero.
    if (k > p) {
        // Vanishes at this precision.
        const int t = compact() ? 2 : d + 1;
        if (align && t < p)
            for (int i = 0; i < p - t; ++i)
                *out++ = ' ';
        out = writeSign(v.negative, out);
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < t - 1; ++i)
            *out++ = '0';
        return writeSuffix(fixed, true, out);
    }

    // One digit must stay before the point: 0.0001234 in decade -1 at precision 6 has k = 3 and d
    // = 3, so t grows from 3 to 4 and the 123 prints as "0.123".
    int t = p - k;
    if (t < d + 1)
        t = d + 1;
    // Below 1e-9 the value counts as zero (mantissa 0 of decade -9).
    const float scaled = v.mantissa == 0 ? 0.0f : f;
    // Rounds the float itself, not the mantissa, which is already rounded once; rounding twice
    // could change the last digit.
    int64_t m = roundScaled(scaled, p - 1 - fixed);
    if (m < 0)
        m = -m;
    if (m >= int64_t(kPow10[p]))
        return writeAutomatic(v, true, out);  // rounds up out of the fixed decade
    if (m >= int64_t(kPow10[t]))
        ++t;  // the rounding carried into one more integer position
    if (align && t < p)
        for (int i = 0; i < p - t; ++i)
            *out++ = ' ';
    out = writeSign(v.negative, out);
    out = writeDigits(uint32_t(m), t, d, compact(), out);
    return writeSuffix(fixed, true, out);
}

template class PrefixFormatter<0>;
template class PrefixFormatter<1>;

} // namespace format
