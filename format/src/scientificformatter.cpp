/*
 * Narrows the value to float, classifies it and writes export and display texts alike in exponent
 * form, with exponents that are multiples of three.
 */
#include "format/src/scientificformatter.h"

namespace format {

template <int DoubleValue>
ScientificFormatter<DoubleValue>::ScientificFormatter() = default;

template <int DoubleValue>
size_t ScientificFormatter<DoubleValue>::write(const void* value, char* out, bool display)
{
    const Value v = classify(detail::readFloat<DoubleValue>(value));
    return writeExponentForm(v, out, display, true);
}

template class ScientificFormatter<0>;
template class ScientificFormatter<1>;

} // namespace format
