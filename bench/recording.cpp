// A day's recording read back through the file value source. CSV export to a file: the exporter
// against snprintf("%.6g") and fwrite of the same values (the timestamp as "%lld"); the heap in
// use is sampled at every write the export makes, so a text held whole in memory would show.
#include "bench/dayrecording.h"

#include "gui/exporter/src/exporter.h"
#include "gui/record/src/filevaluesource.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kExportIterations = 3;

int64_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

// A file that notes the largest heap in use seen at any of its writes.
class HeapSamplingFile : public QFile
{
public:
    using QFile::QFile;
    int64_t peak = 0;

protected:
    qint64 writeData(const char* data, qint64 length) override
    {
        peak = std::max(peak, heapInUse());
        return QFile::writeData(data, length);
    }
};

uint64_t fileBytes(const QString& path)
{
    return uint64_t(QFile(path).size());
}

void BM_ExportCsv_Baseline_snprintf(benchmark::State& state)
{
    const RecordFile& file = dayFile();
    const char* rows = file.rawData().constData();
    const QString path = folder().filePath(QStringLiteral("baseline.csv"));
    const int values = kRowDataSize / 4;
    for (auto _ : state) {
        FILE* out = std::fopen(QFile::encodeName(path).constData(), "w");
        std::fputs("Timestamp", out);
        char text[64];
        for (uint row = 0; row < kDayRows; ++row) {
            const char* r = rows + size_t(row) * kRowSize;
            long long timestamp;
            std::memcpy(&timestamp, r, 8);
            std::fwrite(text, 1, size_t(std::snprintf(text, sizeof text, "\n%lld", timestamp)), out);
            for (int k = 0; k < values; ++k) {
                float v;
                std::memcpy(&v, r + 8 + 4 * k, 4);
                std::fwrite(text, 1, size_t(std::snprintf(text, sizeof text, ",%.6g", double(v))), out);
            }
        }
        std::fclose(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDayRows);
    state.counters["MB/file"] = double(fileBytes(path)) / 1e6;
}
BENCHMARK(BM_ExportCsv_Baseline_snprintf)->Iterations(kExportIterations)->Unit(benchmark::kMillisecond);

void BM_ExportCsv_Exporter(benchmark::State& state)
{
    gui::record::FileValueSource source(&dayFile());
    const QString path = folder().filePath(QStringLiteral("exported.csv"));
    int64_t growth = 0;
    for (auto _ : state) {
        gui::exporter::Exporter exporter(&source, nullptr);
        exporter.setIterator(new gui::exporter::ValueIndexIterator(new gui::exporter::IndexRange(0, kDayRows - 1)));
        HeapSamplingFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const int64_t before = heapInUse();
        exporter.exportValues(&out);
        out.close();
        growth = std::max(growth, std::max(out.peak, heapInUse()) - before);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDayRows);
    state.counters["MB/file"] = double(fileBytes(path)) / 1e6;
    state.counters["heapGrowth_KiB"] = double(growth) / 1024.0;
}
BENCHMARK(BM_ExportCsv_Exporter)->Iterations(kExportIterations)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
