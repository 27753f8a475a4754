/*
 * Sorts received bytes into buffers by stream number. The P7 variant puts everything into stream
 * 0, while the P9 variants decode at most one packet per feed call. feed returns the number of
 * bytes it used, or 0 while a P9 packet is incomplete, so the caller must keep unused bytes and
 * pass them again with more behind them. Data is then looked at with streamData and removed with
 * consume.
 */
#include "gui/com/multistream/src/demux.h"

#include "gui/com/multistream/src/mux.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"

#include <QString>
#include <boost/crc.hpp>

namespace gui::com {

namespace {

// Little-endian whatever the host: bytes 0x34 0x12 give 0x1234. Going through unsigned char
// prevents sign extension of bytes from 0x80 up, and reading bytewise needs no alignment.
uint16_t readUInt16(const char* at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t readUInt32(const char* at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    // Each byte is widened before the shift, because a top byte of 0x80 or more would not fit in a
    // signed int after shifting by 24.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void warnEmptyPacket()
{
    gui::common::Logger::instance()->log(gui::common::Warning, QStringLiteral("suspicious empty multistream packet"));
}

[[noreturn]] void throwNoSuchStream(uint16_t streamId)
{
    THROW_ERROR(QStringLiteral("no such stream %1").arg(streamId));
}

// Drops the front of a stream buffer. Removing from the front only moves the buffer's start;
// a buffer emptied while a copy is held elsewhere is released instead of being copied.
void dropFront(QByteArray& buffer, uint32_t count)
{
    if (count == uint32_t(buffer.size()))
        buffer.clear();
    else if (count > 0)
        buffer.remove(0, count);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DemuxP7

int DemuxP7::feed(const QByteArray& received)
{
    m_buffer.append(received);
    return int(received.size());
}

QByteArray DemuxP7::streamData(uint16_t streamId) const
{
    if (streamId != 0)
        throwNoSuchStream(streamId);
    return m_buffer;
}

// A count beyond the buffered size raises an error before anything is removed, so the buffer stays
// intact.
uint32_t DemuxP7::consume(uint16_t streamId, uint32_t count)
{
    if (streamId != 0)
        throwNoSuchStream(streamId);
    if (count > uint32_t(m_buffer.size()))
        THROW_ERROR(QStringLiteral("stream %1 depleted").arg(streamId));
    dropFront(m_buffer, count);
    return count;
}

QList<uint16_t> DemuxP7::streamsWithData() const
{
    return m_buffer.isEmpty() ? QList<uint16_t>() : QList<uint16_t>{0};
}

// ---------------------------------------------------------------------------------------------
// DemuxP9Base

QByteArray* DemuxP9Base::find(uint16_t streamId)
{
    // The index maps a stream number to its position in m_streams. The returned pointer refers
    // into that list and must not be kept across an append that adds a stream.
    const auto it = m_index.constFind(streamId);
    return it == m_index.constEnd() ? nullptr : &m_streams[*it].buffer;
}

QByteArray DemuxP9Base::streamData(uint16_t streamId) const
{
    const auto it = m_index.constFind(streamId);
    if (it == m_index.constEnd())
        throwNoSuchStream(streamId);
    return m_streams.at(*it).buffer;
}

uint32_t DemuxP9Base::consume(uint16_t streamId, uint32_t count)
{
    QByteArray* buffer = find(streamId);
    if (!buffer)
        throwNoSuchStream(streamId);
    if (count > uint32_t(buffer->size()))
        THROW_ERROR(QStringLiteral("stream %1 depleted").arg(streamId));
    dropFront(*buffer, count);
    return count;
}

// Numbers come in the order in which the streams first appeared, not sorted.
QList<uint16_t> DemuxP9Base::streamsWithData() const
{
    QList<uint16_t> ids;
    for (const Stream& stream : m_streams) {
        if (!stream.buffer.isEmpty())
            ids.append(stream.id);
    }
    return ids;
}

void DemuxP9Base::append(uint16_t streamId, const char* data, qsizetype length)
{
    QByteArray* buffer = find(streamId);
    if (!buffer) {
        // The position is taken before the append, when the size still equals the new entry's
        // index. A stream is created even for an empty payload, so streamData then returns an
        // empty buffer instead of raising.
        m_index.insert(streamId, m_streams.size());
        m_streams.append(Stream{streamId, QByteArray()});
        buffer = &m_streams.last().buffer;
    }
    if (length > 0)
        buffer->append(data, length);
}

// ---------------------------------------------------------------------------------------------
// DemuxP9Light

int DemuxP9Light::feed(const QByteArray& received)
{
    if (received.size() < p9::lightHeaderSize)
        return 0;
    const char* const bytes = received.constData();
    const qsizetype length = readUInt16(bytes + 2);
    if (length == 0)
        warnEmptyPacket();
    // Padding is not part of the length field: it counts towards the bytes used but is not
    // appended to the stream.
    const qsizetype packetSize = p9::lightHeaderSize + length + p9::padding(length);
    if (received.size() < packetSize)
        return 0;
    append(readUInt16(bytes), bytes + p9::lightHeaderSize, length);
    return int(packetSize);
}

// ---------------------------------------------------------------------------------------------
// DemuxP9Full

int DemuxP9Full::feed(const QByteArray& received)
{
    if (received.size() < p9::fullHeaderSize)
        return 0;
    const char* const bytes = received.constData();

    const uint32_t magic = readUInt32(bytes);
    if (magic != p9::magicNumber)
        THROW_ERROR(QStringLiteral("magic number error: %1").arg(int32_t(magic)));

    const qsizetype length = readUInt16(bytes + 10);
    if (length == 0)
        warnEmptyPacket();

    // The header checksum covers 12 bytes with its own field, bytes 6 and 7, taken as zero.
    // Checking it before waiting for the body keeps a corrupted length from making feed wait for
    // bytes that never come.
    boost::crc_16_type headerCrc;
    headerCrc.process_bytes(bytes, 6);
    const char zeroField[2] = {0, 0};
    headerCrc.process_bytes(zeroField, 2);
    headerCrc.process_bytes(bytes + 8, 4);
    if (headerCrc.checksum() != readUInt16(bytes + 6))
        THROW_ERROR("header checksum failure");

    const qsizetype crcEnd = p9::fullHeaderSize + length + p9::padding(length);
    const qsizetype packetSize = crcEnd + p9::fullTrailerSize;
    if (received.size() < packetSize)
        return 0;

    // Checked only when the whole packet is present, so feeding an incomplete packet repeatedly
    // does not advance the sequence. After 7 comes 8, and after 65535 comes 0.
    const uint16_t sequence = readUInt16(bytes + 4);
    const uint16_t expected = m_lastSequence == 65535 ? 0 : uint16_t(m_lastSequence + 1);
    if (sequence != expected)
        THROW_ERROR(QStringLiteral("missing packet %1 -> %2").arg(m_lastSequence).arg(sequence));
    m_lastSequence = sequence;

    // Covers header, payload and padding, with the header checksum as received. The payload
    // reaches its stream only after this check passes.
    boost::crc_32_type packetCrc;
    packetCrc.process_bytes(bytes, size_t(crcEnd));
    if (packetCrc.checksum() != readUInt32(bytes + crcEnd))
        THROW_ERROR("packet checksum error");

    append(readUInt16(bytes + 8), bytes + p9::fullHeaderSize, length);
    return int(packetSize);
}

} // namespace gui::com
