#pragma once

#include "gui/common/src/tarvodatatypes.h"

#include <QByteArray>
#include <QList>

namespace gui::com {

// Turns the bytes of one stream into complete replies: a reply is a line made of one or more
// blocks. Lines are drained whole (line mode) or block by block (block mode).
class IFilter
{
public:
    struct Line
    {
        int blockCount = 0; // blocks of this line still held
        int state = 0;      // 0 open, 1 complete, -1 taken block by block
    };

    virtual ~IFilter() = default;

    // Drops the open line with its blocks; finished lines stay.
    virtual void reset();
    // Takes the stream's bytes and returns how many of them were used.
    virtual int parse(const QByteArray& data) = 0;

    void setBlockMode(bool blockMode) { m_blockMode = blockMode; }
    bool blockMode() const { return m_blockMode; }

    bool hasLines() const;
    QByteArray firstLine() const;
    void popLine();
    // firstLine and popLine in one, handing a one-block line over without copying it.
    QByteArray takeLine();

    bool hasBlocks() const { return !m_blocks.isEmpty(); }
    QByteArray firstBlock() const;
    void popBlock();

    bool isBlockLineComplete() const;

protected:
    IFilter() = default;

    void addBlock(const QByteArray& block);
    void addBlock(QByteArray&& block);
    void finishLine();

private:
    QList<Line> m_lines;
    QList<QByteArray> m_blocks;
    bool m_blockMode = false;
};

// Text replies: a line feed outside double quotes ends a line; each line is one block.
class TextFilter : public IFilter
{
public:
    TextFilter();

    void reset() override;
    int parse(const QByteArray& data) override;

private:
    int m_quoteState = 0;
    QByteArray m_lineText;
};

// Replies of IEEE 488.2 definite-length blocks ("#", n, n length digits, data), several per
// line, a line feed after the last block of a line.
class BinaryFilter : public IFilter
{
public:
    // The longest block accepted, and the most reserved for a block before its data arrives.
    static constexpr int maxBlockLength = 16 * 1024 * 1024;
    static constexpr int maxBlockReserve = 64 * 1024;

    BinaryFilter();

    void reset() override;
    int parse(const QByteArray& data) override;

private:
    [[noreturn]] void fail(const QByteArray& data, qsizetype position);
    void completeBlock();
    // The length is known; `available` bytes of this call follow it.
    void startData(qsizetype available);

    int m_state = 0; // 0 '#', 1 digit count, 2 length digits, 3 data, 4 after a block, -1 failed
    int m_digitCount = 0;
    int m_digitsRead = 0; // the length is gathered digit by digit in m_blockLength
    int m_blockLength = 0;
    QByteArray m_blockData;
};

class FilterFactory
{
public:
    // A new filter owned by the caller; throws "invalid data format: %1" for an unknown format.
    static IFilter* create(gui::common::DataFormat format);
};

} // namespace gui::com
