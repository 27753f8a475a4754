/*
 * Puts exactly one byte into the caller's buffer per call and returns 1; no terminating zero is
 * added.
 */
#include "format/src/charformatter.h"

namespace format {

CharFormatter::CharFormatter() = default;

size_t CharFormatter::writeValue(const void* value, char* out)
{
    *out = *static_cast<const char*>(value);
    return 1;
}

size_t CharFormatter::writeDisplayValue(const void* value, char* out)
{
    return writeValue(value, out);
}

size_t CharFormatter::writeInvalid(char* out)
{
    *out = '?';
    return 1;
}

} // namespace format
