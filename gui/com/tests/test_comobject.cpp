// The communication worker over a scripted in-memory link: open sequence, framing, the pass
// loop's delivery of lines and blocks, and how failures end an attempt or a connection.
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/com/src/comthread.h"
#include "gui/com/src/streamprotocolfactory.h"
#include "gui/common/src/logger.h"
#include "gui/common/tests/errorcheck.h"

#include "fakelink.h"
#include "workerharness.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <QtTest>

using namespace gui::com;

namespace {

// Selects three things in these tests: the kind of connection parameters, the scripted
// identification reply and the framing. P7 data travels unframed, while the two P9 values differ
// in the link kind and so in the packet format.
enum class Protocol { P7, P9Light, P9Full };

// Both replies are 26 bytes long including the line feed. unknownStream() expects exactly that
// number in the log text, so changing the P7 text means changing it there too.
const QByteArray p7Idn = "Maker,TarvoP7,123456,1.23\n";
const QByteArray p9Idn = "Maker,TarvoP9,654321,2.01\n";
// Three commands of 6, 15 and 7 bytes, 28 in all. failedAttempt_data() builds its write budgets
// from these lengths, and a P9 connection sends the same three before its own setup.
const QByteArray openP7 = "*idn?\n:syst:lang qvn\nfrmt 1\n";
const QByteArray setupLight = "*QMSD lineterm LF\n*QMSD multi le 0\n";
const QByteArray setupFull = "*QMSD lineterm LF\n*QMSD multi le 1\n";

// The link kind alone separates the two P9 framings: a local socket gives the light one, TCP the
// full one. P7 shares TCP with full framing, so there the identification reply makes the
// difference.
std::unique_ptr<IConnectionParameters> parametersFor(Protocol protocol)
{
    if (protocol == Protocol::P9Light)
        return std::make_unique<ConnectionParametersUnix>();
    return std::make_unique<ConnectionParametersTCP>();
}

// Prepares a wire that speaks the generation of the protocol.
std::shared_ptr<FakeWire> wireFor(Protocol protocol)
{
    // Reply and last command have to agree with the protocol handed to makeWorker(), since the
    // worker picks its open sequence from the identification and the link kind. Tests may still
    // overwrite idnReply before opening.
    auto wire = std::make_shared<FakeWire>();
    if (protocol == Protocol::P7) {
        wire->idnReply = p7Idn;
        wire->lastOpenCommand = "frmt 1\n";
    } else {
        wire->idnReply = p9Idn;
        wire->lastOpenCommand = protocol == Protocol::P9Light ? setupLight : setupFull;
    }
    return wire;
}

// The instrument's side of the framing.
class InstrumentFramer
{
public:
    // For P7 no mux is made, and frame() hands the payload back untouched. With full framing the
    // packets are numbered by the mux, so consecutive packets of one connection must come from the
    // same framer.
    explicit InstrumentFramer(Protocol protocol) : m_protocol(protocol)
    {
        if (protocol == Protocol::P9Light)
            m_mux = std::make_unique<MuxP9Light>();
        else if (protocol == Protocol::P9Full)
            m_mux = std::make_unique<MuxP9Full>();
    }
    QByteArray frame(uint16_t streamId, const QByteArray& payload)
    {
        if (!m_mux)
            return payload;
        return m_mux->mux(streamId, payload.constData(), payload.size());
    }

private:
    Protocol m_protocol;
    // Null for P7, which is what frame() tests.
    std::unique_ptr<IMux> m_mux;
};

// The worker stays in the test's thread, so its slots can be called directly. The factory holds
// the wire by shared pointer, which lets a test read the output and the alive and closed flags
// after the link itself has been destroyed.
std::unique_ptr<ComObject> makeWorker(const std::shared_ptr<FakeWire>& wire, Protocol protocol)
{
    auto worker = std::make_unique<ComObject>();
    worker->setConnectionParameters(*parametersFor(protocol));
    // Parameters and factory have to be in place before openConnection(): once connected,
    // setConnectionParameters() throws, as secondAttemptIsRefused() checks.
    worker->setLinkFactory([wire](const IConnectionParameters&) { return new FakeLink(wire); });
    return worker;
}

// Stops the worker once the link has been quiet for a while, so a run() made in the test's
// own thread ends; a worker that never goes quiet is stopped by the safety limit.
void stopWhenQuiet(const std::shared_ptr<FakeWire>& wire, ComObject* worker, int emptyReads = 20)
{
    // Tests that expect an error pass 5000, so that the error comes well before the quiet stop. If
    // the error never came, run() would still return and the missing "fatal" event would fail the
    // test.
    wire->emptyReadsBeforeStop = emptyReads;
    // The callback keeps a bare pointer, so the worker must outlive every read of the wire.
    wire->onIdle = [worker] { worker->stop(); };
}

} // namespace

