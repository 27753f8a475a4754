#include "didarad/common/src/exactsum.h"

#include <limits>

namespace didarad::common {

namespace {

// The limb's 32 bits, and what lies above them (rounded down, so negative for a negative limb).
int64_t low32(int64_t limb)
{
    return int64_t(uint64_t(limb) & 0xffffffffu);
}

int64_t above32(int64_t limb)
{
    return limb >> 32;
}

// Moves the carries of limbs first..last - 1 on to the next, so that each holds 32 bits.
void carryUpTo(int64_t* limbs, int first, int last)
{
    for (int i = first; i < last; ++i) {
        limbs[i + 1] += above32(limbs[i]);
        limbs[i] = low32(limbs[i]);
    }
}

} // namespace

void ExactSum::carry()
{
    m_termsBeforeCarry = m_termsBetweenCarries;
    int highest = 31 - __builtin_clz(m_used);
    carryUpTo(m_limbs, __builtin_ctz(m_used), highest);
    // The highest limb keeps the sign; while it holds more than 32 bits, they move up.
    while (highest + 1 < limbCount && above32(m_limbs[highest]) != 0 && above32(m_limbs[highest]) != -1) {
        carryUpTo(m_limbs, highest, highest + 1);
        m_used |= 1u << ++highest;
    }
}

namespace {

// The number whose top three 32-bit digits are `high`, `middle` and `low` (`low` with a bit set
// for anything below it), the top one at limb `top`: two roundings at most, as each part converts
// as a signed number.
double fromTopDigits(uint64_t high, uint64_t middle, uint64_t low, int top)
{
    // Bit 0 of `low` weighs 2^(32 × (top - 2) - 149), a power of two made from its bits.
    const uint64_t scaleBits = uint64_t(32 * (top - 2) - 149 + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    return (double(int64_t(high)) * 0x1p64 + (double(int64_t(middle)) * 0x1p32 + double(int64_t(low)))) * scale;
}

} // namespace

// Apart, so that the usual case needs no room for all the limbs.
[[gnu::noinline]] double ExactSum::valueOfAll(const int64_t* limbs, int lowest, int highest)
{
    // Carried into t (limb i at t[i + 2], the two below lowest 0), every limb up to the highest
    // holds 32 bits, and the one above takes the rest, with the sign.
    uint64_t t[limbCount + 3];
    t[lowest] = 0;
    t[lowest + 1] = 0;
    int64_t rest = 0;
    for (int i = lowest; i <= highest; ++i) {
        const int64_t limb = limbs[i] + rest;
        t[i + 2] = uint64_t(limb) & 0xffffffffu;
        rest = limb >> 32;
    }
    const bool negative = rest < 0;
    if (negative) {
        // The magnitude: every bit inverted, plus 1.
        uint64_t carry = 1;
        for (int i = lowest; i <= highest; ++i) {
            const uint64_t limb = (~t[i + 2] & 0xffffffffu) + carry;
            t[i + 2] = limb & 0xffffffffu;
            carry = limb >> 32;
        }
        rest = ~rest + int64_t(carry);
    }
    t[highest + 3] = uint64_t(rest);
    int top = highest + 1;
    while (top >= lowest && t[top + 2] == 0)
        --top;
    if (top < lowest)
        return 0.0;
    uint64_t below = t[top];
    for (int i = lowest; i < top - 2; ++i)
        below |= t[i + 2] != 0;
    const double result = fromTopDigits(t[top + 2], t[top + 1], below, top);
    return negative ? -result : result;
}

double ExactSum::value() const
{
    if ((m_notANumber | m_infinite | m_negativeInfinite) != 0) {
        if (m_notANumber > 0 || (m_infinite > 0 && m_negativeInfinite > 0))
            return std::numeric_limits<double>::quiet_NaN();
        if (m_infinite > 0)
            return std::numeric_limits<double>::infinity();
        if (m_negativeInfinite > 0)
            return -std::numeric_limits<double>::infinity();
    }
    if (m_used == 0)
        return 0.0;
    const int lowest = __builtin_ctz(m_used);
    const int highest = 31 - __builtin_clz(m_used);
    // Usually the sum is positive and reaches the highest limb: carried in one pass that keeps
    // only the newest three digits, the others go into the bit for anything below.
    uint64_t below = 0;
    uint64_t digits[3] = {};
    int64_t rest = 0;
    for (int i = lowest; i <= highest; ++i) {
        const int64_t limb = m_limbs[i] + rest;
        below |= digits[0];
        digits[0] = digits[1];
        digits[1] = digits[2];
        digits[2] = uint64_t(limb) & 0xffffffffu;
        rest = limb >> 32;
    }
    if (rest > 0)
        return fromTopDigits(uint64_t(rest), digits[2], digits[1] | ((digits[0] | below) != 0), highest + 1);
    if (rest == 0 && digits[2] != 0)
        return fromTopDigits(digits[2], digits[1], digits[0] | (below != 0), highest);
    return valueOfAll(m_limbs, lowest, highest);
}

} // namespace didarad::common
