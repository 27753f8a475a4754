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

// Turns carried limbs t[lowest + 3 .. highest + 4] into their magnitude; whether they were
// negative, and in top the highest limb left that is not zero (below lowest when none is).
bool toMagnitude(int64_t* t, int lowest, int highest, int& top)
{
    const bool negative = t[highest + 4] < 0;
    if (negative) {
        for (int i = lowest; i <= highest + 1; ++i)
            t[i + 3] = -t[i + 3];
        carryUpTo(t + 3, lowest, highest + 1);
    }
    top = highest + 1;
    while (top >= lowest && t[top + 3] == 0)
        --top;
    return negative;
}

} // namespace

void ExactSum::setBase(unsigned offset)
{
    m_base = offset > nearReach ? offset - nearReach : 0;
    m_nearStep = powerOfTwo(int(m_base) - 149);
}

void ExactSum::rebase(unsigned offset)
{
    if (m_near != 0)
        moveNearToFar();
    m_missesInARow = 0;
    setBase(offset);
}

void ExactSum::addFar(unsigned __int128 magnitude, unsigned offset, bool negative)
{
    m_used |= place(m_limbs, magnitude, offset, negative);
    m_farSummarized = false;
    if (--m_termsBeforeCarry == 0)
        carry();
}

void ExactSum::subtractMultiple(uint64_t factor, bool negativeFactor, const ExactSum& other)
{
    const WideInt<11> product = WideInt<11>::of(other.steps()).times(factor, negativeFactor);
    // Taken off as magnitude, 32 bits to a limb: each limb changes by less than a term changes it.
    const bool negative = !product.isNegative();
    const WideInt<11> magnitude = product.magnitude();
    for (int i = 0; i < limbCount; ++i) {
        const uint64_t chunk = (magnitude.limb[i / 2] >> (32 * (i % 2))) & 0xffffffffu;
        if (chunk == 0)
            continue;
        m_limbs[i] += negative ? -int64_t(chunk) : int64_t(chunk);
        m_used |= 1u << i;
    }
    m_farSummarized = false;
    carry();
}

ExactSum::Steps ExactSum::steps() const
{
    Steps sum;
    if (m_near != 0)
        sum = Steps::of(m_near).shiftedLeft(m_base);
    if (m_used == 0)
        return sum;
    // Carries also reach limbs between the used ones.
    for (int i = __builtin_ctz(m_used); i <= 31 - __builtin_clz(m_used); ++i)
        if (m_limbs[i] != 0)
            sum += Steps::of(m_limbs[i]).shiftedLeft(32u * unsigned(i));
    return sum;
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

void ExactSum::carriedFar(int64_t* t, int& lowest, int& highest) const
{
    std::memcpy(t + 3, m_limbs, sizeof m_limbs);
    lowest = __builtin_ctz(m_used);
    highest = 31 - __builtin_clz(m_used);
    carryUpTo(t + 3, lowest, highest + 1);
}

void ExactSum::summarizeFar() const
{
    int64_t t[limbCount + 5] = {};
    int lowest;
    int highest;
    carriedFar(t, lowest, highest);
    int top;
    const bool negative = toMagnitude(t, lowest, highest, top);
    m_farSummarized = true;
    m_farSign = top < lowest ? 0 : negative ? -1 : 1;
    m_farBits = top < lowest ? 0 : 32 * unsigned(top) + 64 - unsigned(__builtin_clzll(uint64_t(t[top + 3])));
}

void ExactSum::fold() const
{
    if (m_near == 0 && m_base == ~0u)
        return;
    const Steps total = steps();
    const Steps near = total.shiftedRight(m_base);
    // Room for what later terms add before the near part would overflow.
    if (!near.fitsBits(126))
        return;
    Steps rest = total;
    rest -= near.shiftedLeft(m_base);
    m_near = near.low128();
    // 0 <= rest < 2^m_base <= 2^253: eight limbs of 32 bits.
    std::memset(m_limbs, 0, sizeof m_limbs);
    m_used = 0;
    unsigned bits = 0;
    for (int i = 0; i < 8; ++i) {
        const uint64_t chunk = (rest.limb[i / 2] >> (32 * (i % 2))) & 0xffffffffu;
        if (chunk != 0) {
            m_limbs[i] = int64_t(chunk);
            m_used |= 1u << i;
            bits = 32 * unsigned(i) + 64 - unsigned(__builtin_clzll(chunk));
        }
    }
    m_farSummarized = true;
    m_farSign = m_used != 0 ? 1 : 0;
    m_farBits = bits;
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

    if (!m_farSummarized)
        summarizeFar();
    if (m_farBits > m_base)
        fold();
    if (m_farSign == 0) {
        // The large or small terms that went there have gone: the near part answers again.
        std::memset(m_limbs, 0, sizeof m_limbs);
        m_used = 0;
        return nearValue();
    }
    const bool nearNegative = m_near < 0;
    const unsigned __int128 nearMagnitude = nearNegative ? -(unsigned __int128)m_near : (unsigned __int128)m_near;
    if (m_farBits <= m_base && nearMagnitude >> 54 != 0 && nearMagnitude >> 126 == 0) {
        // Less than a step of the near part beside at least 2^54 steps: every double and every
        // midpoint between two lies on a whole step, so the sum rounds as the near part moved by
        // half a step towards the far part's sign.
        const bool sameSign = (m_farSign < 0) == nearNegative;
        const unsigned __int128 halfSteps = sameSign ? nearMagnitude * 2 + 1 : nearMagnitude * 2 - 1;
        const double result = roundedTimesPowerOfTwo(halfSteps, int(m_base) - 150);
        return nearNegative ? -result : result;
    }

    int64_t t[limbCount + 5] = {};
    int lowest;
    int highest;
    carriedFar(t, lowest, highest);
    if (m_near != 0) {
        const bool negative = m_near < 0;
        const uint32_t used =
            place(t + 3, negative ? -(unsigned __int128)m_near : (unsigned __int128)m_near, m_base, negative);
        lowest = std::min(lowest, __builtin_ctz(used));
        highest = std::max(highest + 1, 31 - __builtin_clz(used));
        carryUpTo(t + 3, lowest, highest + 1);
    }
    int top;
    const bool negative = toMagnitude(t, lowest, highest, top);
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
    const double result = roundedTimesPowerOfTwo(leading, 32 * (top - 3) - 149);
    return negative ? -result : result;
}

} // namespace didarad::common