// Workers are driven in three ways here. Most tests call openConnection() and runPass()
// themselves, where an error reaches the test as an exception; some call run() in the test's
// thread, where it becomes a "fatal" event; the last two use a real thread and wait for queued
// signals. Each test builds its own wire and worker, so no state passes between them.
class TestComObject : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by the _data suffix and runs the slot once per row, so
    // the two names must be changed together.
    void openSequence_data();
    void openSequence();
    void failedAttempt_data();
    void failedAttempt();
    void identificationLength_data();
    void identificationLength();
    void secondAttemptIsRefused();
    void delivery_data();
    void delivery();
    void unknownStream_data();
    void unknownStream();
    void lateIdentification_data();
    void lateIdentification();
    void setupReplacesFilter();
    void resetStream();
    void resetUnknownStream();
    void runningError_data();
    void runningError();
    void stopSendsQueuedRequestsThenGtl();
    void failedRequestEndsConnection();
    void threadEndsAfterFailedAttempt();
    void threadedConnectionAndTearDown();
};

// The S1 row differs from the first only in model name and expected type: the commands and the
// unframed output stay those of P7. In the P9 rows the light packet is "abc" filled up to four
// bytes behind a four-byte header; full framing puts eight bytes before those same eight and four
// after them.
void TestComObject::openSequence_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("idn");
    QTest::addColumn<QByteArray>("expectedOpen");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("framedAbc");

    QTest::newRow("P7 over TCP") << int(Protocol::P7) << p7Idn << openP7 << int(gui::common::TarvoP7)
                                 << QByteArray("abc");
    QTest::newRow("S1 over TCP, P7 generation")
        << int(Protocol::P7) << QByteArray("Maker,TarvoS1,1,1.0\n") << openP7 << int(gui::common::TarvoS1)
        << QByteArray("abc");
    QTest::newRow("P9 over a local socket: light framing")
        << int(Protocol::P9Light) << p9Idn << QByteArray(openP7 + setupLight) << int(gui::common::TarvoP9)
        << QByteArray::fromHex("0300030061626300");
    QTest::newRow("P9 over TCP: full framing")
        << int(Protocol::P9Full) << p9Idn << QByteArray(openP7 + setupFull) << int(gui::common::TarvoP9)
        << QByteArray::fromHex("C083BC370000106A0300030061626300465379D9");
}

void TestComObject::openSequence()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, idn);
    QFETCH(QByteArray, expectedOpen);
    QFETCH(int, type);
    QFETCH(QByteArray, framedAbc);

    auto wire = wireFor(Protocol(protocol));
    // Replaces the reply chosen by wireFor(), since the S1 row speaks the P7 sequence under
    // another model name.
    wire->idnReply = idn;
    auto worker = makeWorker(wire, Protocol(protocol));
    // openConnection() emits the signal before it returns, so the spy must already be listening.
    QSignalSpy attempts(worker.get(), &ComObject::finishedConnectionAttempt);

    QVERIFY(worker->openConnection());
    QCOMPARE(attempts.count(), 1);
    QVERIFY(worker->isConnected());
    QVERIFY(worker->errorString().isEmpty());
    QCOMPARE(wire->output(), expectedOpen);
    QCOMPARE(worker->deviceIdn().tarvoType(), type);
    QCOMPARE(worker->deviceIdn().idn(), QString::fromLatin1(idn));
    QCOMPARE(worker->connectionParameters().connectionType(), parametersFor(Protocol(protocol))->connectionType());

    const auto manager = worker->streamIdManager();
    QVERIFY(manager);
    if (Protocol(protocol) == Protocol::P7)
        QVERIFY(dynamic_cast<StreamIdManagerP7*>(manager.get()));
    else
        QVERIFY(dynamic_cast<StreamIdManagerP9*>(manager.get()));

    // The first request goes out framed as the generation and link kind require.
    worker->queryLine(3, "abc");
    // Stream 3 has no filter here: sending does not need one, only receiving does. The output is
    // compared from the end of the open sequence on, so exactly one packet may follow it. For P7
    // the stream number leaves no trace in the bytes.
    worker->runPass();
    QCOMPARE(wire->output().mid(expectedOpen.size()), framedAbc);
}

