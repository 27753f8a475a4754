// The live path of a test run in the GUI thread: records 1 ms apart in instrument time through a
// value source that feeds a test tree, with the table, list and tree views attached and shown as
// the main window shows them, the events processed after every record. Baseline: the same records
// and tree with no views.
// - Records as fast as they go: the views cost at most as much as the tree (ratio <= 2), and a
//   record costs no more with 100,000 rows in the table than with 1,000 (ratio <= 1.25).
// - Records paced at 1,000 per second of wall time, the CPU time of the GUI thread per record,
//   the views' refreshes included: to be read against the 1 ms a record may take.
#include "didarad/model/src/testparameters.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "didarad/view/src/compositetestmodel.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/storage/tests/testsources.h"
#include "gui/view/model/src/tablevaluemodel.h"
#include "gui/view/widget/src/listvalueview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using didarad::standards::ICompositeMeasurementTest;
using gui::measurand::Measurand;

constexpr int kRecords = 10000;
constexpr int kRecordPool = 256;

// The tree of IEC 62301 sampling in non-cyclic mode, EuP 2013, Europe: 15 min warm-up, 3 h at most.
std::unique_ptr<ICompositeMeasurementTest> buildTree()
{
    using namespace didarad::common;
    didarad::model::TestParameters p;
    p.measurementStandard = Iec62301_2011;
    p.measurementMethod = SamplingMethod;
    p.productMode = NonCyclicMode;
    p.regulationLimit = EuP2013;
    p.maximumMeasurementDurationInMs = 10800000;
    p.warmUpDurationInMs = 900000;
    p.powerSupplyDetails.setRegion(didarad::model::Europe, 0, 0);
    return std::unique_ptr<ICompositeMeasurementTest>(didarad::standards::createTests(p));
}

// A plausible value of the symbol (element i of a list) in record n.
float valueOf(const QString& symbol, int element, int n)
{
    const float wobble = float(std::sin(double(n) * 0.01));
    if (symbol == QLatin1String("utrms"))
        return 230.0f + wobble;
    if (symbol == QLatin1String("freq"))
        return 50.0f + 0.01f * wobble;
    if (symbol == QLatin1String("flcn"))
        return 1.40f;
    if (symbol == QLatin1String("flcx"))
        return 1.42f;
    if (symbol == QLatin1String("huam"))
        return element == 1 ? 229.0f : 0.1f * float(element);
    if (symbol == QLatin1String("ovru") || symbol == QLatin1String("ovri"))
        return 50.0f + wobble;
    return 0.5f + 0.01f * wobble;
}

// A test tree and a value source that keeps every record, with records prepared beforehand.
struct Run
{
    Run()
        : root(buildTree())
    {
        std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
            gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
        measurands = validator->createMeasurands(root->measurandRequests());
        source = std::make_unique<testing::RecordListSource>(measurands);
        root->checkValueSource(*source);
        for (int n = 0; n < kRecordPool; ++n) {
            QByteArray bytes;
            for (const Measurand& m : measurands)
                for (uint32_t e = 0; e < m.valueCount(nullptr); ++e) {
                    const float v = valueOf(m.symbol(), int(e), n);
                    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
                }
            records.push_back(bytes);
        }
        QObject::connect(source.get(), &gui::storage::IMeasuringValueSource::newValues, root.get(),
                         &ICompositeMeasurementTest::test);
    }

    // Stores records the tree and the views never hear of.
    void prefill(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray& r = records[size_t(next % kRecordPool)];
            source->storeValues(timestamp(), r.constData(), size_t(r.size()));
        }
    }

    void appendOne()
    {
        source->appendValues(timestamp(), records[size_t(next % kRecordPool)]);
        QCoreApplication::processEvents();
    }

    // Appends and announces the records, processing the events after each; returns the seconds.
    double feed(int count)
    {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            appendOne();
        return double(timer.nsecsElapsed()) / 1e9;
    }

    // The same, one record per millisecond of wall time; returns the CPU seconds of this thread.
    double feedPaced(int count)
    {
        const double cpuBefore = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
            appendOne();
        }
        return threadCpuSeconds() - cpuBefore;
    }

    static double threadCpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    int64_t timestamp() { return 1700000000000 + next++; }

    std::unique_ptr<ICompositeMeasurementTest> root;
    QList<Measurand> measurands;
    std::unique_ptr<testing::RecordListSource> source;
    std::vector<QByteArray> records;
    int next = 0;
};

// The three live views in one window, set up as the main window sets them up.
struct Views
{
    explicit Views(Run& run)
        : tableModel(nullptr)
        , treeModel(nullptr)
    {
        auto* layout = new QHBoxLayout(&window);
        table = new QTableView(&window);
        list = new gui::view::ListValueView(&window);
        tree = new QTreeView(&window);
        layout->addWidget(list);
        layout->addWidget(table, 2);
        layout->addWidget(tree, 1);
        tableModel.setValueSource(run.source.get(), run.measurands);
        table->setModel(&tableModel);
        QObject::connect(&tableModel, &QAbstractItemModel::rowsInserted, table, &QTableView::scrollToBottom);
        list->setValueSource(run.source.get(), run.measurands);
        treeModel.setTest(run.root.get());
        tree->setModel(&treeModel);
        tree->expandAll();
        window.resize(1600, 900);
        window.show();
        // The first layout and paint, font caches included, are no cost of a record.
        QElapsedTimer warmUp;
        warmUp.start();
        while (warmUp.elapsed() < 300)
            QCoreApplication::processEvents();
    }

    QWidget window;
    gui::view::TableValueModel tableModel;
    didarad::view::CompositeTestModel treeModel;
    QTableView* table;
    gui::view::ListValueView* list;
    QTreeView* tree;
};

void report(benchmark::State& state, double seconds, int records)
{
    state.counters["us_per_record"] =
        benchmark::Counter(seconds * 1e6 / double(records), benchmark::Counter::kAvgIterations);
}

void BM_Baseline_TreeOnly(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        Run run;
        seconds += run.feed(kRecords);
    }
    report(state, seconds, kRecords);
}
BENCHMARK(BM_Baseline_TreeOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TreeWithViews(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Run run;
        Views views(run);
        state.ResumeTiming();
        seconds += run.feed(kRecords);
    }
    report(state, seconds, kRecords);
}
BENCHMARK(BM_TreeWithViews)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The cost of a record once the table holds the given number of rows.
void BM_TreeWithViews_RowsBefore(benchmark::State& state)
{
    const int before = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Run run;
        run.prefill(before);
        Views views(run);
        state.ResumeTiming();
        seconds += run.feed(kRecords);
    }
    report(state, seconds, kRecords);
}
BENCHMARK(BM_TreeWithViews_RowsBefore)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 1,000 records/s of wall time; arguments: views shown (0 or 1), rows in the table before.
void BM_Paced(benchmark::State& state)
{
    const bool withViews = state.range(0) != 0;
    const int before = int(state.range(1));
    constexpr int paced = 3000;
    double cpu = 0;
    for (auto _ : state) {
        Run run;
        run.prefill(before);
        std::unique_ptr<Views> views;
        if (withViews)
            views = std::make_unique<Views>(run);
        cpu += run.feedPaced(paced);
    }
    state.counters["cpu_us_per_record"] = benchmark::Counter(cpu * 1e6 / paced, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Paced)
    ->Args({0, 0})
    ->Args({1, 1000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
