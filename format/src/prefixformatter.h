#pragma once

#include "format/src/ifloatformatter.h"

namespace format {

// One to three digits before the point, the SI prefix and the unit: "12.3400 mW". With a fixed
// decade the display text writes a whole column in that decade's prefix with aligned points.
// DoubleValue 0 reads a float, 1 a double narrowed to float.
template <int DoubleValue>
class PrefixFormatter : public IFloatFormatter
{
public:
    explicit PrefixFormatter(const char* unit);

private:
    size_t write(const void* value, char* out, bool display) override;
    char* writeAutomatic(const Value& value, bool display, char* out);
    char* writeFixed(float v, const Value& value, int fixed, char* out);
    char* writeSuffix(int decade, bool display, char* out) const;
};

extern template class PrefixFormatter<0>;
extern template class PrefixFormatter<1>;

} // namespace format
