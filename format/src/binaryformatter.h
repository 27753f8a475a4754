#pragma once

#include "format/src/iformatter.h"

namespace format {

// The bits of a uint32_t, most significant first, from the first "1" on ("0" for zero).
class BinaryFormatter : public IFormatter
{
public:
    BinaryFormatter();

    size_t writeValue(const void* value, char* out) override;
    size_t writeDisplayValue(const void* value, char* out) override;
    // 32 dashes followed by one zero byte, which is not counted.
    size_t writeInvalid(char* out) override;
};

} // namespace format
