// The stability and limit algorithms per record.
// - Window and regression: one add (evicting one sample) at a steady window of 1k, 10k and 100k
//   samples, against the four running sums of a sliding regression updated by hand.
// - Method subtrees (non-cyclic, cyclic, average) through 100k, 200k and 400k records: the time
//   per record must not grow with the run.
// - The whole tree of the sampling method in non-cyclic mode, as the test builder assembles it,
//   against a loop that only reads "p" from the same source.
// - An exact running sum and its value per term, as a cumulative mean takes them, against a sum
//   in double: of ordinary powers, and of the same after a tiny first term (1e-30 W).
// Records are 1 s apart in an in-memory source; allocations are counted by replacing malloc.
#include "bench/allocationcount.h"
#include "didarad/common/src/exactsum.h"
#include "didarad/common/src/floatingwindow.h"
#include "didarad/common/src/linearregression.h"
#include "didarad/standards/src/durationtests.h"
#include "didarad/standards/src/iec62301_2011.h"
#include "didarad/standards/src/rangeusagetests.h"
#include "didarad/standards/src/sourcerequest.h"
#include "didarad/standards/src/supplytests.h"
#include "didarad/standards/tests/powertestsupport.h"
#include "didarad/standards/tests/treetestsupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

using benchsupport::AllocationCount;
using didarad::common::FloatingWindow;
using didarad::common::LinearRegression;
using namespace didarad::standards;

// A slowly rising power with a little ripple, around 0.5 W.
float powerAt(size_t i)
{
    return float(0.5 + 0.002 * double(i) / 3600.0 + 0.0005 * std::sin(double(i) * 0.7));
}

// ---- window and regression ----

void BM_Window_Baseline_runningSums(benchmark::State& state)
{
    const size_t size = size_t(state.range(0));
    std::vector<float> values(size + 1);
    AllocationCount count;
    for (auto _ : state) {
        state.PauseTiming();
        double sumX = 0, sumY = 0, sumXY = 0, sumXX = 0;
        state.ResumeTiming();
        count.start();
        for (size_t i = 0; i < 1000000; ++i) {
            // The new pair in, the pair `size` samples back out.
            const double x = double(i);
            const float y = powerAt(i);
            values[i % (size + 1)] = y;
            const double xOut = double(i) - double(size);
            const double yOut = values[(i + 1) % (size + 1)];
            sumX += x - xOut;
            sumY += y - yOut;
            sumXY += x * y - xOut * yOut;
            sumXX += x * x - xOut * xOut;
            benchmark::DoNotOptimize(sumXY);
        }
        count.stop();
        benchmark::DoNotOptimize(sumX + sumY + sumXX);
    }
    benchsupport::reportAllocations(state, count, 1000000, "allocs/update");
}
BENCHMARK(BM_Window_Baseline_runningSums)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Window_WindowAndRegression(benchmark::State& state)
{
    const int64_t size = state.range(0);
    AllocationCount count;
    for (auto _ : state) {
        state.PauseTiming();
        // One sample per ms: a window of `size` - 1 ms holds `size` samples.
        FloatingWindow window(size - 1);
        LinearRegression regression;
        for (int64_t t = 0; t < size; ++t) {
            window.add(t, powerAt(size_t(t)));
            regression.add(t, powerAt(size_t(t)));
        }
        state.ResumeTiming();
        count.start();
        for (int64_t t = size; t < size + 1000000; ++t) {
            const float p = powerAt(size_t(t));
            window.add(t, p);
            regression.add(t, p);
            for (const FloatingWindow::Sample& removed : window.removed())
                regression.remove(removed.timestamp, removed.value);
            benchmark::DoNotOptimize(regression.count());
        }
        count.stop();
        benchmark::DoNotOptimize(regression.slope());
    }
    benchsupport::reportAllocations(state, count, 1000000, "allocs/update");
}
BENCHMARK(BM_Window_WindowAndRegression)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- exact sums ----

constexpr size_t kSumTerms = 1000000;

const std::vector<float>& sumTerms()
{
    static const std::vector<float> terms = [] {
        std::vector<float> t(kSumTerms);
        for (size_t i = 0; i < kSumTerms; ++i)
            t[i] = powerAt(i);
        return t;
    }();
    return terms;
}

