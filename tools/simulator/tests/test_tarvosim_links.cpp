// The tarvosim program as a client drives it: its links and protocols (identification, languages
// and formats, streams, framing, one client at a time).
#include "tools/simulator/tests/simulatorclient.h"

using namespace simtest;
using namespace tarvosim;

// Each test starts a simulator with the links and model it needs and talks to it as plain text, as
// binary blocks or as framed packets. A session begins in text with only the common commands;
// open() prepares it for the instrument's own commands and binary replies, and the "*QMSD" lines
// then turn on framing. Tests that skip open() do so to check that initial state. Simulators and
// clients are locals, so the tests are independent of each other.
class TestTarvosimLinks : public QObject {
    Q_OBJECT

private slots:
    void identification_data();
    void identification();
    void languageAndFormatSwitch();
    void recordPerQuery();
    void p9RecordLayout();
    void storedSettings();
    void streamingStartAndStop();
    void p9FullFraming();
    void p9FullFramingRejectsClientSequenceGap();
    void p9LightFramingOnLocalSocket();
    void gtlStopsStreamingAndFraming();
    void ptySearchAndReconnectProbes();
    void oneConnectionAtATime();
    void ptyWaitsForTheOtherLink();
    void clientGoneEndsTheSession_data();
    void clientGoneEndsTheSession();
    void overlongLine_data();
    void overlongLine();
    void interruptedAfterAConnection();
};

void TestTarvosimLinks::identification_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("P7 default") << QStringList{} << QByteArray("QVN,TarvoP7,000123,4.160\n");
    QTest::newRow("S1") << QStringList{"--model", "TarvoS1"} << QByteArray("QVN,TarvoS1,000123,3.160\n");
    QTest::newRow("P9") << QStringList{"--model", "TarvoP9"} << QByteArray("QVN,TarvoP9,000123,5.020\n");
    QTest::newRow("M4") << QStringList{"--model", "TarvoM4"} << QByteArray("QVN,TarvoM4,000123,2.040\n");
    QTest::newRow("override") << QStringList{"--idn", "ACME,TarvoP7,42,4.152"} << QByteArray("ACME,TarvoP7,42,4.152\n");
    // This reply lacks the fourth field, while the next row keeps all four and changes only the
    // model name.
    QTest::newRow("bad-idn") << QStringList{"--fault", "bad-idn"} << QByteArray("QVN,TarvoP7,000123\n");
    QTest::newRow("unknown-model") << QStringList{"--fault", "unknown-model"} << QByteArray("QVN,TarvoX9,000123,4.160\n");
}

void TestTarvosimLinks::identification()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reply);
    Simulator simulator;
    QVERIFY(simulator.start(QStringList{"--tcp", "0"} + arguments));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    // Sent without open(), because identification has to work before any language switch.
    QVERIFY(client->write("*idn?\n"));
    QCOMPARE(client->line(), reply);
    // Nothing may follow the one line, such as a second reply or a greeting.
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosimLinks::languageAndFormatSwitch()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    // Before the language switch the instrument knows only the common commands; "*opc?" answers
    // after everything sent before it.
    QVERIFY(client->write("p?\nfrmt 1\n*opc?\n"));
    // A single text "1" proves two things: "p?" got no answer, and "frmt 1" had no effect, or the
    // reply would have been "#111".
    QCOMPARE(client->line(), QByteArray("1\n"));
    // The upper-case "P?" checks that commands are matched regardless of case.
    QVERIFY(client->write(":syst:lang qvn\nP?\n"));
    QCOMPARE(client->line(), QByteArray("0.5\n"));
    QVERIFY(client->write("frmt 1\n*OPC?\n"));
    // A binary block: '#', then one digit for the length of the count, the count itself, and that
    // many bytes. "#111" is thus one byte of data, '1', and the line feed ends the reply.
    QCOMPARE(client->line(), QByteArray("#111\n"));
    QVERIFY(client->write("p?\n"));
    const QList<QByteArray> blocks = client->blocks();
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(f32(blocks.first()), 0.5f);
    // "frmt 0" already applies to the next line, whose values are joined by ';'. The counter shows
    // 3 because only the answered "P?", the binary "p?" and this line count; "*opc?" and the "p?"
    // ignored at the start do not.
    QVERIFY(client->write("frmt 0\nsimcount?;p?\n"));
    QCOMPARE(client->line(), QByteArray("3;0.5\n")); // the third record of the connection
}

