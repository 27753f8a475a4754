/*
 * Keeps two adjoining periods and compares their averages. The first two samples open the first
 * period, the second of them also opens the second period, and later samples go to the end of the
 * second. balance() then hands samples over from its front until another move would bring the
 * durations no nearer. Durations are last minus first timestamp, so samples must arrive in time
 * order.
 */
#include "didarad/standards/src/balancedperiods.h"

#include "gui/common/src/logger.h"

#include <cmath>
#include <cstdlib>

namespace didarad::standards {

void BalancedPeriods::appendToFirst(int64_t timestamp, float value)
{
    if (m_firstCount == 0)
        m_firstStart = timestamp;
    m_firstEnd = timestamp;
    m_firstSum.add(value);
    ++m_firstCount;
}

void BalancedPeriods::appendToSecond(int64_t timestamp, float value)
{
    m_second.push_back(Sample{timestamp, value});
    m_secondSum.add(value);
}

BalancedPeriods::Period BalancedPeriods::firstPeriod() const
{
    Period period;
    period.firstTimestamp = m_firstStart;
    period.lastTimestamp = m_firstEnd;
    period.count = m_firstCount;
    period.sum = m_firstSum.value();
    return period;
}

BalancedPeriods::Period BalancedPeriods::secondPeriod() const
{
    Period period;
    if (!m_second.empty()) {
        period.firstTimestamp = m_second.front().timestamp;
        period.lastTimestamp = m_second.back().timestamp;
        period.count = m_second.size();
        period.sum = m_secondSum.value();
    }
    return period;
}

void BalancedPeriods::add(int64_t timestamp, float value)
{
    if (m_firstCount <= 1) {
        appendToFirst(timestamp, value);
        if (m_firstCount == 2)
            appendToSecond(timestamp, value); // the shared boundary sample
        return;
    }
    appendToSecond(timestamp, value);
    // With the third sample each period has one interval and there is nothing to hand over; the
    // balance message is left out as well.
    if (m_firstCount == 2 && m_second.size() <= 2)
        return;
    balance();
}

void BalancedPeriods::balance()
{
    // The boundary moves only while the second period keeps a sample to hand over.
    while (m_second.size() >= 2) {
        // A move lengthens the first period by the gap and shortens the second by as much, so
        // their difference d becomes d - 2 × gap. That is nearer to zero only while the gap is
        // below d: with a gap of 1000 ms, d = 1500 becomes -500 and the sample moves, but d = 1000
        // would become -1000 and it stays.
        const int64_t gap = m_second[1].timestamp - m_second[0].timestamp;
        const int64_t secondDuration = m_second.back().timestamp - m_second.front().timestamp;
        if (!(gap < secondDuration - (m_firstEnd - m_firstStart)))
            break;
        // The old front is already the first period's last sample, so it is only dropped here. The
        // new front becomes the shared boundary and is added to the first period.
        m_secondSum.subtract(m_second.front().value);
        m_second.pop_front();
        appendToFirst(m_second.front().timestamp, m_second.front().value);
    }
    // Asked once per balancing, after the moves, so the message repeats with each further sample
    // while the periods stay unbalanced.
    if (!isBalanced())
        gui::common::Logger::instance()->log(gui::common::Warning,
                                             QStringLiteral("balanced periods differ by more than 200 ms"));
}

float BalancedPeriods::slope() const
{
    const Period first = firstPeriod();
    const Period second = secondPeriod();
    const float difference = std::fabs(float(second.average()) - float(first.average()));
    // The factor turns milliseconds into hours: averages 0.5 apart with mid-points 1800000 ms
    // apart give 0.5 / 0.5 h = 1 per hour. hasTwoSamplesEach() must hold first; with no samples
    // this would divide 0 by 0.
    return difference / (float(second.midPoint() - first.midPoint()) * 2.7777778e-7f);
}

bool BalancedPeriods::isBalanced() const
{
    // Without the sums: this runs on every add.
    const size_t firstIntervals = m_firstCount ? m_firstCount - 1 : 0;
    const size_t secondIntervals = m_second.empty() ? 0 : m_second.size() - 1;
    if (firstIntervals != secondIntervals)
        return true;
    const int64_t firstDuration = m_firstEnd - m_firstStart;
    const int64_t secondDuration = m_second.empty() ? 0 : m_second.back().timestamp - m_second.front().timestamp;
    // Exactly 200 ms still passes: with equal interval counts, 3000 and 3200 ms are balanced, 3000
    // and 3250 ms are not.
    return std::llabs(secondDuration - firstDuration) <= 200;
}

} // namespace didarad::standards
