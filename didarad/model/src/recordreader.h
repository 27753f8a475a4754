#pragma once

#include <QDomElement>
#include <utility>

namespace didarad::model {

// Reads a record into a fresh one and assigns it only when the whole element was read: a bad
// element leaves the record as it was, not half overwritten.
template <typename Record, typename Reader>
void readWhole(Record& record, const QDomElement& element, Reader read)
{
    Record fresh;
    read(fresh, element);
    record = std::move(fresh);
}

} // namespace didarad::model
