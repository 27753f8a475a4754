#pragma once

#include "format/src/iformatter.h"

#include <climits>
#include <cstdint>
#include <string>

namespace format {

// One decade e of the table shared by the float formatters (rows -9 to 14).
struct DecadeEntry
{
    float decade;                         // 10^e, nearest float
    std::string exponentText;             // "E-3"
    std::string engineeringExponentText;  // exponent rounded down to a multiple of three
    std::string prefix;                   // SI prefix in ASCII ("u" for micro), export texts
    std::string displayPrefix;            // SI prefix in UTF-8 (micro sign), display texts
    float mantissaScale;                  // 10^(5 - e), nearest float
    int decimals;                         // digits behind the point at precision 6 with the prefix
};

// Settings, decade finding, rounding, digits and special texts shared by the exponential,
// scientific and prefix formatters.
class IFloatFormatter : public IFormatter
{
public:
    enum Flag : unsigned int {
        SignBlank = 1,   // blank where a minus sign would stand
        PadUnit = 2,     // placeholder padded for the unit; two blanks before a unit without prefix
        AlignPoint = 4,  // fixed decade: leading blanks so that the points line up
        Compact = 8      // only when it is the whole flags word: no padding, no trailing zeros
    };
    static constexpr int AutomaticDecade = INT_MAX;
    static constexpr int MinDecade = -9;
    static constexpr int MaxDecade = 14;
    static constexpr int DecadeCount = MaxDecade - MinDecade + 1;

    IFloatFormatter();
    explicit IFloatFormatter(const char* unit);

    // Clamped to 3..6.
    void setPrecision(int precision);
    // A decade exponent from -9 to 14, or AutomaticDecade. Any other value is treated as automatic.
    void setFixedDecade(int decade);
    void setFlags(unsigned int flags);

    size_t writeValue(const void* value, char* out) override { return write(value, out, false); }
    size_t writeDisplayValue(const void* value, char* out) override { return write(value, out, true); }
    size_t writeInvalid(char* out) override;

    // The shared table, rows -9 to 14 (row index = e + 9); built on the first call.
    static const DecadeEntry* decadeTable();

    // floor(v * 10^k + 0.5) computed exactly from the binary value of v (halves towards
    // positive infinity), saturated far outside the int32 range. k from -27 to 17.
    static int64_t roundScaled(float v, int k);

    int precision = 6;
    int fixedDecade = AutomaticDecade;
    unsigned int flags = 0;

protected:
    enum class Kind { Number, Zero, Infinite, TooLarge, NotANumber };

    // A classified value. For a Number: its decade (after a rounding carry) and its mantissa of
    // `digits()` digits; a magnitude below 1e-9 is a Number of decade -9 with mantissa 0.
    struct Value
    {
        Kind kind;
        bool negative;
        int decade;
        uint32_t mantissa;  // magnitude
    };

    // The export text of the value, or with `display` its display text.
    virtual size_t write(const void* value, char* out, bool display) = 0;

    Value classify(float v) const;

    int digits() const { return precision < 3 ? 3 : (precision > 6 ? 6 : precision); }
    bool compact() const { return flags == Compact; }
    // The fixed decade, or AutomaticDecade when none or when it has no row.
    int activeFixedDecade() const
    {
        return fixedDecade >= MinDecade && fixedDecade <= MaxDecade ? fixedDecade : AutomaticDecade;
    }

    char* writeSign(bool negative, char* out) const;
    // `positions` digits of `magnitude` (leading zeros included), `decimals` of them behind the
    // point; with `dropZeros` the trailing zeros behind the point go, keeping at least one.
    static char* writeDigits(uint32_t magnitude, int positions, int decimals, bool dropZeros, char* out);
    // Export texts of the special cases (not for NotANumber).
    char* writeExportSpecial(const Value& value, char* out) const;
    // Display texts of the special cases (not for NotANumber); zero aligns to the fixed decade.
    char* writeDisplaySpecial(const Value& value, char* out) const;
    char* writeUnit(char* out) const;
    // The whole text in exponent form: with `engineering` one to three digits before the point
    // and an exponent that is a multiple of three, else one digit before the point.
    size_t writeExponentForm(const Value& value, char* out, bool display, bool engineering);

    static const char* const notANumberText;
};

namespace detail {

template <int DoubleValue>
float readFloat(const void* value);

} // namespace detail

} // namespace format
