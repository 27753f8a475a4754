#pragma once

#include "format/src/iformatter.h"

namespace format {

// Decimal text of a 16-, 32- or 64-bit integer, signed or unsigned; no padding, no unit.
template <int Bits>
class IntegerFormatter : public IFormatter
{
public:
    IntegerFormatter();

    void setSigned(bool value) { isSigned = value; }

    size_t writeValue(const void* value, char* out) override;
    size_t writeDisplayValue(const void* value, char* out) override;
    // "----"
    size_t writeInvalid(char* out) override;

    bool isSigned = true;
};

extern template class IntegerFormatter<16>;
extern template class IntegerFormatter<32>;
extern template class IntegerFormatter<64>;

} // namespace format
