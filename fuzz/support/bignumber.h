#pragma once

// Exact integers of up to 1024 bits, for the reference values the harnesses compare with: sums
// of floats (scaled by 2^149, the smallest float's step, so that every finite float is an
// integer) and least-squares numerators and denominators. Simple on purpose: it shares nothing
// with the sums under test. Held in place, so that a harness does not spend its time allocating.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
            n.push(uint32_t(magnitude));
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

    bool isZero() const { return m_size == 0; }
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
        n.m_size = checkedSize(m_size + other.m_size);
        for (int i = 0; i < m_size; ++i) {
            uint64_t carry = 0;
            for (int j = 0; j < other.m_size; ++j) {
                const uint64_t t = uint64_t(m_limbs[i]) * other.m_limbs[j] + n.m_limbs[i + j] + carry;
                n.m_limbs[i + j] = uint32_t(t);
                carry = t >> 32;
            }
            n.m_limbs[i + other.m_size] = uint32_t(carry);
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
        // The leading 64 bits, the lowest of them also set when anything below them is not
        // zero: far below where double rounds, so the rounding is that of the whole number.
        const int bits = m_size * 32 - __builtin_clz(m_limbs[m_size - 1]);
        const int drop = bits > 64 ? bits - 64 : 0;
        uint64_t leading = 0;
        for (int i = m_size - 1; i >= 0; --i) {
            const int low = i * 32; // the limb's lowest bit
            if (low + 32 <= drop) {
                if (m_limbs[i] != 0)
                    leading |= 1;
                continue;
            }
            const int shift = low - drop;
            if (shift >= 0) {
                leading |= uint64_t(m_limbs[i]) << shift;
            } else {
                leading |= uint64_t(m_limbs[i]) >> -shift;
                if ((m_limbs[i] & ((uint32_t(1) << -shift) - 1)) != 0)
                    leading |= 1;
            }
        }
        const double value = std::ldexp(double(leading), drop);
        return m_negative ? -value : value;
    }

private:
    static constexpr int capacity = 32;

    static int checkedSize(int size)
    {
        if (size > capacity) {
            std::fprintf(stderr, "BigNumber: more than %d bits\n", capacity * 32);
            std::abort();
        }
        return size;
    }
    void push(uint32_t limb) { m_limbs[checkedSize(m_size + 1) - 1] = limb, ++m_size; }
    BigNumber shiftedLeft(unsigned shift) const
    {
        if (isZero())
            return *this;
        BigNumber n;
        const int limbs = int(shift / 32);
        const unsigned rest = shift % 32;
        for (int i = 0; i < limbs; ++i)
            n.push(0);
        uint32_t carry = 0;
        for (int i = 0; i < m_size; ++i) {
            n.push(rest == 0 ? m_limbs[i] : (m_limbs[i] << rest) | carry);
            carry = rest == 0 ? 0 : m_limbs[i] >> (32 - rest);
        }
        if (carry != 0)
            n.push(carry);
        n.m_negative = m_negative;
        return n;
    }
    void trim()
    {
        while (m_size > 0 && m_limbs[m_size - 1] == 0)
            --m_size;
        if (m_size == 0)
            m_negative = false;
    }
    static int compareMagnitudes(const BigNumber& a, const BigNumber& b)
    {
        if (a.m_size != b.m_size)
            return a.m_size > b.m_size ? 1 : -1;
        for (int i = a.m_size - 1; i >= 0; --i)
            if (a.m_limbs[i] != b.m_limbs[i])
                return a.m_limbs[i] > b.m_limbs[i] ? 1 : -1;
        return 0;
    }
    static BigNumber addMagnitudes(const BigNumber& a, const BigNumber& b)
    {
        BigNumber n;
        const int size = a.m_size > b.m_size ? a.m_size : b.m_size;
        uint64_t carry = 0;
        for (int i = 0; i < size; ++i) {
            const uint64_t t = uint64_t(i < a.m_size ? a.m_limbs[i] : 0) + (i < b.m_size ? b.m_limbs[i] : 0) + carry;
            n.push(uint32_t(t));
            carry = t >> 32;
        }
        if (carry != 0)
            n.push(uint32_t(carry));
        return n;
    }
    // |a| - |b| for |a| >= |b|.
    static BigNumber subtractMagnitudes(const BigNumber& a, const BigNumber& b)
    {
        BigNumber n;
        int64_t borrow = 0;
        for (int i = 0; i < a.m_size; ++i) {
            int64_t t = int64_t(a.m_limbs[i]) - (i < b.m_size ? b.m_limbs[i] : 0) - borrow;
            borrow = t < 0 ? 1 : 0;
            if (t < 0)
                t += int64_t(1) << 32;
            n.push(uint32_t(t));
        }
        return n;
    }

    std::array<uint32_t, capacity> m_limbs{}; // magnitude, least significant first
    int m_size = 0;                           // limbs in use, the highest not zero
    bool m_negative = false;
};

} // namespace fuzzsupport
