#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"
#include "modeltestsupport.h"

#include "gui/common/src/logger.h"
#include "gui/common/src/signalwait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace gui::model;
using testsupport::RecordingModel;
using testsupport::sentLines;
using testsupport::TestAdapter;

namespace {

QSharedPointer<gui::com::IStreamIdManager> manager(bool p9)
{
    if (p9)
        return QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9);
    return QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP7);
}

// What the adapter can have measured of the time between two of its calls, in whole ms: at least
// the time from the end of the first call to the start of the second, at most that from the start
// of the first to the end of the second.
struct Span
{
    qint64 least = 0;
    qint64 most = 0;
};

// An instrument that sends the records of a continuous query on a stream from the event loop:
// the first `lagMs` after the query's start, then one every `pauseMs`. It notes the time around
// each call it makes into the adapter.
class PlayedRecords : public QObject
{
public:
    PlayedRecords(TestAdapter& adapter, uint16_t stream, int lagMs, int pauseMs, int count)
        : m_adapter(adapter), m_stream(stream), m_pauseMs(pauseMs), m_count(count), m_lagMs(lagMs)
    {
        m_clock.start();
    }

    void start(RecordingModel& model)
    {
        m_startBefore = m_clock.nsecsElapsed();
        m_adapter.startFetching(&model, "actn;p?");
        m_startAfter = m_clock.nsecsElapsed();
        QTimer::singleShot(m_lagMs, Qt::PreciseTimer, this, [this] { send(); });
    }

    bool done() const { return m_after.size() == m_count; }
    Span lag() const { return span(m_startAfter, m_before.value(0), m_startBefore, m_after.value(0)); }
    Span longestPause() const
    {
        Span longest;
        for (qsizetype i = 1; i < m_after.size(); ++i) {
            const Span pause = span(m_after.at(i - 1), m_before.at(i), m_before.at(i - 1), m_after.at(i));
            longest.least = std::max(longest.least, pause.least);
            longest.most = std::max(longest.most, pause.most);
        }
        return longest;
    }

private:
    void send()
    {
        m_before.append(m_clock.nsecsElapsed());
        m_adapter.processLine(m_stream, QByteArray("record ") + QByteArray::number(m_before.size()));
        m_after.append(m_clock.nsecsElapsed());
        if (!done())
            QTimer::singleShot(m_pauseMs, Qt::PreciseTimer, this, [this] { send(); });
    }

    static Span span(qint64 leastFrom, qint64 leastTo, qint64 mostFrom, qint64 mostTo)
    {
        return {(leastTo - leastFrom) / 1000000, (mostTo - mostFrom + 999999) / 1000000};
    }

    TestAdapter& m_adapter;
    uint16_t m_stream;
    int m_pauseMs;
    int m_count;
    int m_lagMs;
    QElapsedTimer m_clock;
    qint64 m_startBefore = 0;
    qint64 m_startAfter = 0;
    QList<qint64> m_before;
    QList<qint64> m_after;
};

// The stream of a continuous query stopped before any of its records came: the instrument
// confirmed the stop and its deregistration, and the stream is held for the longest lag.
void holdWithoutRecords(TestAdapter& adapter, RecordingModel& streaming, uint16_t stream)
{
    adapter.startFetching(&streaming, "actn;p?");
    adapter.stopFetching(&streaming);
    adapter.deregisterModel(&streaming);
    adapter.processLine(stream, "1");
    adapter.processLine(stream, "1");
}

} // namespace

class TestComAdapter : public QObject
{
    Q_OBJECT

private slots:
    void firstRequestSetsUpStream_data();
    void firstRequestSetsUpStream();
    void copyHoldsStreamUntilOpc();
    void opcOnlyCompletesWaitingQuery();
    void stopFetchingAsksForOpc_data();
    void stopFetchingAsksForOpc();
    void stopFetchingForFreezing();
    void deregisterReleasesStream();
    void startQueuedBeforeDeregistrationIsDropped();
    void lateRepliesAfterReleaseSaidOnce();
    void recordsAfterTheStop_data();
    void recordsAfterTheStop();
    void stoppedBeforeTheFirstRecord();
    void holdOnceRecordsCame_data();
    void holdOnceRecordsCame();
    void requestBehindAStopWaitsForTheLastRecords_data();
    void requestBehindAStopWaitsForTheLastRecords();
    void lastRecordsAwaited_data();
    void lastRecordsAwaited();
    void programEndsDuringAWait_data();
    void programEndsDuringAWait();
    void innermostWaitTakesTheStream();
    void waitLimitNamesTheCause_data();
    void waitLimitNamesTheCause();
    void lateRecordsAfterAnUnheardHold();
    void unknownStreamIsDropped();
    void waitsForPendingRelease();
    void pendingReleaseWaitIsLimited();
    void noStreamFreeWithoutPendingRelease();
    void unknownModel();
    void blockLineOpc();
};