void TestTarvosimLinks::recordPerQuery()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "100"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());

    // All queries of one line are answered in one record. "inim" adds no value, so eight entries
    // give seven blocks. p7Timestamp gets only the record, so the two "*tst?" queries lead every
    // line whose reply is passed to it.
    QVERIFY(client->write("inim;*tst? 21;*tst? 20;p?;huam? (0:13);uils?;mode?;simcount?\n"));
    const QList<QByteArray> record = client->blocks();
    QCOMPARE(record.size(), 7);
    QCOMPARE(record.at(0).size(), 4);
    QCOMPARE(record.at(1).size(), 4);
    QCOMPARE(f32(record.at(2)), 0.5f);
    // The range 0:13 includes both ends, so one block holds 14 floats, 56 bytes.
    QCOMPARE(record.at(3).size(), 14 * 4);
    // The second argument of f32 is a byte offset: 4 picks the second float, index 1 of the range.
    QVERIFY(std::abs(f32(record.at(3), 4) - 230.0f) < 0.1f);
    const int ranges = int(f32(record.at(4)));
    // The block of "uils?" states its own length first: a float 6, then six floats, 28 bytes in
    // all. The count is checked before the size is computed from it.
    QCOMPARE(ranges, 6);
    QCOMPARE(record.at(4).size(), 4 + 4 * ranges);
    QCOMPARE(record.at(5).size(), 4);
    QCOMPARE(f32(record.at(6)), 1.0f);
    const int64_t first = p7Timestamp(record);

    // "copy" likewise adds no value of its own. The counter goes to 2 and the timestamp must be
    // later than that of the first record.
    QVERIFY(client->write("copy;*tst? 21;*tst? 20;simcount?\n*opc?\n"));
    const QList<QByteArray> copy = client->blocks();
    QCOMPARE(copy.size(), 3);
    QCOMPARE(f32(copy.at(2)), 2.0f);
    const int64_t second = p7Timestamp(copy);
    QVERIFY(second > first);
    QCOMPARE(client->line(), QByteArray("#111\n"));

    // A line with an unknown query is not answered at all.
    QVERIFY(client->write("p?;nosuch?\n*opc?\n"));
    // Had "p?" been answered before the unknown query was met, its block would come ahead of this
    // line.
    QCOMPARE(client->line(), QByteArray("#111\n"));
}

void TestTarvosimLinks::p9RecordLayout()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // Unframed until the multiplexing setup: requests and replies on the one link.
    QVERIFY(client->write("tsus?;mode?;wrisrem?;sctrac?;vdim? 'huam';hiam? (1:2);udc?\n"));
    const QList<QByteArray> record = client->blocks();
    QCOMPARE(record.size(), 7);
    // Unlike the P7 with its pair of four-byte timestamp values, the P9 sends one eight-byte
    // integer. Its "mode?" is eight bytes wide too, where the P7 uses four.
    QCOMPARE(record.at(0).size(), 8);
    QVERIFY(i64(record.at(0)) >= 0);
    QCOMPARE(record.at(1).size(), 8);
    QCOMPARE(record.at(2).size(), 8);
    QCOMPARE(record.at(3), QByteArray("u"));
    QCOMPARE(i64(record.at(4)), int64_t(51));
    // The range 1:2 gives two four-byte values in a single block.
    QCOMPARE(record.at(5).size(), 8);
    QCOMPARE(f32(record.at(6)), 0.0f);
}

