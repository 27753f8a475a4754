// Opening a recording whose header is as large as a header may be (the end-of-header line is
// looked for in the first 16 MiB) and holds nothing but plain measurand columns, all different:
// parsing it, building its columns and a file value source over them; then also the display
// texts' source the views build over that. Beside the time, the most memory the process held
// while opening, above what it held before. Goal: under 2 s and 200 MB.
#include "bench/dayrecording.h"

#include "gui/record/src/filevaluesource.h"
#include "gui/storage/src/formattedvaluesource.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <algorithm>

namespace {

using namespace benchsupport;

constexpr qsizetype kHeaderLimit = qsizetype(16) * 1024 * 1024;

struct LargestHeader
{
    QString path;
    int columns = 0;
    qsizetype headerBytes = 0;
};

// The header of a recording of column "p" on channel 0, followed by "p" on channels 1, 2, ...
// until the next column would push the end-of-header line out of the first 16 MiB.
const LargestHeader& largestHeader()
{
    static const LargestHeader largest = [] {
        const std::unique_ptr<gui::file::IRecordHeader> header(testsupport::recordHeader(testsupport::measurands(QStringLiteral("p"))));
        const QByteArray text = header->toXml();
        const qsizetype start = text.indexOf("<measurandColumn>");
        const QByteArray end = "</measurandColumn>\n";
        const qsizetype stop = text.indexOf(end) + end.size();
        const QByteArray column = text.mid(start, stop - start);
        const qsizetype endOfHeader = 7;
        QByteArray columns;
        int count = 0;
        for (;;) {
            QByteArray next = column;
            next.replace("channel=\"0\"", "channel=\"" + QByteArray::number(count) + '"');
            if (text.size() - column.size() + columns.size() + next.size() + endOfHeader > kHeaderLimit)
                break;
            columns += next;
            ++count;
        }
        const QByteArray whole = text.left(start) + columns + text.mid(stop) + "TVREOH\n";
        LargestHeader made;
        made.path = folder().filePath(QStringLiteral("largest-header.tvr"));
        made.columns = count;
        made.headerBytes = whole.size();
        QFile file(made.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(whole) != whole.size())
            made.path.clear();
        return made;
    }();
    return largest;
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
int64_t statusKilobytes(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak resident memory starts again from what is resident now.
bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// With `texts`, also the display texts' source that the views build over the value source.
void openLargestHeader(benchmark::State& state, bool texts)
{
    const LargestHeader& largest = largestHeader();
    if (largest.path.isEmpty()) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    int64_t peakAbove = 0;
    int columns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool peakKnown = resetPeakMemory();
        const int64_t before = statusKilobytes("VmRSS");
        state.ResumeTiming();
        {
            gui::file::RecordFile file(largest.path);
            gui::record::FileValueSource source(&file);
            columns = file.header()->columnCount();
            benchmark::DoNotOptimize(source.valueCount());
            if (texts) {
                gui::storage::FormattedValueSource formatted(&source);
                benchmark::DoNotOptimize(formatted.valueCount());
            }
        }
        state.PauseTiming();
        if (peakKnown)
            peakAbove = std::max(peakAbove, statusKilobytes("VmHWM") - before);
        state.ResumeTiming();
    }
    state.counters["columns"] = columns;
    state.counters["header MiB"] = double(largest.headerBytes) / (1024.0 * 1024.0);
    state.counters["peak MB above start"] = double(peakAbove) * 1024.0 / 1e6;
}

void BM_OpenLargestHeader(benchmark::State& state)
{
    openLargestHeader(state, false);
}
BENCHMARK(BM_OpenLargestHeader)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OpenLargestHeader_WithDisplayTexts(benchmark::State& state)
{
    openLargestHeader(state, true);
}
BENCHMARK(BM_OpenLargestHeader_WithDisplayTexts)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
