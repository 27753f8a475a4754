#pragma once

#include <cstdint>
#include <cstring>

namespace didarad::common {

// The exact sum of floats and of floats times integers below 2^64: a fixed-point number in steps
// of the smallest float (2^-149), wide enough for any such term and for more terms than a
// measurement has. A running sum in double forgets what a huge value rounded away while it was
// held: taking 1e20 off again leaves the sum short by the small values added meanwhile. Here
// taking a value off leaves exactly the sum of the others. Values that are not finite are
// counted apart and leave no trace once taken off. Adding and taking off are O(1) without
// carries; value() is within two units in the last place of the sum.
class ExactSum
{
public:
    // A limb takes up to 2^30 terms before its carry must move on to the next; any interval up
    // to that gives the same sums (tests take short ones).
    explicit ExactSum(uint32_t termsBetweenCarries = uint32_t(1) << 30)
        : m_termsBetweenCarries(termsBetweenCarries)
    {
    }

    void add(float value) { term(1, false, value, false); }
    void subtract(float value) { term(1, false, value, true); }
    // `factor` times the value, the factor given by its magnitude and sign, so that any
    // difference of two 64-bit integers fits.
    void addProduct(uint64_t factor, bool negativeFactor, float value) { term(factor, negativeFactor, value, false); }
    void subtractProduct(uint64_t factor, bool negativeFactor, float value) { term(factor, negativeFactor, value, true); }

    // The sum as a double, within two units in the last place; NaN while it holds a NaN (or 0
    // times an infinity) or infinities of both signs.
    double value() const;

private:
    // 32 bits of the number per limb, in 64 bits, so that a term needs no carry at once. Bit 0 of
    // limb 0 weighs 2^-149; a term reaches bit 341 at most.
    static constexpr int limbCount = 16;

    void term(uint64_t factor, bool negativeFactor, float value, bool takeOff)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const uint32_t exponent = (bits >> 23) & 0xff;
        uint32_t mantissa = bits & 0x7fffff;
        const bool negative = negativeFactor != (bits >> 31 != 0);
        if (exponent == 0xff) {
            int64_t& count = mantissa != 0 || factor == 0 ? m_notANumber : negative ? m_negativeInfinite : m_infinite;
            count += takeOff ? -1 : 1;
            return;
        }
        if (exponent != 0)
            mantissa |= 0x800000;
        else if (mantissa == 0)
            return; // a zero would widen the limbs value() reads
        // A float is its mantissa times 2^(exponent - 150), a subnormal one times 2^-149.
        const unsigned offset = exponent == 0 ? 0 : exponent - 1;
        const unsigned first = offset >> 5;
        // Added as is, or taken off as its two's complement.
        const uint64_t flip = negative != takeOff ? ~uint64_t(0) : 0;
        const auto place = [&](unsigned limb, uint64_t chunk) { m_limbs[limb] += int64_t((chunk ^ flip) - flip); };
        if (factor == 1) {
            const uint64_t shifted = uint64_t(mantissa) << (offset & 31);
            place(first, shifted & 0xffffffffu);
            place(first + 1, shifted >> 32);
            m_used |= 3u << first;
        } else {
            const unsigned __int128 shifted = ((unsigned __int128)factor * mantissa) << (offset & 31);
            const uint64_t high = uint64_t(shifted >> 64);
            place(first, uint64_t(shifted) & 0xffffffffu);
            place(first + 1, uint64_t(shifted) >> 32);
            place(first + 2, high & 0xffffffffu);
            place(first + 3, high >> 32);
            // Only the limbs a term reaches widen what value() reads.
            m_used |= ((high >> 32) != 0 ? 15u : high != 0 ? 7u : 3u) << first;
        }
        if (--m_termsBeforeCarry == 0)
            carry();
    }

    // Moves every limb's carry on to the next, so that each holds 32 bits again.
    void carry();
    // The value of limbs lowest..highest, for a sum that is negative or has shrunk far below the
    // highest limb it reached.
    static double valueOfAll(const int64_t* limbs, int lowest, int highest);

    int64_t m_limbs[limbCount] = {}; // least significant first, each a signed multiple of its weight
    uint32_t m_used = 0;             // bit i: limb i may be other than 0
    uint32_t m_termsBetweenCarries;
    uint32_t m_termsBeforeCarry = m_termsBetweenCarries;
    int64_t m_notANumber = 0;
    int64_t m_infinite = 0;
    int64_t m_negativeInfinite = 0;
};

} // namespace didarad::common