void TestTarvosimLinks::storedSettings()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0"}));
    {
        // The inner scope destroys this client at its end, which frees the simulator for the
        // second connection; only one is served at a time.
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        // Every value differs from what a refused or ignored set would leave, except "p 5", which
        // is there to be refused. The upper-case "URNG" is accepted like the rest.
        QVERIFY(client->write("URNG 150\nirng 0.02\nmode 1\nedit 3\niext 0\nisca 0.10001\nurng2 60\np 5\n"));
        QVERIFY(client->write("urng?;irng?;mode?;edit?;iext?;isca?;urng2?;p?;ovru?\n"));
        const QList<QByteArray> values = client->blocks();
        QCOMPARE(values.size(), 9);
        QCOMPARE(f32(values.at(0)), 150.0f);
        QCOMPARE(f32(values.at(1)), 0.02f);
        QCOMPARE(i32(values.at(2)), 1);
        QCOMPARE(i32(values.at(3)), 3);
        QCOMPARE(i32(values.at(4)), 0);
        QCOMPARE(f32(values.at(5)), 0.10001f);
        QCOMPARE(f32(values.at(6)), 60.0f);
        QCOMPARE(f32(values.at(7)), 0.5f); // read-only: the set was refused
        // This value is derived from the range just set: 100 * 230 / 150 is about 153.33. It would
        // change with any other "URNG" above.
        QCOMPARE(f32(values.at(8)), float(100.0 * 230.0 / 150.0));
    }
    // The settings outlive the connection, like the instrument's own.
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // The two queries stand on lines of their own, so they give two replies: the kept 150 first,
    // then 300 once "*rst" has restored the default.
    QVERIFY(client->write("urng?\n*rst\nurng?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 150.0f);
    QCOMPARE(f32(client->blocks().value(0)), 300.0f);
}

void TestTarvosimLinks::streamingStartAndStop()
{
    Simulator simulator;
    // At 10 records per second of instrument time and 50 times real speed, a record comes about
    // every 2 ms.
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "50", "--rate", "10"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // This query uses up count 1, so the stream below has to start at 2.
    QVERIFY(client->write("simcount?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);

    // The queries after "actn" make up each streamed record, and "cont on" starts the stream, so
    // the list must be set first.
    QVERIFY(client->write("actn;*tst? 21;*tst? 20;simcount?;p?\ncont on\n"));
    // -1 means that there is no earlier record to compare with, so the first one sets only the
    // base.
    int64_t previous = -1;
    for (int record = 0; record < 6; ++record) {
        const QList<QByteArray> values = client->blocks();
        QCOMPARE(values.size(), 4);
        QCOMPARE(f32(values.at(2)), float(record + 2)); // the counter goes on over queries and records
        const int64_t timestamp = p7Timestamp(values);
        if (previous >= 0)
            QCOMPARE(timestamp - previous, int64_t(100000)); // 10 records per second of instrument time
        previous = timestamp;
    }
    QVERIFY(client->write("cont off\n*opc?\n"));
    // Records already under way may arrive before this answer. Once it is in the buffer the stream
    // has ended, and clearing the buffer discards the leftovers together with the answer.
    QVERIFY(client->waitFor([&] { return client->buffer.contains("#111\n"); }));
    client->buffer.clear();
    // 100 ms are 5 s of instrument time: 50 records if streaming had gone on.
    QTest::qWait(100);
    QVERIFY(client->write("*opc?\n"));
    QCOMPARE(client->line(), QByteArray("#111\n"));
    // The second "*opc?" must be answered by itself; any record sent during the wait would stand
    // in front of it or be left here.
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosimLinks::p9FullFraming()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));

    // Client packets are sent with 1 as the first argument throughout, while the number after "@>"
    // selects the stream the reply comes back on.
    QVERIFY(client->sendFull(1, "*opc? @> 5\n"));
    Packet packet;
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    // The instrument numbers its packets from 0 in one sequence over all streams: 0 on stream 5, 1
    // on stream 3, and then from 2 on stream 4.
    QCOMPARE(packet.sequence, uint16_t(0));
    QCOMPARE(packet.stream, uint16_t(5));
    QCOMPARE(packet.data, QByteArray("#111\n"));

    QVERIFY(client->sendFull(1, "inim;tsus?;simcount? @> 3\n"));
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.sequence, uint16_t(1));
    QCOMPARE(packet.stream, uint16_t(3));
    QList<QByteArray> blocks;
    int used = 0;
    // The packet's data is an ordinary block reply, so it is parsed like an unframed one. The same
    // list is reused below, which relies on take() starting it anew for each packet.
    QCOMPARE(BlockReader::take(packet.data, blocks, used), BlockReader::Line);
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks.at(0).size(), 8);
    QCOMPARE(f32(blocks.at(1)), 1.0f);

    // Continuous output the way the application starts it on stream 4.
    for (const QByteArray& line : {QByteArray("actn;tsus?;simcount? @> 4\n"), QByteArray("actnam P4P @> 4\n"),
                                   QByteArray("actstr 4 @> 4\n"), QByteArray("cont P4P on  @> 4\n")})
        QVERIFY(client->sendFull(1, line));
    // The name given with "actnam" is the one "cont" uses to start and stop this output, so that
    // line has to precede it.
    int64_t previous = -1;
    for (int record = 1; record <= 4; ++record) {
        QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
        QCOMPARE(packet.stream, uint16_t(4));
        // Two packets went before, so record 1 has sequence 2 and record 4 has sequence 5.
        QCOMPARE(packet.sequence, uint16_t(record + 1));
        QCOMPARE(BlockReader::take(packet.data, blocks, used), BlockReader::Line);
        // The counter starts at 1 again although stream 3 has already delivered a record: it is
        // kept per stream, unlike the packet sequence.
        QCOMPARE(f32(blocks.at(1)), float(record));
        if (previous >= 0)
            QCOMPARE(i64(blocks.at(0)) - previous, int64_t(100000));
        previous = i64(blocks.at(0));
    }
    // Records sent before the stop are still read through the deframer until the "*opc?" answer,
    // so each must be intact and in sequence.
    QVERIFY(client->sendFull(1, "cont P4P off @> 4\n"));
    QVERIFY(client->sendFull(1, "*opc? @> 4\n"));
    do
        QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    while (packet.data != "#111\n");
    QCOMPARE(packet.stream, uint16_t(4));
    QTest::qWait(100);
    QVERIFY(client->sendFull(1, "*opc? @> 6\n"));
    // After the pause the very next packet must be the answer on stream 6; a record still being
    // streamed would turn up first.
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.stream, uint16_t(6));
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosimLinks::p9FullFramingRejectsClientSequenceGap()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
    // Makes the number of the next client packet jump ahead, as if one had been lost on the way.
    client->framer().skipSequence();
    QVERIFY(client->sendFull(1, "*opc? @> 3\n"));
    // The instrument closes the connection instead of answering, and leaves the reason in its
    // error output.
    QVERIFY(client->waitFor([&] { return !client->isOpen(); }));
    QVERIFY(client->buffer.isEmpty());
    QVERIFY(simulator.errorsContain("missing packet"));
}

