#pragma once

#include "didarad/common/src/exactsum.h"

#include <cstdint>

namespace didarad::common {

// The least-squares slope of y against x over the pairs held, from running sums: adding and
// removing a pair are O(1). The sums are exact, so they are always those of the pairs held now,
// however large a value that came and went; x is taken relative to the first pair added, and
// any x of 64 bits can be held.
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
    void accumulate(int64_t x, float y, bool takeOff);

    bool m_hasOrigin = false;
    int64_t m_originX = 0;
    int64_t m_count = 0;
    // The differences from the origin fit 65 bits, so their sum fits 128 for any count.
    __int128 m_sumX = 0;
    // Their squares can pass 128 bits together: the carries go to the high part.
    unsigned __int128 m_sumXXLow = 0;
    uint64_t m_sumXXHigh = 0;
    ExactSum m_sumY;
    ExactSum m_sumXY;
};

} // namespace didarad::common
