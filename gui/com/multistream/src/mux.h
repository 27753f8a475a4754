#pragma once

#include <QByteArray>
#include <cstdint>

namespace gui::com {

// Framing constants shared by the P9 writers and readers.
namespace p9 {
constexpr uint32_t magicNumber = 0x37BC83C0u;
constexpr int lightHeaderSize = 4;
constexpr int fullHeaderSize = 12;
constexpr int fullTrailerSize = 4;
constexpr qsizetype maxPayload = 65535;
// Zero bytes that bring a payload of the given length to a multiple of four.
constexpr qsizetype padding(qsizetype length) { return (4 - length % 4) % 4; }
} // namespace p9

// Turns one request for one stream into the bytes written to the link.
class IMux
{
public:
    virtual ~IMux() = default;
    // Sent once, unframed, right after the multiplexer is created.
    virtual QByteArray setupCommands() const = 0;
    // One complete packet carrying `length` bytes of `data` for the stream. The length is wider
    // than the 16-bit field of the P9 framings, so a longer request is refused rather than cut.
    virtual QByteArray mux(uint16_t streamId, const char* data, qsizetype length) = 0;
};

// P7 generation: one stream, the request bytes as they are.
class MuxP7 : public IMux
{
public:
    QByteArray setupCommands() const override;
    QByteArray mux(uint16_t streamId, const char* data, qsizetype length) override;
};

class IMuxP9 : public IMux
{
public:
    // "*QMSD lineterm LF\n*QMSD multi le <fullFraming>\n"
    QByteArray setupCommands() const override;
    virtual int fullFraming() const = 0;
};

// 12-byte header with magic number, sequence number and CRC-16, CRC-32 trailer.
class MuxP9Full : public IMuxP9
{
public:
    QByteArray mux(uint16_t streamId, const char* data, qsizetype length) override;
    int fullFraming() const override { return 1; }

private:
    uint16_t m_sequence = 0;
};

// 4-byte header (stream id, length), for local sockets.
class MuxP9Light : public IMuxP9
{
public:
    QByteArray mux(uint16_t streamId, const char* data, qsizetype length) override;
    int fullFraming() const override { return 0; }
};

} // namespace gui::com