void TestComAdapter::firstRequestSetsUpStream_data()
{
    QTest::addColumn<bool>("p9");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("P7") << false << 0 << QByteArray("inim;p?\n");
    QTest::newRow("P9") << true << 3 << QByteArray("inim;p? @> 3\n");
}

void TestComAdapter::firstRequestSetsUpStream()
{
    QFETCH(bool, p9);
    QFETCH(int, stream);
    QFETCH(QByteArray, line);
    TestAdapter adapter(manager(p9));
    RecordingModel model;
    QList<QString> order;
    connect(&adapter, &ComAdapter::setupNewStream, this, [&](uint16_t id, bool) { order << QStringLiteral("setup %1").arg(id); });
    connect(&adapter, &ComAdapter::sendQuery, this, [&](uint16_t id, QByteArray) { order << QStringLiteral("query %1").arg(id); });
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);

    adapter.sendReadQuery(&model, "inim;p?");
    adapter.sendReadQuery(&model, "inim;p?");
    QCOMPARE(order, (QList<QString>{QStringLiteral("setup %1").arg(stream), "query 1", "query 1"}));
    QCOMPARE(sentLines(sent).first(), line);

    // A read does not hold the stream: its reply goes straight to the model, even "1".
    adapter.processLine(uint16_t(stream), "abc");
    adapter.processLine(uint16_t(stream), "1");
    QCOMPARE(model.replies, (QList<QByteArray>{"abc", "1"}));

    // A command goes out undecorated with a line feed appended.
    adapter.sendCommand(&model, "urng 300");
    QCOMPARE(sentLines(sent).last(), QByteArray("urng 300\n"));
}

void TestComAdapter::copyHoldsStreamUntilOpc()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);

    adapter.sendCopyQuery(&model, "copy;p?");
    adapter.sendReadQuery(&model, "inim;p?");
    adapter.sendCommand(&model, "mode 1");
    QCOMPARE(sentLines(sent), (QList<QByteArray>{"copy;p? @> 3\n", "*opc? @> 3\n"}));

    adapter.processLine(3, "copied");
    QCOMPARE(model.replies, QList<QByteArray>{"copied"});
    adapter.processLine(3, "1");
    QCOMPARE(sentLines(sent).mid(2), (QList<QByteArray>{"inim;p? @> 3\n", "mode 1\n"}));
    QCOMPARE(model.replies, QList<QByteArray>{"copied"});
}

void TestComAdapter::opcOnlyCompletesWaitingQuery()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    adapter.sendCopyQuery(&model, "copy;p?");
    adapter.processLine(3, "1");
    // Nothing waits any more: a further "1" is an OPC nobody asked for.
    adapter.sendReadQuery(&model, "p?");
    adapter.processLine(3, "1");
    QCOMPARE(model.replies, QList<QByteArray>{"1"});
}

void TestComAdapter::stopFetchingAsksForOpc_data()
{
    QTest::addColumn<bool>("p9");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QList<QByteArray>>("startLines");
    QTest::addColumn<QList<QByteArray>>("stopLines");
    QTest::newRow("P7") << false << 0 << QList<QByteArray>{"actn;p?\n", "cont on\n"}
                        << QList<QByteArray>{"cont off\n", "*opc?\n"};
    QTest::newRow("P9") << true << 3
                        << QList<QByteArray>{"actn;p? @> 3\n", "actnam P3P @> 3\n", "actstr 3 @> 3\n", "cont P3P on  @> 3\n"}
                        << QList<QByteArray>{"cont P3P off @> 3\n", "*opc? @> 3\n"};
}

