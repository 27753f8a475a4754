/*
 * Turns a float into decimal text without the C library's formatting. classify() sorts the value
 * into a kind and, for ordinary numbers, finds the decade and a rounded integer mantissa; the
 * write functions then place sign, digits, exponent and unit. Rounding is done in integers by
 * roundScaled(), and a table built once supplies the texts for each decade. The writers do not
 * check the size of the caller's buffer.
 */
#include "format/src/ifloatformatter.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace format {

namespace {

// Row values as float literals, so that each is the float nearest to its power of ten.
constexpr float kDecades[IFloatFormatter::DecadeCount] = {
    1e-9f, 1e-8f, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f, 1e0f, 1e1f, 1e2f,
    1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f, 1e11f, 1e12f, 1e13f, 1e14f};
// The row of decade e holds 10^(5 - e), the factor that gives a mantissa of six digits.
constexpr float kScales[IFloatFormatter::DecadeCount] = {
    1e14f, 1e13f, 1e12f, 1e11f, 1e10f, 1e9f, 1e8f, 1e7f, 1e6f, 1e5f, 1e4f, 1e3f,
    1e2f, 1e1f, 1e0f, 1e-1f, 1e-2f, 1e-3f, 1e-4f, 1e-5f, 1e-6f, 1e-7f, 1e-8f, 1e-9f};

// 28 entries are the most that fit: 5^27 is still below 2^64, 5^28 is not.
constexpr std::array<uint64_t, 28> makePowersOfFive()
{
    std::array<uint64_t, 28> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 5;
    return p;
}
constexpr std::array<uint64_t, 28> kPow5 = makePowersOfFive();
constexpr uint32_t kPow10[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Stands for results too large to hold; 2^62 can be negated without overflow.
constexpr int64_t kSaturated = INT64_C(1) << 62;

std::array<DecadeEntry, IFloatFormatter::DecadeCount> buildTable()
{
    static const char* const prefixes[] = {"n", "u", "m", "", "k", "M", "G", "T"};
    static const char* const displayPrefixes[] = {"n", "\xC2\xB5", "m", "", "k", "M", "G", "T"};
    std::array<DecadeEntry, IFloatFormatter::DecadeCount> table;
    for (int e = IFloatFormatter::MinDecade; e <= IFloatFormatter::MaxDecade; ++e) {
        const int row = e - IFloatFormatter::MinDecade;
        const int group = (row / 3);             // 0 for nano .. 7 for tera
        const int engineering = e - row % 3;     // e rounded down to a multiple of three
        DecadeEntry& entry = table[row];
        entry.decade = kDecades[row];
        entry.exponentText = std::string(e < 0 ? "E-" : "E+") + std::to_string(e < 0 ? -e : e);
        entry.engineeringExponentText =
            std::string(engineering < 0 ? "E-" : "E+") + std::to_string(engineering < 0 ? -engineering : engineering);
        entry.prefix = prefixes[group];
        entry.displayPrefix = displayPrefixes[group];
        entry.mantissaScale = kScales[row];
        // Decimals of a six-digit mantissa in engineering form. Decade 4 is row 13, so the
        // exponent is 3 and 5 - 1 = 4 decimals remain: "12.3400E+3".
        entry.decimals = 5 - row % 3;
    }
    return table;
}

// A count of zero or less writes nothing, which the padding code relies on.
inline char* fill(char* out, char c, int count)
{
    for (int i = 0; i < count; ++i)
        *out++ = c;
    return out;
}

inline char* copy(char* out, const char* text, size_t length)
{
    std::memcpy(out, text, length);
    return out + length;
}

// For string literals: N counts the terminating zero, which is left out.
template <size_t N>
inline char* copy(char* out, const char (&text)[N])
{
    return copy(out, text, N - 1);
}

} // namespace

const char* const IFloatFormatter::notANumberText = "9.91E37";

IFloatFormatter::IFloatFormatter() = default;

IFloatFormatter::IFloatFormatter(const char* unitText)
{
    if (unitText)
        unit = unitText;
}

void IFloatFormatter::setPrecision(int value)
{
    // The lower bound suits the table: its smallest number of decimals is 3, and 3 + 3 - 6 is just
    // 0.
    precision = value < 3 ? 3 : (value > 6 ? 6 : value);
}

void IFloatFormatter::setFixedDecade(int decade)
{
    fixedDecade = decade;
}

void IFloatFormatter::setFlags(unsigned int value)
{
    flags = value;
}

const DecadeEntry* IFloatFormatter::decadeTable()
{
    // Built on the first call and kept until the program ends, so the pointer stays valid.
    static const std::array<DecadeEntry, DecadeCount> table = buildTable();
    return table.data();
}

// Returns v * 10^k rounded to an integer, worked out exactly from the bits of the float, so no
// floating-point error can tip a half. With k = 0, 2.5 gives 3 and -2.5 gives -2.
int64_t IFloatFormatter::roundScaled(float v, int k)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const uint32_t exponentBits = (bits >> 23) & 0xFF;
    // Infinities and NaN share this exponent; classify() sorts them out beforehand.
    if (exponentBits == 0xFF)
        return negative ? -kSaturated : kSaturated;
    // |v| = significand * 2^exponent exactly.
    uint64_t significand = bits & 0x7FFFFF;
    int exponent = -149;
    // Normal numbers have a hidden leading bit that must be added; subnormal ones do not and keep
    // the exponent -149.
    if (exponentBits != 0) {
        significand |= 0x800000;
        exponent = int(exponentBits) - 150;
    }
    if (significand == 0)
        return 0;
    // Halves go towards positive infinity: up in magnitude for positive values, down for negative.
    const uint64_t tieAdjust = negative ? 1 : 0;
    uint64_t magnitude;
    if (k >= 0) {
        // |v| * 10^k = significand * 5^k * 2^(exponent + k); significand * 5^k < 2^64 for k <= 17.
        const uint64_t n = significand * kPow5[size_t(k)];
        const int shift = exponent + k;
        if (shift >= 0) {
            // Compares before shifting, because bits shifted out of n would be lost unnoticed.
            if (shift > 62 || n > (uint64_t(kSaturated) >> shift))
                return negative ? -kSaturated : kSaturated;
            magnitude = n << shift;
        } else {
            const int s = -shift;
            if (s > 62)
                magnitude = 0;  // n < 2^58, so the quotient is below one half
            else
                magnitude = (n + (uint64_t(1) << (s - 1)) - tieAdjust) >> s;
        }
    } else {
        // |v| / 10^j = significand * 2^(exponent - j) / 5^j.
        const int j = -k;
        const uint64_t d = kPow5[size_t(j)];
        const int shift = exponent - j;
        if (shift >= 0) {
            // Up to a shift of 38, a stays below 2^62, so 2 * a + d still fits into 64 bits.
            if (shift > 38)
                return negative ? -kSaturated : kSaturated;
            const uint64_t a = significand << shift;
            magnitude = (2 * a + d - tieAdjust) / (2 * d);
        } else {
            const int s = -shift;
            // significand < 2^24: once 5^j * 2^s exceeds 2^25 the quotient is below one half.
            if (s >= 25 || d > (uint64_t(1) << 30))
                magnitude = 0;
            else {
                // With d at most 2^30 and s at most 24, this stays within 2^54.
                const uint64_t den = d << s;
                magnitude = (2 * significand + den - tieAdjust) / (2 * den);
            }
        }
    }
    if (magnitude > uint64_t(kSaturated))
        magnitude = uint64_t(kSaturated);
    return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

IFloatFormatter::Value IFloatFormatter::classify(float v) const
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const float a = std::fabs(v);
    // Negative zero ends here too and loses its sign.
    if (a == 0.0f)
        return {Kind::Zero, false, 0, 0};
    if (std::isnan(a))
        return {Kind::NotANumber, false, 0, 0};
    if (std::isinf(a))
        return {Kind::Infinite, negative, 0, 0};
    if (a < kDecades[0])
        return {Kind::Number, false, MinDecade, 0};  // too small: zero digits of decade -9, no sign

