#pragma once

#include "format/src/iformatter.h"

namespace format {

// Writes an int64_t of milliseconds since 1970-01-01 00:00:00 UTC as UTC date and time,
// "yyyy-MM-dd hh:mm:ss.zzz000000", up to the field `mode`:
// 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second, 6 millisecond, 7 microsecond,
// 8 nanosecond (the last two always zero). A negative mode writes nothing.
class TimestampFormatter : public IFormatter
{
public:
    explicit TimestampFormatter(int mode);

    // The text is followed by one zero byte, which is not counted.
    size_t writeValue(const void* value, char* out) override;
    size_t writeDisplayValue(const void* value, char* out) override;
    // Dashes as wide as the text: "---------- --:--:--.---------" for mode 8.
    size_t writeInvalid(char* out) override;

    int mode;
};

} // namespace format