void TestComAdapter::stopFetchingAsksForOpc()
{
    QFETCH(bool, p9);
    QFETCH(int, stream);
    QFETCH(QList<QByteArray>, startLines);
    QFETCH(QList<QByteArray>, stopLines);
    TestAdapter adapter(manager(p9));
    RecordingModel model;
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);

    adapter.startFetching(&model, "actn;p?");
    QCOMPARE(sentLines(sent), startLines);
    adapter.processLine(uint16_t(stream), "r1");
    adapter.stopFetching(&model);
    QCOMPARE(sentLines(sent).mid(startLines.size()), stopLines);
    // Records still in flight are dropped; the answer to the stop's "*opc?" frees the stream,
    // once the last records have come.
    adapter.processLine(uint16_t(stream), "r2");
    adapter.processLine(uint16_t(stream), "1");
    adapter.sendReadQuery(&model, "p?");
    QVERIFY(sent.wait());
    adapter.processLine(uint16_t(stream), "r3");
    QCOMPARE(model.replies, (QList<QByteArray>{"r1", "r3"}));
}

void TestComAdapter::stopFetchingForFreezing()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);
    adapter.startFetching(&model, "actn;p?");
    const qsizetype afterStart = sent.size();

    // Without a queue nothing is sent, and replies keep reaching the model.
    adapter.stopFetchingForFreezing(&model);
    QCOMPARE(sent.size(), afterStart);
    adapter.processLine(3, "r");
    QCOMPARE(model.replies, QList<QByteArray>{"r"});
    adapter.processLine(3, "1");

    // A start queued behind a waiting copy is simply taken back.
    adapter.sendCopyQuery(&model, "copy;p?");
    adapter.startFetching(&model, "actn;p?");
    const qsizetype beforeFreeze = sent.size();
    adapter.stopFetchingForFreezing(&model);
    adapter.processLine(3, "1");
    QCOMPARE(sent.size(), beforeFreeze);
}

void TestComAdapter::deregisterReleasesStream()
{
    auto ids = manager(false);
    TestAdapter adapter(ids);
    RecordingModel model;
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);
    QSignalSpy freed(&adapter, &ComAdapter::streamFreed);

    QCOMPARE(adapter.deregisterModel(&model), gui::com::IStreamIdManager::noStreamId);
    QVERIFY(sent.isEmpty());

    adapter.sendReadQuery(&model, "p?");
    QCOMPARE(adapter.deregisterModel(&model), uint16_t(0));
    QCOMPARE(sentLines(sent).last(), QByteArray("*opc?\n"));
    QVERIFY(adapter.isReleasePending(0));
    adapter.processLine(0, "late");
    QVERIFY(model.replies.isEmpty());
    adapter.processLine(0, "1");
    QCOMPARE(freed.size(), 1);
    QVERIFY(!adapter.isReleasePending(0));
    QCOMPARE(ids->newStreamId(), uint16_t(0));
}

// A model that asked to start fetching behind a query that holds its stream, and then went: the
// instrument answers the held query late, and the start is not sent for nobody.
void TestComAdapter::startQueuedBeforeDeregistrationIsDropped()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);
    QSignalSpy freed(&adapter, &ComAdapter::streamFreed);
    adapter.sendCopyQuery(&model, "copy;p?");
    adapter.startFetching(&model, "actn;p?");
    QCOMPARE(adapter.deregisterModel(&model), uint16_t(3));
    sent.clear();

    QCOMPARE(testsupport::errorOf([&] { adapter.processLine(3, "1"); }), QString());
    QCOMPARE(sentLines(sent), QList<QByteArray>{"*opc? @> 3\n"});
    adapter.processLine(3, "1");
    QCOMPARE(freed.size(), 1);
}

// A thousand late replies for a stream given back: one warning, and the count once they end.
void TestComAdapter::lateRepliesAfterReleaseSaidOnce()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    adapter.sendReadQuery(&model, "p?");
    adapter.deregisterModel(&model);
    adapter.processLine(3, "1");

    testsupport::LogLines log;
    for (int i = 0; i < 1000; ++i)
        adapter.processLine(3, "late record");
    adapter.processBlock(3, "late block");
    adapter.processBlockLine(3);
    QCOMPARE(log.count(QStringLiteral("given back")), 1);
    QVERIFY(log.first(QStringLiteral("given back"))
                .contains(QLatin1String("[Warning] dropping a late reply for stream 3, which was already given back")));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("given back")), 2, 60000);
    QVERIFY(log.lines().last().contains(QLatin1String("1002 late replies for stream 3 were dropped")));
    QVERIFY(model.replies.isEmpty());
}

