// The acquisition road end to end: controller, worker thread, ComAdapter, a line model and the
// configuration model against the instrument simulator on each kind of link.
#include "gui/common/tests/errorcheck.h"
#include "gui/model/tests/modeltestsupport.h"
#include "gui/com/tests/simulatorprocess.h"

#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

using namespace gui::model;
using gui::common::ConfigVariant;
using gui::controller::ComController;

namespace {

gui::common::TarvoType typeOf(const QString& model)
{
    return model == QLatin1String("TarvoP9") ? gui::common::TarvoP9 : gui::common::TarvoP7;
}

constexpr int rate = 200; // records per second of instrument time

// What a line model of the simulator's record counter and p received.
struct Received
{
    QList<int64_t> timestamps;
    QList<float> counters;
    int wrongSizes = 0;
};

} // namespace

class TestAcquisitionEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void streamsEveryRecord_data();
    void streamsEveryRecord();
    void readBackMismatchReported_data();
    void readBackMismatchReported();
    void copyAndReadQueriesInOrder();
    void recordsAfterTheStop_data();
    void recordsAfterTheStop();
};

void TestAcquisitionEndToEnd::initTestCase()
{
    if (!SimulatorProcess::available())
        QSKIP("the simulator is not built");
}

void TestAcquisitionEndToEnd::streamsEveryRecord_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("model");
    for (const char* link : {"tcp", "local", "pty"})
        for (const char* model : {"TarvoP7", "TarvoP9"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(link), QLatin1String(model))))
                << QString::fromLatin1(link) << QString::fromLatin1(model);
}

void TestAcquisitionEndToEnd::streamsEveryRecord()
{
    QFETCH(QString, link);
    QFETCH(QString, model);
    const gui::common::TarvoType type = typeOf(model);
    SimulatorProcess simulator;
    QVERIFY(simulator.start(link, {"--model", model, "--rate", QString::number(rate)}));
    const auto parameters = simulator.parameters();

    ComController controller;
    auto config = QSharedPointer<ConfigurationModel>::create(testsupport::handlerFor(type));
    config->setMeasurands(testsupport::measurandsOf(type, {"urng", "p", "irng"}));
    controller.addModel(QStringLiteral("didaradConfig"), config);
    QCOMPARE(config->comAdapter(), nullptr);

    controller.setupCommunication(*parameters);
    QVERIFY(controller.isConnected());
    QCOMPARE(controller.deviceType(), int(type));
    ComAdapter* adapter = controller.comAdapter().data();
    QVERIFY(adapter);
    QCOMPARE(config->comAdapter(), adapter);
    QVERIFY(controller.connectionParameters().equals(*parameters));
    // The same parameters again: the open connection stays as it is.
    controller.setupCommunication(*parameters);
    QCOMPARE(controller.comAdapter().data(), adapter);

    // Save, then configure: both read back.
    QSignalSpy saved(config.data(), &ConfigurationModel::saveComplete);
    config->saveConfiguration();
    QVERIFY(saved.wait(60000));
    QVERIFY(!config->lastConfigFailed());
    const QList<ConfigVariant> original = config->savedValues();
    QCOMPARE(original.size(), 2);
    QSignalSpy configured(config.data(), &ConfigurationModel::configComplete);
    QSignalSpy failed(config.data(), &ConfigurationModel::configFailed);
    config->configureDevice({ConfigVariant(60.0f), ConfigVariant(0.5f)});
    QVERIFY(configured.wait(60000));
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
    QVERIFY(!config->lastConfigFailed());
    // The P7 generation has one stream: the configuration gives it back before the test streams.
    config->suspendComAdapter();

    auto line = QSharedPointer<LineModel>::create(testsupport::handlerFor(type));
    line->setMeasurands(QList{testsupport::simulatorRecordCounter(type)} + testsupport::measurandsOf(type, {"p"}));
    controller.addModel(QStringLiteral("didaradTest"), line);
    Received received;
    connect(line.data(), &IModel::dataArrived, this, [&](int64_t timestamp, QByteArray data) {
        if (data.size() != 8) {
            ++received.wrongSizes;
            return;
        }
        received.timestamps.append(timestamp);
        received.counters.append(qFromLittleEndian<float>(data.constData()));
    });
    line->startFetching();
    QTRY_VERIFY_WITH_TIMEOUT(received.counters.size() >= 60, 60000);
    line->stopFetching();
    // Asked after the stop, the counter tells how many records the stream carried.
    const qsizetype streamed = received.counters.size();
    line->sendFetchQuery();
    QTRY_VERIFY_WITH_TIMEOUT(received.counters.size() > streamed, 60000);
    const qsizetype total = received.counters.size();

    QCOMPARE(received.wrongSizes, 0);
    const qsizetype lastStreamed = total - 2;
    for (qsizetype i = 1; i <= lastStreamed; ++i) {
        QCOMPARE(received.counters.at(i), received.counters.at(0) + float(i));
        // The instrument's clock in ms: one record every 1000/rate ms.
        const double expected = double(received.timestamps.at(0)) + double(i) * 1000.0 / rate;
        QVERIFY2(qAbs(double(received.timestamps.at(i)) - expected) <= 1.0,
                 qPrintable(QStringLiteral("record %1 at %2 ms").arg(i).arg(received.timestamps.at(i))));
    }
    QVERIFY(received.timestamps.at(0) > 0);
    QVERIFY(received.counters.last() > received.counters.at(lastStreamed));
    // Nothing arrived after the fetch: the stop's OPC had ended the stream's records.
    QTest::qWait(50);
    QCOMPARE(received.counters.size(), total);

    // Give the test's stream back and restore the saved configuration.
    line->suspendComAdapter();
    QCOMPARE(line->comAdapter(), nullptr);
    controller.removeModel(QStringLiteral("didaradTest"));
    config->resumeComAdapter();
    QCOMPARE(config->comAdapter(), adapter);
    QSignalSpy restored(config.data(), &ConfigurationModel::restoreComplete);
    config->restoreConfiguration();
    QVERIFY(restored.wait(60000));
    QVERIFY(!config->lastConfigFailed());
    config->saveConfiguration();
    QVERIFY(saved.wait(60000));
    QCOMPARE(config->savedValues(), original);

    controller.tearDownCommunication();
    QVERIFY(!controller.isConnected());
    QVERIFY(controller.containsModel(QStringLiteral("didaradConfig")));
    QTRY_COMPARE(config->comAdapter(), nullptr);
    controller.tearDownCommunication();
}