void TestComObject::failedAttempt_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("idn");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("writeBudget");
    QTest::addColumn<QString>("reason");

    // The write budget is the total number of bytes the wire accepts over the whole attempt; -1
    // sets no limit.
    const int all = -1;
    QTest::newRow("link does not open") << int(Protocol::P7) << p7Idn << false << all << "cannot open TCP connection";
    QTest::newRow("identification request cut short")
        << int(Protocol::P7) << p7Idn << true << 3 << "error writing '*idn?\\n' to the device: written 3 of 6 bytes";
    // Only three fields, so parsing the line fails before the model is looked at. The expected
    // text stops ahead of the closing quote because reasons are matched as substrings.
    QTest::newRow("identification not of four fields")
        << int(Protocol::P7) << QByteArray("Maker,TarvoP7,1\n") << true << all << "invalid idn string: 'Maker,TarvoP7,1";
    QTest::newRow("model unknown") << int(Protocol::P7) << QByteArray("Maker,TarvoQ3,1,1.0\n") << true << all
                                   << "string value: TarvoQ3";
    // This name gets past the conversion that rejects TarvoQ3 and is refused later as a device,
    // hence the different message.
    QTest::newRow("invalid model") << int(Protocol::P7) << QByteArray("Maker,InvalidTarvoType,1,1.0\n") << true << all
                                   << "unsupported device 'Maker,InvalidTarvoType,1,1.0' from 'Maker'";
    // Budgets add up the commands sent whole plus the part of the one cut short. Here 6 bytes pay
    // for the identification request and 10 of the 15 bytes of the language command still go out;
    // the last row lets 6 + 15 + 7 through and then 20 of 35.
    QTest::newRow("language command cut short")
        << int(Protocol::P7) << p7Idn << true << 6 + 10 << "error writing ':syst:lang qvn\\n' to the device: written 10 of 15";
    QTest::newRow("format command cut short")
        << int(Protocol::P7) << p7Idn << true << 6 + 15 + 5 << "error writing 'frmt 1\\n' to the device: written 5 of 7";
    QTest::newRow("P9 setup cut short")
        << int(Protocol::P9Full) << p9Idn << true << 6 + 15 + 7 + 20
        << "error writing '*QMSD lineterm LF\\n*QMSD multi le 1\\n' to the device: written 20 of 35";
}

void TestComObject::failedAttempt()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, idn);
    QFETCH(bool, opens);
    QFETCH(int, writeBudget);
    QFETCH(QString, reason);

    auto wire = wireFor(Protocol(protocol));
    wire->idnReply = idn;
    wire->openResult = opens;
    wire->writeBudget = writeBudget;
    auto worker = makeWorker(wire, Protocol(protocol));
    // Attached before opening, so that the attempt itself is recorded. The exact comparison below
    // also proves that a failed attempt emits neither "fatal" nor "stopped".
    Recorder recorder(worker.get());

    QVERIFY(!worker->openConnection());
    QCOMPARE(recorder.events, QStringList{"attempt"});
    QVERIFY(!worker->isConnected());
    QVERIFY2(worker->errorString().contains(reason), qPrintable(worker->errorString()));
    // The error is reported once, with the same text that errorString() keeps for later.
    QCOMPARE(recorder.errors, QStringList{worker->errorString()});
    QVERIFY(!worker->streamIdManager());
    QVERIFY_THROWS_EXCEPTION(base::ErrorMessage, worker->connectionParameters());
    // The link is closed and gone before the attempt is reported.
    QVERIFY(!wire->alive);
    // A link that never opened has nothing to close, so only its destruction is required in that
    // row.
    if (opens)
        QVERIFY(wire->closed);
}

void TestComObject::identificationLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("opens");
    QTest::newRow("99 characters and a line feed fit") << 99 << true;
    QTest::newRow("100 characters before the line feed do not") << 100 << false;
}

