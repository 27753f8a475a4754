/*
 * Checks what a model does between its measurand list and a com adapter: building requests,
 * splitting replies into timestamp and values, and attaching, parking and giving back the adapter.
 * The test plays the instrument by feeding lines into TestAdapter. Querying takes a stream, 3 and
 * then 4 with the P9 ids and 0 with the P7 ids, and the stream is held until the release requests
 * have been answered with "1". Adapters on the stack are declared before the models, so the models
 * are destroyed first and can still reach them.
 */
#include "gui/common/tests/errorcheck.h"
#include "modeltestsupport.h"

#include "gui/model/src/querybuilder.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace gui::model;
using testsupport::RecordingModel;
using testsupport::sentLines;
using testsupport::TestAdapter;

class TestIModel : public QObject
{
    Q_OBJECT

private slots:
    void measurandListPutsTimestampsFirst_data();
    void measurandListPutsTimestampsFirst();
    void measurandListRefusals();
    void querySlotsNeedAdapter();
    void slotsSendTheirRequests();
    void replyBecomesTimestampAndValues();
    void suspendWaitsForOwnStream();
    void suspendWithoutStreamDoesNotWait();
    void suspendWaitIsLimited();
    void resume();
    void destructionGivesStreamBack();
};

// The timestamp requests depend on the type: two *tst? for a P7, one tsus? for a P9. The P9 row
// already lists tsus, and the expected text has it once, so a timestamp in the given list is not
// requested twice.
void TestIModel::measurandListPutsTimestampsFirst_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("P7") << int(gui::common::TarvoP7) << QStringList{"p", "cycr"}
                        << QByteArray("actn;*tst? 21;*tst? 20;p?;cycr?");
    QTest::newRow("P9") << int(gui::common::TarvoP9) << QStringList{"tsus", "p", "cycr"} << QByteArray("actn;tsus?;p?;cycr?");
}

void TestIModel::measurandListPutsTimestampsFirst()
{
    QFETCH(int, type);
    QFETCH(QStringList, given);
    QFETCH(QByteArray, request);
    const auto tarvoType = gui::common::TarvoType(type);
    RecordingModel model(tarvoType);
    model.setMeasurands(testsupport::measurandsOf(tarvoType, given));
    // The timestamp is left out of measurands() and is present in requestMeasurands(), so the two
    // lists differ by it.
    QCOMPARE(model.measurands(), testsupport::measurandsOf(tarvoType, {"p", "cycr"}));
    QCOMPARE(QueryBuilder::startFetchingQuery(model.requestMeasurands()), request);
}

void TestIModel::measurandListRefusals()
{
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9));
    RecordingModel model;
    QCOMPARE(testsupport::errorOf([&] { model.setMeasurands({}); }), QStringLiteral("measurand list must not be empty"));
    model.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP9, {"p"}));
    model.setComAdapter(&adapter);
    model.startFetching();
    // A running fetch delivers records laid out by the list it was started with; a changed list
    // would misread them. The refused call leaves the old list in place.
    QCOMPARE(testsupport::errorOf([&] { model.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP9, {"q"})); }),
             QStringLiteral("cannot change measurand list while fetching"));
    QCOMPARE(model.measurands(), testsupport::measurandsOf(gui::common::TarvoP9, {"p"}));
}

void TestIModel::querySlotsNeedAdapter()
{
    RecordingModel model;
    model.stopFetching(); // not fetching: nothing to do, even without an adapter
    const QString expected = QStringLiteral("no registered com adapter");
    QCOMPARE(testsupport::errorOf([&] { model.sendCopyQuery(); }), expected);
    QCOMPARE(testsupport::errorOf([&] { model.startFetching(); }), expected);
    QCOMPARE(testsupport::errorOf([&] { model.sendReadQuery(); }), expected);
    QCOMPARE(testsupport::errorOf([&] { model.sendFetchQuery(); }), expected);
    QCOMPARE(testsupport::errorOf([&] { model.sendCommand("x"); }), expected);
    QVERIFY(!model.isFetching());

    // An adapter that is destroyed is gone for the model too.
    auto* adapter = new TestAdapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9));
    model.setComAdapter(adapter);
    // The model is still attached when the adapter is destroyed and has to forget it: the next
    // call must give the ordinary error and not use a dangling pointer.
    delete adapter;
    QCOMPARE(testsupport::errorOf([&] { model.sendReadQuery(); }), expected);
}

void TestIModel::slotsSendTheirRequests()
{
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP7));
    RecordingModel model(gui::common::TarvoP7);
    model.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP7, {"p"}));
    model.setComAdapter(&adapter);
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);

    model.sendReadQuery();
    model.sendFetchQuery();
    model.sendCommand("mode 1");
    model.startFetching();
    QVERIFY(model.isFetching());
    model.stopFetching();
    QVERIFY(!model.isFetching());
    // No answers are fed, so the requests go out without waiting for one another. A read has inim
    // in front of what a fetch sends, a start sends its request before cont on, and a stop sends
    // cont off and then *opc?. P7 lines carry no stream suffix.
    QCOMPARE(sentLines(sent), (QList<QByteArray>{"inim;*tst? 21;*tst? 20;p?\n", "*tst? 21;*tst? 20;p?\n", "mode 1\n",
                                                 "actn;*tst? 21;*tst? 20;p?\n", "cont on\n", "cont off\n", "*opc?\n"}));
}

