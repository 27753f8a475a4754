// Every fault the instrument simulator can inject into the communication: a failed attempt
// or an ended connection, each reported with its reason and torn down cleanly.
#include "gui/com/src/comthread.h"
#include "gui/common/src/tarvotypes.h"

#include "simulatorprocess.h"
#include "simulatortest.h"
#include "workerharness.h"

#include <QtTest>

using namespace gui::com;

class TestComFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedAttempt_data();
    void failedAttempt();
    void slowIdentification();
    void connectionEnds_data();
    void connectionEnds();
};

void TestComFaults::initTestCase()
{
    if (!SimulatorProcess::available())
        QSKIP("the instrument simulator has not been built");
}

void TestComFaults::failedAttempt_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");

    QTest::newRow("bad-idn") << "bad-idn" << "TarvoP7" << "tcp" << "invalid idn string";
    QTest::newRow("unknown-model") << "unknown-model" << "TarvoP9" << "local" << "string value: TarvoX9";
    QTest::newRow("silent") << "silent" << "TarvoP7" << "pty" << "no identification line received within 5000 ms";
}

// The attempt ends: reported once with its reason, link closed, thread ended, nothing fatal.
void TestComFaults::failedAttempt()
{
    QFETCH(QString, fault);
    QFETCH(QString, model);
    QFETCH(QString, link);
    QFETCH(QString, reason);

    SimulatorProcess simulator;
    QVERIFY(simulator.start(link, {"--model", model, "--fault", fault}));
    ThreadedWorker connection(*simulator.parameters());
    connection.thread.start();

    QTRY_COMPARE_WITH_TIMEOUT(connection.recorder->events, QStringList{"attempt"}, 60000);
    QVERIFY(!connection.worker->isConnected());
    QVERIFY2(connection.worker->errorString().contains(reason), qPrintable(connection.worker->errorString()));
    QCOMPARE(connection.recorder->errors, QStringList{connection.worker->errorString()});
    QVERIFY(!connection.worker->streamIdManager());
    QVERIFY(connection.thread.wait(60000));
    QCOMPARE(connection.recorder->events, QStringList{"attempt"});
}

// An answer within the 5 s of the identification is no fault.
void TestComFaults::slowIdentification()
{
    SimulatorProcess simulator;
    QVERIFY(simulator.start("tcp", {"--model", "TarvoP9", "--fault", "slow-idn"}));
    ThreadedWorker connection(*simulator.parameters());
    connection.thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(connection.recorder->events, QStringList{"attempt"}, 60000);
    QVERIFY2(connection.worker->isConnected(), qPrintable(connection.worker->errorString()));
    QCOMPARE(connection.worker->deviceIdn().tarvoType(), int(gui::common::TarvoP9));
}

void TestComFaults::connectionEnds_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("reason");

    QTest::newRow("crc") << "crc" << "TarvoP9" << "tcp" << "packet checksum error";
    QTest::newRow("sequence") << "sequence" << "TarvoP9" << "tcp" << "missing packet";
    QTest::newRow("magic, serial link") << "magic" << "TarvoP9" << "pty" << "magic number error";
    QTest::newRow("garbage, P7") << "garbage" << "TarvoP7" << "tcp" << "binary parser error";
    QTest::newRow("garbage, P9 full framing") << "garbage" << "TarvoP9" << "tcp" << "magic number error";
    QTest::newRow("disconnect, P7") << "disconnect" << "TarvoP7" << "tcp" << "connection lost";
    QTest::newRow("disconnect, P9 local socket") << "disconnect" << "TarvoP9" << "local" << "connection lost";
}

// An error while running ends the connection, never the program: the records before it stay
// delivered, the error is reported, the link is closed and the thread ends.
void TestComFaults::connectionEnds()
{
    QFETCH(QString, fault);
    QFETCH(QString, model);
    QFETCH(QString, link);
    QFETCH(QString, reason);

    SimulatorProcess simulator;
    QVERIFY(simulator.start(link, {"--model", model, "--fault", fault, "--fault-after", "2", "--speed", "50"}));
    ThreadedWorker connection(*simulator.parameters());
    ComObject* worker = connection.worker;
    const QStringList& events = connection.recorder->events;
    connection.thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{"attempt"}, 60000);
    QVERIFY2(worker->isConnected(), qPrintable(worker->errorString()));

    const uint16_t stream = worker->streamIdManager()->newStreamId();
    setUpStream(worker, stream, false);
    // One request at a time: what the instrument sent before the fault must arrive.
    for (int i = 0; i < 5 && !events.contains("fatal"); ++i) {
        const qsizetype before = events.size();
        sendRequest(worker, stream, "simcount?\n");
        QTRY_VERIFY_WITH_TIMEOUT(events.size() > before, 60000);
    }

    QTRY_VERIFY_WITH_TIMEOUT(events.contains("stopped"), 60000);
    const QStringList& errors = connection.recorder->errors;
    QVERIFY2(events.size() == 5, qPrintable(events.join(" | ") + " / " + errors.join(" | ")));
    QCOMPARE(events.mid(3), (QStringList{"fatal", "stopped"}));
    const QList<QByteArray>& records = connection.recorder->data;
    QCOMPARE(records.size(), 2);
    QCOMPARE(floatAt(records.at(0), 0), 1.0f);
    QCOMPARE(floatAt(records.at(1), 0), 2.0f);
    // The worker is gone with its stopped(); the reason came with the report.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.at(0).contains(reason), qPrintable(errors.at(0)));
    QVERIFY(connection.thread.wait(60000));
    QVERIFY(connection.guard.isNull());
}

QTEST_MAIN(TestComFaults)
#include "test_comfaults.moc"