void TestComObject::identificationLength()
{
    QFETCH(int, length);
    QFETCH(bool, opens);

    QByteArray idn = "Maker,TarvoP7,1,";
    // The prefix has 16 characters, so length 99 adds 83 digits and a line feed, 100 bytes in all,
    // and length 100 makes it 101. The digits extend the fourth field, which keeps the line well
    // formed: only its length can make it fail.
    idn += QByteArray(length - idn.size(), '7') + '\n';
    auto wire = wireFor(Protocol::P7);
    wire->idnReply = idn;
    auto worker = makeWorker(wire, Protocol::P7);
    QCOMPARE(worker->openConnection(), opens);
    QCOMPARE(worker->deviceIdn().isValid(), opens);
    // The overlong line is reported as no line received, not as a malformed identification.
    if (!opens)
        QVERIFY(worker->errorString().startsWith("no identification line"));
}

void TestComObject::secondAttemptIsRefused()
{
    auto wire = wireFor(Protocol::P7);
    auto worker = makeWorker(wire, Protocol::P7);
    QSignalSpy attempts(worker.get(), &ComObject::finishedConnectionAttempt);
    QVERIFY(worker->openConnection());
    // Taken before the second call, to show that the refusal writes nothing. It is not reported as
    // an attempt either: the caller learns of it only from the return value, and the running
    // connection stays as it was.
    const QByteArray written = wire->output();

    QVERIFY(!worker->openConnection());
    QVERIFY_THROWS_EXCEPTION(base::ErrorMessage, worker->setConnectionParameters(ConnectionParametersTCP()));
    QCOMPARE(attempts.count(), 1);
    QVERIFY(worker->isConnected());
    QCOMPARE(wire->output(), written);
}

void TestComObject::delivery_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<int>("readChunk");

    // Three framings times three read sizes make nine rows. A chunk of 1 << 20 exceeds the whole
    // input, so a read takes all there is; the 1-byte and 7-byte reads cut through packet headers,
    // block lengths and payloads.
    const QList<std::pair<const char*, Protocol>> protocols = {
        {"P7", Protocol::P7}, {"P9 light", Protocol::P9Light}, {"P9 full", Protocol::P9Full}};
    for (const auto& [name, protocol] : protocols) {
        QTest::addRow("%s, whole reads", name) << int(protocol) << (1 << 20);
        QTest::addRow("%s, 1-byte reads", name) << int(protocol) << 1;
        QTest::addRow("%s, 7-byte reads", name) << int(protocol) << 7;
    }
}

// Lines and blocks come out per stream, in order, whatever the reads cut them into.
void TestComObject::delivery()
{
    QFETCH(int, protocol);
    QFETCH(int, readChunk);
    const auto proto = Protocol(protocol);

    auto wire = wireFor(proto);
    auto worker = makeWorker(wire, proto);
    QVERIFY(worker->openConnection());
    // Attached after opening, so the list starts with the data and has no "attempt" entry.
    Recorder recorder(worker.get());

    InstrumentFramer instrument(proto);
    QStringList expected;
    if (proto == Protocol::P7) {
        worker->setupNewStream(0, false);
        worker->runPass();
        // In a block header the first digit tells how many length digits follow: "#15hello" has
        // one, giving 5 bytes. The second line holds two blocks, "abc" and "de", which line mode
        // joins into "abcde".
        wire->send(instrument.frame(0, "#15hello\n#13abc#12de\n"));
        expected << "line 0 hello"
                 << "line 0 abcde";
    } else {
        // Stream 3 collects whole lines, stream 4 passes each block on as it completes and marks
        // the line feed with "end". The expected list below relies on this difference.
        worker->setupNewStream(3, false);
        worker->setupNewStream(4, true);
        worker->runPass();
        // Replies of two streams interleaved, one of them split over packets.
        wire->send(instrument.frame(4, "#13abc#1"));
        // Arrives while stream 4 is stuck after "#1", in the middle of a block header. Each stream
        // must keep its own parser state, or this line would be taken as the rest of that header.
        wire->send(instrument.frame(3, "#15hello\n"));
        // Begins with the missing length digit 2 and "de". The next block, "#211", has two length
        // digits and 11 bytes of data, "twelve byte".
        wire->send(instrument.frame(4, "2de\n#211twelve byte\n"));
        wire->send(instrument.frame(3, "#11x\n"));
        expected << "block 4 abc"
                 << "line 3 hello"
                 << "block 4 de"
                 << "end 4"
                 << "block 4 twelve byte"
                 << "end 4"
                 << "line 3 x";
    }
    // Set only now, so the small reads apply to this data and not to the open sequence.
    wire->readChunk = readChunk;
    // The input is about a hundred bytes at most, so even 1-byte reads end far below the limit. A
    // worker that stopped reading would fail the comparison instead of hanging the test.
    for (int pass = 0; pass < 5000 && !wire->input.isEmpty(); ++pass)
        worker->runPass();
    // The loop ends once the wire is empty; one more pass lets out whatever the worker may still
    // hold.
    worker->runPass();
    QCOMPARE(recorder.events, expected);
}

