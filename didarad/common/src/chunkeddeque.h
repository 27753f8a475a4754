#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

namespace didarad::common {

// A double-ended queue in fixed-size chunks that are never copied: a chunk emptied at the front
// is kept for reuse at the back, so a queue that has reached the size a measurement needs adds
// and removes at either end without allocating, and growing touches only the new chunk.
template <typename T>
class ChunkedDeque
{
    static_assert(std::is_trivially_copyable_v<T>, "chunks hold elements as raw memory");
    static constexpr size_t chunkShift = 9;
    static constexpr size_t chunkSize = size_t(1) << chunkShift;
    static constexpr size_t chunkMask = chunkSize - 1;

public:
    ChunkedDeque() = default;
    ~ChunkedDeque()
    {
        for (size_t i = m_first; i < m_chunks.size(); ++i)
            std::free(m_chunks[i]);
        for (T* chunk : m_spare)
            std::free(chunk);
    }
    ChunkedDeque(const ChunkedDeque&) = delete;
    ChunkedDeque& operator=(const ChunkedDeque&) = delete;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Counted from the front (the oldest element).
    const T& operator[](size_t i) const
    {
        const size_t position = m_head + i;
        return m_chunks[m_first + (position >> chunkShift)][position & chunkMask];
    }
    const T& front() const { return m_chunks[m_first][m_head]; }
    const T& back() const { return (*this)[m_size - 1]; }

    void push_back(const T& value)
    {
        const size_t position = m_head + m_size;
        if (m_first + (position >> chunkShift) == m_chunks.size())
            addChunk(); // may move the chunks in use to the front of the list
        m_chunks[m_first + (position >> chunkShift)][position & chunkMask] = value;
        ++m_size;
    }
    void pop_front()
    {
        --m_size;
        if (++m_head == chunkSize) {
            m_head = 0;
            m_spare.push_back(m_chunks[m_first++]);
        }
    }
    void pop_back() { --m_size; }

private:
    void addChunk()
    {
        // The emptied slots at the front of the chunk list are reclaimed once they are half of
        // it, so the list stays within twice the chunks in use.
        if (m_first > 0 && 2 * m_first >= m_chunks.size()) {
            m_chunks.erase(m_chunks.begin(), m_chunks.begin() + std::ptrdiff_t(m_first));
            m_first = 0;
        }
        T* chunk = nullptr;
        if (!m_spare.empty()) {
            chunk = m_spare.back();
            m_spare.pop_back();
        } else {
            chunk = static_cast<T*>(std::malloc(chunkSize * sizeof(T)));
            if (!chunk)
                throw std::bad_alloc();
        }
        m_chunks.push_back(chunk);
    }

    std::vector<T*> m_chunks; // in order from m_first; the entries before it are spent
    std::vector<T*> m_spare;
    size_t m_first = 0;
    size_t m_head = 0; // the front element's slot in the first chunk
    size_t m_size = 0;
};

} // namespace didarad::common