void TestTarvosimLinks::p9LightFramingOnLocalSocket()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--local", uniqueName(), "--model", "TarvoP9"}));
    auto client = localClient(simulator.localName);
    QVERIFY(client);
    QVERIFY(client->open());
    // The last argument chooses the framing: 0 the light one used here, 1 the full one with packet
    // sequences and checksums.
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 0\n"));
    QVERIFY(client->write(lightFrame(1, "*opc? @> 4\n")));
    QCOMPARE(client->buffer.size(), 0);
    Packet packet;
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(packet.stream, uint16_t(4));
    QCOMPARE(packet.data, QByteArray("#111\n"));
    // A request split over two packets, and a packet carrying two requests.
    QVERIFY(client->write(lightFrame(1, "simcount? @") + lightFrame(1, "> 3\n")));
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(packet.stream, uint16_t(3));
    // "#14" announces four bytes, and 00 00 80 3f is 1.0 as a little-endian float.
    QCOMPARE(packet.data, QByteArray("#14") + QByteArray::fromHex("0000803f") + "\n");
    QVERIFY(client->write(lightFrame(1, "simcount? @> 3\n*opc? @> 3\n")));
    QVERIFY(client->lightPacket(packet));
    // Two requests in one packet still give two reply packets. Offset 3 skips the header "#14".
    QCOMPARE(f32(packet.data, 3), 2.0f);
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(packet.data, QByteArray("#111\n"));
}