// The instrument confirms the stop of a continuous query, and its last records still come: the
// stream is held until they stop coming, so that none of them is taken for the answer of the next
// model on it (the P7's one stream) and none reaches a model at all.
void TestComAdapter::recordsAfterTheStop_data()
{
    QTest::addColumn<bool>("p9");
    QTest::addColumn<int>("stream");     // of the streaming model
    QTest::addColumn<int>("nextStream"); // of the model asking next
    QTest::newRow("P7: one stream, the next model waits for it") << false << 0 << 0;
    QTest::newRow("P9: the next model gets a stream of its own") << true << 3 << 4;
}

void TestComAdapter::recordsAfterTheStop()
{
    QFETCH(bool, p9);
    QFETCH(int, stream);
    QFETCH(int, nextStream);
    TestAdapter adapter(manager(p9));
    RecordingModel streaming;
    RecordingModel next;
    QSignalSpy freed(&adapter, &ComAdapter::streamFreed);
    adapter.startFetching(&streaming, "actn;p?");
    adapter.processLine(uint16_t(stream), "record 1");
    adapter.processLine(uint16_t(stream), "record 2");
    adapter.stopFetching(&streaming);
    adapter.deregisterModel(&streaming);
    adapter.processLine(uint16_t(stream), "1"); // the stop
    adapter.processLine(uint16_t(stream), "1"); // the deregistration

    adapter.processLine(uint16_t(stream), "late 1");
    QVERIFY(adapter.isReleasePending(uint16_t(stream)));
    QVERIFY(freed.isEmpty());
    // Another comes while the next model asks.
    QTimer::singleShot(0, &adapter, [&] { adapter.processLine(uint16_t(stream), "late 2"); });
    adapter.sendReadQuery(&next, "q?");
    QCOMPARE(adapter.streamOf(&next), uint16_t(nextStream));
    QVERIFY(freed.size() == 1 || freed.wait());
    QVERIFY(!adapter.isReleasePending(uint16_t(stream)));
    adapter.processLine(uint16_t(nextStream), "answer");
    QCOMPARE(next.replies, QList<QByteArray>{"answer"});
    QCOMPARE(streaming.replies, (QList<QByteArray>{"record 1", "record 2"}));
}

// A stream that was never set up: what the instrument says on it reaches nobody, and is no
// reason to end the program.
void TestComAdapter::unknownStreamIsDropped()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    adapter.sendReadQuery(&model, "p?");
    QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    QCOMPARE(testsupport::errorOf([&] { adapter.processLine(9, "x"); }), QString());
    QCOMPARE(testsupport::errorOf([&] { adapter.processBlock(9, "x"); }), QString());
    QCOMPARE(testsupport::errorOf([&] { adapter.processBlockLine(9); }), QString());
    QCOMPARE(logged.size(), 3);
    QVERIFY(logged.first().first().toString().contains(QLatin1String("[Error] dropping a reply on unknown stream id 9")));
    QVERIFY(model.replies.isEmpty());
    adapter.processLine(3, "reply");
    QCOMPARE(model.replies, QList<QByteArray>{"reply"});
}

void TestComAdapter::waitsForPendingRelease()
{
    TestAdapter adapter(manager(false));
    RecordingModel first(gui::common::TarvoP7);
    RecordingModel second(gui::common::TarvoP7);
    QSignalSpy setup(&adapter, &ComAdapter::setupNewStream);

    adapter.sendReadQuery(&first, "p?");
    adapter.deregisterModel(&first);
    // The instrument answers the deregistration's "*opc?" while the second model waits.
    QTimer::singleShot(20, &adapter, [&] { adapter.processLine(0, "1"); });
    adapter.sendReadQuery(&second, "q?");
    QCOMPARE(setup.size(), 2);
    QCOMPARE(adapter.streamOf(&second), uint16_t(0));
    adapter.processLine(0, "reply");
    QCOMPARE(second.replies, QList<QByteArray>{"reply"});
}

void TestComAdapter::pendingReleaseWaitIsLimited()
{
    TestAdapter adapter(manager(false));
    adapter.setReleaseTimeout(150);
    RecordingModel first(gui::common::TarvoP7);
    RecordingModel second(gui::common::TarvoP7);
    adapter.sendReadQuery(&first, "p?");
    adapter.deregisterModel(&first);

    QElapsedTimer timer;
    timer.start();
    // The instrument's doing: told apart from a program that asks for more streams than there are.
    bool unavailable = false;
    try {
        adapter.sendReadQuery(&second, "q?");
    } catch (const InstrumentUnavailable& e) {
        unavailable = testsupport::messageOf(e) == QLatin1String("could not retrieve unused stream id");
    }
    QVERIFY(unavailable);
    QVERIFY(timer.elapsed() >= 140);
    QVERIFY(timer.elapsed() < 60000);
}