void TestComObject::unknownStream_data()
{
    // The first pattern accepts the ids in either order, so the test does not depend on how the
    // worker lists its streams.
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QList<int>>("streams");
    QTest::addColumn<QString>("pattern");
    // An empty pattern: the data is dropped with a log line, and the connection goes on.
    QTest::newRow("P9, two streams set up") << int(Protocol::P9Light) << QList<int>{3, 5}
                                            << R"(unknown stream id 4 in \((3, 5|5, 3)\)$)";
    QTest::newRow("P9, none set up") << int(Protocol::P9Light) << QList<int>{} << QString();
    QTest::newRow("P7, none set up") << int(Protocol::P7) << QList<int>{} << QString();
}

// Data for a stream that has no filter ends the connection, unless nothing has been asked on it
// yet: then it answers a request of an attempt given up before, and is dropped.
void TestComObject::unknownStream()
{
    QFETCH(int, protocol);
    QFETCH(QList<int>, streams);
    QFETCH(QString, pattern);
    const auto proto = Protocol(protocol);
    // P7 bytes carry no stream number and all belong to stream 0. For P9, 4 is an id outside the
    // set {3, 5} of the first row.
    const uint16_t stray = proto == Protocol::P7 ? 0 : 4;

    auto wire = wireFor(proto);
    auto worker = makeWorker(wire, proto);
    QVERIFY(worker->openConnection());
    Recorder recorder(worker.get());
    QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    for (int id : streams)
        worker->setupNewStream(uint16_t(id), false);
    // A late identification, as the instrument sends it in text before the data format.
    InstrumentFramer instrument(proto);
    wire->send(instrument.frame(stray, "Maker,TarvoP7,123456,1.23\n"));
    // errorOf() gives the text of the exception, or a null string if none was thrown. runPass()
    // lets the error through to its caller; run() is what turns it into a report.
    const QString message = testsupport::errorOf([&] { worker->runPass(); });
    if (!pattern.isEmpty()) {
        QVERIFY2(!message.isNull(), "data for a stream without filter was taken");
        QVERIFY2(QRegularExpression(pattern).match(message).hasMatch(), qPrintable(message));
        return;
    }
    QVERIFY2(message.isNull(), qPrintable(message));
    // The logger is a shared instance, so other lines may have been logged too; the newest one has
    // to be the drop.
    const QString line = logged.isEmpty() ? QString() : logged.last().first().toString();
    QVERIFY2(line.contains(QStringLiteral("dropped 26 bytes on stream %1 that no request of this connection asked for: "
                                          "'Maker,TarvoP7,123456,1.23\\n'")
                               .arg(stray)),
             qPrintable(line));
    // What the connection asks for afterwards reaches it.
    worker->setupNewStream(stray, false);
    // Stream and framer are the ones used for the dropped data, so this also proves that the drop
    // left the packet numbering and the parser usable.
    wire->send(instrument.frame(stray, "#12ok\n"));
    worker->runPass();
    QCOMPARE(recorder.events, QStringList{QStringLiteral("line %1 ok").arg(stray)});
}

void TestComObject::lateIdentification_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<int>("dropped");
    QTest::newRow("P7, whole") << int(Protocol::P7) << QList<QByteArray>{p7Idn + "#12ok\n"} << 1;
    // Two identifications cut into three parts: 4 bytes; then 22 that complete the first plus 20
    // of the second; then the last 6 followed by the answer. Two drops are expected, so they are
    // counted by line and not by read, and an incomplete line has to be held until its end
    // arrives.
    QTest::newRow("P7, split, twice") << int(Protocol::P7)
                                      << QList<QByteArray>{p7Idn.left(4), p7Idn.mid(4) + p7Idn.left(20), p7Idn.mid(20) + "#12ok\n"}
                                      << 2;
    QTest::newRow("P9") << int(Protocol::P9Light) << QList<QByteArray>{p9Idn, "#12ok\n"} << 1;
    QTest::newRow("P7, answer only") << int(Protocol::P7) << QList<QByteArray>{"#12ok\n"} << 0;
}

