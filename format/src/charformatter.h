#pragma once

#include "format/src/iformatter.h"

namespace format {

// Copies the one byte unchanged (a zero byte too).
class CharFormatter : public IFormatter
{
public:
    CharFormatter();

    size_t writeValue(const void* value, char* out) override;
    size_t writeDisplayValue(const void* value, char* out) override;
    // "?"
    size_t writeInvalid(char* out) override;
};

} // namespace format
