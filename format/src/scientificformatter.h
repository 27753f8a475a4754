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

private:
    size_t write(const void* value, char* out, bool display) override;
};

extern template class ScientificFormatter<0>;
extern template class ScientificFormatter<1>;

} // namespace format
