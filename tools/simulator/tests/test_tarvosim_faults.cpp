// The tarvosim program as a client drives it: the faults it injects on request.
#include "tools/simulator/tests/simulatorclient.h"

using namespace simtest;
using namespace tarvosim;

// Each test launches its own simulator with the fault under test, or signals it once it runs, and
// judges the result only by the bytes and link state its client sees. Simulator and client are
// locals of the test, so no state passes between tests and their order does not matter. A slot
// ending in "_data" supplies the rows for the slot of the same name.
class TestTarvosimFaults : public QObject {
    Q_OBJECT

private slots:
    void faultSilent();
    void faultSlowIdn();
    void packetFaults_data();
    void packetFaults();
    void faultGarbage();
    void faultDisconnect_data();
    void faultDisconnect();
    void dropOnRequest_data();
    void dropOnRequest();
    void faultReadbackMismatch();
    void recordFaults_data();
    void recordFaults();
    void faultIdnNoNewline();
};

void TestTarvosimFaults::faultSilent()
{
    Simulator simulator;
    // Port 0 lets the system pick a free port, so tests can run side by side; the client connects
    // to the one read back in simulator.port.
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "silent"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->write("*idn?\n*opc?\n"));
    // Nothing may arrive within 300 ms. The check that the link is still open then tells a mute
    // instrument from one that hung up.
    QVERIFY(!client->fill(300));
    QVERIFY(client->isOpen());
}

void TestTarvosimFaults::faultSlowIdn()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "slow-idn"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(client->write("*idn?\n"));
    QCOMPARE(client->line(), QByteArray("QVN,TarvoP7,000123,4.160\n"));
    // The timer starts before the request is written, so it covers the whole delay. Only a lower
    // bound is checked, so a busy machine cannot fail the test by being slower still.
    QVERIFY2(timer.elapsed() >= 2400, qPrintable(QString::number(timer.elapsed())));
}

void TestTarvosimFaults::packetFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    // The status travels through the table as an int, and the test casts the deframer's result to
    // match.
    QTest::newRow("crc") << "crc" << int(FullDeframer::BadCrc);
    QTest::newRow("sequence") << "sequence" << int(FullDeframer::BadSequence);
    QTest::newRow("magic") << "magic" << int(FullDeframer::BadMagic);
}

void TestTarvosimFaults::packetFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    Simulator simulator;
    // With "--fault-after 2" two packets pass intact and the third carries the fault.
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50", "--fault", fault, "--fault-after", "2"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // These two lines still go unframed; they switch the link to full framing, so every later
    // request needs sendFull.
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
    // The reply to this single query is the first good packet, with sequence 0. The first streamed
    // record is the second, with sequence 1, so the fault lands on the next streamed record.
    QVERIFY(client->sendFull(1, "simcount? @> 3\n"));
    QVERIFY(client->sendFull(1, "actn;simcount? @> 3\n"));
    QVERIFY(client->sendFull(1, "cont on @> 3\n"));
    Packet packet;
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.sequence, uint16_t(1));
    QCOMPARE(int(client->fullPacket(packet)), status);
}

void TestTarvosimFaults::faultGarbage()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "50", "--fault", "garbage", "--fault-after", "2"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;simcount?\ncont on\n"));
    // blocks() takes one reply off the stream per call. With value(0) an empty list gives an empty
    // array instead of an assertion.
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    QCOMPARE(f32(client->blocks().value(0)), 2.0f);
    // Both good records are already consumed, so the first byte to show up belongs to the garbage.
    // The wait must come before at(0), which may not be called on an empty buffer.
    QVERIFY(client->waitFor([&] { return !client->buffer.isEmpty(); }));
    QCOMPARE(client->buffer.at(0), '!');
    // A block starts with '#', so the reader finds no record behind the '!'.
    QVERIFY(client->blocks().isEmpty());
}

void TestTarvosimFaults::faultDisconnect_data()
{
    // A client that reads late still gets the records sent before the link closed.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("readsLate");
    // The count can be given in two ways, as a separate "--fault-after 2" or attached as
    // "disconnect:2"; both must let exactly two records through.
    QTest::newRow("tcp, fault-after") << "tcp" << QStringList{"--fault", "disconnect", "--fault-after", "2"} << false;
    QTest::newRow("tcp, disconnect:2") << "tcp" << QStringList{"--fault", "disconnect:2"} << false;
    QTest::newRow("tcp, read late") << "tcp" << QStringList{"--fault", "disconnect:2"} << true;
    QTest::newRow("pty hangs up") << "pty" << QStringList{"--fault", "disconnect:2"} << false;
    QTest::newRow("pty, read late") << "pty" << QStringList{"--fault", "disconnect:2"} << true;
}