void TestComAdapter::noStreamFreeWithoutPendingRelease()
{
    TestAdapter adapter(manager(false));
    // A wait would last its limit, far longer than a busy machine takes for no wait.
    adapter.setReleaseTimeout(600000);
    RecordingModel first(gui::common::TarvoP7);
    RecordingModel second(gui::common::TarvoP7);
    adapter.sendReadQuery(&first, "p?");
    QElapsedTimer timer;
    timer.start();
    bool unavailable = false;
    QString message;
    try {
        adapter.sendReadQuery(&second, "q?");
    } catch (const InstrumentUnavailable&) {
        unavailable = true;
    } catch (const base::ErrorMessage& e) {
        message = testsupport::messageOf(e);
    }
    QVERIFY(!unavailable);
    QCOMPARE(message, QStringLiteral("could not retrieve unused stream id"));
    QVERIFY(timer.elapsed() < 300000);
}

void TestComAdapter::unknownModel()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    const QString expected = QStringLiteral("unknown model %1").arg(reinterpret_cast<qintptr>(&model));
    QCOMPARE(testsupport::errorOf([&] { adapter.stopFetching(&model); }), expected);
    QCOMPARE(testsupport::errorOf([&] { adapter.stopFetchingForFreezing(&model); }), expected);
    adapter.sendReadQuery(&model, "p?");
    adapter.deregisterModel(&model);
    QCOMPARE(testsupport::errorOf([&] { adapter.stopFetching(&model); }), expected);
}

void TestComAdapter::blockLineOpc()
{
    TestAdapter adapter(manager(true));
    RecordingModel model;
    adapter.sendCopyQuery(&model, "copy;p?");
    adapter.processBlock(3, "data");
    adapter.processBlockLine(3);
    QCOMPARE(model.replies, QList<QByteArray>{"data"});
    QCOMPARE(model.blockLines, 1);
    // A line that is the single block "1" answers the OPC and reaches no model.
    adapter.processBlock(3, "1");
    adapter.processBlockLine(3);
    QCOMPARE(model.blockLines, 1);
    // An answer out of turn is logged and dropped.
    QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    QCOMPARE(testsupport::errorOf([&] {
                 adapter.processBlock(3, "1");
                 adapter.processBlockLine(3);
             }),
             QString());
    QVERIFY(logged.last().first().toString().contains(QLatin1String("[Error] stream 3 sent us an OPC, but we didn't expect one!")));
    QCOMPARE(model.blockLines, 1);
    adapter.sendCopyQuery(&model, "copy;p?");
    adapter.processBlock(3, "data");
    adapter.processBlockLine(3);
    QCOMPARE(model.blockLines, 2);
}

// A test stopped before the instrument sent any of its records: how far they trail is not known,
// so the stream is held for the longest lag the program allows for.
void TestComAdapter::stoppedBeforeTheFirstRecord()
{
    TestAdapter adapter(manager(false));
    RecordingModel streaming;
    QSignalSpy freed(&adapter, &ComAdapter::streamFreed);
    adapter.startFetching(&streaming, "actn;p?");
    adapter.stopFetching(&streaming);
    adapter.deregisterModel(&streaming);
    adapter.processLine(0, "1"); // the stop
    QElapsedTimer held;
    held.start();
    adapter.processLine(0, "1"); // the deregistration
    // Then a pause among the late records, which nothing measured, is waited out at its longest.
    QVERIFY(freed.wait(ComAdapter::maximumLagMs + ComAdapter::maximumQuietMs + 60000));
    QVERIFY2(held.elapsed() >= ComAdapter::maximumLagMs + ComAdapter::maximumQuietMs, qPrintable(QString::number(held.elapsed())));
    QVERIFY(streaming.replies.isEmpty());
}

// A request behind the stop of a continuous query (a change of the measuring ranges and its read
// back) goes out only once the records measured before the stop have come, so that none of them
// is taken for its answer.
void TestComAdapter::requestBehindAStopWaitsForTheLastRecords_data()
{
    QTest::addColumn<bool>("p9");
    QTest::addColumn<int>("stream");
    QTest::newRow("P7") << false << 0;
    QTest::newRow("P9") << true << 3;
}

