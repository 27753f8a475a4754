#pragma once

#include "didarad/common/src/chunkeddeque.h"

#include <cstddef>
#include <cstdint>

namespace didarad::standards {

// Splits everything received into two adjacent periods of as nearly equal duration as the
// sample spacing allows (the boundary sample belongs to both), moving the boundary forward as
// samples arrive, and compares their average values. The first period is kept as its ends, sum
// and count, the second as its samples: every add is O(1) amortised.
class BalancedPeriods
{
public:
    // One period as seen from outside.
    struct Period
    {
        int64_t firstTimestamp = 0;
        int64_t lastTimestamp = 0;
        size_t count = 0;
        double sum = 0.0;

        // Last minus first timestamp; 0 when empty.
        int64_t duration() const { return count ? lastTimestamp - firstTimestamp : 0; }
        size_t intervals() const { return count ? count - 1 : 0; }
        // 0 when empty.
        double average() const { return count ? sum / double(count) : 0.0; }
        // First timestamp plus half the duration; 0 when empty.
        int64_t midPoint() const { return count ? firstTimestamp + duration() / 2 : 0; }
    };

    void add(int64_t timestamp, float value);

    // |average of the second - average of the first| per hour between their mid-points, in
    // value units per hour.
    float slope() const;
    // False exactly when both periods have the same number of intervals and their durations
    // differ by more than 200 ms.
    bool isBalanced() const;

    const Period& firstPeriod() const { return m_first; }
    Period secondPeriod() const;

private:
    struct Sample
    {
        int64_t timestamp;
        float value;
    };

    static void append(Period& period, int64_t timestamp, float value);
    void appendToSecond(int64_t timestamp, float value);
    void balance();

    Period m_first;
    didarad::common::ChunkedDeque<Sample> m_second;
    double m_secondSum = 0.0;
};

} // namespace didarad::standards
