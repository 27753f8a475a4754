#pragma once

#include <cstddef>
#include <string>

namespace format {

// Turns one raw value into text. Texts are written into the caller's buffer without a
// terminating zero byte; the result is the byte count. Display texts are UTF-8, export texts ASCII.
class IFormatter
{
public:
    virtual ~IFormatter();

    // Text for the CSV export.
    virtual size_t writeValue(const void* value, char* out) = 0;
    // Text for the live views.
    virtual size_t writeDisplayValue(const void* value, char* out) = 0;
    // Placeholder for a value that cannot be shown.
    virtual size_t writeInvalid(char* out) = 0;

    // UTF-8; written only by the float formatters.
    std::string unit;
};

} // namespace format