void BM_ExactSum_Baseline_double(benchmark::State& state)
{
    const std::vector<float>& terms = sumTerms();
    for (auto _ : state) {
        double sum = 0.0;
        for (const float term : terms) {
            sum += term;
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSumTerms));
}
BENCHMARK(BM_ExactSum_Baseline_double)->Unit(benchmark::kMillisecond);

// Each term added and the sum read, after the first term given.
void exactSumAfter(benchmark::State& state, float first)
{
    const std::vector<float>& terms = sumTerms();
    for (auto _ : state) {
        didarad::common::ExactSum sum;
        if (first != 0.0f)
            sum.add(first);
        for (const float term : terms) {
            sum.add(term);
            benchmark::DoNotOptimize(sum.value());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kSumTerms));
}

void BM_ExactSum_Ordinary(benchmark::State& state)
{
    exactSumAfter(state, 0.0f);
}
BENCHMARK(BM_ExactSum_Ordinary)->Unit(benchmark::kMillisecond);

void BM_ExactSum_AfterTinyFirst(benchmark::State& state)
{
    exactSumAfter(state, 1e-30f);
}
BENCHMARK(BM_ExactSum_AfterTinyFirst)->Unit(benchmark::kMillisecond);

// ---- method subtrees ----

testsupport::Records& powerRecords(size_t count)
{
    static std::map<size_t, std::unique_ptr<testsupport::Records>> sources;
    auto& records = sources[count];
    if (!records) {
        records = std::make_unique<testsupport::Records>(QStringList{QStringLiteral("p")});
        for (size_t i = 0; i < count; ++i)
            records->append(1000 + 1000 * int64_t(i), {powerAt(i)});
    }
    return *records;
}

void subtree(benchmark::State& state, const char* method, didarad::common::ProductMode mode,
             didarad::common::MeasurementMethod measurementMethod)
{
    const size_t records = size_t(state.range(0));
    const gui::storage::IMeasuringValueSource& source = powerRecords(records).source();
    const int64_t warmUp = defaultWarmUpDuration(measurementMethod, mode);
    AllocationCount count;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = testsupport::powerSubtree(QLatin1String(method), warmUp, 1.0f);
        state.ResumeTiming();
        count.start();
        for (size_t i = 0; i < records; ++i)
            root->test(source, i);
        count.stop();
        benchmark::DoNotOptimize(root->state());
    }
    benchsupport::reportAllocations(state, count, records, "allocs/record");
}

void BM_Subtree_NonCyclic(benchmark::State& state)
{
    subtree(state, "noncyclic", didarad::common::NonCyclicMode, didarad::common::SamplingMethod);
}
BENCHMARK(BM_Subtree_NonCyclic)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Subtree_Cyclic(benchmark::State& state)
{
    subtree(state, "cyclic", didarad::common::CyclicMode, didarad::common::SamplingMethod);
}
BENCHMARK(BM_Subtree_Cyclic)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Subtree_Average(benchmark::State& state)
{
    subtree(state, "average", didarad::common::NonCyclicMode, didarad::common::AverageReadingMethod);
}
BENCHMARK(BM_Subtree_Average)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

// ---- the whole tree ----

constexpr size_t kTreeRecords = 200000;

const QStringList& treeSymbols()
{
    static const QStringList symbols{"p",     "utrms", "freq", "flcn", "flcx", "huam", "ovru", "ovri",
                                     "pf",    "q",     "s",    "itrms", "cycr", "urng", "irng"};
    return symbols;
}

// Every measurand the tree asks for, with values that pass.
testsupport::Records& treeRecords()
{
    static testsupport::Records records = [] {
        testsupport::Records r(treeSymbols());
        for (size_t i = 0; i < kTreeRecords; ++i) {
            QList<float> values{powerAt(i), 230.0f, 50.0f, 1.41f, 1.42f, 0.0f, 100.0f};
            values.append(QList<float>(12, 0.5f));
            values.append({40.0f, 30.0f, 0.5f, 0.1f, 1.0f, 0.02f, 0.2f, 300.0f, 0.1f});
            r.append(1000 + 1000 * int64_t(i), values);
        }
        return r;
    }();
    return records;
}

