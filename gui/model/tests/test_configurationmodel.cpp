/*
 * Drives a ConfigurationModel through configuring, saving and restoring settings, with the test
 * playing the instrument. Requests are caught by a spy on the adapter's sendQuery signal, and
 * answers are fed in with processLine() under the stream number the request named. An operation
 * keeps the model busy until its answer is processed or it is abandoned, so a test has to do one
 * of these before it starts the next. init() builds the adapter and model that the slots share;
 * the checks cover the lines sent, the order of signals, the error texts and the saved values.
 */
#include "gui/common/tests/errorcheck.h"
#include "modeltestsupport.h"

#include "gui/common/src/logger.h"
#include "gui/model/src/configurationmodel.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

using namespace gui::model;
using gui::common::ConfigVariant;
using testsupport::le;
using testsupport::sentLines;
using testsupport::TestAdapter;

namespace {

// Measurands urng (f32, writable), p (f32, read-only), mode (i64, writable) of a TarvoP9.
QByteArray reply(float urng, float p, int64_t mode)
{
    // The values are packed in the order in which init() sets the measurands, without gaps: 4 + 4
    // + 8 = 16 bytes behind the timestamp. A change of type or order here must be made there too,
    // or the model reads the values at the wrong offsets.
    return testsupport::record(5000, le<float>(urng) + le<float>(p) + le<int64_t>(mode));
}

// The order in which the model's signals arrive, as short words.
class SignalLog : public QObject
{
public:
    // The log is the context object of its connections, so they end with it. Model and log live in
    // one thread, so the lambdas run during the emit and the list shows the true order. A log made
    // late in a test holds just the signals from then on.
    explicit SignalLog(ConfigurationModel& model)
    {
        connect(&model, &ConfigurationModel::configFailed, this, [this](const QString& message) { events << "failed: " + message; });
        connect(&model, &ConfigurationModel::configComplete, this, [this] { events << QStringLiteral("configComplete"); });
        connect(&model, &ConfigurationModel::saveComplete, this, [this] { events << QStringLiteral("saveComplete"); });
        connect(&model, &ConfigurationModel::restoreComplete, this, [this] { events << QStringLiteral("restoreComplete"); });
        connect(&model, &IModel::dataArrived, this, [this] { events << QStringLiteral("dataArrived"); });
    }
    QStringList events;
};

} // namespace

class TestConfigurationModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void configureChecksReadBack_data();
    void configureChecksReadBack();
    void secondOperationRefusedBeforeSending_data();
    void secondOperationRefusedBeforeSending();
    void saveAndRestoreRoundTrip();
    void shortReplyFailsAndKeepsSavedValues_data();
    void shortReplyFailsAndKeepsSavedValues();
    void restoreWithoutSavedValues();
    void noAdapter();
    void idleReplyOnlyHandedOn();
    void abandonedOperation_data();
    void abandonedOperation();
    void savedRecordTakenByAnotherModel_data();
    void savedRecordTakenByAnotherModel();
    void recordOfAnotherQuery_data();
    void recordOfAnotherQuery();

private:
    QSharedPointer<gui::com::IStreamIdManager> m_ids;
    TestAdapter* m_adapter = nullptr;
    ConfigurationModel* m_model = nullptr;
};

// Runs before each data row, so no mode, stream or saved value carries over. The first stream the
// P9 ids give out is 3, which is why the tests answer there. Of the three measurands urng and mode
// can be written, so a list of configuration values has two entries, in that order.
void TestConfigurationModel::init()
{
    m_ids.reset(new gui::com::StreamIdManagerP9);
    m_adapter = new TestAdapter(m_ids);
    m_model = new ConfigurationModel(testsupport::handlerFor(gui::common::TarvoP9));
    m_model->setMeasurands(testsupport::measurandsOf(gui::common::TarvoP9, {"urng", "p", "mode"}));
    m_model->setComAdapter(m_adapter);
}

// The model goes first: it may still hold a stream, for example when a test ends with a save
// unanswered, and gives it back through the adapter.
void TestConfigurationModel::cleanup()
{
    delete m_model;
    delete m_adapter;
}