void TestComAdapter::requestBehindAStopWaitsForTheLastRecords()
{
    QFETCH(bool, p9);
    QFETCH(int, stream);
    TestAdapter adapter(manager(p9));
    RecordingModel model;
    adapter.startFetching(&model, "actn;urng?");
    adapter.processLine(uint16_t(stream), "polled");
    adapter.stopFetching(&model);
    adapter.sendCommand(&model, "urng 60");
    adapter.sendReadQuery(&model, "urng?");
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);
    adapter.processLine(uint16_t(stream), "1"); // the stop
    QCOMPARE(sent.size(), 0);
    adapter.processLine(uint16_t(stream), "polled late");
    QVERIFY(sent.wait());
    QTRY_COMPARE(sent.size(), 2);
    QCOMPARE(sentLines(sent).first(), QByteArray("urng 60\n"));
    adapter.processLine(uint16_t(stream), "read back");
    QCOMPARE(model.replies, (QList<QByteArray>{"polled", "read back"}));
}

// How long the stream is held once records came: the lag the first one took, then until the
// instrument has been quiet for twice the longest pause between them (0.1 to 2 s). Both bounds come
// from what the test measured around the adapter's calls, so that a busy machine cannot break
// them: the stream is given back no earlier than the least the hold must last, and before a
// deadline that is due after the most it may last (of two timers the one due first fires first,
// however late both are; and what each posts is handled in that order).
void TestComAdapter::holdOnceRecordsCame_data()
{
    QTest::addColumn<int>("lagMs");   // from the start of the query to its first record
    QTest::addColumn<int>("pauseMs"); // between its records
    QTest::newRow("at once, close together: the shortest quiet") << 0 << 0;
    QTest::newRow("a lag of 0.6 s") << 600 << 0;
    QTest::newRow("a record every 0.25 s") << 0 << 250;
    QTest::newRow("pauses of 1.2 s: the longest quiet") << 0 << 1200;
}

void TestComAdapter::holdOnceRecordsCame()
{
    QFETCH(int, lagMs);
    QFETCH(int, pauseMs);
    TestAdapter adapter(manager(false));
    RecordingModel streaming(gui::common::TarvoP7);
    PlayedRecords instrument(adapter, 0, lagMs, pauseMs, 3);
    instrument.start(streaming);
    QTRY_VERIFY_WITH_TIMEOUT(instrument.done(), 60000);
    adapter.stopFetching(&streaming);
    adapter.deregisterModel(&streaming);

    qint64 freedAfter = -1;
    QElapsedTimer held;
    connect(&adapter, &ComAdapter::streamFreed, this, [&] { freedAfter = held.elapsed(); });
    held.start();
    adapter.processLine(0, "1"); // the stop
    adapter.processLine(0, "1"); // the deregistration
    const auto quiet = [](qint64 pause) {
        return std::clamp<qint64>(2 * pause, ComAdapter::minimumQuietMs, ComAdapter::maximumQuietMs);
    };
    const qint64 least = instrument.lag().least + quiet(instrument.longestPause().least);
    const qint64 most = instrument.lag().most + quiet(instrument.longestPause().most);
    bool deadlinePassed = false;
    bool freedByDeadline = false;
    QTimer::singleShot(int(most + 1), Qt::PreciseTimer, this, [&] {
        QMetaObject::invokeMethod(
            this,
            [&] {
                deadlinePassed = true;
                freedByDeadline = freedAfter >= 0;
            },
            Qt::QueuedConnection);
    });
    QTRY_VERIFY_WITH_TIMEOUT(deadlinePassed && freedAfter >= 0, 60000);
    QVERIFY2(freedByDeadline, qPrintable(QStringLiteral("still held %1 ms after the stop, the longest the hold may last").arg(most)));
    QVERIFY2(freedAfter >= least, qPrintable(QStringLiteral("given back %1 ms after the stop, before the %2 ms it must be held")
                                                  .arg(freedAfter)
                                                  .arg(least)));
    QCOMPARE(streaming.replies.size(), 3);
}

