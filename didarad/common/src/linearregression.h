#pragma once

#include <cstdint>

namespace didarad::common {

// The least-squares slope of y against x over the pairs held, from running sums: adding and
// removing a pair are O(1). The sums are taken relative to the first pair added, which keeps
// the cancellation in the slope small however far x runs; the x sums are exact integers.
class LinearRegression
{
public:
    void add(int64_t x, float y);
    // Takes a held pair off again. Throws "LinearRegression: trying to remove non-existing value
    // pair %1, %2" when none is held.
    void remove(int64_t x, float y);

    // Per unit of x; NaN or an infinity while fewer than two distinct x are held.
    double slope() const;
    int64_t count() const { return m_count; }

private:
    bool m_hasOrigin = false;
    int64_t m_originX = 0;
    double m_originY = 0.0;
    int64_t m_count = 0;
    int64_t m_sumX = 0;
    __int128 m_sumXX = 0;
    double m_sumY = 0.0;
    double m_sumXY = 0.0;
};

} // namespace didarad::common