// A mismatch puts a failed line in front, but configComplete and dataArrived still follow:
// completion means that the answer was handled, not that the settings were accepted.
// lastConfigFailed() tells the two apart.
void TestConfigurationModel::configureChecksReadBack_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("failed");
    QTest::newRow("all set") << reply(300.0f, 0.5f, 2) << QStringList{"configComplete", "dataArrived"} << false;
    // 1e-5 of 300 is 0.003: these read-backs differ from 300.0f as floats, one inside, one outside.
    QTest::newRow("float within 1e-5") << reply(300.002f, 0.5f, 2) << QStringList{"configComplete", "dataArrived"} << false;
    // Floats near 300 are about 0.00003 apart, so 300.004f really is about 0.004 away, more than
    // the 0.003 allowed. The message names the wanted value, not the one read.
    QTest::newRow("float just beyond 1e-5")
        << reply(300.004f, 0.5f, 2)
        << QStringList{"failed: configuration value 'urng' could not be set to '300'", "configComplete", "dataArrived"} << true;
    QTest::newRow("second setting differs")
        << reply(300.0f, 0.5f, 3)
        << QStringList{"failed: configuration value 'mode' could not be set to '2'", "configComplete", "dataArrived"} << true;
    // Both settings are wrong here, 30 for 300 and 3 for 2, yet one message is expected: the first
    // difference in measurand order.
    QTest::newRow("only the first difference")
        << reply(30.0f, 0.5f, 3)
        << QStringList{"failed: configuration value 'urng' could not be set to '300'", "configComplete", "dataArrived"} << true;
}

void TestConfigurationModel::configureChecksReadBack()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, events);
    QFETCH(bool, failed);
    QSignalSpy sent(m_adapter, &ComAdapter::sendQuery);
    SignalLog log(*m_model);

    m_model->configureDevice({ConfigVariant(300.0f), ConfigVariant(int64_t(2))});
    // Two transmissions: the settings, one per line, then one query that reads back the timestamp
    // and the three measurands. The suffix names the stream on which the answer has to come.
    QCOMPARE(sentLines(sent), (QList<QByteArray>{"urng 300\nmode 2\n", "tsus?;urng?;p?;mode? @> 3\n"}));
    QCOMPARE(m_model->mode(), int(ConfigurationModel::Configuring));
    m_adapter->processLine(3, answer);
    QCOMPARE(log.events, events);
    QCOMPARE(m_model->lastConfigFailed(), failed);
    QCOMPARE(m_model->mode(), int(ConfigurationModel::Idle));
}

// The numbers are the model's mode values, so they select the operation and also fill in the
// expected refusal text.
void TestConfigurationModel::secondOperationRefusedBeforeSending_data()
{
    QTest::addColumn<int>("second");
    QTest::newRow("configure") << 1;
    QTest::newRow("save") << 2;
    QTest::newRow("restore") << 3;
}

void TestConfigurationModel::secondOperationRefusedBeforeSending()
{
    QFETCH(int, second);
    // configureDevice() without arguments needs these values, and a complete save comes first so
    // that a restore has something to write. Without it the restore would take the path checked in
    // restoreWithoutSavedValues(), which sends nothing and stays Idle.
    m_model->setConfigValues({ConfigVariant(300.0f), ConfigVariant(int64_t(2))});
    m_model->saveConfiguration();
    m_adapter->processLine(3, reply(60.0f, 0.5f, 1));
    QSignalSpy sent(m_adapter, &ComAdapter::sendQuery);
    m_model->saveConfiguration();
    // Counted after the pending save has sent its own query; an equal count later shows that the
    // refused operation wrote nothing to the instrument.
    const qsizetype before = sent.size();

    const QString error = testsupport::errorOf([&] {
        if (second == 1)
            m_model->configureDevice();
        else if (second == 2)
            m_model->saveConfiguration();
        else
            m_model->restoreConfiguration();
    });
    QCOMPARE(error, QStringLiteral("cannot move from non-default state (2) to non-default (%1)").arg(second));
    QCOMPARE(sent.size(), before);
    QCOMPARE(m_model->mode(), int(ConfigurationModel::Saving));
}