// Whoever waits for a stream held for the last records of a stopped query is told so while it
// waits, so that the operator can be told what the program waits for.
void TestComAdapter::lastRecordsAwaited_data()
{
    QTest::addColumn<bool>("p9");
    QTest::addColumn<QString>("next"); // who asks once the query is stopped
    QTest::addColumn<QList<bool>>("told");
    QTest::newRow("P7: another model waits for the one stream") << false << "another" << QList<bool>{true, false};
    QTest::newRow("P9: another model gets a stream of its own") << true << "another" << QList<bool>{};
    QTest::newRow("P9: the same model behind its stop") << true << "same" << QList<bool>{true, false};
    QTest::newRow("P7: nobody") << false << "" << QList<bool>{};
}

void TestComAdapter::lastRecordsAwaited()
{
    QFETCH(bool, p9);
    QFETCH(QString, next);
    QFETCH(QList<bool>, told);
    const uint16_t stream = p9 ? 3 : 0;
    TestAdapter adapter(manager(p9));
    RecordingModel streaming;
    RecordingModel another;
    QList<bool> seen;
    qsizetype sentWhenTold = -1;
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);
    connect(&adapter, &ComAdapter::lastRecordsAwaited, this, [&](bool waiting) {
        seen << waiting;
        if (waiting)
            sentWhenTold = sent.size();
    });
    QSignalSpy freed(&adapter, &ComAdapter::streamFreed);
    adapter.startFetching(&streaming, "actn;p?");
    adapter.processLine(stream, "record 1");
    adapter.processLine(stream, "record 2");
    adapter.stopFetching(&streaming);
    if (next == QLatin1String("same"))
        adapter.sendReadQuery(&streaming, "urng?");
    else
        adapter.deregisterModel(&streaming);
    adapter.processLine(stream, "1");
    if (next != QLatin1String("same"))
        adapter.processLine(stream, "1");
    const qsizetype beforeNext = sent.size();
    if (next == QLatin1String("another"))
        adapter.sendReadQuery(&another, "q?");
    if (next == QLatin1String("same"))
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() > beforeNext, 60000);
    else
        QVERIFY(freed.size() == 1 || freed.wait(60000));
    QCOMPARE(seen, told);
    // Told while the request waited, before it went out.
    if (!told.isEmpty())
        QCOMPARE(sentWhenTold, beforeNext);
}

// The program ends while a request waits for a stream held for the last records of a stopped
// query, or while a model waits for its own stream to be given back: the wait is given up at once
// (the stream is still held when it returns, and its limit was a minute), said once in the log, and
// no error is logged that did not happen.
void TestComAdapter::programEndsDuringAWait_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("for a free stream") << "free stream";
    QTest::newRow("for the model's own stream") << "own stream";
}

