#pragma once

#include <cstdint>
#include <cstring>

namespace didarad::common {

// 2^exponent, made from its bits; for the exponents of normal doubles.
inline double powerOfTwo(int exponent)
{
    const uint64_t bits = uint64_t(exponent + 1023) << 52;
    double power;
    std::memcpy(&power, &bits, sizeof power);
    return power;
}

// magnitude × 2^exponent, correctly rounded while the result is a normal double: a magnitude of
// more than 64 bits is cut to its leading 64 with a bit for anything below, which rounds as the
// whole would.
inline double roundedTimesPowerOfTwo(unsigned __int128 magnitude, int exponent)
{
    const uint64_t high = uint64_t(magnitude >> 64);
    if (high == 0)
        return double(uint64_t(magnitude)) * powerOfTwo(exponent);
    const int shift = __builtin_clzll(high);
    const unsigned __int128 leading = magnitude << shift;
    const uint64_t top = uint64_t(leading >> 64) | uint64_t(uint64_t(leading) != 0);
    return double(top) * powerOfTwo(exponent + 64 - shift);
}

// A signed integer of `Limbs` 64-bit limbs in two's complement, least significant first: the
// exact products and differences of running sums, and their nearest double. Arithmetic wraps
// modulo 2^(64 Limbs); callers choose a width their values cannot reach.
template <int Limbs>
struct WideInt
{
    static_assert(Limbs >= 2, "at least 128 bits");

    uint64_t limb[Limbs] = {};

    static WideInt of(__int128 value)
    {
        WideInt result;
        result.limb[0] = uint64_t(value);
        if (Limbs > 1)
            result.limb[1] = uint64_t(value >> 64);
        const uint64_t sign = value < 0 ? ~uint64_t(0) : 0;
        for (int i = 2; i < Limbs; ++i)
            result.limb[i] = sign;
        return result;
    }
    static WideInt ofUnsigned(unsigned __int128 value)
    {
        WideInt result;
        result.limb[0] = uint64_t(value);
        if (Limbs > 1)
            result.limb[1] = uint64_t(value >> 64);
        return result;
    }
    // The same number in another width.
    template <int Other>
    static WideInt of(const WideInt<Other>& value)
    {
        WideInt result;
        const uint64_t sign = value.isNegative() ? ~uint64_t(0) : 0;
        for (int i = 0; i < Limbs; ++i)
            result.limb[i] = i < Other ? value.limb[i] : sign;
        return result;
    }

    bool isNegative() const { return int64_t(limb[Limbs - 1]) < 0; }
    bool isZero() const
    {
        uint64_t any = 0;
        for (int i = 0; i < Limbs; ++i)
            any |= limb[i];
        return any == 0;
    }

    WideInt& operator+=(const WideInt& other)
    {
        unsigned char carry = 0;
        for (int i = 0; i < Limbs; ++i) {
            const unsigned __int128 sum = (unsigned __int128)limb[i] + other.limb[i] + carry;
            limb[i] = uint64_t(sum);
            carry = (unsigned char)(sum >> 64);
        }
        return *this;
    }
    WideInt& operator-=(const WideInt& other)
    {
        unsigned char borrow = 0;
        for (int i = 0; i < Limbs; ++i) {
            const unsigned __int128 difference = (unsigned __int128)limb[i] - other.limb[i] - borrow;
            limb[i] = uint64_t(difference);
            borrow = (unsigned char)(difference >> 64) & 1;
        }
        return *this;
    }
    WideInt negated() const
    {
        WideInt result;
        unsigned char carry = 1;
        for (int i = 0; i < Limbs; ++i) {
            const unsigned __int128 sum = (unsigned __int128)~limb[i] + carry;
            result.limb[i] = uint64_t(sum);
            carry = (unsigned char)(sum >> 64);
        }
        return result;
    }
    WideInt magnitude() const { return isNegative() ? negated() : *this; }

    WideInt shiftedLeft(unsigned bits) const
    {
        WideInt result;
        const unsigned whole = bits / 64;
        const unsigned part = bits % 64;
        for (int i = Limbs - 1; i >= int(whole); --i) {
            uint64_t value = limb[i - whole] << part;
            if (part != 0 && i - int(whole) - 1 >= 0)
                value |= limb[i - whole - 1] >> (64 - part);
            result.limb[i] = value;
        }
        return result;
    }

    // Rounded down (towards minus infinity).
    WideInt shiftedRight(unsigned bits) const
    {
        const uint64_t sign = isNegative() ? ~uint64_t(0) : 0;
        WideInt result;
        const unsigned whole = bits / 64;
        const unsigned part = bits % 64;
        for (int i = 0; i < Limbs; ++i) {
            const unsigned from = unsigned(i) + whole;
            const uint64_t low = from < unsigned(Limbs) ? limb[from] : sign;
            const uint64_t high = from + 1 < unsigned(Limbs) ? limb[from + 1] : sign;
            result.limb[i] = part == 0 ? low : low >> part | high << (64 - part);
        }
        return result;
    }
    // Whether the number lies in [-2^bits, 2^bits), for bits below 128: it then fits an __int128.
    bool fitsBits(unsigned bits) const
    {
        const uint64_t sign = isNegative() ? ~uint64_t(0) : 0;
        for (int i = 2; i < Limbs; ++i)
            if (limb[i] != sign)
                return false;
        const __int128 low = __int128((unsigned __int128)limb[1] << 64 | limb[0]);
        return (low >> bits) == (isNegative() ? -1 : 0);
    }
    __int128 low128() const { return __int128((unsigned __int128)limb[1] << 64 | limb[0]); }

    // The product with a factor given by its magnitude and sign.
    WideInt times(unsigned __int128 factor, bool negativeFactor) const
    {
        const WideInt m = magnitude();
        const uint64_t f[2] = {uint64_t(factor), uint64_t(factor >> 64)};
        WideInt result;
        for (int j = 0; j < 2; ++j) {
            if (f[j] == 0)
                continue;
            uint64_t carry = 0;
            for (int i = 0; i + j < Limbs; ++i) {
                const unsigned __int128 product =
                    (unsigned __int128)m.limb[i] * f[j] + result.limb[i + j] + carry;
                result.limb[i + j] = uint64_t(product);
                carry = uint64_t(product >> 64);
            }
        }
        return isNegative() != negativeFactor ? result.negated() : result;
    }
    WideInt times(__int128 factor) const
    {
        return times(factor < 0 ? -(unsigned __int128)factor : (unsigned __int128)factor, factor < 0);
    }

    // The number × 2^exponent, correctly rounded while the result is a normal double.
    double toDouble(int exponent) const
    {
        const WideInt m = magnitude();
        int top = Limbs - 1;
        while (top > 0 && m.limb[top] == 0)
            --top;
        double result;
        if (top <= 1) {
            result = roundedTimesPowerOfTwo((unsigned __int128)m.limb[1] << 64 | m.limb[0], exponent);
        } else {
            uint64_t below = 0;
            for (int i = 0; i < top - 1; ++i)
                below |= m.limb[i];
            const unsigned __int128 leading = (unsigned __int128)m.limb[top] << 64 | m.limb[top - 1];
            // The two top limbs, their lowest bit standing for anything below: 128 bits round
            // as the whole would.
            result = roundedTimesPowerOfTwo(leading | (below != 0), exponent + 64 * (top - 1));
        }
        return isNegative() ? -result : result;
    }
};

} // namespace didarad::common
