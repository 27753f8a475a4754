#pragma once

// Exact integers of any size, for the reference values the harnesses compare with: sums of
// floats (scaled by 2^149, the smallest float's step, so that every finite float is an integer)
// and least-squares numerators and denominators. Slow and simple on purpose: it shares nothing
// with the sums under test.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzsupport {

class BigNumber
{
public:
    BigNumber() = default;
    static BigNumber ofInteger(__int128 value)
    {
        BigNumber n;
        n.m_negative = value < 0;
        unsigned __int128 magnitude = value < 0 ? -(unsigned __int128)value : (unsigned __int128)value;
        while (magnitude != 0) {
            n.m_limbs.push_back(uint32_t(magnitude));
            magnitude >>= 32;
        }
        return n;
    }
    // A finite float times 2^149.
    static BigNumber ofScaledFloat(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        const uint32_t exponent = (bits >> 23) & 0xff;
        uint32_t mantissa = bits & 0x7fffff;
        if (exponent != 0)
            mantissa |= 0x800000;
        BigNumber n = ofInteger(mantissa).shiftedLeft(exponent == 0 ? 0 : exponent - 1);
        n.m_negative = mantissa != 0 && (bits >> 31) != 0;
        return n;
    }

    bool isZero() const { return m_limbs.empty(); }
    bool isNegative() const { return m_negative; }

    BigNumber operator+(const BigNumber& other) const
    {
        if (m_negative == other.m_negative) {
            BigNumber n = addMagnitudes(*this, other);
            n.m_negative = m_negative;
            n.trim();
            return n;
        }
        const int order = compareMagnitudes(*this, other);
        if (order == 0)
            return BigNumber();
        BigNumber n = order > 0 ? subtractMagnitudes(*this, other) : subtractMagnitudes(other, *this);
        n.m_negative = order > 0 ? m_negative : other.m_negative;
        n.trim();
        return n;
    }
    BigNumber operator-() const
    {
        BigNumber n = *this;
        n.m_negative = !isZero() && !m_negative;
        return n;
    }
    BigNumber operator-(const BigNumber& other) const { return *this + (-other); }
    BigNumber operator*(const BigNumber& other) const
    {
        if (isZero() || other.isZero())
            return BigNumber();
        BigNumber n;
        n.m_limbs.assign(m_limbs.size() + other.m_limbs.size(), 0);
        for (size_t i = 0; i < m_limbs.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < other.m_limbs.size(); ++j) {
                const uint64_t t = uint64_t(m_limbs[i]) * other.m_limbs[j] + n.m_limbs[i + j] + carry;
                n.m_limbs[i + j] = uint32_t(t);
                carry = t >> 32;
            }
            n.m_limbs[i + other.m_limbs.size()] = uint32_t(carry);
        }
        n.m_negative = m_negative != other.m_negative;
        n.trim();
        return n;
    }
    BigNumber& operator+=(const BigNumber& other) { return *this = *this + other; }
    BigNumber& operator-=(const BigNumber& other) { return *this = *this - other; }

    // Rounded to the nearest double (ties to even); an infinity beyond the range of double.
    double toDouble() const
    {
        if (isZero())
            return 0.0;
        const int bits = bitLength();
        // The leading 64 bits, and one more bit set when anything below them is not zero.
        const int drop = bits > 64 ? bits - 64 : 0;
        uint64_t leading = 0;
        for (int i = bits - 1; i >= drop; --i)
            leading = (leading << 1) | uint64_t(bit(i));
        bool sticky = false;
        for (int i = 0; i < drop && !sticky; ++i)
            sticky = bit(i);
        double value;
        if (drop > 0) {
            // 64 bits and the sticky bit in 65 do not fit a uint64_t: the lowest bit holds it,
            // which is far below where double rounds.
            leading |= sticky ? 1 : 0;
            value = std::ldexp(double(leading), drop);
        } else {
            value = double(leading);
        }
        return m_negative ? -value : value;
    }

private:
    BigNumber shiftedLeft(unsigned shift) const
    {
        if (isZero())
            return *this;
        BigNumber n;
        const unsigned limbs = shift / 32;
        const unsigned rest = shift % 32;
        n.m_limbs.assign(limbs, 0);
        uint32_t carry = 0;
        for (uint32_t limb : m_limbs) {
            n.m_limbs.push_back(rest == 0 ? limb : (limb << rest) | carry);
            carry = rest == 0 ? 0 : limb >> (32 - rest);
        }
        if (carry != 0)
            n.m_limbs.push_back(carry);
        n.m_negative = m_negative;
        return n;
    }
    int bitLength() const
    {
        return int(m_limbs.size()) * 32 - __builtin_clz(m_limbs.back());
    }
    bool bit(int i) const { return (m_limbs[size_t(i) / 32] >> (i % 32)) & 1u; }
    void trim()
    {
        while (!m_limbs.empty() && m_limbs.back() == 0)
            m_limbs.pop_back();
        if (m_limbs.empty())
            m_negative = false;
    }
    static int compareMagnitudes(const BigNumber& a, const BigNumber& b)
    {
        if (a.m_limbs.size() != b.m_limbs.size())
            return a.m_limbs.size() > b.m_limbs.size() ? 1 : -1;
        for (size_t i = a.m_limbs.size(); i-- > 0;)
            if (a.m_limbs[i] != b.m_limbs[i])
                return a.m_limbs[i] > b.m_limbs[i] ? 1 : -1;
        return 0;
    }
    static BigNumber addMagnitudes(const BigNumber& a, const BigNumber& b)
    {
        BigNumber n;
        const size_t size = a.m_limbs.size() > b.m_limbs.size() ? a.m_limbs.size() : b.m_limbs.size();
        uint64_t carry = 0;
        for (size_t i = 0; i < size; ++i) {
            const uint64_t t = uint64_t(i < a.m_limbs.size() ? a.m_limbs[i] : 0) + (i < b.m_limbs.size() ? b.m_limbs[i] : 0) + carry;
            n.m_limbs.push_back(uint32_t(t));
            carry = t >> 32;
        }
        if (carry != 0)
            n.m_limbs.push_back(uint32_t(carry));
        return n;
    }
    // |a| - |b| for |a| >= |b|.
    static BigNumber subtractMagnitudes(const BigNumber& a, const BigNumber& b)
    {
        BigNumber n;
        int64_t borrow = 0;
        for (size_t i = 0; i < a.m_limbs.size(); ++i) {
            int64_t t = int64_t(a.m_limbs[i]) - (i < b.m_limbs.size() ? b.m_limbs[i] : 0) - borrow;
            borrow = t < 0 ? 1 : 0;
            if (t < 0)
                t += int64_t(1) << 32;
            n.m_limbs.push_back(uint32_t(t));
        }
        return n;
    }

    std::vector<uint32_t> m_limbs; // magnitude, least significant first, no leading zero limbs
    bool m_negative = false;
};

} // namespace fuzzsupport
