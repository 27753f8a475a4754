// The device search probes every interface side by side: a search over five pseudo-terminals
// of the instrument simulator (four silent, one answering) against the baseline of probing one
// silent port with all four parameter sets. Goal: search / baseline <= 1.3.
// Each run takes about ten seconds (a silent parameter set costs about 2.7 s).
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/src/logger.h"
#include "gui/searchcom/src/idevicedetector.h"
#include "gui/searchcom/src/parametertester.h"
#include "gui/searchcom/src/rs232interfacedetector.h"
#include "gui/searchcom/src/search.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

void BM_ProbeOneSilentPort(benchmark::State& state)
{
    SimulatorProcess silent;
    if (!silent.start(QStringLiteral("pty"), {"--fault", "silent"})) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    const gui::com::PConnectionParameters port(silent.parameters().release());
    for (auto _ : state) {
        gui::searchcom::ParameterTester tester(new gui::searchcom::IDeviceDetector(),
                                               gui::searchcom::RS232InterfaceDetector().makeParameterSets(port));
        tester.start();
    }
}

void BM_SearchFivePorts(benchmark::State& state)
{
    std::vector<std::unique_ptr<SimulatorProcess>> simulators;
    QStringList ports;
    for (int i = 0; i < 5; ++i) {
        simulators.push_back(std::make_unique<SimulatorProcess>());
        const QStringList options = i == 0 ? QStringList() : QStringList{"--fault", "silent"};
        if (!simulators.back()->start(QStringLiteral("pty"), options)) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        ports << static_cast<gui::com::ConnectionParametersRS232&>(*simulators.back()->parameters()).interface();
    }
    qputenv("QVN_SERIAL_PORTS", ports.join(QLatin1Char(':')).toLocal8Bit());

    int found = 0;
    for (auto _ : state) {
        gui::searchcom::Search search;
        QEventLoop loop;
        QObject::connect(&search, &gui::searchcom::Search::deviceFound, &loop, [&] { ++found; });
        QObject::connect(&search, &gui::searchcom::Search::searchFinished, &loop, &QEventLoop::quit);
        search.start();
        loop.exec();
    }
    state.counters["devices_found"] = double(found) / double(state.iterations());
}

BENCHMARK(BM_ProbeOneSilentPort)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SearchFivePorts)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // No GPIB board of this machine and no other serial port takes part.
    QTemporaryDir nowhere;
    gui::common::Logger::setLogDirectory(nowhere.path());
    qputenv("QVN_GPIB_LIBRARY", QByteArray(nowhere.filePath("libgpib.so").toLocal8Bit()));
    qputenv("QVN_SERIAL_PORTS", "");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
