#include "didarad/standards/src/balancedperiods.h"

#include "gui/common/src/logger.h"

#include <cmath>
#include <cstdlib>

namespace didarad::standards {

void BalancedPeriods::append(Period& period, int64_t timestamp, float value)
{
    if (period.count == 0)
        period.firstTimestamp = timestamp;
    period.lastTimestamp = timestamp;
    period.sum += value;
    ++period.count;
}

void BalancedPeriods::appendToSecond(int64_t timestamp, float value)
{
    m_second.push_back(Sample{timestamp, value});
    m_secondSum += value;
}

BalancedPeriods::Period BalancedPeriods::secondPeriod() const
{
    Period period;
    if (!m_second.empty()) {
        period.firstTimestamp = m_second.front().timestamp;
        period.lastTimestamp = m_second.back().timestamp;
        period.count = m_second.size();
        period.sum = m_secondSum;
    }
    return period;
}

void BalancedPeriods::add(int64_t timestamp, float value)
{
    if (m_first.count <= 1) {
        append(m_first, timestamp, value);
        if (m_first.count == 2)
            appendToSecond(timestamp, value); // the shared boundary sample
        return;
    }
    appendToSecond(timestamp, value);
    if (m_first.count == 2 && m_second.size() <= 2)
        return;
    balance();
}

void BalancedPeriods::balance()
{
    // The boundary moves only while the second period keeps a sample to hand over.
    while (m_second.size() >= 2) {
        const int64_t gap = m_second[1].timestamp - m_second[0].timestamp;
        const int64_t secondDuration = m_second.back().timestamp - m_second.front().timestamp;
        if (!(gap < secondDuration - m_first.duration()))
            break;
        m_secondSum -= m_second.front().value;
        m_second.pop_front();
        append(m_first, m_second.front().timestamp, m_second.front().value);
    }
    const Period second = secondPeriod();
    if (m_first.intervals() == second.intervals() && std::llabs(second.duration() - m_first.duration()) > 200)
        gui::common::Logger::instance()->log(gui::common::Warning,
                                             QStringLiteral("balanced periods differ by more than 200 ms"));
}

float BalancedPeriods::slope() const
{
    const Period second = secondPeriod();
    const float difference = std::fabs(float(second.average()) - float(m_first.average()));
    return difference / (float(second.midPoint() - m_first.midPoint()) * 2.7777778e-7f);
}

bool BalancedPeriods::isBalanced() const
{
    const Period second = secondPeriod();
    if (m_first.intervals() != second.intervals())
        return true;
    return std::llabs(second.duration() - m_first.duration()) <= 200;
}

} // namespace didarad::standards
