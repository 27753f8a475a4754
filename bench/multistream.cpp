// Demultiplexing and block filtering against the cost of touching the same bytes once.
//
// Demultiplexing: 16 MiB of 256-byte P9 Full packets (240 data bytes each) fed in 2048-byte
// reads, handled as the communication worker does (feed, drop the packet from the receive
// buffer, hand each stream's data over and consume it). Baseline: one CRC-32 over the same
// bytes plus one memcpy of them.
//
// Filtering: 16 MiB of block lines of one block each (256, 1024 or 4096 bytes a line with header
// and line feed) fed to a BinaryFilter in 2048-byte pieces and drained line by line as the
// worker does. Baseline: a memcpy of the same pieces. For reference, what handing every line
// over as a QByteArray of its own costs by itself: allocate, copy, release.

#include "gui/com/multistream/src/demux.h"
#include "gui/com/multistream/src/mux.h"
#include "gui/com/multistream/src/streamfilter.h"

#include <benchmark/benchmark.h>
#include <boost/crc.hpp>
#include <QHash>
#include <cstring>
#include <vector>

namespace {

constexpr int totalBytes = 16 * 1024 * 1024;
constexpr int readSize = 2048;
constexpr int packetData = 240; // 12 header + 240 data + 4 CRC = 256 bytes

const QByteArray& packetStream()
{
    static const QByteArray wire = [] {
        gui::com::MuxP9Full mux;
        QByteArray bytes;
        bytes.reserve(totalBytes);
        QByteArray data(packetData, Qt::Uninitialized);
        for (int i = 0; bytes.size() < totalBytes; ++i) {
            for (int j = 0; j < packetData; ++j)
                data[j] = char(i * 31 + j);
            bytes += mux.mux(uint16_t(3 + i % 4), data.constData(), data.size());
        }
        return bytes;
    }();
    return wire;
}

// Lines of one block each, every line `lineSize` bytes long with its header and line feed.
const QByteArray& blockLineStream(int lineSize)
{
    static QHash<int, QByteArray> streams;
    QByteArray& bytes = streams[lineSize];
    if (bytes.isEmpty()) {
        bytes.reserve(totalBytes);
        int dataSize = lineSize - 3;
        QByteArray digits = QByteArray::number(dataSize);
        dataSize -= int(digits.size());
        digits = QByteArray::number(dataSize);
        const QByteArray header = '#' + QByteArray::number(digits.size()) + digits;
        QByteArray line = header + QByteArray(dataSize, Qt::Uninitialized) + '\n';
        for (int i = 0; bytes.size() < totalBytes; ++i) {
            for (int j = 0; j < dataSize; ++j)
                line[header.size() + j] = char(i + j);
            bytes += line;
        }
    }
    return bytes;
}

void BM_DemuxP9Full(benchmark::State& state)
{
    const QByteArray& wire = packetStream();
    for (auto _ : state) {
        gui::com::DemuxP9Full demux;
        QByteArray received;
        received.reserve(64 * 1024);
        qsizetype delivered = 0;
        for (qsizetype pos = 0; pos < wire.size(); pos += readSize) {
            received.append(wire.constData() + pos, std::min<qsizetype>(readSize, wire.size() - pos));
            while (const int taken = demux.feed(received)) {
                received.remove(0, taken);
                for (uint16_t id : demux.streamsWithData()) {
                    const QByteArray data = demux.streamData(id);
                    delivered += data.size();
                    demux.consume(id, uint32_t(data.size()));
                }
            }
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}

void BM_DemuxBaseline(benchmark::State& state)
{
    const QByteArray& wire = packetStream();
    std::vector<char> copy(size_t(wire.size()));
    for (auto _ : state) {
        boost::crc_32_type crc;
        crc.process_bytes(wire.constData(), size_t(wire.size()));
        std::memcpy(copy.data(), wire.constData(), size_t(wire.size()));
        benchmark::DoNotOptimize(crc.checksum());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * wire.size());
}

void BM_BinaryFilter(benchmark::State& state)
{
    const QByteArray& stream = blockLineStream(int(state.range(0)));
    for (auto _ : state) {
        gui::com::BinaryFilter filter;
        qsizetype delivered = 0;
        for (qsizetype pos = 0; pos < stream.size(); pos += readSize) {
            const QByteArray piece = QByteArray::fromRawData(stream.constData() + pos,
                                                             std::min<qsizetype>(readSize, stream.size() - pos));
            filter.parse(piece);
            while (filter.hasLines())
                delivered += filter.takeLine().size();
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_LineHandOver(benchmark::State& state)
{
    const QByteArray& stream = blockLineStream(int(state.range(0)));
    const qsizetype lineSize = state.range(0);
    for (auto _ : state) {
        qsizetype delivered = 0;
        for (qsizetype pos = 0; pos + lineSize <= stream.size(); pos += lineSize) {
            const QByteArray line(stream.constData() + pos, lineSize);
            benchmark::DoNotOptimize(line.constData());
            delivered += line.size();
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

void BM_FilterBaseline(benchmark::State& state)
{
    const QByteArray& stream = blockLineStream(int(state.range(0)));
    std::vector<char> copy(size_t(stream.size()));
    for (auto _ : state) {
        for (qsizetype pos = 0; pos < stream.size(); pos += readSize) {
            const qsizetype n = std::min<qsizetype>(readSize, stream.size() - pos);
            std::memcpy(copy.data() + pos, stream.constData() + pos, size_t(n));
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}

} // namespace

BENCHMARK(BM_DemuxP9Full)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemuxBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryFilter)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterBaseline)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineHandOver)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