    const int p = digits();
    int e;
    // The top decade holds a single value, 1e14f itself; anything above is TooLarge.
    if (a >= kDecades[DecadeCount - 1]) {
        if (a > kDecades[DecadeCount - 1])
            return {Kind::TooLarge, negative, 0, 0};
        e = MaxDecade;
    } else {
        // Estimate from the binary exponent (floor(e2 * log10(2))), then settle on the table.
        const int e2 = int((bits >> 23) & 0xFF) - 127;
        // 1233 / 4096 is close to log10(2). For 1000, e2 is 9 and the estimate 2; the loop below
        // then compares with the table and moves it to 3.
        e = (e2 * 1233) >> 12;
        if (e < MinDecade)
            e = MinDecade;
        if (e > MaxDecade - 1)
            e = MaxDecade - 1;
        while (e < MaxDecade - 1 && a >= kDecades[e + 1 - MinDecade])
            ++e;
        while (e > MinDecade && a < kDecades[e - MinDecade])
            --e;
    }
    // Scales to p digits: 1234.5 with p = 6 has e = 3, so k = 2 and m = 123450. The signed value
    // is passed so that halves round by sign; only then is m made positive.
    int64_t m = roundScaled(v, p - 1 - e);
    if (negative)
        m = -m;
    if (m >= int64_t(kPow10[p])) {
        // The rounding added a digit: the value belongs to the next decade.
        ++e;
        if (e > MaxDecade)
            return {Kind::TooLarge, negative, 0, 0};
        // Rounds again from v, not from the rounded m: 999999.5 first gives 1000000, then 100000
        // in decade 6.
        m = roundScaled(v, p - 1 - e);
        if (negative)
            m = -m;
    }
    return {Kind::Number, negative, e, uint32_t(m)};
}

