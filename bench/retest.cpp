// Testing a day's recording again (864,000 records at 10 records/s, the power drifting so that
// the tree never turns Ok and every record is judged): in the main window, whose table, value
// list and test tree show the recording, against the same records judged by a test tree that
// nothing shows. Goal: the window within 1.1 times the bare tree; a retest must not touch the
// views per record.
#include "didarad/tests/standbyrecording.h"

#include "didarad/model/src/testparameters.h"
#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/file/src/recordfile.h"
#include "gui/record/src/filevaluesource.h"
#include "gui/uitools/tests/guitestmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <memory>

namespace {

using didarad::standards::ICompositeMeasurementTest;

constexpr uint kRecords = 864000;
constexpr int64_t kIntervalMs = 100;

didarad::model::TestParameters parameters()
{
    didarad::model::TestParameters params;
    params.measurementStandard = didarad::common::Iec62301_2011;
    params.measurementMethod = didarad::common::SamplingMethod;
    params.regulationLimit = didarad::common::EuP2013;
    params.productMode = didarad::common::NonCyclicMode;
    params.warmUpDurationInMs = 15 * 60000;
    params.maximumMeasurementDurationInMs = 25 * 3600000LL;
    return params;
}

// Written once into the folder, for the measurands the tree of parameters() asks for; the power
// rises by 0.1 W per hour.
QString dayRecording()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("day.tvr"));
        testsupport::DriftingRecording day;
        day.measurands = testsupport::treeMeasurands(parameters());
        day.records = kRecords;
        day.intervalMs = kIntervalMs;
        testsupport::writeDriftingRecording(file, day);
        return file;
    }();
    return path;
}

int retestAlone(const gui::storage::IMeasuringValueSource& source)
{
    const std::unique_ptr<ICompositeMeasurementTest> root(didarad::standards::createTests(parameters()));
    for (size_t index = 0; index < kRecords; ++index) {
        root->test(source, index);
        if (root->state() == didarad::common::Ok)
            break;
    }
    return root->state();
}

void BM_Retest_TreeAlone(benchmark::State& state)
{
    gui::file::RecordFile file(dayRecording());
    gui::record::FileValueSource source(&file);
    // Once untimed, as the window's load does: the file's pages are read then.
    benchmark::DoNotOptimize(retestAlone(source));
    for (auto _ : state)
        benchmark::DoNotOptimize(retestAlone(source));
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_Retest_TreeAlone)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Retest_MainWindow(benchmark::State& state)
{
    didarad::MainWindow window;
    window.show();
    window.setupUi(QStringLiteral("dialogs/maindialog.ui"));
    didarad::model::TestDetails details = window.testDetails();
    details.testParameters = parameters();
    window.setTestDetails(details);
    QMetaObject::invokeMethod(&window, "loadFile", Qt::DirectConnection, Q_ARG(QString, dayRecording()));
    // The load's own retest, 100 ms later, to its end.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 200 || window.retestUnderWay())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (window.findChild<QTableView*>(QStringLiteral("tableValueView"))->model()->rowCount() != int(kRecords))
        state.SkipWithError("the recording is not shown");
    // A retest runs a slice at a time from the event loop.
    for (auto _ : state) {
        QMetaObject::invokeMethod(&window, "retest", Qt::DirectConnection);
        while (window.retestUnderWay())
            QCoreApplication::processEvents();
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_Retest_MainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    testsupport::TestHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    gui::controller::GuiApplication application(argc, argv, didarad::applicationInfo());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