void TestAcquisitionEndToEnd::readBackMismatchReported_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("P7") << QStringLiteral("TarvoP7");
    QTest::newRow("P9") << QStringLiteral("TarvoP9");
}

void TestAcquisitionEndToEnd::readBackMismatchReported()
{
    QFETCH(QString, model);
    const gui::common::TarvoType type = typeOf(model);
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("tcp"), {"--model", model, "--fault", "readback-mismatch"}));
    ComController controller;
    auto config = QSharedPointer<ConfigurationModel>::create(testsupport::handlerFor(type));
    config->setMeasurands(testsupport::measurandsOf(type, {"urng", "irng"}));
    controller.setupCommunication(*simulator.parameters());
    controller.addModel(QStringLiteral("didaradConfig"), config);

    QStringList events;
    connect(config.data(), &ConfigurationModel::configFailed, this, [&](const QString& message) { events << message; });
    connect(config.data(), &ConfigurationModel::configComplete, this, [&] { events << QStringLiteral("complete"); });
    config->configureDevice({ConfigVariant(60.0f), ConfigVariant(0.5f)});
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 60000);
    QCOMPARE(events, (QStringList{"configuration value 'urng' could not be set to '60'", "complete"}));
    QVERIFY(config->lastConfigFailed());
    // Only the first setting of the connection was altered: a second try succeeds.
    config->configureDevice();
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 60000);
    QVERIFY(!config->lastConfigFailed());
}

