// Recording files of 120-byte rows. Writing: RecordFile::writeRow against a plain loop of QFile
// writes of the row and of ten count digits in place, each flushed. Reading a day's recording
// from the map: the timestamp and every cell of every row against reading the same bytes at
// offsets worked out beforehand.
#include "bench/allocationcount.h"
#include "bench/dayrecording.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstring>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kWriteRows = 10000;
constexpr int kWriteIterations = 30;

void BM_WriteRow_Baseline_QFile(benchmark::State& state)
{
    const QString path = folder().filePath(QStringLiteral("baseline.tvr"));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        state.SkipWithError("cannot create the file");
    const std::unique_ptr<gui::file::IRecordHeader> header(newHeader());
    const QByteArray head = header->toXml() + "TVREOH\n";
    file.write(head);
    file.flush();
    const qint64 countOffset = head.indexOf("numRows=\"") + 9;
    const QByteArray data = rowData(1);
    QByteArray row(kRowSize, '\0');
    std::memcpy(row.data() + 8, data.constData(), kRowDataSize);
    qint64 end = head.size();
    for (auto _ : state) {
        for (int n = 0; n < kWriteRows; ++n) {
            file.seek(end);
            file.write(row.constData(), kRowSize);
            end += kRowSize;
            file.seek(countOffset);
            file.write("0000000001", 10);
            file.flush();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWriteRows);
    file.close();
    QFile::remove(path);
}
BENCHMARK(BM_WriteRow_Baseline_QFile)->Iterations(kWriteIterations)->Unit(benchmark::kMillisecond);

void BM_WriteRow_RecordFile(benchmark::State& state)
{
    const QString path = folder().filePath(QStringLiteral("written.tvr"));
    QFile::remove(path);
    const QByteArray data = rowData(1);
    {
        RecordFile file(newHeader(), path);
        qint64 timestamp = 0;
        for (auto _ : state) {
            for (int n = 0; n < kWriteRows; ++n)
                file.writeRow(++timestamp, data.constData(), kRowDataSize);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kWriteRows);
    }
    QFile::remove(path);
}
BENCHMARK(BM_WriteRow_RecordFile)->Iterations(kWriteIterations)->Unit(benchmark::kMillisecond);

// Keeps the sums alive without taking their address, which would hold them in memory.
volatile int64_t timestampSink;
volatile float valueSink;

// Both reading loops gather the addresses of a row's cells, then add up the row's values: a sum
// carried across the calls of the gathering loop is kept in memory by the compiler, and that
// store and load would be most of what is measured.
struct DayLayout
{
    std::vector<int> cellOffsets;   // behind the timestamp
    std::vector<int> floatsPerCell;
};

DayLayout dayLayout(const RecordFile& file)
{
    DayLayout layout;
    for (uint c = 0; c < uint(file.header()->columnCount()); ++c) {
        layout.cellOffsets.push_back(file.header()->columnOffset(c));
        layout.floatsPerCell.push_back(file.header()->column(c)->byteSize() / 4);
    }
    return layout;
}

inline float rowSum(const std::vector<const char*>& cells, const DayLayout& layout)
{
    float sum = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
        for (int k = 0; k < layout.floatsPerCell[c]; ++k) {
            float v;
            std::memcpy(&v, cells[c] + 4 * k, 4);
            sum += v;
        }
    }
    return sum;
}

template <typename GatherRow>
void readDay(benchmark::State& state, GatherRow gatherRow)
{
    const RecordFile& file = dayFile();
    const DayLayout layout = dayLayout(file);
    std::vector<const char*> cells(layout.cellOffsets.size());
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        int64_t timestamps = 0;
        float sum = 0;
        for (uint row = 0; row < kDayRows; ++row) {
            timestamps += gatherRow(file, layout, row, cells.data());
            sum += rowSum(cells, layout);
        }
        timestampSink = timestamps;
        valueSink = sum;
        count.stop();
    }
    reportAllocations(state, count, kDayRows, "allocs/row");
}

void BM_ReadDay_Baseline_offsets(benchmark::State& state)
{
    const char* rows = dayFile().rawData().constData();
    readDay(state, [rows](const RecordFile&, const DayLayout& layout, uint row, const char** cells) {
        const char* r = rows + size_t(row) * kRowSize;
        for (size_t c = 0; c < layout.cellOffsets.size(); ++c)
            cells[c] = r + 8 + layout.cellOffsets[c];
        int64_t timestamp;
        std::memcpy(&timestamp, r, 8);
        return timestamp;
    });
}
BENCHMARK(BM_ReadDay_Baseline_offsets)->Unit(benchmark::kMillisecond);

void BM_ReadDay_RecordFile(benchmark::State& state)
{
    readDay(state, [](const RecordFile& file, const DayLayout& layout, uint row, const char** cells) {
        for (uint c = 0; c < uint(layout.cellOffsets.size()); ++c)
            cells[c] = file.cell(row, c);
        return file.timestamp(row);
    });
}
BENCHMARK(BM_ReadDay_RecordFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runCountingAllocations(argc, argv);
}
