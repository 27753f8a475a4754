#pragma once

#include <cstdint>
#include <memory>

namespace gui::exporter {

// Value indexes first to last, both included; nothing checks that first is not above last.
class IndexRange
{
public:
    IndexRange(uint32_t first, uint32_t last) : m_first(first), m_last(last) {}

    uint32_t first() const { return m_first; }
    uint32_t last() const { return m_last; }

private:
    uint32_t m_first;
    uint32_t m_last;
};

// Walks an index range, which it owns.
class ValueIndexIterator
{
public:
    explicit ValueIndexIterator(IndexRange* range) : m_range(range), m_index(range->first()) {}

    const IndexRange& range() const { return *m_range; }
    void toFirst() { m_index = m_range->first(); }
    bool isValid() const { return m_index <= m_range->last(); }
    uint32_t index() const { return m_index; }
    void next() { ++m_index; }

private:
    std::unique_ptr<IndexRange> m_range;
    uint32_t m_index;
};

} // namespace gui::exporter