// The sampling method in non-cyclic mode with the supply, range, duration and monitored tests.
// A run ends at its first record that leaves the tree Ok, so the records a tree judges leave it
// otherwise: the limit lies below the power.
std::unique_ptr<ICompositeMeasurementTest> wholeTree()
{
    const int64_t warmUp = defaultWarmUpDuration(didarad::common::SamplingMethod, didarad::common::NonCyclicMode);
    auto root = testsupport::powerSubtree(QStringLiteral("noncyclic"), warmUp, 0.45f);
    auto* supply = new SupplyVoltageTest;
    supply->addTest(new SupplyUtrmsTest(0, 230.0f));
    supply->addTest(new SupplyFrequencyTest(0, 50.0f));
    supply->addTest(new SupplyMinimumCrestFactorTest(0));
    supply->addTest(new SupplyMaximumCrestFactorTest(0));
    supply->addTest(new SupplyUthd13Test(0));
    root->addTest(supply);
    auto* range = new RangeUsageTest;
    range->addTest(new VoltageRangeUsageTest(0));
    range->addTest(new CurrentRangeUsageTest(0));
    root->addTest(range);
    root->addTest(new MaximumMeasurementDurationTest(int64_t(kTreeRecords) * 1000));
    root->addTest(new MonitoredValuesTest(0));
    return root;
}

void BM_Tree_Baseline_readPower(benchmark::State& state)
{
    const gui::storage::IMeasuringValueSource& source = treeRecords().source();
    // As the tests read it.
    SourceRequest power(testing::channel(QStringLiteral("p")));
    AllocationCount count;
    for (auto _ : state) {
        count.start();
        float sum = 0.0f;
        for (size_t i = 0; i < kTreeRecords; ++i)
            sum += power.floatValue(source, i);
        count.stop();
        benchmark::DoNotOptimize(sum);
    }
    benchsupport::reportAllocations(state, count, kTreeRecords, "allocs/record");
}
BENCHMARK(BM_Tree_Baseline_readPower)->Unit(benchmark::kMillisecond);

void BM_Tree_Whole(benchmark::State& state)
{
    const gui::storage::IMeasuringValueSource& source = treeRecords().source();
    AllocationCount count;
    size_t updates = 0;
    size_t allOk = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = wholeTree();
        // Watched as the main window watches it.
        QObject::connect(root.get(), &didarad::common::ICompositeTest::updated, [&updates] { ++updates; });
        QObject::connect(root.get(), &didarad::common::ICompositeTest::allTestsOk, [&allOk] { ++allOk; });
        state.ResumeTiming();
        count.start();
        for (size_t i = 0; i < kTreeRecords; ++i)
            root->test(source, i);
        count.stop();
        benchmark::DoNotOptimize(root->state());
    }
    benchsupport::reportAllocations(state, count, kTreeRecords, "allocs/record");
    state.counters["allTestsOk/updated"] = double(allOk) / double(updates);
}
BENCHMARK(BM_Tree_Whole)->Unit(benchmark::kMillisecond);

// Both loops in turn within each iteration, so that a busy machine slows them alike; the
// counter "ratio" is the tree's time over the reads'.
void BM_Tree_RatioToReadingPower(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const gui::storage::IMeasuringValueSource& source = treeRecords().source();
    SourceRequest power(testing::channel(QStringLiteral("p")));
    Clock::duration reading{};
    Clock::duration judging{};
    for (auto _ : state) {
        auto root = wholeTree();
        QObject::connect(root.get(), &didarad::common::ICompositeTest::updated, [] {});
        QObject::connect(root.get(), &didarad::common::ICompositeTest::allTestsOk, [] {});
        const Clock::time_point start = Clock::now();
        float sum = 0.0f;
        for (size_t i = 0; i < kTreeRecords; ++i)
            sum += power.floatValue(source, i);
        benchmark::DoNotOptimize(sum);
        const Clock::time_point read = Clock::now();
        for (size_t i = 0; i < kTreeRecords; ++i)
            root->test(source, i);
        benchmark::DoNotOptimize(root->state());
        judging += Clock::now() - read;
        reading += read - start;
    }
    state.counters["ratio"] = double(judging.count()) / double(reading.count());
}
BENCHMARK(BM_Tree_RatioToReadingPower)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return benchsupport::runCountingAllocations(argc, argv);
}
