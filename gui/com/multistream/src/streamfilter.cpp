/*
 * Cuts the bytes of a stream into replies and queues them until they are drained from the front.
 * Blocks of all lines lie in one flat list, and each line entry holds just the number of blocks it
 * owns, so both lists must change together. The last line entry is the open one: parse adds blocks
 * to it with addBlock, and finishLine closes it and opens the next. Both parsers keep their state
 * between calls, so a reply may arrive in pieces of any size.
 */
#include "gui/com/multistream/src/streamfilter.h"

#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <utility>

namespace gui::com {

// ---------------------------------------------------------------------------------------------
// IFilter

void IFilter::reset()
{
    // The open line's blocks are the newest, so they are cut from the tail. On a new filter there
    // is no line yet and this just opens the first one.
    if (!m_lines.isEmpty()) {
        const qsizetype dropped = std::min<qsizetype>(m_lines.last().blockCount, m_blocks.size());
        m_blocks.remove(m_blocks.size() - dropped, dropped);
        m_lines.removeLast();
    }
    m_lines.append(Line());
}

bool IFilter::hasLines() const
{
    // A line that lost a block to popBlock has state -1 and no longer counts here, so a partly
    // taken reply is not passed off as a whole one.
    return !m_blocks.isEmpty() && !m_lines.isEmpty() && m_lines.first().state == 1;
}

QByteArray IFilter::firstLine() const
{
    if (!hasLines())
        THROW_ERROR("no filtered lines available");
    const int count = m_lines.first().blockCount;
    if (count == 1)
        return m_blocks.first();
    qsizetype total = 0;
    for (int i = 0; i < count; ++i)
        total += m_blocks.at(i).size();
    QByteArray line;
    line.reserve(total);
    for (int i = 0; i < count; ++i)
        line.append(m_blocks.at(i));
    return line;
}

void IFilter::popLine()
{
    // Only a finished line may go: the open line must always stay last.
    if (m_lines.size() < 2)
        THROW_ERROR("no filtered lines available");
    // The count is 0 for a line already emptied by popBlock; then just its entry goes. Blocks
    // still left are dropped with the line.
    const int count = m_lines.first().blockCount;
    if (count > 0)
        m_blocks.remove(0, count);
    m_lines.removeFirst();
}

QByteArray IFilter::takeLine()
{
    if (!hasLines())
        THROW_ERROR("no filtered lines available");
    const int count = m_lines.first().blockCount;
    // Moving the block out leaves an empty array in its place, so the removal below still has the
    // right number of entries to drop.
    QByteArray line = count == 1 ? std::move(m_blocks.first()) : firstLine();
    m_blocks.remove(0, count);
    m_lines.removeFirst();
    return line;
}

QByteArray IFilter::firstBlock() const
{
    if (m_blocks.isEmpty())
        THROW_ERROR("no filtered blocks available");
    return m_blocks.first();
}

void IFilter::popBlock()
{
    // A block of a later line must not be taken on the first line's account.
    if (m_blocks.isEmpty() || m_lines.isEmpty() || m_lines.first().blockCount == 0)
        THROW_ERROR("no filtered blocks available");
    m_blocks.removeFirst();
    Line& first = m_lines.first();
    --first.blockCount;
    // Marks the line as taken in blocks, even while it is open; finishLine leaves this mark alone.
    first.state = -1;
}

bool IFilter::isBlockLineComplete() const
{
    // With more than one entry the first line is finished. Its count can be 0 just because
    // popBlock emptied it, as finishLine refuses a line that had no blocks.
    return m_lines.size() > 1 && m_lines.first().blockCount == 0;
}

void IFilter::addBlock(const QByteArray& block)
{
    if (m_lines.isEmpty())
        THROW_ERROR("no lines to add to");
    m_blocks.append(block);
    ++m_lines.last().blockCount;
}

void IFilter::addBlock(QByteArray&& block)
{
    if (m_lines.isEmpty())
        THROW_ERROR("no lines to add to");
    m_blocks.append(std::move(block));
    ++m_lines.last().blockCount;
}

void IFilter::finishLine()
{
    if (m_lines.isEmpty())
        THROW_ERROR("no line to finish");
    Line& last = m_lines.last();
    if (last.state == 1)
        THROW_ERROR("last line already complete");
    // A line in state -1 may end with no blocks held, since its blocks were already taken.
    if (last.state == 0) {
        if (last.blockCount == 0)
            THROW_ERROR("lines shall have a non-zero amount of blocks!");
        last.state = 1;
    }
    m_lines.append(Line());
}

// ---------------------------------------------------------------------------------------------
// TextFilter

TextFilter::TextFilter()
{
    // Opens the first line; without it addBlock and finishLine would throw.
    IFilter::reset();
}

void TextFilter::reset()
{
    IFilter::reset();
    m_quoteState = 0;
    m_lineText.clear();
}

// Collects text in m_lineText until a line feed outside quotes, and keeps the rest for the next
// call. All bytes are used, so the result is the size of the input.
int TextFilter::parse(const QByteArray& data)
{
    const char* const bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        // Inside quotes just the closing quote matters, so line feeds are copied like other bytes.
        // If it is not in this call, the state stays 1 and the next call goes on searching.
        if (m_quoteState == 1) {
            const void* quote = std::memchr(bytes + pos, '"', size_t(size - pos));
            const qsizetype end = quote ? static_cast<const char*>(quote) - bytes + 1 : size;
            m_lineText.append(bytes + pos, end - pos);
            if (quote)
                m_quoteState = 0;
            pos = end;
            continue;
        }
        qsizetype stop = pos;
        while (stop < size && bytes[stop] != '\n' && bytes[stop] != '"')
            ++stop;
        m_lineText.append(bytes + pos, stop - pos);
        if (stop == size)
            break;
        if (bytes[stop] == '\n') {
            // A lone line feed adds an empty block, which makes an empty reply.
            addBlock(std::exchange(m_lineText, QByteArray()));
            finishLine();
        } else {
            m_lineText.append('"');
            m_quoteState = 1;
        }
        pos = stop + 1;
    }
    return int(size);
}

