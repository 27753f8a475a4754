/*
 * Holds a time-ordered run of samples and keeps its sum, minimum and maximum current as samples
 * enter at the back and leave at the front. add() checks the timestamp before it changes anything,
 * then updates the statistics and evicts through evictFront(). Extremes are matched to samples by
 * position in the stream: m_added numbers arrivals and m_evicted departures, so each counter must
 * step exactly once per sample.
 */
#include "didarad/common/src/floatingwindow.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"

#include <limits>

namespace didarad::common {

FloatingWindow::FloatingWindow(int64_t windowSize, Statistics statistics)
    : m_windowSize(windowSize)
    , m_keepsSum(statistics != Statistics::None)
    , m_keepsExtremes(statistics == Statistics::SumAndExtremes)
{
}

double FloatingWindow::sum() const
{
    return m_keepsSum ? m_sum.value() : std::numeric_limits<double>::quiet_NaN();
}

double FloatingWindow::mean() const
{
    return m_samples.empty() ? std::numeric_limits<double>::quiet_NaN() : sum() / double(m_samples.size());
}

namespace {

// Apart from add(), which runs on every record: this runs hardly ever.
[[gnu::cold]] [[gnu::noinline]] bool ignored(const QString& warning)
{
    gui::common::Logger::instance()->log(gui::common::Warning, warning);
    return false;
}

} // namespace

bool FloatingWindow::add(int64_t timestamp, float value)
{
    if (!m_samples.empty() && timestamp < m_samples.back().timestamp)
        return ignored(QStringLiteral("floating window ignored earlier timestamp: %1 < %2")
                           .arg(timestamp)
                           .arg(m_samples.back().timestamp));
    int64_t span;
    // Timestamps never decrease from front to back, so this is the largest difference between held
    // samples: once it fits 64 bits, duration() and the subtraction in the eviction loop cannot
    // overflow.
    if (!m_samples.empty() && __builtin_sub_overflow(timestamp, m_samples.front().timestamp, &span))
        return ignored(QStringLiteral("floating window ignored timestamp %1: more than 64 bits of milliseconds "
                                      "after %2")
                           .arg(timestamp)
                           .arg(m_samples.front().timestamp));
    m_samples.push_back(Sample{timestamp, value});
    if (m_keepsSum)
        m_sum.add(value);
    const uint64_t sequence = m_added++;
    if (m_keepsExtremes) {
        // A held value not below the new one leaves the window earlier, so it can never be the
        // minimum again. With 3, 5 queued, adding 4 drops 5 and leaves 3, 4.
        while (!m_minimum.empty() && m_minimum.back().value >= value)
            m_minimum.pop_back();
        m_minimum.push_back(Extreme{sequence, value});
        while (!m_maximum.empty() && m_maximum.back().value <= value)
            m_maximum.pop_back();
        m_maximum.push_back(Extreme{sequence, value});
    }

    m_removed.clear();
    // With size 10 and timestamps 0, 4, 12 the span is 12, yet 0 stays because 4 to 12 covers only
    // 8. Adding 14 evicts 0, as 4 to 14 covers 10.
    while (m_samples.size() > 2 && duration() > m_windowSize
           && m_samples.back().timestamp - m_samples[1].timestamp >= m_windowSize)
        evictFront();
    return true;
}

void FloatingWindow::evictFront()
{
    const Sample oldest = m_samples.front();
    m_samples.pop_front();
    m_removed.push_back(oldest);
    if (m_keepsSum)
        m_sum.subtract(oldest.value);
    const uint64_t sequence = m_evicted++;
    // If a later value already displaced the oldest sample from this queue, the front has a higher
    // sequence and must stay.
    if (!m_minimum.empty() && m_minimum.front().sequence == sequence)
        m_minimum.pop_front();
    if (!m_maximum.empty() && m_maximum.front().sequence == sequence)
        m_maximum.pop_front();
}

float FloatingWindow::minimum() const
{
    return m_minimum.empty() ? std::numeric_limits<float>::quiet_NaN() : m_minimum.front().value;
}

float FloatingWindow::maximum() const
{
    return m_maximum.empty() ? std::numeric_limits<float>::quiet_NaN() : m_maximum.front().value;
}

void FloatingWindow::extend(int64_t newWindowSize)
{
    if (newWindowSize < m_windowSize)
        THROW_ERROR("new extended window size must not be smaller than original size");
    m_windowSize = newWindowSize;
}

} // namespace didarad::common