void TestTarvosimLinks::gtlStopsStreamingAndFraming()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
    QVERIFY(client->sendFull(1, "actn;simcount? @> 3\n"));
    QVERIFY(client->sendFull(1, "cont on @> 3\n"));
    Packet packet;
    // Seeing a streamed packet makes sure that both framing and streaming are active before "gtl"
    // has to end them.
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.stream, uint16_t(3));

    // The closing sequence sends "gtl" unframed.
    QVERIFY(client->write("gtl\n"));
    QTest::qWait(100);
    // Packets sent before "gtl" took effect may still be waiting. fill(0) takes them in without
    // further delay, and they are dropped so that the next line starts clean.
    client->fill(0);
    client->buffer.clear();
    QVERIFY(client->write("*idn?\n"));
    QCOMPARE(client->line(), QByteArray("QVN,TarvoP9,000123,5.020\n"));
    QVERIFY(client->write("*opc?\n"));
    QCOMPARE(client->line(), QByteArray("1\n")); // also back to the text format
}

void TestTarvosimLinks::ptySearchAndReconnectProbes()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath("ttyTarvo");
    Simulator simulator;
    QVERIFY(simulator.start({"--pty", path, "--model", "TarvoP9"}));
    // The simulator must offer the terminal under the path asked for, not only under a name the
    // system chose.
    QCOMPARE(simulator.ptyPath, path);
    {
        // The search probe: identification, then the closing "gtl".
        PtyClient probe(path);
        QVERIFY(probe.isOpen());
        QVERIFY(!probe.fill(100)); // nothing unsolicited
        QVERIFY(probe.write("*idn?\n"));
        // Each block closes the port at its end, so the next opening has to start a new session.
        QCOMPARE(probe.line(), QByteArray("QVN,TarvoP9,000123,5.020\n"));
        QVERIFY(probe.write("gtl\n"));
    }
    {
        // A connection that ends framed, without "gtl".
        PtyClient client(path);
        QVERIFY(client.open());
        QVERIFY(client.write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
        QVERIFY(client.sendFull(1, "*opc? @> 3\n"));
        Packet packet;
        QCOMPARE(client.fullPacket(packet), FullDeframer::Ok);
        QCOMPARE(packet.data, QByteArray("#111\n"));
    }
    // The reconnect probe on a new opening of the port finds an unframed instrument again.
    QTest::qWait(50);
    PtyClient probe(path);
    // Written raw and without open(): a plain reply shows that the framing left on by the last
    // client is gone. An immediate reopening is covered by clientGoneEndsTheSession.
    QVERIFY(probe.write("*idn?\n"));
    QCOMPARE(probe.line(), QByteArray("QVN,TarvoP9,000123,5.020\n"));
}

void TestTarvosimLinks::oneConnectionAtATime()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0"}));
    auto first = tcpClient(simulator.port);
    QVERIFY(first);
    QVERIFY(first->write("*idn?\n"));
    // The answer proves that the first client holds the session before the second one arrives.
    QVERIFY(!first->line().isEmpty());
    auto second = tcpClient(simulator.port);
    QVERIFY(second);
    QVERIFY(second->write("*idn?\n"));
    // The second connection succeeds and its request can be written, but it stays unanswered while
    // the first client is there.
    QVERIFY(!second->fill(200));
    first.reset();
    // The request is not repeated: the one written while waiting is kept and answered as soon as
    // the first client leaves.
    QCOMPARE(second->line(), QByteArray("QVN,TarvoP7,000123,4.160\n"));
}