// ---------------------------------------------------------------------------------------------
// BinaryFilter

BinaryFilter::BinaryFilter()
{
    IFilter::reset();
}

void BinaryFilter::reset()
{
    IFilter::reset();
    m_state = 0;
    // Leftovers of an unfinished block would otherwise be joined to the next one.
    m_digitCount = 0;
    m_digitsRead = 0;
    m_blockLength = 0;
    m_blockData.clear();
}

void BinaryFilter::fail(const QByteArray& data, qsizetype position)
{
    // Set before the throw, so each later byte fails too until reset. The position counts from the
    // start of this call's data, not of the stream.
    m_state = -1;
    const QChar c = QChar::fromLatin1(data.at(position));
    THROW_ERROR(QStringLiteral("binary parser error on char #%1('%2'): '%3'")
                    .arg(QString::number(position),
                         QString::fromLatin1(gui::common::escapeChar(c)),
                         QString::fromLatin1(gui::common::escapeBytes(data))));
}

void BinaryFilter::completeBlock()
{
    addBlock(std::exchange(m_blockData, QByteArray()));
    m_state = 4;
}

void BinaryFilter::startData(qsizetype available)
{
    m_state = 3;
    // An empty block is finished here because no data byte may follow in this call: "#10" at the
    // end of the input already yields its block.
    if (m_blockLength == 0)
        completeBlock();
    else if (m_blockData.isEmpty() && available < m_blockLength)
        m_blockData.reserve(std::min(m_blockLength, maxBlockReserve));
}

int BinaryFilter::parse(const QByteArray& data)
{
    const char* const bytes = data.constData();
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        const char c = bytes[pos];
        switch (m_state) {
        case 0:
            if (c != '#')
                fail(data, pos);
            m_state = 1;
            ++pos;
            break;
        case 1: {
            if (c < '1' || c > '9')
                fail(data, pos);
            m_digitCount = c - '0';
            m_digitsRead = 0;
            m_blockLength = 0;
            m_state = 2;
            ++pos;
            // The usual case, all length digits at hand: read them without a pass per byte.
            if (size - pos >= m_digitCount) {
                int length = 0;
                qsizetype i = pos;
                for (const qsizetype end = pos + m_digitCount; i < end; ++i) {
                    const char d = bytes[i];
                    if (d < '0' || d > '9')
                        break;
                    length = length * 10 + (d - '0');
                }
                // For "#15hello" this reads length 5 and goes straight to the data. On a bad digit
                // or too great a length, pos and state 2 stay as they are, and the digit-by-digit
                // case reads again and reports the exact position.
                if (i == pos + m_digitCount && length <= maxBlockLength) {
                    pos = i;
                    m_blockLength = length;
                    m_digitsRead = m_digitCount;
                    startData(size - pos);
                }
            }
            break;
        }
        case 2:
            if (c < '0' || c > '9')
                fail(data, pos);
            // Nine digits at most, so the value fits an int before the range check.
            m_blockLength = m_blockLength * 10 + (c - '0');
            if (++m_digitsRead == m_digitCount) {
                if (m_blockLength > maxBlockLength)
                    fail(data, pos);
                startData(size - (pos + 1));
            }
            ++pos;
            break;
        case 3: {
            // Data is taken by count alone, so '#' and line feeds inside a block have no meaning.
            // The bytes already held are subtracted, which lets a block span calls.
            const qsizetype wanted = m_blockLength - m_blockData.size();
            const qsizetype taken = std::min(wanted, size - pos);
            if (taken == wanted && m_blockData.isEmpty())
                m_blockData = QByteArray(bytes + pos, taken); // the whole block at hand: one copy
            else
                m_blockData.append(bytes + pos, taken);
            pos += taken;
            if (taken == wanted)
                completeBlock();
            break;
        }
        case 4:
            if (c == '#') {
                // The '#' is used up here, so the next block of the same line starts at its digit
                // count.
                m_state = 1;
            } else if (c == '\n') {
                finishLine();
                m_state = 0;
            } else {
                fail(data, pos);
            }
            ++pos;
            break;
        default:
            fail(data, pos);
        }
    }
    return int(size);
}

// ---------------------------------------------------------------------------------------------
// FilterFactory

IFilter* FilterFactory::create(gui::common::DataFormat format)
{
    switch (format) {
    case gui::common::TextDataFormat:
        return new TextFilter();
    case gui::common::BinaryDataFormat:
        return new BinaryFilter();
    }
    // Reached for a value outside the two cases, such as a number cast to the enum.
    THROW_ERROR(QStringLiteral("invalid data format: %1").arg(int(format)));
}

} // namespace gui::com
