/*
 * Packs reply data into length-prefixed blocks and into packets of two framings, and reads both
 * back from a receive buffer. Writers split long data into packets padded to four bytes. Each
 * reader looks at the front of the buffer and sets consumed to the bytes the caller may drop, or
 * to 0 when it took nothing. The full framing keeps a running sequence number on both sides, so
 * one framer and one deframer must follow a connection from its first packet; the other readers
 * and writers hold no state.
 */
#include "tools/simulator/src/framing.h"

#include <boost/crc.hpp>

#include <QtEndian>

namespace tarvosim {

namespace {

void putU16(QByteArray& out, int offset, uint16_t value)
{
    qToLittleEndian<uint16_t>(value, out.data() + offset);
}

uint16_t getU16(const QByteArray& in, int offset)
{
    return qFromLittleEndian<uint16_t>(in.constData() + offset);
}

uint32_t getU32(const QByteArray& in, int offset)
{
    return qFromLittleEndian<uint32_t>(in.constData() + offset);
}

} // namespace

// Zero bytes that bring a payload up to a multiple of four: length 5 gives (4 - 1) % 4 = 3. The
// outer modulo turns the 4 of an aligned length into 0.
int paddingFor(int length)
{
    return (4 - length % 4) % 4;
}

uint16_t crc16Arc(const char* data, size_t size)
{
    boost::crc_16_type crc;
    crc.process_bytes(data, size);
    return crc.checksum();
}

uint32_t crc32(const char* data, size_t size)
{
    boost::crc_32_type crc;
    crc.process_bytes(data, size);
    return crc.checksum();
}

// Five bytes "hello" become "#15hello", and empty data "#10". The digit count is a single
// character, so the format holds for lengths of up to nine digits.
QByteArray ieeeBlock(const QByteArray& data)
{
    const QByteArray length = QByteArray::number(data.size());
    QByteArray out;
    out.reserve(2 + length.size() + data.size());
    out += '#';
    out += char('0' + length.size());
    out += length;
    out += data;
    return out;
}

QByteArray FullFramer::frame(uint16_t stream, const QByteArray& data)
{
    // The loop below would run zero times for empty data, and the reader would get no packet at
    // all.
    if (data.isEmpty())
        return framePart(stream, data.constData(), 0);
    QByteArray out;
    for (int offset = 0; offset < data.size(); offset += kMaxPayload)
        out += framePart(stream, data.constData() + offset, std::min<int>(kMaxPayload, data.size() - offset));
    return out;
}

// Each call uses up one sequence number, which wraps from 65535 to 0. Five bytes of data make 12 +
// 5 + 3 padding + 4 checksum = 24 bytes.
QByteArray FullFramer::framePart(uint16_t stream, const char* data, int length)
{
    const int padding = paddingFor(length);
    QByteArray out(kFullHeaderSize + length + padding + 4, '\0');
    qToLittleEndian<uint32_t>(kFullMagic, out.data());
    putU16(out, 4, m_sequence++);
    putU16(out, 6, 0);
    putU16(out, 8, stream);
    putU16(out, 10, uint16_t(length));
    // The header checksum is taken while its own field is still zero, then written over it; the
    // reader zeroes the field again to compare.
    putU16(out, 6, crc16Arc(out.constData(), kFullHeaderSize));
    if (length > 0)
        memcpy(out.data() + kFullHeaderSize, data, size_t(length));
    // The second checksum covers header, payload and padding, so it must come after all of them
    // are in place.
    const int crcOffset = kFullHeaderSize + length + padding;
    qToLittleEndian<uint32_t>(crc32(out.constData(), size_t(crcOffset)), out.data() + crcOffset);
    return out;
}

QByteArray lightFrame(uint16_t stream, const QByteArray& data)
{
    QByteArray out;
    int offset = 0;
    // The body runs once even for empty data, which gives a lone header with length 0.
    do {
        const int length = std::min<int>(kMaxPayload, data.size() - offset);
        QByteArray packet(kLightHeaderSize + length + paddingFor(length), '\0');
        putU16(packet, 0, stream);
        putU16(packet, 2, uint16_t(length));
        if (length > 0)
            memcpy(packet.data() + kLightHeaderSize, data.constData() + offset, size_t(length));
        out += packet;
        offset += length;
    } while (offset < data.size());
    return out;
}

FullDeframer::Status FullDeframer::take(const QByteArray& buffer, Packet& packet, int& consumed)
{
    consumed = 0;
    if (buffer.size() < kFullHeaderSize)
        return NeedMore;
    if (getU32(buffer, 0) != kFullMagic)
        return BadMagic;
    QByteArray header = buffer.left(kFullHeaderSize);
    putU16(header, 6, 0);
    if (crc16Arc(header.constData(), kFullHeaderSize) != getU16(buffer, 6))
        return BadHeaderCrc;
    // The length is used only after the header checksum has matched, so a damaged length cannot
    // make the reader wait for bytes that will not come.
    const int length = getU16(buffer, 10);
    const int end = kFullHeaderSize + length + paddingFor(length);
    if (buffer.size() < end + 4)
        return NeedMore;
    const uint16_t sequence = getU16(buffer, 4);
    // The cast makes the count wrap: the initial 0xFFFF expects 0 as the first number.
    if (sequence != uint16_t(m_last + 1))
        return BadSequence;
    m_last = sequence;
    if (crc32(buffer.constData(), size_t(end)) != getU32(buffer, end))
        return BadCrc;
    packet.stream = getU16(buffer, 8);
    packet.sequence = sequence;
    packet.data = buffer.mid(kFullHeaderSize, length);
    consumed = end + 4;
    return Ok;
}

const char* statusText(FullDeframer::Status status)
{
    switch (status) {
    case FullDeframer::NeedMore: return "incomplete packet";
    case FullDeframer::Ok: return "ok";
    case FullDeframer::BadMagic: return "magic number error";
    case FullDeframer::BadHeaderCrc: return "header checksum failure";
    case FullDeframer::BadSequence: return "missing packet";
    case FullDeframer::BadCrc: return "packet checksum error";
    }
    return "?";
}

bool LightDeframer::take(const QByteArray& buffer, Packet& packet, int& consumed)
{
    consumed = 0;
    if (buffer.size() < kLightHeaderSize)
        return false;
    const int length = getU16(buffer, 2);
    const int size = kLightHeaderSize + length + paddingFor(length);
    if (buffer.size() < size)
        return false;
    packet.stream = getU16(buffer, 0);
    packet.sequence = 0;
    packet.data = buffer.mid(kLightHeaderSize, length);
    consumed = size;
    return true;
}

// Parsing starts over at the front on each call, so the caller keeps the whole buffer until Line.
// After NeedMore or Error, blocks may hold the blocks read so far.
BlockReader::Status BlockReader::take(const QByteArray& buffer, QList<QByteArray>& blocks, int& consumed)
{
    blocks.clear();
    consumed = 0;
    int pos = 0;
    for (;;) {
        if (pos >= buffer.size())
            return NeedMore;
        const char c = buffer.at(pos);
        // A newline ends the line only between blocks; one inside the data is skipped by length.
        // "#15hello" with a newline has its data at 3, its newline at 8 and consumes 9 bytes.
        if (c == '\n' && !blocks.isEmpty()) {
            consumed = pos + 1;
            return Line;
        }
        if (c != '#')
            return Error;
        if (pos + 1 >= buffer.size())
            return NeedMore;
        const int digits = buffer.at(pos + 1) - '0';
        if (digits < 1 || digits > 9)
            return Error;
        if (pos + 2 + digits > buffer.size())
            return NeedMore;
        // Digits only: a sign or blank that a number parser would take could point anywhere.
        int length = 0;
        for (int index = pos + 2; index < pos + 2 + digits; ++index) {
            const char digit = buffer.at(index);
            if (digit < '0' || digit > '9')
                return Error;
            length = length * 10 + (digit - '0');
        }
        const int dataStart = pos + 2 + digits;
        if (dataStart + length > buffer.size())
            return NeedMore;
        blocks.append(buffer.mid(dataStart, length));
        pos = dataStart + length;
    }
}

} // namespace tarvosim