char* IFloatFormatter::writeSign(bool negative, char* out) const
{
    if (negative)
        *out++ = '-';
    else if (flags & SignBlank)
        *out++ = ' ';
    return out;
}

// Splits the mantissa at the point: 123450 with 6 positions and 4 decimals gives "12.3450", or
// "12.345" with dropZeros, which leaves at least one decimal. Filling from the right supplies
// leading zeros for small mantissas.
char* IFloatFormatter::writeDigits(uint32_t magnitude, int positions, int decimals, bool dropZeros, char* out)
{
    char buffer[12];
    for (int i = positions - 1; i >= 0; --i) {
        buffer[i] = char('0' + magnitude % 10);
        magnitude /= 10;
    }
    const int integerDigits = positions - decimals;
    out = copy(out, buffer, size_t(integerDigits));
    *out++ = '.';
    int kept = decimals;
    if (dropZeros && decimals > 0) {
        while (kept > 1 && buffer[integerDigits + kept - 1] == '0')
            --kept;
    }
    return copy(out, buffer + integerDigits, size_t(kept));
}

// Gives back out unchanged for kinds without a text of their own.
char* IFloatFormatter::writeExportSpecial(const Value& value, char* out) const
{
    switch (value.kind) {
    case Kind::Zero:
        return copy(out, "0.0E+0");
    case Kind::Infinite:
        return value.negative ? copy(out, "-9.9E+37") : copy(out, "9.9E+37");
    case Kind::TooLarge:
        return value.negative ? copy(out, "-9.905E+37") : copy(out, "9.905E+37");
    default:
        return out;
    }
}

char* IFloatFormatter::writeDisplaySpecial(const Value& value, char* out) const
{
    const int p = digits();
    switch (value.kind) {
    case Kind::Infinite:
        out = writeSign(value.negative, out);
        out = copy(out, "inf");
        // "inf" and p - 2 blanks take p + 1 columns, as many as p digits and the point.
        return compact() ? out : fill(out, ' ', p - 2);
    case Kind::TooLarge:
        out = writeSign(value.negative, out);
        return fill(out, '^', p + 1);
    case Kind::Zero: {
        out = writeSign(false, out);
        const int fixed = activeFixedDecade();
        if (fixed == AutomaticDecade) {
            out = copy(out, "0.0");
            return compact() ? out : fill(out, ' ', p - 2);
        }
        if (compact())
            return copy(out, "0.0");
        // Places the zero where the fixed decade has its point. With p = 6, 4 decimals and
        // AlignPoint, one blank, "0.0" and three blanks fill the 7 columns.
        const int d = decadeTable()[fixed - MinDecade].decimals + p - 6;
        const int integerColumns = (flags & AlignPoint) ? p - d : 1;
        out = fill(out, ' ', integerColumns - 1);
        out = copy(out, "0.0");
        return fill(out, ' ', d - 1);
    }
    default:
        return out;
    }
}

size_t IFloatFormatter::writeExponentForm(const Value& v, char* out, bool display, bool engineering)
{
    char* o = out;
    switch (v.kind) {
    // NaN returns early and so gets no unit, unlike the other kinds.
    case Kind::NotANumber:
        if (display)
            return writeInvalid(out);
        std::memcpy(out, notANumberText, 7);
        return 7;
    case Kind::Number: {
        const int p = digits();
        const DecadeEntry& row = decadeTable()[v.decade - MinDecade];
        const std::string& exponent = engineering ? row.engineeringExponentText : row.exponentText;
        o = writeSign(v.negative, o);
        // Mantissa 123400 in decade 4 becomes "1.23400E+4", or "12.3400E+3" in engineering form.
        o = writeDigits(v.mantissa, p, engineering ? row.decimals + p - 6 : p - 1, false, o);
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

char* IFloatFormatter::writeUnit(char* out) const
{
    return copy(out, unit.data(), unit.size());
}

size_t IFloatFormatter::writeInvalid(char* out)
{
    char* const start = out;
    if (flags & SignBlank)
        *out++ = ' ';
    // One dash more than there are digits, to cover the point as well.
    out = fill(out, '-', digits() + 1);
    if (flags & PadUnit)
        out = fill(out, ' ', int(unit.size()) + 1);
    return size_t(out - start);
}

namespace detail {

// Copies the bytes, so the address need not be aligned for a float.
template <>
float readFloat<0>(const void* value)
{
    float v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

template <>
float readFloat<1>(const void* value)
{
    double v;
    std::memcpy(&v, value, sizeof v);
    // Round to nearest; beyond the rounding boundary of FLT_MAX the float is an infinity.
    constexpr double overflowBoundary = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    // Converting a double outside the float range is undefined in C++, so these cases are settled
    // first. NaN fails both comparisons and reaches the cast.
    if (v >= overflowBoundary)
        return HUGE_VALF;
    if (v <= -overflowBoundary)
        return -HUGE_VALF;
    return static_cast<float>(v);
}

} // namespace detail

} // namespace format