// Saves 60 and 1, overwrites them on the instrument with 300 and 2, then restores twice. The
// configure in between does not touch the saved values, so both restores send 60 and 1.
void TestConfigurationModel::saveAndRestoreRoundTrip()
{
    SignalLog log(*m_model);
    m_model->saveConfiguration();
    m_adapter->processLine(3, reply(60.0f, 0.5f, 1));
    QCOMPARE(m_model->savedValues(), (QList<ConfigVariant>{ConfigVariant(60.0f), ConfigVariant(int64_t(1))}));

    m_model->configureDevice({ConfigVariant(300.0f), ConfigVariant(int64_t(2))});
    m_adapter->processLine(3, reply(300.0f, 0.5f, 2));

    // Both restores write the saved values again and check them.
    for (int round = 0; round < 2; ++round) {
        QSignalSpy sent(m_adapter, &ComAdapter::sendQuery);
        m_model->restoreConfiguration();
        QCOMPARE(sentLines(sent).first(), QByteArray("urng 60\nmode 1\n"));
        // Round 0 confirms what was written; round 1 reads back 7 for mode where 1 was written,
        // which has to fail the check.
        m_adapter->processLine(3, reply(60.0f, 0.5f, round == 0 ? 1 : 7));
    }
    // A restore writes and checks like a configure but ends with restoreComplete in place of
    // configComplete, also when the check fails.
    QCOMPARE(log.events, (QStringList{"saveComplete", "dataArrived", "configComplete", "dataArrived", "restoreComplete",
                                      "dataArrived", "failed: configuration value 'mode' could not be set to '1'",
                                      "restoreComplete", "dataArrived"}));
    QVERIFY(m_model->lastConfigFailed());
}

// The restore column has two uses: it is the expected settings text and, when empty, the sign that
// the record must be refused. A bad value in p, which is read-only, is accepted; one in urng or
// mode refuses the record.
void TestConfigurationModel::savedRecordTakenByAnotherModel_data()
{
    QTest::addColumn<float>("urng"); // as saved
    QTest::addColumn<float>("p");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("cut");    // bytes taken off the saved record's end (negative: added)
    QTest::addColumn<bool>("ranged"); // the settings' ranges given: urng 15 to 600, mode 0 to 15
    QTest::addColumn<QByteArray>("restore"); // what a restore of the second model writes; empty: it holds nothing
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // row                                    urng         p        mode  cut   ranged   restore
    QTest::newRow("as saved")                  << 60.0f     << 0.5f  << 1  << 0  << false << QByteArray("urng 60\nmode 1\n");
    // 16 bytes less 3 leaves 13, and the next row makes 18: the size has to match exactly.
    QTest::newRow("cut off")                   << 60.0f     << 0.5f  << 1  << 3  << false << QByteArray();
    QTest::newRow("longer")                    << 60.0f     << 0.5f  << 1  << -2 << false << QByteArray();
    QTest::newRow("a setting no number")       << nan       << 0.5f  << 1  << 0  << false << QByteArray();
    QTest::newRow("a setting infinite")        << -infinity << 0.5f  << 1  << 0  << false << QByteArray();
    QTest::newRow("a reading no number")       << 60.0f     << nan   << 1  << 0  << false << QByteArray("urng 60\nmode 1\n");
    // Both values sit on a bound, urng on its lower and mode on its upper, so the ranges include
    // their ends.
    QTest::newRow("within the ranges")         << 15.0f     << 0.5f  << 15 << 0  << true  << QByteArray("urng 15\nmode 15\n");
    // 1e30 is a finite float, so it is the range and not the test for a finite number that refuses
    // it.
    QTest::newRow("a setting above its range") << 1e30f     << 0.5f  << 1  << 0  << true  << QByteArray();
    QTest::newRow("a setting below its range") << -2.5f     << 0.5f  << 1  << 0  << true  << QByteArray();
    QTest::newRow("an integer beyond its range") << 60.0f   << 0.5f  << 99 << 0  << true  << QByteArray();
    QTest::newRow("a reading beyond any range") << 60.0f    << 1e30f << 1  << 0  << true  << QByteArray("urng 60\nmode 1\n");
}