// What a given-up attempt asked for comes before this connection's answers, and may come after
// its streams are set up (the instrument answered late): dropped, and the answer that follows
// reaches its stream.
void TestComObject::lateIdentification()
{
    QFETCH(int, protocol);
    QFETCH(QList<QByteArray>, parts);
    QFETCH(int, dropped);
    const auto proto = Protocol(protocol);
    const uint16_t stream = proto == Protocol::P7 ? 0 : 4;

    auto wire = wireFor(proto);
    auto worker = makeWorker(wire, proto);
    QVERIFY(worker->openConnection());
    Recorder recorder(worker.get());
    QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    worker->setupNewStream(stream, false);
    worker->runPass();
    InstrumentFramer instrument(proto);
    for (const QByteArray& part : parts) {
        wire->send(instrument.frame(stream, part));
        // Each part gets a pass of its own, so a cut between parts is also a cut between passes.
        const QString message = testsupport::errorOf([&] { worker->runPass(); });
        QVERIFY2(message.isNull(), qPrintable(message));
    }
    // Only lines with the drop message count, as the shared logger may carry others.
    int drops = 0;
    for (const QList<QVariant>& line : logged)
        drops += line.first().toString().contains(QStringLiteral("that no request of this connection asked for")) ? 1 : 0;
    QCOMPARE(drops, dropped);
    QCOMPARE(recorder.events, QStringList{QStringLiteral("line %1 ok").arg(stream)});
}

void TestComObject::setupReplacesFilter()
{
    auto wire = wireFor(Protocol::P7);
    auto worker = makeWorker(wire, Protocol::P7);
    QVERIFY(worker->openConnection());
    Recorder recorder(worker.get());
    worker->setupNewStream(0, false);
    // Announces 5 bytes but brings 3. If the old filter survived, the next data would complete it
    // as "hel#1" instead of starting a new block.
    wire->send("#15hel");
    worker->runPass();
    // The half line held by the old filter is gone with it.
    worker->setupNewStream(0, true);
    wire->send("#12ok\n");
    worker->runPass();
    QCOMPARE(recorder.events, (QStringList{"block 0 ok", "end 0"}));
}

void TestComObject::resetStream()
{
    auto wire = wireFor(Protocol::P9Full);
    auto worker = makeWorker(wire, Protocol::P9Full);
    QVERIFY(worker->openConnection());
    Recorder recorder(worker.get());
    worker->setupNewStream(3, false);
    const qsizetype before = wire->output().size();
    worker->resetStream(3);
    worker->runPass();
    QByteArray framed = wire->output().mid(before);
    // A 12-byte header, the 9 bytes of "cont off\n" filled up to 12, and a 4-byte trailer. The
    // stream number begins at offset 8 with its low byte, which is checked below.
    QCOMPARE(framed.size(), 12 + 12 + 4);
    QCOMPARE(framed.mid(12, 9), QByteArray("cont off\n"));
    QCOMPARE(uint8_t(framed.at(8)), uint8_t(3));
    // The stream still has its filter.
    wire->send(InstrumentFramer(Protocol::P9Full).frame(3, "#11y\n"));
    worker->runPass();
    QCOMPARE(recorder.events, QStringList{"line 3 y"});
}

// A slot's error belongs to the connection: the next pass raises it.
void TestComObject::resetUnknownStream()
{
    auto wire = wireFor(Protocol::P7);
    auto worker = makeWorker(wire, Protocol::P7);
    QVERIFY(worker->openConnection());
    // The call itself returns normally even though stream 7 was never set up; the error waits for
    // runPass().
    worker->resetStream(7);
    QVERIFY_THROWS_EXCEPTION(base::ErrorMessage, worker->runPass());
    // Repeated because the macro above checks only the exception type, not its text. With no
    // stream set up, the message ends at the id, without the list in brackets seen in other tests.
    QVERIFY(testsupport::errorOf([&] {
                worker->resetStream(7);
                worker->runPass();
            }).endsWith("stream filter error: unknown stream id 7"));
}

