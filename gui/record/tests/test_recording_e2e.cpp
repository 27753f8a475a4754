// The recording road on real parts: the instrument simulator streams over TCP, ComController and a
// line model deliver its records, a Recording writes them while its value source announces each
// row to whoever judges the run; the file is then opened again read-only and read back.
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/model/tests/modeltestsupport.h"

#include "gui/common/src/logger.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/record/src/recording.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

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
        QTRY_VERIFY_WITH_TIMEOUT(receivedAtStop >= 0, 30000);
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
};

QTEST_GUILESS_MAIN(TestRecordingEndToEnd)
#include "test_recording_e2e.moc"
