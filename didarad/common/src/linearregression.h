#pragma once

#include "didarad/common/src/exactsum.h"

#include <cstdint>

namespace didarad::common {

// The least-squares slope of y against x over the pairs held, from running sums: adding and
// removing a pair are O(1). The sums are exact, and so are the slope's numerator and
// denominator formed from them: the slope is that of the pairs held now to within a few units in
// the last place, whatever they hold (a huge y at their mean x cancels nothing) and however far
// they lie from the first pair ever added. x is taken relative to an origin that was a held
// pair's x: the first pair's, then that of any pair added 2^32 or more away from it, so that the
// sums stay small and quick.
class LinearRegression
{
public:
    void add(int64_t x, float y);
    // Takes a held pair off again. Throws "LinearRegression: trying to remove non-existing value
    // pair %1, %2" when none is held.
    void remove(int64_t x, float y);

    // Per unit of x; NaN or an infinity while fewer than two distinct x are held, NaN while a y
    // that is not finite is held.
    double slope() const;
    int64_t count() const { return m_count; }

private:
    void accumulate(int64_t x, float y, bool takeOff);
    void moveOrigin(int64_t x);
    double numerator() const;
    double denominator() const;

    bool m_hasOrigin = false;
    int64_t m_originX = 0;
    int64_t m_count = 0;
    int64_t m_notFinite = 0;
    // The differences from the origin fit 65 bits, so their sum fits 128 for any count.
    __int128 m_sumX = 0;
    // Their squares can pass 128 bits together: the carries go to the high part.
    unsigned __int128 m_sumXXLow = 0;
    uint64_t m_sumXXHigh = 0;
    // Of the finite y only.
    ExactSum m_sumY;
    ExactSum m_sumXY;
};

} // namespace didarad::common