void TestComObject::runningError_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<QString>("reason");

    // Each row's packets come from a new instrument framer, numbered from 0.
    const auto good = [] { return InstrumentFramer(Protocol::P9Full).frame(3, "#12ok\n"); };
    // Frames a packet and throws it away, so the one returned is number 1 and follows good(),
    // which is number 0. Without this the rows below would fail on the sequence instead of the
    // fault they are meant to show.
    const auto second = [](uint16_t streamId) {
        InstrumentFramer framer(Protocol::P9Full);
        framer.frame(3, "#12ok\n");
        return framer.frame(streamId, "#11z\n");
    };
    QByteArray badMagic = second(3);
    badMagic[0] = char(0x11);
    QByteArray badChecksum = second(3);
    // Flips a single bit in the trailer, leaving header and payload intact, so only the checksum
    // comparison can fail.
    badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 0x40);
    // Packets 0 and 1 are discarded and number 2 is kept. After good() the receiver expects 1,
    // hence "missing packet 0 -> 2".
    InstrumentFramer skipping(Protocol::P9Full);
    skipping.frame(3, "");
    skipping.frame(3, "");
    const QByteArray skipped = skipping.frame(3, "#11z\n");

    const QStringList ok{"line 3 ok"};
    // Counting from 0, the second block starts at 9 and its data "ab" ends at 13, so 'X' at 14
    // stands where a new block or a line feed should be. The position runs on across lines.
    QTest::newRow("P7 parser error") << int(Protocol::P7) << QByteArray("#15hello\n#12abXYZ") << QStringList{"line 0 hello"}
                                     << "binary parser error on char #14('X')";
    QTest::newRow("P9 magic number") << int(Protocol::P9Full) << QByteArray(good() + badMagic) << ok << "magic number error";
    QTest::newRow("P9 packet checksum") << int(Protocol::P9Full) << QByteArray(good() + badChecksum) << ok
                                        << "packet checksum error";
    QTest::newRow("P9 sequence") << int(Protocol::P9Full) << QByteArray(good() + skipped) << ok << "missing packet 0 -> 2";
    QTest::newRow("P9 unknown stream") << int(Protocol::P9Full) << QByteArray(good() + second(9)) << ok
                                       << "stream filter error: unknown stream id 9 in (3)";
    QTest::newRow("P7 peer lost") << int(Protocol::P7) << QByteArray("#12ok\n") << QStringList{"line 0 ok"}
                                  << "connection lost";
}

// An error while running ends the connection, not the program: the lines before it stay
// delivered, the error is reported, the link is closed.
void TestComObject::runningError()
{
    QFETCH(int, protocol);
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, delivered);
    QFETCH(QString, reason);

    auto wire = wireFor(Protocol(protocol));
    // The data has to be scripted beforehand, because run() occupies the test's thread until the
    // worker ends.
    wire->afterOpen = stream;
    // The reason column doubles as the switch for the row in which the peer goes away after its
    // last byte.
    wire->loseAfterInput = reason == "connection lost";
    auto worker = makeWorker(wire, Protocol(protocol));
    stopWhenQuiet(wire, worker.get(), 5000);
    // Set up before the connection exists: the filter must survive the opening, or the good line
    // would not be delivered.
    worker->setupNewStream(Protocol(protocol) == Protocol::P7 ? 0 : 3, false);
    Recorder recorder(worker.get());

    worker->run();

    QCOMPARE(recorder.events, (QStringList{"attempt"} + delivered + QStringList{"fatal", "stopped"}));
    QVERIFY2(worker->errorString().contains(reason), qPrintable(worker->errorString()));
    QCOMPARE(recorder.errors, QStringList{worker->errorString()});
    QVERIFY(!worker->isConnected());
    QVERIFY(!wire->alive);
    QVERIFY(wire->closed);
    // The farewell is sent even after an error. It also goes out unframed with full framing, since
    // a packet would end in its checksum and not in the line feed.
    QVERIFY(wire->output().endsWith("gtl\n"));
}

void TestComObject::stopSendsQueuedRequestsThenGtl()
{
    auto wire = wireFor(Protocol::P7);
    auto worker = makeWorker(wire, Protocol::P7);
    Recorder recorder(worker.get());
    // Queued in this thread's event queue, so it runs only once run() processes events. The slot
    // is looked up by name at run time; name and argument types must match its declaration.
    QMetaObject::invokeMethod(worker.get(), "queryLine", Qt::QueuedConnection, Q_ARG(uint16_t, 0),
                              Q_ARG(QByteArray, QByteArray("*opc?\n")));
    // Asked to stop before it opened: it still connects, sends what was queued, then leaves.
    worker->stop();
    worker->run();
    QCOMPARE(recorder.events, (QStringList{"attempt", "stopped"}));
    QCOMPARE(wire->output(), openP7 + "*opc?\ngtl\n");
    QVERIFY(worker->errorString().isEmpty());
    QVERIFY(!wire->alive);
}

