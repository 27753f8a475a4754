// 1,000,000 records of 40 f32 scalars and a variable-length f32 list through the current value
// source: appending, and 40 typed reads per record. Baselines: a memcpy of the same bytes, and
// reads through pointers worked out beforehand. Allocations are counted by replacing malloc,
// which operator new and Qt's containers both use.
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/varlistmeasurandrequestp7.h"
#include "gui/storage/src/varcurrentvaluesource.h"

#include "bench/allocationcount.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using gui::measurand::ChannelMeasurandRequest;
using gui::measurand::Measurand;
using gui::measurand::MeasurandData;
using gui::measurand::PMeasurandRequest;
using gui::storage::VarCurrentValueSource;

constexpr size_t kRecords = 1000000;
constexpr int kScalars = 40;
constexpr int kListAfter = 20;  // the list sits between the scalars, so half of them move with it
constexpr int kShapes = 8;      // list lengths 0..7, in turn

// The set and the record bytes must agree: both are built in the order p0 to p19, the list, p20 to
// p39. The source is given the set once and then raw records, so a change to one loop of the
// constructor needs the same change to the other.
struct Fixture
{
    QList<Measurand> measurands;
    std::vector<PMeasurandRequest> scalars;       // the set's own requests
    std::vector<PMeasurandRequest> equalScalars;  // other objects with the same query texts
    std::vector<QByteArray> records;

    Fixture()
    {
        const MeasurandData f32(gui::common::TarvoP7, 0, QStringLiteral("W"), QString(), Float32DataType);
        // The list goes in ahead of p20, so p0 to p19 keep offsets 0 to 76 in each record, while
        // p20 and those after it move with the list's length.
        for (int i = 0; i < kScalars; ++i) {
            if (i == kListAfter)
                measurands.append(Measurand(
                    PMeasurandRequest(new gui::measurand::VarListMeasurandRequestP7(QStringLiteral("rng"), 1)), f32));
            const QString symbol = QStringLiteral("p%1").arg(i);
            scalars.push_back(PMeasurandRequest(new ChannelMeasurandRequest(symbol, 1)));
            equalScalars.push_back(PMeasurandRequest(new ChannelMeasurandRequest(symbol, 1)));
            measurands.append(Measurand(scalars.back(), f32));
        }
        // A record is 4 * (40 + 1 + shape) bytes: 164 with an empty list, 192 with seven elements.
        for (int shape = 0; shape < kShapes; ++shape) {
            QByteArray r;
            for (int i = 0; i < kScalars; ++i) {
                if (i == kListAfter) {
                    // The list's length goes before its elements, as a float like them, so an
                    // empty list still takes 4 bytes.
                    const float count = float(shape);
                    r.append(reinterpret_cast<const char*>(&count), 4);
                    for (int e = 0; e < shape; ++e) {
                        const float v = float(e);
                        r.append(reinterpret_cast<const char*>(&v), 4);
                    }
                }
                const float v = float(i) * 0.25f + float(shape);
                r.append(reinterpret_cast<const char*>(&v), 4);
            }
            records.push_back(r);
        }
    }
};

// Built at the first call, which the benchmarks make before their timed loop, so the building is
// in no figure. It is const, as a change by one benchmark would reach the later ones.
const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

using benchsupport::AllocationCount;
using benchsupport::reportAllocations;

void BM_Append_Baseline_memcpy(benchmark::State& state)
{
    const Fixture& f = fixture();
    // Room for the longest record, 192 bytes. More scalars or shapes must keep 4 * (kScalars +
    // kShapes) within it, as the copy has no check of its own.
    char buffer[1024];
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        for (size_t n = 0; n < kRecords; ++n) {
            const QByteArray& r = f.records[n % kShapes];
            std::memcpy(buffer, r.constData(), size_t(r.size()));
            benchmark::ClobberMemory();
        }
        count.stop();
    }
    reportAllocations(state, count, kRecords, "allocs/append");
}
BENCHMARK(BM_Append_Baseline_memcpy)->Unit(benchmark::kMillisecond);

void BM_Append_CurrentValueSource(benchmark::State& state)
{
    const Fixture& f = fixture();
    VarCurrentValueSource source(f.measurands);
    // Once round the record shapes, so that the buffer has reached its size.
    for (int shape = 0; shape < kShapes; ++shape)
        source.appendValues(0, f.records[size_t(shape)]);
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        for (size_t n = 0; n < kRecords; ++n)
            source.appendValues(int64_t(n), f.records[n % kShapes]);
        count.stop();
    }
    reportAllocations(state, count, kRecords, "allocs/append");
}
BENCHMARK(BM_Append_CurrentValueSource)->Unit(benchmark::kMillisecond);

