/*
 * Reads a number, classifies it and leaves the layout to writeExponentForm(), with engineering
 * switched off.
 */
#include "format/src/exponentialformatter.h"

namespace format {

template <int DoubleValue>
ExponentialFormatter<DoubleValue>::ExponentialFormatter() = default;

template <int DoubleValue>
ExponentialFormatter<DoubleValue>::ExponentialFormatter(int precision)
{
    setPrecision(precision);
}

template <int DoubleValue>
size_t ExponentialFormatter<DoubleValue>::write(const void* value, char* out, bool display)
{
    const Value v = classify(detail::readFloat<DoubleValue>(value));
    return writeExponentForm(v, out, display, false);
}

// The header declares these two instantiations extern, so the template code for both is generated
// here.
template class ExponentialFormatter<0>;
template class ExponentialFormatter<1>;

} // namespace format
