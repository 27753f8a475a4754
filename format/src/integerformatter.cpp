/*
 * Turns raw 16-, 32- or 64-bit integers into decimal text. The bits are copied from the caller's
 * memory, split into sign and unsigned magnitude, and passed to one 64-bit digit writer. Display
 * and export texts are the same, and the three widths declared extern in the header are
 * instantiated here.
 */
#include "format/src/integerformatter.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace format {

namespace {

template <int Bits>
struct IntegerTypes;
template <>
struct IntegerTypes<16> { using Signed = int16_t; using Unsigned = uint16_t; };
template <>
struct IntegerTypes<32> { using Signed = int32_t; using Unsigned = uint32_t; };
template <>
struct IntegerTypes<64> { using Signed = int64_t; using Unsigned = uint64_t; };

size_t writeDecimal(uint64_t magnitude, bool negative, char* out)
{
    // The largest uint64_t has 20 digits, so 21 bytes suffice with a minus sign.
    char buffer[24];
    char* p = buffer + sizeof buffer;
    // Fills from the back because the lowest digit comes first; one pass is guaranteed, so 0 gives
    // "0".
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--p = '-';
    const size_t length = size_t(buffer + sizeof buffer - p);
    std::memcpy(out, p, length);
    return length;
}

} // namespace

template <int Bits>
IntegerFormatter<Bits>::IntegerFormatter() = default;

template <int Bits>
size_t IntegerFormatter<Bits>::writeValue(const void* value, char* out)
{
    using Unsigned = typename IntegerTypes<Bits>::Unsigned;
    using Signed = typename IntegerTypes<Bits>::Signed;
    Unsigned bits;
    // Copied bytewise, so the value needs no particular alignment.
    std::memcpy(&bits, value, sizeof bits);
    if (isSigned && Signed(bits) < 0) {
        // Negated in the unsigned type, so that the most negative value is written in full.
        const Unsigned magnitude = Unsigned(Unsigned(0) - bits);
        return writeDecimal(magnitude, true, out);
    }
    return writeDecimal(bits, false, out);
}

template <int Bits>
size_t IntegerFormatter<Bits>::writeDisplayValue(const void* value, char* out)
{
    return writeValue(value, out);
}

template <int Bits>
size_t IntegerFormatter<Bits>::writeInvalid(char* out)
{
    std::memcpy(out, "----", 4);
    return 4;
}

template class IntegerFormatter<16>;
template class IntegerFormatter<32>;
template class IntegerFormatter<64>;

} // namespace format