void BM_Read_Baseline_pointers(benchmark::State& state)
{
    const Fixture& f = fixture();
    const QByteArray record = f.records[kShapes - 1];
    std::vector<const float*> pointers;
    // With seven elements the list takes 4 + 28 = 32 bytes, which is 4 * kShapes. So p19 is at 76,
    // p20 at 80 + 32 = 112 and p39 at 188, the last 4 bytes of the record.
    for (int i = 0, offset = 0; i < kScalars; ++i, offset += 4) {
        if (i == kListAfter)
            offset += 4 * kShapes;
        pointers.push_back(reinterpret_cast<const float*>(record.constData() + offset));
    }
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        float sum = 0;
        for (size_t n = 0; n < kRecords; ++n) {
            for (const float* p : pointers) {
                float v;
                std::memcpy(&v, p, sizeof v);
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
            // The record stays the same, so without this the compiler could read it once and reuse
            // the values in the other rounds.
            benchmark::ClobberMemory();
        }
        count.stop();
    }
    reportAllocations(state, count, kRecords * kScalars, "allocs/read");
}
BENCHMARK(BM_Read_Baseline_pointers)->Unit(benchmark::kMillisecond);

// Reads one stored record, the longest, over and over, so the figure holds the type check and the
// lookup of a request but no append. The requests must be for float measurands of the set, as the
// raw bytes are copied into a float.
void readAll(benchmark::State& state, const std::vector<PMeasurandRequest>& requests)
{
    const Fixture& f = fixture();
    VarCurrentValueSource source(f.measurands);
    source.appendValues(0, f.records[kShapes - 1]);
    // The first lookup of a request object that is not the set's own remembers it, once.
    for (const PMeasurandRequest& request : requests)
        benchmark::DoNotOptimize(source.lastRawValue(request));
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        float sum = 0;
        for (size_t n = 0; n < kRecords; ++n) {
            for (const PMeasurandRequest& request : requests) {
                source.checkMeasurandType<float>(request);
                float v;
                std::memcpy(&v, source.lastRawValue(request), sizeof v);
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
        }
        count.stop();
    }
    reportAllocations(state, count, kRecords * kScalars, "allocs/read");
}

void BM_Read_CurrentValueSource_ownRequests(benchmark::State& state)
{
    readAll(state, fixture().scalars);
}
BENCHMARK(BM_Read_CurrentValueSource_ownRequests)->Unit(benchmark::kMillisecond);

// Against the run with the set's own requests, this shows what reading through separate objects
// for the same symbols costs once the untimed first lookup is done.
void BM_Read_CurrentValueSource_equalRequests(benchmark::State& state)
{
    readAll(state, fixture().equalScalars);
}
BENCHMARK(BM_Read_CurrentValueSource_equalRequests)->Unit(benchmark::kMillisecond);

// The per-record road of a live test: store the record, then read every scalar of it.
void BM_Record_Baseline_memcpyAndPointers(benchmark::State& state)
{
    const Fixture& f = fixture();
    char buffer[1024];
    // One table of offsets per shape, worked out untimed: p20 is at 84 when the list is empty and
    // at 112 when it has seven elements.
    std::vector<size_t> offsets[kShapes];
    for (int shape = 0; shape < kShapes; ++shape)
        for (int i = 0, offset = 0; i < kScalars; ++i, offset += 4) {
            if (i == kListAfter)
                offset += 4 + 4 * shape;
            offsets[shape].push_back(size_t(offset));
        }
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        float sum = 0;
        for (size_t n = 0; n < kRecords; ++n) {
            const QByteArray& r = f.records[n % kShapes];
            std::memcpy(buffer, r.constData(), size_t(r.size()));
            // The table must be picked by the same n % kShapes as the record; another shape's
            // offsets would read list elements as scalars or run past the bytes just copied.
            for (size_t offset : offsets[n % kShapes]) {
                float v;
                std::memcpy(&v, buffer + offset, sizeof v);
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
            benchmark::ClobberMemory();
        }
        count.stop();
    }
    reportAllocations(state, count, kRecords, "allocs/record");
}
BENCHMARK(BM_Record_Baseline_memcpyAndPointers)->Unit(benchmark::kMillisecond);

// Each append brings another list length than the one before, so an offset after the list found
// for one record does not hold for the next, and each read asks for its address anew.
void BM_Record_CurrentValueSource(benchmark::State& state)
{
    const Fixture& f = fixture();
    VarCurrentValueSource source(f.measurands);
    // Once round the record shapes, so that the buffer has reached its size.
    for (int shape = 0; shape < kShapes; ++shape)
        source.appendValues(0, f.records[size_t(shape)]);
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        float sum = 0;
        for (size_t n = 0; n < kRecords; ++n) {
            // Stored first, as the reads below take the last record. They use the set's own
            // requests, so no lookup has to be made once before the count starts.
            source.appendValues(int64_t(n), f.records[n % kShapes]);
            for (const PMeasurandRequest& request : f.scalars) {
                source.checkMeasurandType<float>(request);
                float v;
                std::memcpy(&v, source.lastRawValue(request), sizeof v);
                sum += v;
            }
            benchmark::DoNotOptimize(sum);
        }
        count.stop();
    }
    // Counted per record: one append and 40 reads together.
    reportAllocations(state, count, kRecords, "allocs/record");
}
BENCHMARK(BM_Record_CurrentValueSource)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runCountingAllocations(argc, argv);
}
