// The communication worker in its own thread against the instrument simulator, for both
// generations over TCP, a local socket, a pseudo-terminal and the test GPIB driver.
#include "gui/com/src/comthread.h"
#include "gui/common/src/tarvotypes.h"

#include "simulatorprocess.h"
#include "simulatortest.h"
#include "workerharness.h"

#include <QtTest>

using namespace gui::com;

class TestComSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectExchangeDisconnect_data();
    void connectExchangeDisconnect();
};

void TestComSimulator::initTestCase()
{
    if (!SimulatorProcess::available())
        QSKIP("the instrument simulator has not been built");
    qputenv("QVN_GPIB_LIBRARY", FAKE_GPIB_LIBRARY);
}

void TestComSimulator::connectExchangeDisconnect_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("link");
    for (const char* model : {"TarvoP7", "TarvoP9"})
        for (const char* link : {"tcp", "local", "pty", "gpib"})
            QTest::addRow("%s over %s", model, link) << QString(model) << QString(link);
}

void TestComSimulator::connectExchangeDisconnect()
{
    QFETCH(QString, model);
    QFETCH(QString, link);
    const bool p9 = model == QLatin1String("TarvoP9");

    SimulatorProcess simulator;
    QVERIFY(simulator.start(link, {"--model", model, "--speed", "50"}));
    const auto parameters = simulator.parameters();

    {
        ThreadedWorker connection(*parameters);
        ComObject* worker = connection.worker;
        const QStringList& events = connection.recorder->events;
        const QList<QByteArray>& data = connection.recorder->data;
        connection.thread.start();

        QTRY_COMPARE_WITH_TIMEOUT(events, QStringList{"attempt"}, 60000);
        QVERIFY2(worker->isConnected(), qPrintable(worker->errorString()));
        const gui::common::ScpiIdn idn = worker->deviceIdn();
        QCOMPARE(gui::common::tarvoTypeToString(gui::common::TarvoType(idn.tarvoType())), model);
        QCOMPARE(worker->connectionParameters().connectionType(), parameters->connectionType());

        const auto streamIds = worker->streamIdManager();
        QVERIFY(streamIds);
        const uint16_t lineStream = streamIds->newStreamId();
        QCOMPARE(lineStream, uint16_t(p9 ? 3 : 0));

        // Line mode: a reply line, whatever its blocks, arrives whole.
        setUpStream(worker, lineStream, false);
        sendRequest(worker, lineStream, "*opc?\n");
        sendRequest(worker, lineStream, "simcount?;utrms?\n");
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 60000);
        QCOMPARE(events.at(1), QStringLiteral("line %1 1").arg(lineStream));
        QVERIFY(events.at(2).startsWith(QStringLiteral("line %1 ").arg(lineStream)));
        QCOMPARE(data.at(1).size(), 8);
        const float firstCycle = floatAt(data.at(1), 0);
        QVERIFY(firstCycle >= 1);
        QVERIFY2(qAbs(floatAt(data.at(1), 4) - 230) < 10, qPrintable(QString::number(floatAt(data.at(1), 4))));

        // Block mode: each block as it comes, then the end of its line. The P9 runs both
        // streams side by side; the P7 has its one stream set up anew.
        const uint16_t blockStream = p9 ? streamIds->newStreamId() : lineStream;
        setUpStream(worker, blockStream, true);
        sendRequest(worker, blockStream, "simcount?;utrms?;p?\n");
        if (p9)
            sendRequest(worker, lineStream, "*opc?\n");
        const int expectedEvents = p9 ? 8 : 7;
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), expectedEvents, 60000);
        QStringList blockEvents;
        QList<QByteArray> blocks;
        int dataIndex = 2;
        for (int i = 3; i < events.size(); ++i) {
            if (events.at(i).startsWith(QLatin1String("line"))) {
                QCOMPARE(events.at(i), QStringLiteral("line %1 1").arg(lineStream));
                ++dataIndex;
                continue;
            }
            blockEvents << events.at(i).section(QLatin1Char(' '), 0, 1);
            if (events.at(i).startsWith(QLatin1String("block")))
                blocks << data.at(dataIndex++);
        }
        const QString block = QStringLiteral("block %1").arg(blockStream);
        QCOMPARE(blockEvents, (QStringList{block, block, block, QStringLiteral("end %1").arg(blockStream)}));
        for (const QByteArray& value : blocks)
            QCOMPARE(value.size(), 4);
        if (!p9)
            QCOMPARE(floatAt(blocks.at(0), 0), firstCycle + 1);
        QVERIFY(qAbs(floatAt(blocks.at(1), 0) - 230) < 10);
        QVERIFY(floatAt(blocks.at(2), 0) > 0);

        // Disconnect: the thread ends by itself once the link is closed.
        worker->stop();
        QTRY_COMPARE_WITH_TIMEOUT(events.last(), QString("stopped"), 60000);
        QVERIFY(!events.contains("fatal"));
        QVERIFY(connection.thread.wait(60000));
        QVERIFY(connection.guard.isNull());
    }

    // The instrument was handed back with "gtl": it takes the next connection as a new one,
    // unframed and in its plain language (on a pseudo-terminal nothing else would tell it).
    {
        ThreadedWorker again(*parameters);
        again.thread.start();
        QTRY_COMPARE_WITH_TIMEOUT(again.recorder->events, QStringList{"attempt"}, 60000);
        QVERIFY2(again.worker->isConnected(), qPrintable(again.worker->errorString()));
        const uint16_t stream = again.worker->streamIdManager()->newStreamId();
        setUpStream(again.worker, stream, false);
        sendRequest(again.worker, stream, "*opc?\n");
        QTRY_COMPARE_WITH_TIMEOUT(again.recorder->events.size(), 2, 60000);
        QCOMPARE(again.recorder->events.at(1), QStringLiteral("line %1 1").arg(stream));
        again.worker->stop();
        QVERIFY(again.thread.wait(60000));
    }
}

QTEST_MAIN(TestComSimulator)
#include "test_comsimulator.moc"
