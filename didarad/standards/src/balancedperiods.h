#pragma once

#include "didarad/common/src/chunkeddeque.h"
#include "didarad/common/src/exactsum.h"

#include <cstddef>
#include <cstdint>

namespace didarad::standards {

// Splits everything received into two adjacent periods of as nearly equal duration as the
// sample spacing allows (the boundary sample belongs to both), moving the boundary forward as
// samples arrive, and compares their average values. The first period is kept as its ends, sum
// and count, the second as its samples: every add is O(1) amortised. The sums are exact, so a
// huge value that moves from the second period to the first leaves nothing of itself behind.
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
    // Whether each period holds at least two samples: before that a period has no length and
    // its mid-point and average say nothing.
    bool hasTwoSamplesEach() const { return m_firstCount >= 2 && m_second.size() >= 2; }

    Period firstPeriod() const;
    Period secondPeriod() const;

private:
    struct Sample
    {
        int64_t timestamp;
        float value;
    };

    void appendToFirst(int64_t timestamp, float value);
    void appendToSecond(int64_t timestamp, float value);
    void balance();

    int64_t m_firstStart = 0;
    int64_t m_firstEnd = 0;
    size_t m_firstCount = 0;
    didarad::common::ExactSum m_firstSum;
    didarad::common::ChunkedDeque<Sample> m_second;
    didarad::common::ExactSum m_secondSum;
};

} // namespace didarad::standards
