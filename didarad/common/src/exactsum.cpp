#include "didarad/common/src/exactsum.h"

#include <algorithm>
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

// 2^exponent, made from its bits; for exponents of normal doubles.
double powerOfTwo(int exponent)
{
    const uint64_t bits = uint64_t(exponent + 1023) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return power;
}

// magnitude × 2^exponent, correctly rounded: a magnitude of more than 64 bits is cut to its
// leading 64 with a bit for anything below, which rounds as the whole would.
double rounded(unsigned __int128 magnitude, int exponent)
{
    const uint64_t high = uint64_t(magnitude >> 64);
    if (high == 0)
        return double(uint64_t(magnitude)) * powerOfTwo(exponent);
    const int shift = __builtin_clzll(high);
    const unsigned __int128 leading = magnitude << shift;
    const uint64_t top = uint64_t(leading >> 64) | uint64_t(uint64_t(leading) != 0);
    return double(top) * powerOfTwo(exponent + 64 - shift);
}

// Adds magnitude × 2^(offset - 149), or takes it off, to limbs of 32 bits in 64; up to 5 limbs
// from offset / 32 take a part. Returns the limbs that did.
uint32_t place(int64_t* limbs, unsigned __int128 magnitude, unsigned offset, bool negative)
{
    const unsigned first = offset >> 5;
    const unsigned shift = offset & 31;
    // Added as is, or taken off as its two's complement.
    const uint64_t flip = negative ? ~uint64_t(0) : 0;
    uint32_t used = 0;
    const uint64_t below = uint64_t(magnitude) << shift;
    const unsigned __int128 above = shift ? magnitude >> (64 - shift) : magnitude >> 64;
    const uint64_t chunks[5] = {below & 0xffffffffu, below >> 32, uint64_t(above) & 0xffffffffu,
                                uint64_t(above) >> 32, uint64_t(above >> 64)};
    for (unsigned i = 0; i < 5; ++i)
        if (chunks[i] != 0) {
            limbs[first + i] += int64_t((chunks[i] ^ flip) - flip);
            used |= 1u << (first + i);
        }
    return used;
}

} // namespace

void ExactSum::setBase(unsigned offset)
{
    m_base = offset > nearReach ? offset - nearReach : 0;
    m_nearStep = powerOfTwo(int(m_base) - 149);
}

void ExactSum::addFar(unsigned __int128 magnitude, unsigned offset, bool negative)
{
    m_used |= place(m_limbs, magnitude, offset, negative);
    if (--m_termsBeforeCarry == 0)
        carry();
}

void ExactSum::moveNearToFar()
{
    const bool negative = m_near < 0;
    const unsigned __int128 magnitude = negative ? -(unsigned __int128)m_near : (unsigned __int128)m_near;
    m_near = 0;
    addFar(magnitude, m_base, negative);
}

void ExactSum::carry()
{
    m_termsBeforeCarry = m_termsBetweenCarries;
    if (m_used == 0)
        return;
    int highest = 31 - __builtin_clz(m_used);
    carryUpTo(m_limbs, __builtin_ctz(m_used), highest);
    // The highest limb keeps the sign; while it holds more than 32 bits, they move up.
    while (highest + 1 < limbCount && above32(m_limbs[highest]) != 0 && above32(m_limbs[highest]) != -1) {
        carryUpTo(m_limbs, highest, highest + 1);
        m_used |= 1u << ++highest;
    }
}

double ExactSum::valueOfAll() const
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
        return nearValue();

    // The far part carried in t (limb i at t[i + 3], the three below 0): every limb up to the
    // highest holds 32 bits, and the one above takes the rest, with the sign.
    int64_t t[limbCount + 5] = {};
    std::memcpy(t + 3, m_limbs, sizeof m_limbs);
    int lowest = __builtin_ctz(m_used);
    int highest = 31 - __builtin_clz(m_used);
    carryUpTo(t + 3, lowest, highest + 1);
    bool zero = true;
    for (int i = lowest; i <= highest + 1 && zero; ++i)
        zero = t[i + 3] == 0;
    if (zero) {
        // The large or small terms that went there have gone: the near part answers again.
        std::memset(m_limbs, 0, sizeof m_limbs);
        m_used = 0;
        return nearValue();
    }
    if (m_near != 0) {
        const bool negative = m_near < 0;
        const uint32_t used =
            place(t + 3, negative ? -(unsigned __int128)m_near : (unsigned __int128)m_near, m_base, negative);
        lowest = std::min(lowest, __builtin_ctz(used));
        highest = std::max(highest + 1, 31 - __builtin_clz(used));
        carryUpTo(t + 3, lowest, highest + 1);
    }
    const bool negative = t[highest + 4] < 0;
    if (negative) {
        for (int i = lowest; i <= highest + 1; ++i)
            t[i + 3] = -t[i + 3];
        carryUpTo(t + 3, lowest, highest + 1);
    }
    int top = highest + 1;
    while (top >= lowest && t[top + 3] == 0)
        --top;
    if (top < lowest)
        return 0.0;
    // The top four limbs, with a bit for anything below them.
    unsigned __int128 leading = (unsigned __int128)uint64_t(t[top + 3]) << 96 | (unsigned __int128)uint64_t(t[top + 2]) << 64
                                | (unsigned __int128)uint64_t(t[top + 1]) << 32 | uint64_t(t[top]);
    for (int i = lowest; i < top - 3; ++i)
        if (t[i + 3] != 0) {
            leading |= 1;
            break;
        }
    const double result = rounded(leading, 32 * (top - 3) - 149);
    return negative ? -result : result;
}

} // namespace didarad::common
