#include "didarad/common/src/linearregression.h"

#include "gui/common/src/errormessage.h"

namespace didarad::common {

namespace {

// Within a unit in the last place, without the slow general conversion.
double toDouble(__int128 value)
{
    const unsigned __int128 magnitude = value < 0 ? -(unsigned __int128)value : (unsigned __int128)value;
    const double result = double(uint64_t(magnitude >> 64)) * 0x1p64 + double(uint64_t(magnitude));
    return value < 0 ? -result : result;
}

} // namespace

void LinearRegression::add(int64_t x, float y)
{
    if (!m_hasOrigin) {
        m_hasOrigin = true;
        m_originX = x;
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
        m_sumX = 0;
        m_sumXXLow = 0;
        m_sumXXHigh = 0;
        m_sumY = ExactSum();
        m_sumXY = ExactSum();
        return;
    }
    accumulate(x, y, true);
}

void LinearRegression::accumulate(int64_t x, float y, bool takeOff)
{
    const __int128 dx = __int128(x) - m_originX;
    const uint64_t magnitude = uint64_t(dx < 0 ? -dx : dx);
    const unsigned __int128 square = (unsigned __int128)magnitude * magnitude;
    if (!takeOff) {
        m_sumX += dx;
        m_sumXXLow += square;
        m_sumXXHigh += m_sumXXLow < square;
        m_sumY.add(y);
        m_sumXY.addProduct(magnitude, dx < 0, y);
    } else {
        m_sumX -= dx;
        m_sumXXHigh -= m_sumXXLow < square;
        m_sumXXLow -= square;
        m_sumY.subtract(y);
        m_sumXY.subtractProduct(magnitude, dx < 0, y);
    }
}

double LinearRegression::slope() const
{
    const double n = double(m_count);
    // n Σx² - (Σx)², exact in 128 bits while fewer than 2^26 pairs are held, their squares sum
    // to less than 2^100 and so (Σx)² < n Σx² stays below 2^126: any real measurement. For
    // timestamps far beyond one, in the widest floating point at hand.
    double sxx = 0.0;
    if (m_count < (int64_t(1) << 26) && m_sumXXHigh == 0 && m_sumXXLow < (unsigned __int128)1 << 100) {
        const int64_t sumX = int64_t(m_sumX); // (Σx)² <= n Σx²
        sxx = toDouble(__int128(m_sumXXLow * uint64_t(m_count)) - __int128(sumX) * sumX);
    } else {
        const long double sumXX = (long double)m_sumXXHigh * 0x1p128L + (long double)m_sumXXLow;
        sxx = double((long double)m_count * sumXX - (long double)m_sumX * (long double)m_sumX);
    }
    const double sxy = n * m_sumXY.value() - toDouble(m_sumX) * m_sumY.value();
    return sxy / sxx;
}

} // namespace didarad::common
