#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace tarvosim {

// Wire formats of the instrument: IEEE 488.2 definite-length blocks and the two framings of the
// P9 generation (light: 4-byte header; full: 12-byte header with magic, sequence and CRCs).

constexpr uint32_t kFullMagic = 0x37BC83C0u;
constexpr int kFullHeaderSize = 12;
constexpr int kLightHeaderSize = 4;
// Largest payload of one packet; longer replies are split over several packets of the stream.
constexpr int kMaxPayload = 65532;

int paddingFor(int length);
uint16_t crc16Arc(const char* data, size_t size);
uint32_t crc32(const char* data, size_t size);

// "#", the digit count, the length digits and the data.
QByteArray ieeeBlock(const QByteArray& data);

struct Packet {
    uint16_t stream = 0;
    uint16_t sequence = 0;
    QByteArray data;
};

// Writer of the full framing; numbers its packets from 0.
class FullFramer {
public:
    // One packet per kMaxPayload bytes of data (one empty packet for empty data).
    QByteArray frame(uint16_t stream, const QByteArray& data);
    uint16_t nextSequence() const { return m_sequence; }
    void skipSequence() { ++m_sequence; }

private:
    QByteArray framePart(uint16_t stream, const char* data, int length);
    uint16_t m_sequence = 0;
};

QByteArray lightFrame(uint16_t stream, const QByteArray& data);

// Reader of the full framing. take() looks at the front of buffer and either needs more bytes,
// takes one packet (consumed set), or reports what is wrong with it (nothing consumed).
class FullDeframer {
public:
    enum Status { NeedMore, Ok, BadMagic, BadHeaderCrc, BadSequence, BadCrc };
    Status take(const QByteArray& buffer, Packet& packet, int& consumed);
    uint16_t lastSequence() const { return m_last; }

private:
    uint16_t m_last = 0xFFFF;
};

const char* statusText(FullDeframer::Status status);

class LightDeframer {
public:
    // False when the buffer does not hold a whole packet yet.
    static bool take(const QByteArray& buffer, Packet& packet, int& consumed);
};

// Reader of IEEE 488.2 definite-length blocks, as a client reads a reply line.
class BlockReader {
public:
    enum Status { NeedMore, Line, Error };
    // Takes bytes from the front of buffer; Line when a whole line of blocks was read (blocks
    // filled, consumed set). Error when the bytes are no block line.
    static Status take(const QByteArray& buffer, QList<QByteArray>& blocks, int& consumed);
};

} // namespace tarvosim