void TestTarvosimLinks::ptyWaitsForTheOtherLink()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    Simulator simulator;
    // Both links are offered at once, but they share the one session.
    QVERIFY(simulator.start({"--tcp", "0", "--pty", directory.filePath("tty")}));
    auto tcp = tcpClient(simulator.port);
    QVERIFY(tcp);
    QVERIFY(tcp->write("*idn?\n"));
    QVERIFY(!tcp->line().isEmpty());
    PtyClient pty(simulator.ptyPath);
    QVERIFY(pty.write("*idn?\n"));
    // The terminal can be opened and written to at any time, so a waiting client notices only the
    // lack of an answer.
    QVERIFY(!pty.fill(200));
    tcp.reset();
    QCOMPARE(pty.line(), QByteArray("QVN,TarvoP7,000123,4.160\n"));
}

void TestTarvosimLinks::clientGoneEndsTheSession_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("local") << "local";
    QTest::newRow("pty reopened at once") << "pty";
}

// A client that goes while records stream takes its session along: the next one (on a pty, the
// next opening, however soon) finds the instrument unframed, in text format and silent. Held
// meanwhile, the simulator learns of the going and the coming together.

void TestTarvosimLinks::clientGoneEndsTheSession()
{
    QFETCH(QString, link);
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder) + QStringList{"--speed", "50"}));
    auto first = connectTo(link, simulator);
    QVERIFY(first);
    QVERIFY(first->open());
    QVERIFY(first->write("actn;simcount?\ncont on\n"));
    QCOMPARE(f32(first->blocks().value(0)), 1.0f);
    QCOMPARE(f32(first->blocks().value(0)), 2.0f);
    // While the simulator is stopped, the old client goes and the new one comes; the system holds
    // both events until SIGCONT. Without the stop it could handle the two one after the other, and
    // the harder case would not be tested.
    QVERIFY(simulator.signal(SIGSTOP));
    first.reset();
    auto next = connectTo(link, simulator);
    QVERIFY(simulator.signal(SIGCONT));
    // Checked only after SIGCONT, so that a failed connection does not end the test with the
    // simulator still stopped.
    QVERIFY(next);
    // Sent without open(). The plain "1" expected below, in place of "#111", shows that the text
    // format is back.
    QVERIFY(next->write("*idn?\n*opc?\n"));
    // Records the gone client left unread may precede, as on a real line.
    QVERIFY(next->waitFor([&] { return next->buffer.endsWith("QVN,TarvoP7,000123,4.160\n1\n"); }));
    next->buffer.clear();
    QVERIFY(!next->fill(200)); // 10 s of instrument time: 100 records, had the stream gone on
}

void TestTarvosimLinks::overlongLine_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("framed"); // the light framing of the P9 on a local socket
    QTest::addColumn<bool>("tailLater");
    QTest::newRow("one write") << "TarvoP7" << false << false;
    QTest::newRow("tail written later") << "TarvoP7" << false << true;
    QTest::newRow("light framing, tail written later") << "TarvoP9" << true << true;
}

// A line over the limit goes whole, up to its line feed; nothing of it is run, and no complaint
// quotes more than 80 characters of it.