// The record a save read, kept elsewhere, gives a model of the same measurands the values the
// first one saved; one that does not fit them, or holds a setting that is no finite number or
// beyond what the setting can hold, is refused and changes nothing.
void TestConfigurationModel::savedRecordTakenByAnotherModel()
{
    QFETCH(float, urng);
    QFETCH(float, p);
    QFETCH(int, mode);
    QFETCH(int, cut);
    QFETCH(bool, ranged);
    QFETCH(QByteArray, restore);
    m_model->saveConfiguration();
    m_adapter->processLine(3, reply(urng, p, mode));
    QByteArray record = m_model->savedRecord();
    QCOMPARE(record.size(), 16);
    record = cut >= 0 ? record.chopped(cut) : record + QByteArray(-cut, 'x');

    ConfigurationModel other(testsupport::handlerFor(gui::common::TarvoP9));
    other.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP9, {"urng", "p", "mode"}));
    // One range per setting in measurand order. p has none, so 1e30 in p is not measured against
    // anything.
    const QList<gui::common::ConfigRange> ranges{{15, 600}, {0, 15}};
    QCOMPARE(other.takeSavedRecord(record, ranged ? ranges : QList<gui::common::ConfigRange>()), !restore.isEmpty());
    QCOMPARE(other.savedRecord(), restore.isEmpty() ? QByteArray() : record);
    // The record was taken before an adapter was attached, so taking one needs no instrument. This
    // model is a local object and is gone before cleanup() deletes the adapter they share.
    other.setComAdapter(m_adapter);
    QSignalSpy sent(m_adapter, &ComAdapter::sendQuery);
    QSignalSpy restored(&other, &ConfigurationModel::restoreComplete);
    other.restoreConfiguration();
    if (restore.isEmpty()) {
        // wait() looks for a signal emitted while it waits, so this also requires restoreComplete
        // to come after restoreConfiguration() has returned.
        QVERIFY(restored.wait());
        QCOMPARE(sent.size(), 0);
    } else {
        QCOMPARE(sentLines(sent).value(0), restore);
    }
}

void TestConfigurationModel::shortReplyFailsAndKeepsSavedValues_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("values cut off") << reply(60.0f, 0.5f, 1).left(18);
    // Four bytes do not even hold the timestamp. Such a reply carries nothing to hand on, but a
    // running save still has to end on it.
    QTest::newRow("timestamp cut off") << QByteArray("1234");
    QTest::newRow("longer than asked") << reply(60.0f, 0.5f, 1) + "xx";
}

void TestConfigurationModel::shortReplyFailsAndKeepsSavedValues()
{
    QFETCH(QByteArray, answer);
    m_model->saveConfiguration();
    m_adapter->processLine(3, reply(60.0f, 0.5f, 1));
    SignalLog log(*m_model);

    m_model->saveConfiguration();
    m_adapter->processLine(3, answer);
    // Two events and no dataArrived: a reply that cannot be read is not handed on, yet
    // saveComplete is emitted, so whoever waits for the end of the save is not left waiting.
    QCOMPARE(log.events.size(), 2);
    QVERIFY(log.events.first().startsWith(QLatin1String("failed: configuration reply")));
    QCOMPARE(log.events.last(), QStringLiteral("saveComplete"));
    QVERIFY(m_model->lastConfigFailed());
    QCOMPARE(m_model->savedValues(), (QList<ConfigVariant>{ConfigVariant(60.0f), ConfigVariant(int64_t(1))}));
    QCOMPARE(m_model->mode(), int(ConfigurationModel::Idle));
}

// With nothing saved a restore sends nothing, stays Idle and reports completion no sooner than 90
// ms after the call. A caller can therefore begin to wait for restoreComplete once the call has
// returned.
void TestConfigurationModel::restoreWithoutSavedValues()
{
    QSignalSpy sent(m_adapter, &ComAdapter::sendQuery);
    QSignalSpy restored(m_model, &ConfigurationModel::restoreComplete);
    QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    QElapsedTimer timer;
    timer.start();
    m_model->restoreConfiguration();
    QCOMPARE(m_model->mode(), int(ConfigurationModel::Idle));
    QVERIFY(restored.wait(60000));
    QVERIFY(timer.elapsed() >= 90);
    QVERIFY(sent.isEmpty());
    QVERIFY(logged.first().first().toString().endsWith(QLatin1String("[Info] no configuration values to restore")));
}

// The missing adapter has to be noticed before the mode changes. Otherwise the model would stay in
// Configuring or Saving with no answer to come, and would refuse the next operation.
void TestConfigurationModel::noAdapter()
{
    m_model->setComAdapter(nullptr);
    QCOMPARE(testsupport::errorOf([&] { m_model->configureDevice(); }), QStringLiteral("no registered com adapter"));
    QCOMPARE(testsupport::errorOf([&] { m_model->saveConfiguration(); }), QStringLiteral("no registered com adapter"));
    QCOMPARE(m_model->mode(), int(ConfigurationModel::Idle));
}

// This is the reply that completes a save elsewhere. The mode decides what it means, not its
// content: in Idle it is passed on as data and saves nothing.
void TestConfigurationModel::idleReplyOnlyHandedOn()
{
    SignalLog log(*m_model);
    m_model->sendFetchQuery();
    m_adapter->processLine(3, reply(60.0f, 0.5f, 1));
    QCOMPARE(log.events, QStringList{"dataArrived"});
    QVERIFY(m_model->savedValues().isEmpty());
}

