#pragma once

#include "format/src/ifloatformatter.h"

namespace format {

// One to three digits before the point and an exponent that is a multiple of three: "12.3400E-3W".
// DoubleValue 0 reads a float, 1 a double narrowed to float.
template <int DoubleValue>
class ScientificFormatter : public IFloatFormatter
{
public:
    ScientificFormatter();

    size_t writeValue(const void* value, char* out) override;
    size_t writeDisplayValue(const void* value, char* out) override;

private:
    size_t write(const void* value, char* out, bool display);
};

extern template class ScientificFormatter<0>;
extern template class ScientificFormatter<1>;

} // namespace format
