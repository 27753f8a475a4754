// The recording road on real parts: the instrument simulator streams over TCP, ComController and a
// line model deliver its records, a Recording writes them while its value source announces each
// row to whoever judges the run; the file is then opened again read-only and read back, and
// tested again by a new tree.
#include "didarad/standards/tests/treetestsupport.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/model/tests/modeltestsupport.h"

#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/record/src/recording.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

using didarad::common::ICompositeTest;
using didarad::standards::ICompositeMeasurementTest;
using gui::file::RecordFile;
using gui::record::FileValueSource;
using gui::record::Recording;
using gui::storage::IMeasuringValueSource;
using testsupport::floatAt;

namespace {

// The quantities a standby test judges: supply, power, ranges, measuring time, harmonics.
const QString quantities = QStringLiteral("utrms itrms p pf freq flcx flcn ovru ovri cycr huam(2:5)");

// 15 minutes of instrument time at one record per second, 3 s of wall time.
const QStringList simulatorOptions{"--model", "TarvoP7", "--power", "0.3", "--rate", "1", "--speed", "300"};

struct Received
{
    int64_t timestamp;
    QByteArray data;
};

using Tree = std::unique_ptr<ICompositeMeasurementTest>;


} // namespace

class TestRecordingEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator is not built");
        QVERIFY(m_dir.isValid());
        gui::common::Logger::setLogDirectory(m_dir.path());
    }

    void recordsWhatTheInstrumentSends()
    {
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("tcp"), simulatorOptions));
        gui::controller::ComController controller;
        controller.setupCommunication(*simulator.parameters());
        QVERIFY(controller.isConnected());

        // As the main window runs a test: the model is registered, the recording made over it,
        // and whoever judges the records ends the run from inside a record's announcement.
        // The simulator's record counter last, by which no record may be missing.
        const QList<gui::measurand::Measurand> recorded =
            testsupport::measurands(quantities) + QList{testsupport::simulatorRecordCounter(gui::common::TarvoP7)};
        auto line = QSharedPointer<gui::model::LineModel>::create(testsupport::handlerFor(gui::common::TarvoP7));
        line->setMeasurands(recorded);
        controller.addModel(QStringLiteral("didaradTest"), line);
        const QPointer<gui::model::IModel> model = line.data();
        QList<Received> received;
        connect(model.data(), &gui::model::IModel::dataArrived, this,
                [&](int64_t timestamp, QByteArray data) { received.append(Received{timestamp, data}); });
        const QString path = m_dir.filePath(QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08.tvr"));
        Recording recording(line, path, testsupport::fixtureApplication(), controller.deviceIdn(), {});
        line.reset();

        const std::function<bool(const IMeasuringValueSource&, size_t)> finished =
            [](const IMeasuringValueSource& source, size_t index) {
                return source.timestamp(index) - source.timestamp(0) >= 15 * 60 * 1000;
            };
        qsizetype receivedAtStop = -1;
        connect(recording.valueSource().data(), &IMeasuringValueSource::newValues, this,
                [&](const IMeasuringValueSource& source, size_t index) {
                    if (receivedAtStop >= 0 || !finished(source, index))
                        return;
                    receivedAtStop = received.size();
                    model->stopFetching();
                    controller.removeModel(QStringLiteral("didaradTest"));
                    recording.stop();
                });
        QSignalSpy failed(&recording, &Recording::recordingFailed);
        recording.start();
        // However busy the machine: the records come at the simulator's pace, the time to take them is
        // the machine's.
        QTRY_VERIFY_WITH_TIMEOUT(receivedAtStop >= 0, 300000);
        // Released once the emission that stopped the run is over.
        QTRY_VERIFY(!model);
        QCOMPARE(failed.count(), 0);

        // Read back: every record the model delivered up to the stop, in order, as it came.
        RecordFile file(path);
        FileValueSource source(&file);
        QCOMPARE(source.valueCount(), size_t(receivedAtStop));
        QVERIFY(source.valueCount() > 900);
        QCOMPARE(file.header()->instrumentIdn().idn(), controller.deviceIdn().idn());
        QCOMPARE(source.measurands(), recorded);
        const auto request = [](const char* token) { return testsupport::request(QString::fromLatin1(token)); };
        const gui::measurand::PMeasurandRequest counter = recorded.last().request();
        const float firstCount = floatAt(source.rawValue(counter, 0));
        for (uint row = 0; row < file.numRows(); ++row) {
            QCOMPARE(source.timestamp(row), received.at(row).timestamp);
            QCOMPARE(source.rawRecord(row), received.at(row).data);
            if (row > 0)
                QCOMPARE(source.timestamp(row) - source.timestamp(row - 1), int64_t(1000));
            QCOMPARE(floatAt(source.rawValue(counter, row)), firstCount + float(row));
            QCOMPARE(floatAt(source.rawValue(request("cycr"), row)), 1.0f);
            QCOMPARE(floatAt(source.rawValue(request("p"), row)), 0.3f);
            QCOMPARE(floatAt(source.rawValue(request("utrms"), row)), 230.0f);
            QCOMPARE(floatAt(source.rawValue(request("freq"), row)), 50.0f);
            QCOMPARE(floatAt(source.rawValue(request("huam(3:3)"), row)), 1.0f);
            QCOMPARE(floatAt(source.rawValue(request("huam(5:5)"), row)), 0.8f);
        }
        QCOMPARE(source.lastTimestamp() - source.timestamp(0), int64_t(15 * 60 * 1000));
        controller.tearDownCommunication();
    }

    // A test run as the main window makes it: the tree from the test parameters, a line model of
    // the quantities the tree asks for, the recording over that model; the tree judges every row
    // the value source announces, and its allTestsOk(), stopTests() or (stop on failure)
    // testFailed() ends the run. The file, opened again read-only and tested by a new tree row
    // by row until the tree is Ok, must give the run's verdict.
    void retestGivesTheVerdictOfTheRun_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("limits");
        QTest::addColumn<float>("result");
        QTest::addColumn<int>("okRow"); // the first all-Ok row; -1: none
        QTest::addColumn<int>("lastRow");
        const QString supplyAndRange = QStringLiteral(
            "SupplyVoltageTest:O[SupplyUtrmsTest:O SupplyFrequencyTest:O SupplyMinimumCrestFactorTest:O "
            "SupplyMaximumCrestFactorTest:O SupplyUthd13Test:O] RangeUsageTest:O[VoltageRangeUsageTest:O "
            "CurrentRangeUsageTest:O]");
        // A little noise, so that every row counts in the result. Stable and below the limit: Ok
        // once the 15 min warm-up lies behind the run.
        QTest::newRow("stable 0.3 W") << "--noise 0.01" << ""
                               << QStringLiteral("SamplingMethodTest:O[SamplingNonCyclicPowerStabilityTest:O "
                                                 "SamplingNonCyclicPowerLimitsTest:O %1 "
                                                 "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]")
                                      .arg(supplyAndRange)
                               << "average power 0.30 W < 0.5 W" << 0.3f << 900 << 900;
        // 2 W above it: the limit stays a warning until the maximum duration ends the run.
        QTest::newRow("over the limit")
            << "--noise 0.01 --scenario over-limit" << "maximum=960000"
            << QStringLiteral("SamplingMethodTest:F[SamplingNonCyclicPowerStabilityTest:O "
                              "SamplingNonCyclicPowerLimitsTest:W %1 MaximumMeasurementDurationTest:F "
                              "MonitoredValuesTest:O]")
                   .arg(supplyAndRange)
            << "average power 2.30 W > 0.5 W" << 2.3f << -1 << 961;
    }

    void retestGivesTheVerdictOfTheRun()
    {
        QFETCH(QString, options);
        QFETCH(QString, changes);
        QFETCH(QString, states);
        QFETCH(QString, limits);
        QFETCH(float, result);
        QFETCH(int, okRow);
        QFETCH(int, lastRow);
        const didarad::model::TestParameters parameters = testsupport::testParameters(changes);

        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("tcp"), simulatorOptions + options.split(QLatin1Char(' '))));
        gui::controller::ComController controller;
        controller.setupCommunication(*simulator.parameters());
        QVERIFY(controller.isConnected());

        const Tree run(didarad::standards::createTests(parameters));
        std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
            gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
        auto line = QSharedPointer<gui::model::LineModel>::create(testsupport::handlerFor(gui::common::TarvoP7));
        line->setMeasurands(validator->createMeasurands(run->measurandRequests()));
        controller.addModel(QStringLiteral("didaradTest"), line);
        const QPointer<gui::model::IModel> model = line.data();
        // The records as the model delivered them, each before the recording has it.
        testing::RecordListSource delivered(line->measurands());
        connect(model.data(), &gui::model::IModel::dataArrived, this, [&](int64_t timestamp, QByteArray data) {
            delivered.storeValues(timestamp, data.constData(), size_t(data.size()));
        });
        Recording recording(line, m_dir.filePath(QStringLiteral("run.tvr")), testsupport::fixtureApplication(),
                            controller.deviceIdn(), {});
        line.reset();
        const QSharedPointer<FileValueSource> written = recording.valueSource();
        connect(written.data(), &IMeasuringValueSource::newValues, run.get(), &ICompositeMeasurementTest::test);
        bool ended = false;
        size_t deliveredAtEnd = 0;
        const auto end = [&] {
            if (ended)
                return;
            ended = true;
            deliveredAtEnd = delivered.valueCount();
            model->stopFetching();
            controller.removeModel(QStringLiteral("didaradTest"));
            recording.stop();
        };
        qsizetype firstOk = -1;
        connect(run.get(), &ICompositeTest::allTestsOk, this, [&] {
            if (firstOk < 0)
                firstOk = qsizetype(written->valueCount()) - 1;
            end();
        });
        connect(run.get(), &ICompositeTest::stopTests, this, end);
        connect(run.get(), &ICompositeTest::testFailed, this, end);
        QSignalSpy failed(&recording, &Recording::recordingFailed);
        recording.start();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 300000);
        QTRY_VERIFY(!model);
        QCOMPARE(failed.count(), 0);
        controller.tearDownCommunication();

        // The run ended on its last row.
        const QString verdict = testsupport::treeText(*run, true);
        QCOMPARE(testsupport::treeText(*run), states);
        QCOMPARE(int(written->valueCount()) - 1, lastRow);
        QCOMPARE(firstOk, qsizetype(okRow));
        // The power limits test.
        QCOMPARE(run->children().at(1)->details(), limits);
        QVERIFY(qAbs(run->property("p_result").toFloat() - result) < 0.005f);

        QCOMPARE(written->valueCount(), deliveredAtEnd);

        // A re-test stops at the first all-Ok row. Of the file, and of the records as delivered,
        // so that the file value source is checked against a source of its own.
        const auto retest = [&](const IMeasuringValueSource& source, size_t rows) {
            const Tree again(didarad::standards::createTests(parameters));
            again->checkValueSource(source);
            qsizetype againOk = -1;
            for (size_t row = 0; row < rows && againOk < 0; ++row) {
                again->test(source, row);
                if (again->state() == didarad::common::Ok)
                    againOk = qsizetype(row);
            }
            return QStringList{QString::number(againOk), testsupport::treeText(*again, true),
                               again->property("p_result").toString()};
        };
        const QStringList ofTheRun{QString::number(firstOk), verdict, run->property("p_result").toString()};
        RecordFile file(recording.fileName());
        FileValueSource source(&file);
        QCOMPARE(retest(source, source.valueCount()), ofTheRun);
        QCOMPARE(retest(delivered, deliveredAtEnd), ofTheRun);
    }
};

QTEST_GUILESS_MAIN(TestRecordingEndToEnd)
#include "test_recording_e2e.moc"
