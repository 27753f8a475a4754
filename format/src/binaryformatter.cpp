/*
 * Writes a 32-bit value as text in base two, without a terminating zero.
 */
#include "format/src/binaryformatter.h"

#include <cstdint>
#include <cstring>

namespace format {

BinaryFormatter::BinaryFormatter() = default;

size_t BinaryFormatter::writeValue(const void* value, char* out)
{
    uint32_t bits;
    std::memcpy(&bits, value, sizeof bits);
    // Stops at bit 0 at the latest, so zero still gives one digit; 5 stops at bit 2 and gives
    // "101".
    int top = 31;
    while (top > 0 && ((bits >> top) & 1u) == 0)
        --top;
    for (int bit = top; bit >= 0; --bit)
        *out++ = ((bits >> bit) & 1u) ? '1' : '0';
    return size_t(top + 1);
}

size_t BinaryFormatter::writeDisplayValue(const void* value, char* out)
{
    return writeValue(value, out);
}

size_t BinaryFormatter::writeInvalid(char* out)
{
    std::memset(out, '-', 32);
    out[32] = '\0';
    return 32;
}

} // namespace format
