#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <cstdint>

namespace gui::com {

// Cuts the bytes read from the link into one buffer per stream.
class IDemux
{
public:
    virtual ~IDemux() = default;
    // Takes at most one packet from the front of the receive buffer, which it never changes,
    // and returns the bytes that packet occupied; 0 when no complete packet is there yet.
    virtual int feed(const QByteArray& received) = 0;
    // A copy of the stream's buffered bytes; throws "no such stream %1" for an unknown stream.
    virtual QByteArray streamData(uint16_t streamId) const = 0;
    // Drops the first count bytes of the stream's buffer; throws "stream %1 depleted" when it
    // holds fewer.
    virtual uint32_t consume(uint16_t streamId, uint32_t count) = 0;
    virtual QList<uint16_t> streamsWithData() const = 0;
};

// P7 generation: every byte belongs to stream 0.
class DemuxP7 : public IDemux
{
public:
    int feed(const QByteArray& received) override;
    QByteArray streamData(uint16_t streamId) const override;
    uint32_t consume(uint16_t streamId, uint32_t count) override;
    QList<uint16_t> streamsWithData() const override;

private:
    QByteArray m_buffer;
};

// Stream buffers shared by both P9 readers.
class DemuxP9Base : public IDemux
{
public:
    QByteArray streamData(uint16_t streamId) const override;
    uint32_t consume(uint16_t streamId, uint32_t count) override;
    QList<uint16_t> streamsWithData() const override;

protected:
    void append(uint16_t streamId, const char* data, qsizetype length);

private:
    QByteArray* find(uint16_t streamId);

    // Buffers in order of their first packet, found by id through the index; walking a short
    // list is much cheaper than walking a hash's buckets once per packet.
    struct Stream
    {
        uint16_t id;
        QByteArray buffer;
    };
    QList<Stream> m_streams;
    QHash<uint16_t, qsizetype> m_index;
};

// Reads the 12-byte-header framing and checks magic number, sequence and both CRCs.
class DemuxP9Full : public DemuxP9Base
{
public:
    int feed(const QByteArray& received) override;

private:
    uint16_t m_lastSequence = 65535;
};

// Reads the 4-byte-header framing of local sockets; nothing to check.
class DemuxP9Light : public DemuxP9Base
{
public:
    int feed(const QByteArray& received) override;
};

} // namespace gui::com
