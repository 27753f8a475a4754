#include "didarad/common/src/linearregression.h"

#include "gui/common/src/errormessage.h"

namespace didarad::common {

void LinearRegression::add(int64_t x, float y)
{
    if (!m_hasOrigin) {
        m_hasOrigin = true;
        m_originX = x;
        m_originY = y;
    }
    const int64_t dx = x - m_originX;
    const double dy = double(y) - m_originY;
    ++m_count;
    m_sumX += dx;
    m_sumXX += __int128(dx) * dx;
    m_sumY += dy;
    m_sumXY += double(dx) * dy;
}

void LinearRegression::remove(int64_t x, float y)
{
    if (m_count == 0)
        THROW_ERROR(QStringLiteral("LinearRegression: trying to remove non-existing value pair %1, %2")
                        .arg(x)
                        .arg(double(y), 0, 'g', 6));
    if (--m_count == 0) {
        // Start clean rather than keep what rounding left in the double sums.
        m_sumX = 0;
        m_sumXX = 0;
        m_sumY = 0.0;
        m_sumXY = 0.0;
        return;
    }
    const int64_t dx = x - m_originX;
    const double dy = double(y) - m_originY;
    m_sumX -= dx;
    m_sumXX -= __int128(dx) * dx;
    m_sumY -= dy;
    m_sumXY -= double(dx) * dy;
}

double LinearRegression::slope() const
{
    const double n = double(m_count);
    const double sxx = double(__int128(m_count) * m_sumXX - __int128(m_sumX) * m_sumX);
    const double sxy = n * m_sumXY - double(m_sumX) * m_sumY;
    return sxy / sxx;
}

} // namespace didarad::common