// A request that does not go out whole ends the connection with a report, like any other
// error while running.
void TestComObject::failedRequestEndsConnection()
{
    auto wire = wireFor(Protocol::P7);
    // The open sequence uses 28 bytes, which leaves 2 of the 6 bytes of "*opc?\n".
    wire->writeBudget = int(openP7.size()) + 2;
    auto worker = makeWorker(wire, Protocol::P7);
    stopWhenQuiet(wire, worker.get(), 5000);
    Recorder recorder(worker.get());
    QMetaObject::invokeMethod(worker.get(), "queryLine", Qt::QueuedConnection, Q_ARG(uint16_t, 0),
                              Q_ARG(QByteArray, QByteArray("*opc?\n")));
    worker->run();
    // Unlike a failed attempt, the connection did open, so "attempt" is followed by "fatal" and
    // "stopped".
    QCOMPARE(recorder.events, (QStringList{"attempt", "fatal", "stopped"}));
    QVERIFY2(worker->errorString().endsWith("error querying line in thread: written 2 instead of 6"),
             qPrintable(worker->errorString()));
    QVERIFY(!wire->alive);
}

void TestComObject::threadEndsAfterFailedAttempt()
{
    auto wire = wireFor(Protocol::P7);
    // Ends in a line feed, so the line counts as received and fails at once on its content,
    // without waiting for the identification timeout.
    wire->idnReply = "not an identification\n";
    ThreadedWorker threaded(ConnectionParametersTCP(), [wire](const IConnectionParameters&) { return new FakeLink(wire); });
    threaded.thread.start();

    QTRY_COMPARE_WITH_TIMEOUT(threaded.recorder->events, QStringList{"attempt"}, 60000);
    // The worker can still be read here because a failed attempt emits no "stopped", the signal
    // after which it is deleted.
    QVERIFY(!threaded.worker->isConnected());
    QVERIFY(threaded.worker->errorString().contains("invalid idn string"));
    // Nothing is left running: the thread ends by itself.
    QVERIFY(threaded.thread.wait(60000));
    QVERIFY(!wire->alive);
}

void TestComObject::threadedConnectionAndTearDown()
{
    auto wire = wireFor(Protocol::P9Full);
    ThreadedWorker threaded(ConnectionParametersTCP(), [wire](const IConnectionParameters&) { return new FakeLink(wire); });
    // Valid only until "stopped" has been handled; after that the test may look at the guard but
    // not at this pointer.
    ComObject* worker = threaded.worker;
    threaded.thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(threaded.recorder->events, QStringList{"attempt"}, 60000);
    QVERIFY(worker->isConnected());

    // Requests travel as queued calls, replies as queued signals.
    QMetaObject::invokeMethod(worker, "setupNewStream", Qt::QueuedConnection, Q_ARG(uint16_t, 3), Q_ARG(bool, false));
    // The request travels on stream 1 and names stream 3, set up just before, as the one to carry
    // the answer.
    QMetaObject::invokeMethod(worker, "queryLine", Qt::QueuedConnection, Q_ARG(uint16_t, 1),
                              Q_ARG(QByteArray, QByteArray("*opc? @> 3\n")));
    // Waiting for the request before answering keeps the order of a real exchange and ensures that
    // the filter, queued earlier, is in place.
    QTRY_VERIFY_WITH_TIMEOUT(wire->output().contains("*opc? @> 3\n"), 60000);
    wire->send(InstrumentFramer(Protocol::P9Full).frame(3, "#111\n"));
    QTRY_COMPARE_WITH_TIMEOUT(threaded.recorder->events, (QStringList{"attempt", "line 3 1"}), 60000);

    // Called directly from the test's thread while the worker runs in its own, unlike the queued
    // requests above.
    worker->stop();
    QTRY_COMPARE_WITH_TIMEOUT(threaded.recorder->events.last(), QString("stopped"), 60000);
    QVERIFY(threaded.thread.wait(60000));
    QVERIFY(wire->output().endsWith("gtl\n"));
    QVERIFY(!wire->alive);
    // The guard turns null when the worker is destroyed, so this shows that the tear-down deleted
    // it.
    QVERIFY(threaded.guard.isNull());
}

// Supplies the application object and main(). The QTRY macros keep processing events while they
// wait, which is how queued signals from the worker threads reach the recorders.
QTEST_MAIN(TestComObject)
#include "test_comobject.moc"
