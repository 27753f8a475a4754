#include "didarad/common/src/linearregression.h"

#include "didarad/common/src/wideint.h"
#include "gui/common/src/errormessage.h"

#include <limits>

namespace didarad::common {

namespace {

// A pair this far from the origin or farther becomes the origin.
constexpr int64_t originReach = int64_t(1) << 32;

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
        // Both sums in 128 bits: the products in a few words.
        using Wide = WideInt<6>;
        const __int128 sumXY = m_sumXY.near();
        const __int128 sumY = m_sumY.near();
        if (sumY == 0)
            return Wide::of(sumXY).times(__int128(m_count)).toDouble(m_sumXY.nearExponent());
        if (sumXY == 0)
            return Wide::of(sumY).times(m_sumX).negated().toDouble(m_sumY.nearExponent());
        const int exponentXY = m_sumXY.nearExponent();
        const int exponentY = m_sumY.nearExponent();
        const int exponent = exponentXY < exponentY ? exponentXY : exponentY;
        // Products below 2^254, moved up by at most 120 bits, fit the 383 bits.
        if (exponentXY - exponent <= 120 && exponentY - exponent <= 120) {
            Wide n = Wide::of(sumXY).times(__int128(m_count)).shiftedLeft(unsigned(exponentXY - exponent));
            n -= Wide::of(sumY).times(m_sumX).shiftedLeft(unsigned(exponentY - exponent));
            return n.toDouble(exponent);
        }
    }
    using Wide = WideInt<12>;
    Wide n = Wide::of(m_sumXY.steps()).times(__int128(m_count));
    n -= Wide::of(m_sumY.steps()).times(m_sumX);
    return n.toDouble(-149);
}

double LinearRegression::slope() const
{
    if (m_notFinite > 0)
        return std::numeric_limits<double>::quiet_NaN();
    return numerator() / denominator();
}

} // namespace didarad::common
