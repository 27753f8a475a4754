#pragma once

#include "didarad/common/src/chunkeddeque.h"
#include "didarad/common/src/exactsum.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace didarad::common {

// The newest (timestamp, value) samples that still span at least the window size: an add
// evicts from the front while more than 2 samples are held, the span exceeds the size and the
// samples after the oldest still span the size. Keeps the exact sum of the held values, and when
// asked their minimum and maximum, as they come and go: every operation is O(1) amortised.
class FloatingWindow
{
public:
    struct Sample
    {
        int64_t timestamp;
        float value;
    };

    // What is kept of the held values besides themselves.
    enum class Statistics { None, Sum, SumAndExtremes };

    explicit FloatingWindow(int64_t windowSize, Statistics statistics = Statistics::Sum);

    // A timestamp before the newest held one, or so far after the oldest that their difference
    // does not fit 64 bits, is logged as a warning and ignored (false); the evicted samples of
    // the previous add then stay as they were.
    bool add(int64_t timestamp, float value);
    // Throws "new extended window size must not be smaller than original size". Evicts nothing
    // by itself; the next add does.
    void extend(int64_t newWindowSize);

    int64_t windowSize() const { return m_windowSize; }
    // The newest timestamp minus the oldest; 0 when empty.
    int64_t duration() const
    {
        return m_samples.empty() ? 0 : m_samples.back().timestamp - m_samples.front().timestamp;
    }
    size_t size() const { return m_samples.size(); }
    // Oldest first.
    const Sample& sample(size_t i) const { return m_samples[i]; }
    // What the latest accepted add evicted, oldest first.
    const std::vector<Sample>& removed() const { return m_removed; }

    // Of the held values only, whatever passed through before. NaN when not kept.
    double sum() const;
    // Of the held values; NaN when empty or not kept.
    double mean() const;
    float minimum() const;
    float maximum() const;

private:
    // A candidate for the minimum or maximum: a held value and its position in the stream.
    struct Extreme
    {
        uint64_t sequence;
        float value;
    };

    void evictFront();

    int64_t m_windowSize;
    bool m_keepsSum;
    bool m_keepsExtremes;
    ChunkedDeque<Sample> m_samples;
    std::vector<Sample> m_removed;
    ExactSum m_sum;
    // Values in increasing (minimum) or decreasing (maximum) order from the front.
    ChunkedDeque<Extreme> m_minimum;
    ChunkedDeque<Extreme> m_maximum;
    uint64_t m_added = 0;
    uint64_t m_evicted = 0;
};

} // namespace didarad::common
