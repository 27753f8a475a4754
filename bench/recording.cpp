// A day's recording read back through the file value source.
// - Re-test: the tree the test builder makes for sampling in non-cyclic mode judges every row,
//   through the file value source at 100k rows and at the whole day; for the ratios, the day
//   through the file value source, through an in-memory copy of the rows, and a loop over the
//   map that only reads each row's "p", in turn within one iteration. The power lies above the
//   limit, so the tree never becomes Ok and a re-test drives every row.
// - CSV export to a file: the exporter against snprintf("%.6g") and fwrite of the same values
//   (the timestamp as "%lld"); the heap in use is sampled at every write the export makes, so a
//   text held whole in memory would show.
#include "bench/dayrecording.h"

#include "didarad/standards/src/testbuilderfactory.h"
#include "didarad/standards/tests/treetestsupport.h"
#include "gui/exporter/src/exporter.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/record/src/filevaluesource.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kExportIterations = 3;
constexpr int kRatioIterations = 5;

using didarad::standards::ICompositeMeasurementTest;
using gui::storage::IMeasuringValueSource;
using Tree = std::unique_ptr<ICompositeMeasurementTest>;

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

// ---- re-test ----

// EuP 2013 (0.5 W) below the rows' 0.6 W; a maximum duration beyond the day.
const didarad::model::TestParameters& retestParameters()
{
    static const didarad::model::TestParameters parameters =
        testsupport::testParameters(QStringLiteral("maximum=90000000"));
    return parameters;
}

// The file's columns must be the quantities the tree asks for, in its order.
bool fileHoldsTheTreesQuantities(const IMeasuringValueSource& source)
{
    const Tree root(didarad::standards::createTests(retestParameters()));
    std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
        gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
    return validator->createMeasurands(root->measurandRequests()) == source.measurands();
}

gui::record::FileValueSource& fileSource()
{
    static gui::record::FileValueSource source(&dayFile());
    return source;
}

// Every row of the file, one record each.
const IMeasuringValueSource& memorySource()
{
    static const std::unique_ptr<testing::RecordListSource> source = [] {
        const gui::record::FileValueSource& file = fileSource();
        auto copy = std::make_unique<testing::RecordListSource>(file.measurands());
        const char* rows = dayFile().rawData().constData();
        for (uint row = 0; row < kDayRows; ++row) {
            const char* r = rows + size_t(row) * kRowSize;
            int64_t timestamp;
            std::memcpy(&timestamp, r, 8);
            copy->storeValues(timestamp, r + 8, kRowDataSize);
        }
        return copy;
    }();
    return *source;
}

// The baseline: each row's "p" straight from the map.
const char* firstPowerCell()
{
    return dayFile().rawData().constData() + 8 + fileSource().valueOffset(testing::channel(QStringLiteral("p")));
}

float readPower(const char* firstCell, uint rows)
{
    float sum = 0.0f;
    for (uint row = 0; row < rows; ++row) {
        float p;
        std::memcpy(&p, firstCell + size_t(row) * kRowSize, 4);
        sum += p;
    }
    return sum;
}

// As the main window makes it for a re-test: checked against the source once, the root's
// updated() watched by the tree view. The heap is trimmed first, so that the tree's windows grow
// into fresh memory as in a new process, whatever ran before.
Tree retestTree(const IMeasuringValueSource& source)
{
    malloc_trim(0);
    Tree root(didarad::standards::createTests(retestParameters()));
    QObject::connect(root.get(), &didarad::common::ICompositeTest::updated, [] {});
    root->checkValueSource(source);
    return root;
}

// Rows up to the first that leaves the tree Ok, as a re-test stops there; the rows judged.
uint retest(ICompositeMeasurementTest& root, const IMeasuringValueSource& source, uint rows)
{
    for (uint row = 0; row < rows; ++row) {
        root.test(source, row);
        if (root.state() == didarad::common::Ok)
            return row + 1;
    }
    return rows;
}

// "perRow": the time per row.
void reportRows(benchmark::State& state, uint rows)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * rows);
    state.counters["perRow"] = benchmark::Counter(double(state.iterations()) * rows,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Retest_Baseline_readP(benchmark::State& state)
{
    const uint rows = uint(state.range(0));
    const char* firstCell = firstPowerCell();
    for (auto _ : state)
        benchmark::DoNotOptimize(readPower(firstCell, rows));
    reportRows(state, rows);
}
BENCHMARK(BM_Retest_Baseline_readP)->Arg(100000)->Arg(kDayRows)->Unit(benchmark::kMillisecond);

void BM_Retest_FileValueSource(benchmark::State& state)
{
    const uint rows = uint(state.range(0));
    const IMeasuringValueSource& source = fileSource();
    if (!fileHoldsTheTreesQuantities(source))
        state.SkipWithError("the file's columns are not the tree's quantities");
    uint judged = rows;
    int64_t growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t before = heapInUse();
        Tree root = retestTree(source);
        state.ResumeTiming();
        judged = std::min(judged, retest(*root, source, rows));
        state.PauseTiming();
        growth = std::max(growth, heapInUse() - before);
        root.reset();
        state.ResumeTiming();
    }
    if (judged != rows)
        state.SkipWithError("the tree became Ok before the last row");
    reportRows(state, rows);
    state.counters["heapGrowth_MB"] = double(growth) / 1e6;
    state.counters["MB/file"] = double(fileBytes(folder().filePath(QStringLiteral("day.tvr")))) / 1e6;
}
BENCHMARK(BM_Retest_FileValueSource)->Arg(100000)->Arg(kDayRows)->Unit(benchmark::kMillisecond);

// The loops in turn within each iteration, so that a busy machine slows them alike: the day
// through the file value source against the in-memory copy ("toMemory") and against the reads
// ("toReadP"); its time per row against that of its first 100k rows ("dayTo100kPerRow").
void BM_Retest_Ratios(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const IMeasuringValueSource& file = fileSource();
    const IMeasuringValueSource& memory = memorySource();
    const char* firstCell = firstPowerCell();
    Clock::duration reading{};
    Clock::duration fromMemory{};
    Clock::duration fromFile{};
    Clock::duration first100k{};
    bool becameOk = false;
    const auto timedRetest = [&becameOk](const IMeasuringValueSource& source, uint rows) {
        const Tree root = retestTree(source);
        const Clock::time_point start = Clock::now();
        becameOk = becameOk || retest(*root, source, rows) != rows;
        return Clock::now() - start;
    };
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(readPower(firstCell, kDayRows));
        reading += Clock::now() - start;
        fromMemory += timedRetest(memory, kDayRows);
        fromFile += timedRetest(file, kDayRows);
        first100k += timedRetest(file, 100000);
    }
    if (becameOk)
        state.SkipWithError("the tree became Ok before the last row");
    state.counters["toMemory"] = double(fromFile.count()) / double(fromMemory.count());
    state.counters["toReadP"] = double(fromFile.count()) / double(reading.count());
    state.counters["dayTo100kPerRow"] = double(fromFile.count()) / kDayRows / (double(first100k.count()) / 100000);
}
BENCHMARK(BM_Retest_Ratios)->Iterations(kRatioIterations)->Unit(benchmark::kMillisecond);

// ---- CSV export ----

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