void TestAcquisitionEndToEnd::copyAndReadQueriesInOrder()
{
    // Copies hold the stream until their OPC answer; reads issued meanwhile wait behind them.
    for (const QString& model : {QStringLiteral("TarvoP7"), QStringLiteral("TarvoP9")}) {
        const gui::common::TarvoType type = typeOf(model);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", model}));
        ComController controller;
        controller.setupCommunication(*simulator.parameters());
        auto line = QSharedPointer<LineModel>::create(testsupport::handlerFor(type));
        line->setMeasurands({testsupport::simulatorRecordCounter(type)});
        controller.addModel(QStringLiteral("didaradTest"), line);
        QList<float> counters;
        connect(line.data(), &IModel::dataArrived, this,
                [&](int64_t, QByteArray data) { counters.append(qFromLittleEndian<float>(data.constData())); });
        for (int i = 0; i < 10; ++i) {
            line->sendCopyQuery();
            line->sendReadQuery();
            line->sendFetchQuery();
        }
        // A copy identical to the one still waiting would return the same data: only the first
        // goes out, then the twenty reads, each answered once and in order.
        QTRY_COMPARE_WITH_TIMEOUT(counters.size(), 21, 60000);
        for (int i = 0; i < 21; ++i)
            QCOMPARE(counters.at(i), float(i + 1));
        QTest::qWait(50);
        QCOMPARE(counters.size(), 21);
    }
}

// An instrument whose records trail its answers by 300 ms: a test stops and gives its stream back,
// and the configuration that follows gets its own answers, however often it asks, and none of the
// test's last records.
void TestAcquisitionEndToEnd::recordsAfterTheStop_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("P7: one stream for both") << QStringLiteral("TarvoP7");
    QTest::newRow("P9") << QStringLiteral("TarvoP9");
}

void TestAcquisitionEndToEnd::recordsAfterTheStop()
{
    QFETCH(QString, model);
    const gui::common::TarvoType type = typeOf(model);
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("local"), {"--model", model, "--rate", QString::number(rate), "--stream-delay", "300"}));
    ComController controller;
    controller.setupCommunication(*simulator.parameters());
    auto test = QSharedPointer<LineModel>::create(testsupport::handlerFor(type));
    test->setMeasurands(QList{testsupport::simulatorRecordCounter(type)} + testsupport::measurandsOf(type, {"p"}));
    controller.addModel(QStringLiteral("didaradTest"), test);
    auto config = QSharedPointer<ConfigurationModel>::create(testsupport::handlerFor(type));
    config->setMeasurands(testsupport::measurandsOf(type, {"urng", "p", "irng"}));
    controller.addModel(QStringLiteral("didaradConfig"), config);

    QSignalSpy streamed(test.data(), &IModel::dataArrived);
    test->startFetching();
    QTRY_VERIFY_WITH_TIMEOUT(streamed.size() >= 20, 60000);
    test->releaseStream();
    const qsizetype kept = streamed.size();

    QStringList failures;
    connect(config.data(), &ConfigurationModel::configFailed, this, [&](const QString& message) { failures << message; });
    QList<qsizetype> sizes;
    QList<int64_t> timestamps;
    connect(config.data(), &IModel::dataArrived, this, [&](int64_t timestamp, const QByteArray& data) {
        sizes << data.size();
        timestamps << timestamp;
    });
    QSignalSpy configured(config.data(), &ConfigurationModel::configComplete);
    config->configureDevice({ConfigVariant(60.0f), ConfigVariant(0.5f)});
    QVERIFY(configured.wait(60000));
    QCOMPARE(failures, QStringList());
    QVERIFY(!timestamps.isEmpty());
    // Asked again until an answer was measured after every record of the test had left the
    // instrument, so that any of them would have come by then.
    QSignalSpy saved(config.data(), &ConfigurationModel::saveComplete);
    while (timestamps.last() < timestamps.first() + 400) {
        config->saveConfiguration();
        QVERIFY(saved.wait(60000));
    }
    QCOMPARE(failures, QStringList());
    QCOMPARE(sizes, QList<qsizetype>(sizes.size(), 12));
    QCOMPARE(config->savedValues(), (QList<ConfigVariant>{ConfigVariant(60.0f), ConfigVariant(0.5f)}));
    QCOMPARE(streamed.size(), kept);
    QVERIFY(controller.isConnected());
}

QTEST_GUILESS_MAIN(TestAcquisitionEndToEnd)
#include "test_acquisition_e2e.moc"
