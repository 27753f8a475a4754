#pragma once

#include "didarad/common/src/wideint.h"

#include <cstdint>
#include <cstring>

namespace didarad::common {

// The exact sum of floats and of floats times integers below 2^64: a fixed-point number in steps
// of the smallest float (2^-149), wide enough for any such term and for more terms than a
// measurement has. A running sum in double forgets what a huge value rounded away while it was
// held: taking 1e20 off again leaves the sum short by the small values added meanwhile. Here
// taking a value off leaves exactly the sum of the others. Values that are not finite are
// counted apart and leave no trace once taken off.
//
// Terms of about the size of the first one go to a 128-bit number whose steps that first term
// sets; terms far larger or smaller, to the full width. When terms keep missing the 128-bit
// number (a tiny first term, then ordinary ones), it hands what it holds to the full width and
// takes its steps from them; reading the value takes every whole step back from the full width
// where it fits. Adding and taking off are O(1) either way; value() is the sum correctly
// rounded, and fast while the full width holds less than a step beside the 128-bit number.
class ExactSum
{
public:
    // In steps of 2^-149: wide enough for every sum this class can hold.
    using Steps = WideInt<9>;

    // A term goes to the 128-bit number when it lies within `nearBits` bits above its base (at
    // most 126; 100 leaves room for 2^27 terms, and when it overflows the full width takes what
    // it held). A limb of the full width takes up to 2^30 terms before its carry must move on to
    // the next. After `missesBeforeRebase` terms in a row that do not fit the 128-bit number, it
    // takes its steps from the last of them: a rebase costs about one such term, so terms that
    // only now and then lie far away cause none. Any of these gives the same sums; tests take
    // other ones.
    explicit ExactSum(unsigned nearBits = 100, uint32_t termsBetweenCarries = uint32_t(1) << 30,
                      uint32_t missesBeforeRebase = 16)
        : m_nearBits(nearBits < 126 ? nearBits : 126)
        , m_termsBetweenCarries(termsBetweenCarries - 1 < (uint32_t(1) << 30) ? termsBetweenCarries : uint32_t(1) << 30)
        , m_missesBeforeRebase(missesBeforeRebase)
    {
    }

    void add(float value) { term(1, false, value, false); }
    void subtract(float value) { term(1, false, value, true); }
    // `factor` times the value, the factor given by its magnitude and sign, so that any
    // difference of two 64-bit integers fits.
    void addProduct(uint64_t factor, bool negativeFactor, float value) { term(factor, negativeFactor, value, false); }
    void subtractProduct(uint64_t factor, bool negativeFactor, float value) { term(factor, negativeFactor, value, true); }

    // this -= factor × the finite terms of `other`, exactly; what is not finite stays apart.
    void subtractMultiple(uint64_t factor, bool negativeFactor, const ExactSum& other);

    // The sum rounded to the nearest double; NaN while it holds a NaN (or 0 times an infinity) or
    // infinities of both signs.
    double value() const
    {
        if ((m_notANumber | m_infinite | m_negativeInfinite | int64_t(m_used)) != 0)
            return valueOfAll();
        return nearValue();
    }

    // The sum of the finite terms, exactly.
    Steps steps() const;
    // While everything held lies in the 128-bit number (and is finite), the sum is exactly
    // near() × 2^nearExponent(); an exact product of sums can then be formed in a few words.
    bool isNear() const { return (m_notANumber | m_infinite | m_negativeInfinite | int64_t(m_used)) == 0; }
    __int128 near() const { return m_near; }
    int nearExponent() const { return m_near == 0 ? -149 : int(m_base) - 149; }
    // How many terms went to the full width, for tests and benchmarks of the fast path.
    uint64_t wideTerms() const { return m_wideTerms; }

private:
    // The full width: 32 bits of the number per limb, in 64 bits, so that a term needs no carry
    // at once. Bit 0 of limb 0 weighs 2^-149; a term reaches bit 341 at most.
    static constexpr int limbCount = 16;
    // The base lies this far below the lowest bit of the term that sets it.
    static constexpr unsigned nearReach = 32;

