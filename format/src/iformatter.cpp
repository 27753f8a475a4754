/*
 * Defines the interface's virtual destructor out of line, in one translation unit.
 */
#include "format/src/iformatter.h"

namespace format {

IFormatter::~IFormatter() = default;

} // namespace format
