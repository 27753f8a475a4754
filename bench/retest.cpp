// Testing a day's recording again (864,000 records at 10 records/s, the power drifting so that
// the tree never turns Ok and every record is judged): in the main window, whose table, value
// list and test tree show the recording, against the same records judged by a test tree that
// nothing shows. Goal: the window within 1.1 times the bare tree; a retest must not touch the
// views per record.
#include "didarad/model/src/testparameters.h"
#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/file/src/recordfile.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/record/src/filevaluesource.h"
#include "gui/uitools/tests/guitestmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QtEndian>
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

// A plausible value of each quantity; the power rises by 0.1 W per hour.
float valueOf(const QString& symbol, uint element, uint record)
{
    if (symbol == QLatin1String("p"))
        return 0.3f + 0.1f * float(record) / 36000.0f;
    if (symbol == QLatin1String("utrms"))
        return 230.0f;
    if (symbol == QLatin1String("freq"))
        return 50.0f;
    if (symbol == QLatin1String("flcn"))
        return 1.40f;
    if (symbol == QLatin1String("flcx"))
        return 1.42f;
    if (symbol == QLatin1String("huam"))
        return element == 1 ? 229.9f : 0.3f;
    if (symbol == QLatin1String("ovru") || symbol == QLatin1String("ovri"))
        return 40.0f;
    if (symbol == QLatin1String("urng"))
        return 300.0f;
    if (symbol == QLatin1String("irng"))
        return 0.05f;
    return 0.5f;
}

// Written once into the folder, for the measurands the tree of parameters() asks for.
QString dayRecording()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("day.tvr"));
        const std::unique_ptr<ICompositeMeasurementTest> root(didarad::standards::createTests(parameters()));
        const std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
            gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
        const QList<gui::measurand::Measurand> measurands = validator->createMeasurands(root->measurandRequests());
        gui::file::IRecordHeader* header = testsupport::recordHeader(measurands);
        header->addRows(int(kRecords));
        gui::file::RecordFile written(header, file);
        QByteArray block;
        for (uint record = 0; record < kRecords; ++record) {
            char stamp[8];
            qToLittleEndian<qint64>(1700000000000 + qint64(record) * kIntervalMs, stamp);
            block.append(stamp, 8);
            for (const gui::measurand::Measurand& measurand : measurands) {
                for (uint element = 0; element < measurand.valueCount(nullptr); ++element) {
                    char value[4];
                    qToLittleEndian(valueOf(measurand.symbol(), element, record), value);
                    block.append(value, 4);
                }
            }
            if (block.size() > (1 << 20)) {
                written.writeRawData(block);
                block.clear();
            }
        }
        written.writeRawData(block);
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