void TestIModel::replyBecomesTimestampAndValues()
{
    RecordingModel model;
    QSignalSpy arrived(&model, &IModel::dataArrived);
    model.processReply(testsupport::record(1234567, "abcd"));
    model.processReply(testsupport::record(2000, QByteArray()));
    model.processReply("short"); // dropped: too short for its timestamp
    QCOMPARE(arrived.size(), 2);
    // The record's time is divided by 1000 and cut, not rounded: 1234567 gives 1234. A record
    // without values is still signalled, with an empty array.
    QCOMPARE(arrived.at(0).at(0).value<int64_t>(), int64_t(1234));
    QCOMPARE(arrived.at(0).at(1).toByteArray(), QByteArray("abcd"));
    QCOMPARE(arrived.at(1).at(0).value<int64_t>(), int64_t(2));
    QVERIFY(arrived.at(1).at(1).toByteArray().isEmpty());
}

void TestIModel::suspendWaitsForOwnStream()
{
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9));
    RecordingModel model;
    RecordingModel other;
    model.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP9, {"p"}));
    other.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP9, {"p"}));
    model.setComAdapter(&adapter);
    other.setComAdapter(&adapter);
    model.startFetching();
    other.sendReadQuery();
    adapter.deregisterModel(&other); // stream 4 pending as well

    // The other stream's release does not end the wait; the own one does.
    QTimer::singleShot(10, &adapter, [&] { adapter.processLine(4, "1"); });
    QTimer::singleShot(30, &adapter, [&] { adapter.processLine(3, "1"); }); // the stop's OPC
    QTimer::singleShot(50, &adapter, [&] { adapter.processLine(3, "1"); }); // the deregistration's OPC
    // The call blocks but lets events run, so the timers had to be set before it. It also ends the
    // fetch, which is why two answers are due on stream 3. Finding the stream free afterwards
    // shows that the wait lasted until the second one at 50 ms.
    model.suspendComAdapter();
    QVERIFY(!adapter.isReleasePending(3));
    QVERIFY(!model.isFetching());
    QCOMPARE(model.comAdapter(), nullptr);
    QCOMPARE(model.suspendedComAdapter(), &adapter);
}

void TestIModel::suspendWithoutStreamDoesNotWait()
{
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9));
    // A wait would last its limit, far longer than a busy machine takes for no wait.
    adapter.setReleaseTimeout(600000);
    RecordingModel model;
    // This model has sent no query and so holds no stream, which leaves nothing to wait for.
    model.setComAdapter(&adapter);
    QElapsedTimer timer;
    timer.start();
    model.suspendComAdapter();
    QVERIFY(timer.elapsed() < 300000);
    QCOMPARE(model.suspendedComAdapter(), &adapter);
}

void TestIModel::suspendWaitIsLimited()
{
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9));
    adapter.setReleaseTimeout(100);
    RecordingModel model;
    model.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP9, {"p"}));
    model.setComAdapter(&adapter);
    // Nothing answers this query or the release that follows, so the wait runs into its 100 ms
    // limit.
    model.sendReadQuery();
    QCOMPARE(testsupport::errorOf([&] { model.suspendComAdapter(); }), QStringLiteral("stream 3 was not given back within 100 ms"));
    // Parked all the same, so that resuming works once the instrument catches up.
    model.resumeComAdapter();
    QCOMPARE(model.comAdapter(), &adapter);
}

// The parked adapter is kept apart from the attached one. Resuming with nothing parked is an
// error; resuming while a second adapter is attached has no effect, so the one in use is not
// replaced unnoticed.
void TestIModel::resume()
{
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9));
    TestAdapter second(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9));
    RecordingModel model;
    QCOMPARE(testsupport::errorOf([&] { model.resumeComAdapter(); }),
             QStringLiteral("no suspended com adapter for model %1").arg(reinterpret_cast<qintptr>(&model)));
    model.setComAdapter(&adapter);
    model.suspendComAdapter();
    model.setComAdapter(&second);
    model.resumeComAdapter(); // attached: nothing changes, the parked adapter stays
    QCOMPARE(model.comAdapter(), &second);
    QCOMPARE(model.suspendedComAdapter(), &adapter);
}

void TestIModel::destructionGivesStreamBack()
{
    TestAdapter adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP7));
    QSignalSpy sent(&adapter, &ComAdapter::sendQuery);
    {
        RecordingModel model(gui::common::TarvoP7);
        model.setMeasurands(testsupport::measurandsOf(gui::common::TarvoP7, {"p"}));
        model.setComAdapter(&adapter);
        // The scope ends while the model is fetching, so its destructor has to stop the query by
        // itself. The check below skips the two lines of the start with mid(2).
        model.startFetching();
        // Its first record tells how far the instrument's records trail.
        adapter.processLine(0, testsupport::record(1000, testsupport::le<float>(0.3f)));
    }
    QCOMPARE(sentLines(sent).mid(2), (QList<QByteArray>{"cont off\n", "*opc?\n"}));
    QVERIFY(adapter.isReleasePending(0));
    QSignalSpy freed(&adapter, &ComAdapter::streamFreed);
    adapter.processLine(0, "1");
    adapter.processLine(0, "1");
    // A stream that streamed goes back once the instrument has been quiet on it for a while.
    QVERIFY(freed.wait());
    QVERIFY(!adapter.isReleasePending(0));

    // Fetching with no adapter left: the stop cannot go out, and nothing escapes.
    auto* model = new RecordingModel(gui::common::TarvoP7);
    auto* gone = new TestAdapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP7));
    model->setComAdapter(gone);
    model->startFetching();
    // The adapter goes first, while the model is still fetching. An exception leaving the model's
    // destructor would end the whole test program, so reaching the end of the slot is the check.
    delete gone;
    delete model;
}

// The blocking suspend, the single-shot timers and wait() need an event loop, which the core
// application made here allows.
QTEST_GUILESS_MAIN(TestIModel)
#include "test_imodel.moc"