    void term(uint64_t factor, bool negativeFactor, float value, bool takeOff)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const uint32_t exponent = (bits >> 23) & 0xff;
        uint32_t mantissa = bits & 0x7fffff;
        const bool negative = (negativeFactor != (bits >> 31 != 0)) != takeOff;
        if (exponent == 0xff) {
            int64_t& count = mantissa != 0 || factor == 0 ? m_notANumber
                             : negativeFactor != (bits >> 31 != 0) ? m_negativeInfinite
                                                                    : m_infinite;
            count += takeOff ? -1 : 1;
            return;
        }
        if (exponent != 0)
            mantissa |= 0x800000;
        else if (mantissa == 0)
            return;
        if (factor == 0)
            return;
        // A float is its mantissa times 2^(exponent - 150), a subnormal one times 2^-149: the
        // mantissa's bit 0 is bit `offset` of the number.
        const unsigned offset = exponent == 0 ? 0 : exponent - 1;
        const unsigned factorBits = 64 - unsigned(__builtin_clzll(factor));
        if (fitsNear(offset, factorBits)) {
            m_missesInARow = 0;
            addNear(((unsigned __int128)factor * mantissa) << (offset - m_base), negative);
            return;
        }
        if (m_near == 0 || ++m_missesInARow >= m_missesBeforeRebase)
            rebase(offset);
        if (fitsNear(offset, factorBits)) {
            addNear(((unsigned __int128)factor * mantissa) << (offset - m_base), negative);
        } else {
            ++m_wideTerms;
            addFar((unsigned __int128)factor * mantissa, offset, negative);
        }
    }

    bool fitsNear(unsigned offset, unsigned factorBits) const
    {
        return offset >= m_base && offset - m_base + factorBits + 24 <= m_nearBits;
    }
    void setBase(unsigned offset);
    // Moves what the 128-bit number holds to the full width and gives it the steps of a term at
    // `offset`.
    void rebase(unsigned offset);
    void addNear(unsigned __int128 magnitude, bool negative)
    {
        const __int128 term = negative ? -__int128(magnitude) : __int128(magnitude);
        __int128 sum;
        if (!__builtin_add_overflow(m_near, term, &sum)) {
            m_near = sum;
            return;
        }
        // The full width takes what was held, so that the sum stays exact.
        moveNearToFar();
        m_near = term;
    }
    // Adds magnitude × 2^(offset - 149) to the full width, in two's complement.
    void addFar(unsigned __int128 magnitude, unsigned offset, bool negative);
    void moveNearToFar();
    // Moves every limb's carry on to the next, so that each holds 32 bits again.
    void carry();
    // value() of both parts, or of the counted values that are not finite.
    double valueOfAll() const;
    // The full width's sum, carried into `t` (limb i at t[i + 3], the three below 0): every limb
    // up to the highest used holds 32 bits, and the one above takes the rest, with the sign. The
    // range of limbs that may hold anything.
    void carriedFar(int64_t* t, int& lowest, int& highest) const;
    // Sign and length in bits of the full width's sum, kept until it changes.
    void summarizeFar() const;
    // Moves every whole step of the near part's size from the full width to the near part, which
    // then holds the sum but for less than a step (when that fits it): value() is fast again.
    void fold() const;
    // value() of the near part alone: its leading 64 bits, with a bit for anything below them,
    // round as the whole would.
    double nearValue() const
    {
        const bool negative = m_near < 0;
        const unsigned __int128 magnitude = negative ? -(unsigned __int128)m_near : (unsigned __int128)m_near;
        const uint64_t high = uint64_t(magnitude >> 64);
        double result = 0.0;
        if (high == 0) {
            result = double(uint64_t(magnitude)) * m_nearStep;
        } else {
            const int shift = __builtin_clzll(high);
            const unsigned __int128 leading = magnitude << shift;
            const uint64_t top = uint64_t(leading >> 64) | uint64_t(uint64_t(leading) != 0);
            result = double(top) * (m_nearStep * double(uint64_t(1) << (63 - shift)) * 2.0);
        }
        return negative ? -result : result;
    }

    unsigned m_nearBits;
    mutable __int128 m_near = 0; // in steps of 2^(m_base - 149)
    unsigned m_base = ~0u;   // none yet
    double m_nearStep = 0.0; // 2^(m_base - 149)
    mutable int64_t m_limbs[limbCount] = {}; // least significant first, each a signed multiple of its weight
    mutable uint32_t m_used = 0;             // bit i: limb i may be other than 0
    uint32_t m_termsBetweenCarries;
    uint32_t m_termsBeforeCarry = m_termsBetweenCarries;
    uint32_t m_missesBeforeRebase;
    uint32_t m_missesInARow = 0;
    uint64_t m_wideTerms = 0;
    // What summarizeFar() found, while m_farSummarized holds.
    mutable bool m_farSummarized = false;
    mutable int m_farSign = 0;
    mutable unsigned m_farBits = 0;
    int64_t m_notANumber = 0;
    int64_t m_infinite = 0;
    int64_t m_negativeInfinite = 0;
};

// The mean of the values added so far, from their exact sum: a huge value taken off again by its
// negative leaves the mean of the others as it was.
class ExactMean
{
public:
    void add(float value)
    {
        m_sum.add(value);
        ++m_count;
    }
    int64_t count() const { return m_count; }
    // NaN while nothing has been added.
    double value() const { return m_sum.value() / double(m_count); }

private:
    ExactSum m_sum;
    int64_t m_count = 0;
};

} // namespace didarad::common