// An operation given up before the instrument answered: its late reply is dropped, and the next
// operation gets its own answer on a stream of its own.
void TestConfigurationModel::abandonedOperation_data()
{
    QTest::addColumn<int>("first");
    QTest::newRow("configure") << 1;
    QTest::newRow("save") << 2;
}

void TestConfigurationModel::abandonedOperation()
{
    QFETCH(int, first);
    m_model->setConfigValues({ConfigVariant(300.0f), ConfigVariant(int64_t(2))});
    if (first == 1)
        m_model->configureDevice();
    else
        m_model->saveConfiguration();
    SignalLog log(*m_model);
    QSignalSpy sent(m_adapter, &ComAdapter::sendQuery);
    // The model is Idle at once, but stream 3 stays reserved until the *opc? sent on it has been
    // answered.
    m_model->abandonOperation();
    QCOMPARE(m_model->mode(), int(ConfigurationModel::Idle));
    QCOMPARE(sentLines(sent), QList<QByteArray>{"*opc? @> 3\n"});
    QVERIFY(m_adapter->isReleasePending(3));

    // These values would fail a configure (30 for 300) and fill savedValues() after a save, so an
    // empty log and an empty list show in both rows that the reply was dropped. The "1" behind it
    // answers the *opc?.
    m_adapter->processLine(3, reply(30.0f, 0.5f, 3));
    m_adapter->processLine(3, "1");
    QVERIFY(!m_adapter->isReleasePending(3));
    QCOMPARE(log.events, QStringList());
    QVERIFY(m_model->savedValues().isEmpty());

    m_model->configureDevice();
    // Stream 3 is free again by now, but the next id given out is 4, so answers to the old and the
    // new operation differ in their stream number.
    QCOMPARE(m_adapter->streamOf(m_model), uint16_t(4));
    m_adapter->processLine(4, reply(300.0f, 0.5f, 2));
    QCOMPARE(log.events, (QStringList{"configComplete", "dataArrived"}));
    QVERIFY(!m_model->lastConfigFailed());
}

// A reply that the measurands cannot be read from comes in place of the answer. On a stream whose
// hold for the last records of a query stopped on it ended at the longest lag before any of them
// came, it may be one of them: the model says so, for the operator to be told. Elsewhere it is
// no such record.
void TestConfigurationModel::recordOfAnotherQuery_data()
{
    QTest::addColumn<bool>("afterAnUnheardHold");
    QTest::newRow("on a stream that carried no query") << false;
    QTest::newRow("after a hold that heard none of its records") << true;
}

void TestConfigurationModel::recordOfAnotherQuery()
{
    QFETCH(bool, afterAnUnheardHold);
    // With the P7 ids the second query goes out on stream 0 again, the one the stopped query had,
    // so a straggler could arrive in place of the answer. The adapter is declared first and so
    // outlives both models.
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP7));
    testsupport::RecordingModel stopped(gui::common::TarvoP7);
    if (afterAnUnheardHold) {
        QSignalSpy freed(&adapter, &ComAdapter::streamFreed);
        adapter.startFetching(&stopped, "actn;p?");
        adapter.stopFetching(&stopped);
        adapter.deregisterModel(&stopped);
        adapter.processLine(0, "1");
        adapter.processLine(0, "1");
        // No record was fed, so nothing shortens the hold and it runs to its longest. The extra 60
        // s is room for a slow machine; wait() returns as soon as streamFreed comes.
        QVERIFY(freed.wait(ComAdapter::maximumLagMs + ComAdapter::maximumQuietMs + 60000));
    }
    ConfigurationModel model(testsupport::handlerFor(gui::common::TarvoP7));
    model.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP7, {"urng", "p"}));
    model.setComAdapter(&adapter);
    model.configureDevice({ConfigVariant(300.0f)});
    // Seven value bytes do not fit urng and p, so the configure fails in both rows. What differs
    // is whether the stream's history makes this a possible late record.
    adapter.processLine(0, testsupport::record(5000, QByteArray(7, '\0')));
    QVERIFY(model.lastConfigFailed());
    QCOMPARE(model.lateRecordTaken(), afterAnUnheardHold);
}

// The waits above need an event loop, so there is an application object, but one without a GUI.
QTEST_GUILESS_MAIN(TestConfigurationModel)
#include "test_configurationmodel.moc"