void TestTarvosimLinks::overlongLine()
{
    QFETCH(QString, model);
    QFETCH(bool, framed);
    QFETCH(bool, tailLater);
    Simulator simulator;
    // Light framing is tested on the local socket and the unframed rows on TCP, so one flag
    // chooses the link as well.
    QVERIFY(simulator.start({framed ? "--local" : "--tcp", framed ? uniqueName() : "0", "--model", model}));
    std::unique_ptr<SocketClient> client = framed ? localClient(simulator.localName) : tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    if (framed)
        QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 0\n"));
    const auto send = [&](const QByteArray& text) { return client->write(framed ? lightFrame(1, text) : text); };
    // Reads one reply to a "mode?" that has already been sent. Anything other than a single block
    // gives -1, which matches no expected mode and fails the comparison. An eight-byte value is
    // read as the P9 sends it, a four-byte one as the P7 does.
    const auto mode = [&]() -> int64_t {
        QList<QByteArray> blocks;
        if (framed) {
            Packet packet;
            int used = 0;
            if (!client->lightPacket(packet) || BlockReader::take(packet.data, blocks, used) != BlockReader::Line)
                return -1;
        } else {
            blocks = client->blocks();
        }
        if (blocks.size() != 1)
            return -1;
        return blocks.first().size() == 8 ? i64(blocks.first()) : i32(blocks.first());
    };

    // 1048577 blanks, one more than 2 to the power of 20 and already over the limit without the
    // rest of the line.
    const QByteArray blanks((1 << 20) + 1, ' ');
    if (tailLater) {
        QVERIFY(send(blanks));
        // The complaint has to come before any line feed is sent, so the line is given up while it
        // is still arriving. The tail sent next belongs to it and must be dropped too.
        QVERIFY(simulator.errorsContain("line too long"));
        QVERIFY(send(";mode 7\nmode?\n"));
    } else {
        QVERIFY(send(blanks + ";mode 7\nmode?\n"));
    }
    // Mode 0 shows that ";mode 7" was not run, while the "mode?" after the line feed was answered
    // normally.
    QCOMPARE(mode(), int64_t(0));
    // 77 characters and three dots make up the 80 allowed.
    QVERIFY(simulator.errorsContain("tarvosim: line too long, dropped: '" + QByteArray(77, ' ') + "...'\n"));

    // A long line within the limit is run, and quoted shortened.
    const QByteArray symbol(100000, 'x');
    QVERIFY(send(symbol + "?;mode?\nmode 3\nmode?\n"));
    // The first line is ignored as a whole because of its unknown symbol, its "mode?" included.
    // Had that been answered, this would read 0 and not 3.
    QCOMPARE(mode(), int64_t(3));
    const QByteArray shown = QByteArray(77, 'x') + "...";
    // Line and symbol are both quoted, each cut to 80 characters. With the words around them the
    // message has 199 characters, just under the limit of 200 checked next.
    QVERIFY(simulator.errorsContain("tarvosim: '" + shown + "' ignored: unknown symbol '" + shown + "'\n"));
    for (const QByteArray& line : simulator.errors().split('\n'))
        QVERIFY2(line.size() < 200, line.left(200).constData());
}

void TestTarvosimLinks::interruptedAfterAConnection()
{
    QTemporaryDir folder;
    Simulator simulator;
    // Has to be set before start(), which launches the program.
    simulator.leakCheck = true;
    QVERIFY(simulator.start(linkArguments("pty", folder) + QStringList{"--tcp", "0", "--model", "TarvoP9", "--speed", "50"}));
    {
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        // Three records are read to be sure the stream is running when the block ends and the
        // client goes without stopping it.
        QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
        for (int record = 0; record < 3; ++record)
            QCOMPARE(client->blocks().size(), 2);
    }
    QVERIFY(QFileInfo(simulator.ptyPath).isSymLink());
    // An interrupt must lead to an orderly exit with status 0, even after a client left in the
    // middle of a stream.
    QCOMPARE(simulator.interrupt(), 0);
    // Any complaint on the error output fails the test; the first 2000 characters are shown.
    QVERIFY2(simulator.errors().isEmpty(), simulator.errors().left(2000).constData());
    // The link to the terminal existed before the interrupt and has to be removed on exit. A new
    // QFileInfo is made because one object may keep what it read earlier.
    QVERIFY(!QFileInfo(simulator.ptyPath).isSymLink());
}


// As these tests use timers and sockets but no windows, a main without a GUI is enough.
QTEST_GUILESS_MAIN(TestTarvosimLinks)
#include "test_tarvosim_links.moc"
