// Continuous acquisition from the instrument simulator over a local socket: records of 20 f32
// measurands (one of them the simulator's record counter) at 1,000 records/s of instrument
// time through the worker thread, the ComAdapter and a line model. Counts the records sent
// and received, gaps in the counter, and the CPU time of this (the receiving) process.
// Run once in the release build; QVN_ACQ_SECONDS shortens the default 60 s.
#include "gui/controller/src/comcontroller.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/model/src/linemodel.h"
#include "gui/model/src/timestamphandlerfactory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int runSeconds()
{
    const int seconds = qEnvironmentVariableIntValue("QVN_ACQ_SECONDS");
    return seconds > 0 ? seconds : 60;
}

// Runs the event loop, waiting for events without spinning, for the given time.
void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_StreamLocalSocket(benchmark::State& state)
{
    using namespace gui::model;
    const QStringList symbols{"utrms", "udc", "uac", "upp", "urec", "umax", "umin", "ucf", "uff",
                              "itrms", "idc", "iac", "ipp", "irec", "imax", "imin", "icf", "iff", "p"};
    const int values = int(symbols.size()) + 1;
    for (auto _ : state) {
        SimulatorProcess simulator;
        if (!simulator.start(QStringLiteral("local"), {"--model", "TarvoP9", "--rate", "1000"})) {
            state.SkipWithError("the simulator did not start");
            return;
        }
        gui::controller::ComController controller;
        controller.setupCommunication(*simulator.parameters());

        std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
            gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP9));
        // First the simulator's record counter ("simcount?"), typed like the float "cycr".
        QList<gui::measurand::Measurand> measurands{validator->createMeasurand(gui::measurand::PMeasurandRequest(
            new gui::measurand::FakeMeasurandRequest(QStringLiteral("cycr"), QStringLiteral("simcount?"))))};
        for (const QString& symbol : symbols)
            measurands.append(validator->createMeasurand(gui::measurand::PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(symbol, 0))));
        auto model = QSharedPointer<LineModel>::create(
            QSharedPointer<ITimestampHandler>(TimestampHandlerFactory::create(gui::common::TarvoP9)));
        model->setMeasurands(measurands);
        controller.addModel(QStringLiteral("didaradTest"), model);

        int64_t received = 0;
        int64_t gaps = 0;
        int64_t wrongSize = 0;
        float lastCounter = 0;
        QObject::connect(model.data(), &IModel::dataArrived, [&](int64_t, QByteArray data) {
            if (data.size() != 4 * values) {
                ++wrongSize;
                return;
            }
            const float counter = qFromLittleEndian<float>(data.constData());
            if (counter != lastCounter + 1)
                ++gaps;
            lastCounter = counter;
            ++received;
        });

        const double cpuStart = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        model->startFetching();
        runEventLoop(runSeconds() * 1000);
        model->stopFetching();
        const double cpu = cpuSeconds() - cpuStart;
        const double seconds = double(wall.elapsed()) / 1000.0;
        // From the stop on the stream's records are dropped until its "*opc?" is answered.
        const int64_t streamedReceived = received;
        const int64_t streamedGaps = gaps;
        const int64_t lastStreamed = int64_t(lastCounter);

        // The counter asked after the stop tells how many records the stream carried.
        model->sendFetchQuery();
        QElapsedTimer waited;
        waited.start();
        while (received == streamedReceived && waited.elapsed() < 10000)
            runEventLoop(10);
        const int64_t sent = int64_t(lastCounter) - 1;
        const int64_t afterStop = sent - lastStreamed;
        gaps = streamedGaps;

        state.counters["sent"] = double(sent);
        state.counters["received"] = double(streamedReceived);
        state.counters["gaps"] = double(gaps);
        state.counters["wrong_size"] = double(wrongSize);
        state.counters["dropped_after_stop"] = double(afterStop);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / seconds;
        state.counters["records_per_s"] = double(streamedReceived) / seconds;
        std::printf("sent %lld, received %lld, gaps %lld, wrong size %lld, dropped after the stop %lld; "
                    "%.1f s wall, %.2f s CPU (%.1f %% of one core)\n",
                    (long long)sent, (long long)streamedReceived, (long long)gaps, (long long)wrongSize, (long long)afterStop,
                    seconds, cpu, 100.0 * cpu / seconds);
        controller.tearDownCommunication();
    }
}

BENCHMARK(BM_StreamLocalSocket)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