void TestTarvosimFaults::faultDisconnect()
{
    QFETCH(QString, link);
    QFETCH(QStringList, fault);
    QFETCH(bool, readsLate);
    // Declared before the simulator, so the directory is removed only after the simulator object
    // is destroyed.
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder) + QStringList{"--speed", "50"} + fault));
    auto client = connectTo(link, simulator);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;simcount?\ncont on\n"));
    // The two records come within 2 ms; a client busy elsewhere may see the hang-up first.
    if (readsLate)
        (void)QTest::qWaitFor([&] { return !client->isOpen(); }, 300);
    // In the late rows the link has normally closed by now, so both records must come from what
    // was delivered before the hang-up.
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    QCOMPARE(f32(client->blocks().value(0)), 2.0f);
    QVERIFY(client->waitFor([&] { return !client->isOpen(); }));
    // An empty buffer after the close proves that neither a third record nor a piece of one was
    // sent.
    QVERIFY(client->buffer.isEmpty());
    // The next connection is served.
    auto next = connectTo(link, simulator);
    // The old client object still exists here, so it is the simulator's own hang-up that makes
    // room for the next connection.
    QVERIFY(next);
    QVERIFY(next->open());
}

void TestTarvosimFaults::dropOnRequest_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("local") << "local";
    QTest::newRow("pty") << "pty";
}

// SIGUSR1 breaks the link while the instrument streams; the instrument keeps the settings it was
// given for the next connection, as one that stays switched on does.

void TestTarvosimFaults::dropOnRequest()
{
    QFETCH(QString, link);
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder) + QStringList{"--speed", "50"}));
    auto client = connectTo(link, simulator);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("mode 1\nactn;simcount?\ncont on\n"));
    // Waiting for a record makes sure that "mode 1" has been taken and the stream is running
    // before the signal comes.
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    QVERIFY(simulator.signal(SIGUSR1));
    QVERIFY(client->waitFor([&] { return !client->isOpen(); }));
    client.reset();
    auto next = connectTo(link, simulator);
    QVERIFY(next);
    QVERIFY(next->open());
    QVERIFY(next->write("mode?\n"));
    // A fresh instrument reports mode 0, so 1 shows that the setting survived. It must also be the
    // first reply, which rules out a stream carried over into the new connection.
    QCOMPARE(i32(next->blocks().value(0)), 1);
}

void TestTarvosimFaults::faultReadbackMismatch()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "readback-mismatch"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("mode 1\nedit 3\nisca 0.5\nmode?;edit?;isca?\n"));
    // One line with three queries gives one reply with three blocks, in the order asked.
    const QList<QByteArray> values = client->blocks();
    QCOMPARE(values.size(), 3);
    // Only the mode is read back wrong; which wrong value comes is left open. The other two
    // settings must return as written, so the fault stays confined to one.
    QVERIFY(i32(values.at(0)) != 1);
    QCOMPARE(i32(values.at(1)), 3);
    QCOMPARE(f32(values.at(2)), 0.5f);
}

void TestTarvosimFaults::recordFaults_data()
{
    // Per record: its timestamp in 100 ms after the first one, then its "simcount".
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("records");
    // The third record would be due at 2 but is stamped -48, which is 5 s too early and 4.8 s
    // before the first. The fourth is back at 3, so the clock itself is not shifted.
    QTest::newRow("backward-timestamp:3") << "backward-timestamp:3" << "0:1 1:2 -48:3 3:4 4:5";
    // The repeated record keeps both timestamp and counter, and the following one continues with 4
    // as if nothing had been sent twice.
    QTest::newRow("duplicate-record:3") << "duplicate-record:3" << "0:1 1:2 2:3 2:3 3:4 4:5";
    // No number is attached here, and the third record is again the one expected twice.
    QTest::newRow("duplicate-record after --fault-after") << "duplicate-record" << "0:1 1:2 2:3 2:3 3:4";
}

void TestTarvosimFaults::recordFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, records);
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50", "--fault", fault}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;tsus?;simcount?;p?\ncont on\n"));
    int64_t start = 0;
    QList<QByteArray> previous;
    for (const QString& expected : records.split(' ')) {
        const QList<QByteArray> record = client->blocks();
        QCOMPARE(record.size(), 3);
        // The first record sets the zero point, since the absolute start time is not known; an
        // empty "previous" marks that first pass.
        if (previous.isEmpty())
            start = i64(record.at(0));
        // The timestamps are in microseconds, so one unit of the table is 100000: "-48:3" expects
        // a difference of -4800000.
        QCOMPARE(i64(record.at(0)) - start, expected.section(':', 0, 0).toLongLong() * 100000);
        QCOMPARE(f32(record.at(1)), expected.section(':', 1).toFloat());
        QCOMPARE(f32(record.at(2)), 0.5f);
        previous = record;
    }
}

void TestTarvosimFaults::faultIdnNoNewline()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "idn-no-newline"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->write("*idn?\n"));
    // line() needs a line feed to end on, so the test compares the raw buffer instead.
    QVERIFY(client->waitFor([&] { return client->buffer == "QVN,TarvoP7,000123,4.160"; }));
    // Another 200 ms without a byte shows that the line feed is left out, not just late.
    QVERIFY(!client->fill(200));
    // The instrument goes on answering.
    QVERIFY(client->write("*opc?\n"));
    // The identification was never taken out of the buffer, so the answer "1\n" joins it: "4.160"
    // and "1" read as "4.1601".
    QCOMPARE(client->line(), QByteArray("QVN,TarvoP7,000123,4.1601\n"));
}

// The guiless main gives the tests an event loop without needing a display. The moc include below
// it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTarvosimFaults)
#include "test_tarvosim_faults.moc"
