#pragma once

#include "format/src/ifloatformatter.h"

namespace format {

// One digit before the point and the exact decimal exponent: "1.23400E-3W".
// DoubleValue 0 reads a float, 1 a double narrowed to float.
template <int DoubleValue>
class ExponentialFormatter : public IFloatFormatter
{
public:
    ExponentialFormatter();
    explicit ExponentialFormatter(int precision);

private:
    size_t write(const void* value, char* out, bool display) override;
};

extern template class ExponentialFormatter<0>;
extern template class ExponentialFormatter<1>;

} // namespace format
