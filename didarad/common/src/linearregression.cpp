#include "didarad/common/src/linearregression.h"

#include "didarad/common/src/wideint.h"
#include "gui/common/src/errormessage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace didarad::common {

namespace {

// A pair this far from the origin or farther becomes the origin.
constexpr int64_t originReach = int64_t(1) << 32;

unsigned __int128 magnitudeOf(__int128 value)
{
    return value < 0 ? -(unsigned __int128)value : (unsigned __int128)value;
}

// The magnitude's length in bits.
unsigned bitLength(unsigned __int128 magnitude)
{
    const uint64_t high = uint64_t(magnitude >> 64);
    if (high != 0)
        return 128 - unsigned(__builtin_clzll(high));
    const uint64_t low = uint64_t(magnitude);
    return low == 0 ? 0 : 64 - unsigned(__builtin_clzll(low));
}

} // namespace

void LinearRegression::add(int64_t x, float y)
{
    if (!m_hasOrigin) {
        m_hasOrigin = true;
        m_originX = x;
    } else {
        const __int128 dx = __int128(x) - m_originX;
        if (dx >= originReach || dx <= -originReach)
            moveOrigin(x);
    }
    ++m_count;
    accumulate(x, y, false);
}

void LinearRegression::remove(int64_t x, float y)
{
    if (m_count == 0)
        THROW_ERROR(QStringLiteral("LinearRegression: trying to remove non-existing value pair %1, %2")
                        .arg(x)
                        .arg(double(y), 0, 'g', 6));
    if (--m_count == 0) {
        // Exact sums are back at zero anyway; this also forgets a pair that was never held.
        *this = LinearRegression();
        return;
    }
    accumulate(x, y, true);
}

void LinearRegression::accumulate(int64_t x, float y, bool takeOff)
{
    const __int128 dx = __int128(x) - m_originX;
    const uint64_t magnitude = uint64_t(dx < 0 ? -dx : dx);
    const unsigned __int128 square = (unsigned __int128)magnitude * magnitude;
    const bool finite = std::isfinite(y);
    if (!takeOff) {
        m_sumX += dx;
        m_sumXXLow += square;
        m_sumXXHigh += m_sumXXLow < square;
        if (!finite) {
            ++m_notFinite;
            return;
        }
        m_sumY.add(y);
        m_sumXY.addProduct(magnitude, dx < 0, y);
    } else {
        m_sumX -= dx;
        m_sumXXHigh -= m_sumXXLow < square;
        m_sumXXLow -= square;
        if (!finite) {
            --m_notFinite;
            return;
        }
        m_sumY.subtract(y);
        m_sumXY.subtractProduct(magnitude, dx < 0, y);
    }
}

void LinearRegression::moveOrigin(int64_t x)
{
    // Every sum as if each x held had been taken from x instead, exactly: with k the step of the
    // origin, Σ(d - k) = Σd - nk, Σ(d - k)² = Σd² - 2kΣd + nk², Σ(d - k)y = Σdy - kΣy.
    const __int128 k = __int128(x) - m_originX;
    using Wide = WideInt<5>;
    const Wide n = Wide::of(m_count);
    Wide sumX = Wide::of(m_sumX);
    sumX -= n.times(k);
    Wide sumXX = Wide::ofUnsigned(m_sumXXLow);
    sumXX.limb[2] = m_sumXXHigh;
    sumXX -= Wide::of(m_sumX).times(2 * k);
    sumXX += Wide::of(k).times(k).times(__int128(m_count));
    m_sumX = __int128((unsigned __int128)sumX.limb[1] << 64 | sumX.limb[0]);
    m_sumXXLow = (unsigned __int128)sumXX.limb[1] << 64 | sumXX.limb[0];
    m_sumXXHigh = sumXX.limb[2];
    m_sumXY.subtractMultiple(uint64_t(k < 0 ? -k : k), k < 0, m_sumY);
    m_originX = x;
}

double LinearRegression::denominator() const
{
    // n Σx² - (Σx)², never negative. Exact in 128 bits while fewer than 2^26 pairs are held and
    // their squares sum to less than 2^100 (then (Σx)² <= n Σx² < 2^126): any real measurement.
    if (m_count < (int64_t(1) << 26) && m_sumXXHigh == 0 && m_sumXXLow < (unsigned __int128)1 << 100) {
        const int64_t sumX = int64_t(m_sumX);
        return roundedTimesPowerOfTwo(m_sumXXLow * uint64_t(m_count) - (unsigned __int128)(__int128(sumX) * sumX), 0);
    }
    using Wide = WideInt<5>;
    Wide sumXX = Wide::ofUnsigned(m_sumXXLow);
    sumXX.limb[2] = m_sumXXHigh;
    Wide d = sumXX.times(__int128(m_count));
    d -= Wide::of(m_sumX).times(m_sumX);
    return d.toDouble(0);
}

double LinearRegression::numerator() const
{
    // n Σxy - Σx Σy, in steps of 2^-149 (Σy and Σxy are exact sums of such steps).
    if (m_sumXY.isNear() && m_sumY.isNear()) {
        const __int128 sumXY = m_sumXY.near();
        const __int128 sumY = m_sumY.near();
        const int exponentXY = m_sumXY.nearExponent();
        const int exponentY = m_sumY.nearExponent();
        // A sum of 0 has no steps of its own.
        const int exponent = sumY == 0 ? exponentXY : sumXY == 0 ? exponentY : std::min(exponentXY, exponentY);
        const unsigned shiftXY = sumXY == 0 ? 0 : unsigned(exponentXY - exponent);
        const unsigned shiftY = sumY == 0 ? 0 : unsigned(exponentY - exponent);
        const unsigned __int128 magnitudeXY = magnitudeOf(sumXY);
        const unsigned __int128 magnitudeY = magnitudeOf(sumY);
        const unsigned __int128 magnitudeX = magnitudeOf(m_sumX);
        const uint64_t n = uint64_t(m_count);
        // Both products below 2^125 once moved to the common steps, as in any real measurement:
        // in 128 bits, their difference too.
        if (bitLength(magnitudeXY) + bitLength(n) + shiftXY <= 125
            && bitLength(magnitudeY) + bitLength(magnitudeX) + shiftY <= 125) {
            const __int128 first = __int128((magnitudeXY * n) << shiftXY);
            const __int128 second = __int128((magnitudeY * magnitudeX) << shiftY);
            const __int128 difference = (sumXY < 0 ? -first : first) - ((sumY < 0) != (m_sumX < 0) ? -second : second);
            const double result = roundedTimesPowerOfTwo(magnitudeOf(difference), exponent);
            return difference < 0 ? -result : result;
        }
        // Both sums in 128 bits: the products in a few words.
        using Wide = WideInt<6>;
        if (shiftXY <= 120 && shiftY <= 120) {
            Wide difference = Wide::of(sumXY).times(__int128(m_count)).shiftedLeft(shiftXY);
            difference -= Wide::of(sumY).times(m_sumX).shiftedLeft(shiftY);
            return difference.toDouble(exponent);
        }
    }
    using Wide = WideInt<12>;
    Wide difference = Wide::of(m_sumXY.steps()).times(__int128(m_count));
    difference -= Wide::of(m_sumY.steps()).times(m_sumX);
    return difference.toDouble(-149);
}

double LinearRegression::slope() const
{
    if (m_notFinite > 0)
        return std::numeric_limits<double>::quiet_NaN();
    return numerator() / denominator();
}

} // namespace didarad::common
