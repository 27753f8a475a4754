/*
 * Builds the bytes sent to the link for one request. On the P7 side they are the request itself;
 * on the P9 side the payload gets a header and zero bytes up to a multiple of four, and the full
 * framing adds two checksums and a running number. Each P9 writer checks the length first, so a
 * refused request builds nothing and uses up no number.
 */
#include "gui/com/multistream/src/mux.h"

#include "gui/common/src/errormessage.h"

#include <QString>
#include <boost/crc.hpp>
#include <cstring>

namespace gui::com {

namespace {

void appendUInt16(char*& out, uint16_t value)
{
    *out++ = char(value & 0xFF);
    *out++ = char(value >> 8);
}

void appendUInt32(char*& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = char((value >> shift) & 0xFF);
}

void checkPayload(uint16_t streamId, qsizetype length)
{
    // A length of 65536 would become 0 in the 16-bit length field.
    if (length < 0 || length > p9::maxPayload)
        THROW_ERROR(QStringLiteral("request of %1 bytes for stream %2 does not fit into one packet (at most %3 bytes)")
                        .arg(length)
                        .arg(streamId)
                        .arg(p9::maxPayload));
}

} // namespace

QByteArray MuxP7::setupCommands() const
{
    return QByteArray();
}

QByteArray MuxP7::mux(uint16_t /*streamId*/, const char* data, qsizetype length)
{
    if (length < 0)
        THROW_ERROR(QStringLiteral("invalid request length %1").arg(length));
    return QByteArray(data, length);
}

QByteArray IMuxP9::setupCommands() const
{
    return QByteArrayLiteral("*QMSD lineterm LF\n*QMSD multi le ") + QByteArray::number(fullFraming()) + '\n';
}

QByteArray MuxP9Light::mux(uint16_t streamId, const char* data, qsizetype length)
{
    checkPayload(streamId, length);
    const qsizetype pad = p9::padding(length);
    QByteArray packet(p9::lightHeaderSize + length + pad, Qt::Uninitialized);
    char* out = packet.data();
    appendUInt16(out, streamId);
    appendUInt16(out, uint16_t(length));
    if (length > 0)
        std::memcpy(out, data, size_t(length));
    // The packet starts uninitialised, so the padding must be written: 5 bytes of data get 3
    // zeros, 12 bytes in all.
    std::memset(out + length, 0, size_t(pad));
    return packet;
}

QByteArray MuxP9Full::mux(uint16_t streamId, const char* data, qsizetype length)
{
    checkPayload(streamId, length);
    const qsizetype pad = p9::padding(length);
    const qsizetype crcEnd = p9::fullHeaderSize + length + pad;
    QByteArray packet(crcEnd + p9::fullTrailerSize, Qt::Uninitialized);
    char* const begin = packet.data();
    char* out = begin;
    appendUInt32(out, p9::magicNumber);
    appendUInt16(out, m_sequence++);
    // The CRC-16 is computed with this field at zero, then written over it at offset 6.
    appendUInt16(out, 0);
    appendUInt16(out, streamId);
    appendUInt16(out, uint16_t(length));

    boost::crc_16_type headerCrc;
    headerCrc.process_bytes(begin, p9::fullHeaderSize);
    char* crcField = begin + 6;
    appendUInt16(crcField, uint16_t(headerCrc.checksum()));

    if (length > 0)
        std::memcpy(out, data, size_t(length));
    std::memset(out + length, 0, size_t(pad));

    // Runs last because it covers the finished header, CRC-16 included, and the padding.
    boost::crc_32_type packetCrc;
    packetCrc.process_bytes(begin, size_t(crcEnd));
    char* trailer = begin + crcEnd;
    appendUInt32(trailer, packetCrc.checksum());
    return packet;
}

} // namespace gui::com