void TestComAdapter::programEndsDuringAWait()
{
    QFETCH(QString, wait);
    TestAdapter adapter(manager(false));
    adapter.setReleaseTimeout(60000);
    RecordingModel streaming(gui::common::TarvoP7);
    RecordingModel next(gui::common::TarvoP7);
    testsupport::LogLines log;
    bool givenUp = false;
    QString failure;
    QTimer::singleShot(0, &adapter, [&] {
        // The instrument confirms the stop and the deregistration while the wait runs; then the
        // program ends.
        QTimer::singleShot(0, &adapter, [&adapter] {
            adapter.processLine(0, "1");
            adapter.processLine(0, "1");
        });
        QTimer::singleShot(50, &adapter, [] { QCoreApplication::exit(0); });
        try {
            if (wait == QLatin1String("free stream")) {
                streaming.setComAdapter(&adapter);
                streaming.startFetching();
                streaming.releaseStream();
                adapter.sendReadQuery(&next, "q?");
            } else {
                streaming.setComAdapter(&adapter);
                streaming.startFetching();
                streaming.suspendComAdapter();
            }
        } catch (const gui::common::WaitGivenUp&) {
            givenUp = true;
        } catch (const std::exception& e) {
            failure = testsupport::messageOf(e);
        }
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(failure, QString());
    QVERIFY(givenUp);
    QVERIFY(adapter.isReleasePending(0));
    QCOMPARE(log.count(QStringLiteral("given up: the program ends")), 1);
    QCOMPARE(log.count(QStringLiteral("[Error]")), 0);
    if (wait == QLatin1String("own stream"))
        QCOMPARE(streaming.suspendedComAdapter(), &adapter);
}

// A request made while another waits for the one stream (from the wait's own event loop) waits
// inside it: it takes the stream first, and the outer one takes it when it comes back.
void TestComAdapter::innermostWaitTakesTheStream()
{
    TestAdapter adapter(manager(false));
    RecordingModel first(gui::common::TarvoP7);
    RecordingModel outer(gui::common::TarvoP7);
    RecordingModel inner(gui::common::TarvoP7);
    adapter.sendReadQuery(&first, "p?");
    adapter.deregisterModel(&first);
    QString innerFailure = QStringLiteral("did not ask");
    QTimer::singleShot(0, &adapter, [&] {
        QTimer::singleShot(0, &adapter, [&adapter] { adapter.processLine(0, "1"); });
        innerFailure = testsupport::errorOf([&] { adapter.sendReadQuery(&inner, "inner?"); });
        // Done with it: the outer request gets it next.
        adapter.deregisterModel(&inner);
        QTimer::singleShot(0, &adapter, [&adapter] { adapter.processLine(0, "1"); });
    });
    QCOMPARE(testsupport::errorOf([&] { adapter.sendReadQuery(&outer, "outer?"); }), QString());
    QCOMPARE(innerFailure, QString());
    QCOMPARE(adapter.streamOf(&outer), uint16_t(0));
    adapter.processLine(0, "answer");
    QCOMPARE(outer.replies, QList<QByteArray>{"answer"});
}

// The limit of a wait for a stream passes: the instrument does not answer (its stop is not
// confirmed), or it still sends the records of the stopped query, which hold the stream. The
// caller is told which, so that the operator is.
void TestComAdapter::waitLimitNamesTheCause_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("stillSending");
    QTest::newRow("the stop is not confirmed") << false << false;
    QTest::newRow("records keep coming after it") << true << true;
}

void TestComAdapter::waitLimitNamesTheCause()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, stillSending);
    TestAdapter adapter(manager(false));
    RecordingModel streaming(gui::common::TarvoP7);
    RecordingModel next(gui::common::TarvoP7);
    adapter.startFetching(&streaming, "actn;p?");
    adapter.processLine(0, "record 1");
    adapter.stopFetching(&streaming);
    adapter.deregisterModel(&streaming);
    if (confirmed) {
        adapter.processLine(0, "1");
        adapter.processLine(0, "1");
        adapter.processLine(0, "record 2");
    }
    // Shorter than the hold's least quiet (2 s after a single record): its time is up first.
    adapter.setReleaseTimeout(300);
    testsupport::LogLines log;
    bool unavailable = false;
    bool sending = false;
    try {
        adapter.sendReadQuery(&next, "q?");
    } catch (const InstrumentStillSending&) {
        unavailable = sending = true;
    } catch (const InstrumentUnavailable&) {
        unavailable = true;
    }
    QVERIFY(unavailable);
    QCOMPARE(sending, stillSending);
    QCOMPARE(log.count(QStringLiteral("no stream was given back within 300 ms")), 1);
}

// A hold that ended at the longest lag before any record of its query came: what comes on the
// stream may still be one of them, and whoever uses the stream next can ask. Not so once records
// came within the hold.
void TestComAdapter::lateRecordsAfterAnUnheardHold()
{
    TestAdapter adapter(manager(false));
    RecordingModel unheard(gui::common::TarvoP7);
    RecordingModel afterUnheard(gui::common::TarvoP7);
    RecordingModel heard(gui::common::TarvoP7);
    RecordingModel afterHeard(gui::common::TarvoP7);
    QSignalSpy freed(&adapter, &ComAdapter::streamFreed);
    holdWithoutRecords(adapter, unheard, 0);
    QVERIFY(freed.wait(ComAdapter::maximumLagMs + ComAdapter::maximumQuietMs + 60000));
    adapter.sendReadQuery(&afterUnheard, "q?");
    QVERIFY(adapter.mayCarryLateRecords(&afterUnheard));
    adapter.deregisterModel(&afterUnheard);
    adapter.processLine(0, "1");
    QCOMPARE(freed.size(), 2);

    adapter.startFetching(&heard, "actn;p?");
    adapter.stopFetching(&heard);
    adapter.deregisterModel(&heard);
    adapter.processLine(0, "1");
    adapter.processLine(0, "1");
    adapter.processLine(0, "late record");
    QTRY_COMPARE_WITH_TIMEOUT(freed.size(), 3, ComAdapter::maximumLagMs + ComAdapter::maximumQuietMs + 60000);
    adapter.sendReadQuery(&afterHeard, "q?");
    QVERIFY(!adapter.mayCarryLateRecords(&afterHeard));
}

QTEST_GUILESS_MAIN(TestComAdapter)
#include "test_comadapter.moc"
