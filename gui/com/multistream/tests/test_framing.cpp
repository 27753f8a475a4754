/*
 * Checks the three wire framings from both ends: packets from a multiplexer are compared with
 * fixed bytes or fed to the matching demultiplexer, whose streams are then read and consumed.
 * feed() returns how many bytes it used and the caller drops them before the next call; 0 means
 * that more bytes are needed. P9 Full also follows packet numbers, so steps that share a mux and a
 * demux depend on their order. Errors are compared by the text that errorOf returns.
 */
#include "gui/com/multistream/src/demux.h"
#include "gui/com/multistream/src/mux.h"
#include "gui/common/tests/errorcheck.h"
#include "testhelpers.h"

#include <QScopedPointer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace gui::com;
using testhelpers::bytes;
using testhelpers::WorkerLoop;
using testsupport::errorOf;

namespace {

// Unscoped, so the values convert to int, the type of the "framing" test column.
enum Framing { P7, P9Light, P9Full };

// Values other than P7 and P9Light give P9 Full. Each new P9 Full mux numbers its packets from 0.
std::unique_ptr<IMux> makeMux(int framing)
{
    switch (framing) {
    case P7: return std::make_unique<MuxP7>();
    case P9Light: return std::make_unique<MuxP9Light>();
    default: return std::make_unique<MuxP9Full>();
    }
}

std::unique_ptr<IDemux> makeDemux(int framing)
{
    switch (framing) {
    case P7: return std::make_unique<DemuxP7>();
    case P9Light: return std::make_unique<DemuxP9Light>();
    default: return std::make_unique<DemuxP9Full>();
    }
}

QByteArray muxOf(IMux& mux, uint16_t stream, const QByteArray& data)
{
    return mux.mux(stream, data.constData(), data.size());
}

// 12 header bytes, 3 data bytes, 1 zero byte that pads the data to a multiple of four and a 4 byte
// trailer make 20. The error tests damage copies of this packet at fixed offsets.
const QByteArray fullAbc = bytes({0xC0, 0x83, 0xBC, 0x37, 0x00, 0x00, 0x10, 0x6A, 0x03, 0x00, 0x03, 0x00,
                                  0x61, 0x62, 0x63, 0x00, 0x46, 0x53, 0x79, 0xD9});
// Bytes 4 and 5 hold the packet number, here 1, so this matches only the second packet of a mux.
// Without data there is no padding: 12 + 4 = 16 bytes.
const QByteArray fullEmpty = bytes({0xC0, 0x83, 0xBC, 0x37, 0x01, 0x00, 0xD1, 0x56, 0x03, 0x00, 0x00, 0x00,
                                    0xDC, 0xD1, 0xC6, 0xAB});

// Compares the end of each message, as the logger puts a prefix before the text.
int countWarnings(const QSignalSpy& spy)
{
    int count = 0;
    for (const QList<QVariant>& arguments : spy)
        count += arguments.at(0).toString().endsWith(QStringLiteral("suspicious empty multistream packet"));
    return count;
}

} // namespace

class TestFraming : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the test slots, so the log directory is set before a test causes a
    // log line.
    void initTestCase() { testhelpers::useTemporaryLogDirectory(); }

    void muxExamples();
    void setupCommands();
    void oversizedRequests();
    void roundTrip_data();
    void roundTrip();
    void repliesSplitAnywhere_data();
    void repliesSplitAnywhere();

    void fullFeedWaitsForWholePacket();
    void fullErrors_data();
    void fullErrors();
    void fullErrorWithHeaderOnly();
    void sequenceWraps();
    void emptyPacket_data();
    void emptyPacket();
    void consumeAndStreams_data();
    void consumeAndStreams();
    void p7Streams();
};

void TestFraming::muxExamples()
{
    MuxP9Full full;
    QCOMPARE(muxOf(full, 3, "abc"), fullAbc);
    QCOMPARE(muxOf(full, 3, QByteArray()), fullEmpty);

    MuxP9Light light;
    QCOMPARE(muxOf(light, 3, "abc"), bytes({0x03, 0x00, 0x03, 0x00, 0x61, 0x62, 0x63, 0x00}));
    // Four data bytes need no padding. The low byte of 0x1234 comes first.
    QCOMPARE(muxOf(light, 0x1234, "wxyz"), bytes({0x34, 0x12, 0x04, 0x00, 'w', 'x', 'y', 'z'}));

    MuxP7 p7;
    QCOMPARE(muxOf(p7, 9, "*idn?\n"), QByteArray("*idn?\n"));
}

void TestFraming::setupCommands()
{
    QCOMPARE(MuxP7().setupCommands(), QByteArray());
    QCOMPARE(MuxP9Light().setupCommands(), QByteArray("*QMSD lineterm LF\n*QMSD multi le 0\n"));
    QCOMPARE(MuxP9Full().setupCommands(), QByteArray("*QMSD lineterm LF\n*QMSD multi le 1\n"));
    QCOMPARE(MuxP9Light().fullFraming(), 0);
    QCOMPARE(MuxP9Full().fullFraming(), 1);
}

void TestFraming::oversizedRequests()
{
    // The length field has 16 bits, so 65535 is the largest size a P9 packet can state.
    const QByteArray largest(65535, 'q');
    const QByteArray tooLong(65536, 'q');
    const QString refused = QStringLiteral("request of 65536 bytes for stream 7 does not fit into one packet (at most 65535 bytes)");

    MuxP9Full full;
    QCOMPARE(errorOf([&] { muxOf(full, 7, tooLong); }), refused);
    // A refused request uses no sequence number.
    const QByteArray packet = muxOf(full, 7, largest);
    // 65535 leaves remainder 3 when divided by 4, so one padding byte is added.
    QCOMPARE(packet.size(), 12 + 65535 + 1 + 4);
    QCOMPARE(packet.mid(4, 2), bytes({0, 0}));
    QCOMPARE(packet.mid(10, 2), bytes({0xFF, 0xFF}));
    DemuxP9Full demux;
    QCOMPARE(demux.feed(packet), int(packet.size()));
    QCOMPARE(demux.streamData(7), largest);

    MuxP9Light light;
    QCOMPARE(errorOf([&] { muxOf(light, 7, tooLong); }), refused);
    QCOMPARE(muxOf(light, 7, largest).size(), 4 + 65535 + 1);

    // The P7 framing has no length field: nothing is cut.
    MuxP7 p7;
    QCOMPARE(muxOf(p7, 0, tooLong), tooLong);
}

void TestFraming::roundTrip_data()
{
    QTest::addColumn<int>("framing");
    QTest::newRow("P9 Light") << int(P9Light);
    QTest::newRow("P9 Full") << int(P9Full);
}

// Lengths 1 to 9 cover paddings of 0 to 3 bytes. Length 5 gives 4 + 8 = 12 bytes in P9 Light and
// 12 + 8 + 4 = 24 in P9 Full. Mux and demux serve all lengths, so the packet numbers continue
// without a gap.
void TestFraming::roundTrip()
{
    QFETCH(int, framing);
    auto mux = makeMux(framing);
    auto demux = makeDemux(framing);
    for (int length = 1; length <= 9; ++length) {
        const QByteArray data(length, char('0' + length));
        const uint16_t stream = uint16_t(length * 1000);
        const QByteArray packet = muxOf(*mux, stream, data);
        QCOMPARE(packet.size() % 4, 0);
        // Bytes behind the packet must be neither counted nor kept, since the next feed starts
        // with a new packet.
        QCOMPARE(demux->feed(packet + "trailing"), int(packet.size()));
        QCOMPARE(demux->streamData(stream), data);
    }
}

void TestFraming::repliesSplitAnywhere_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<bool>("blockMode");
    QTest::newRow("P7 lines") << int(P7) << false;
    QTest::newRow("P9 Light lines") << int(P9Light) << false;
    QTest::newRow("P9 Full lines") << int(P9Full) << false;
    QTest::newRow("P9 Full blocks") << int(P9Full) << true;
}

// Replies cut over packets at odd places, the wire bytes cut at every position.
void TestFraming::repliesSplitAnywhere()
{
    QFETCH(int, framing);
    QFETCH(bool, blockMode);

    // A block is '#', the number of length digits, the length and the data. #15 therefore covers
    // the line feed and the '#' in its five bytes, while a line feed outside a block ends the
    // line.
    const QByteArray replyA = "#13abc#12de\n#10\n#15h\nl#o\n";
    const QByteArray replyB = "#211\n\n\n#\n\n\n#\n\n\n#10#11z\n";
    // These cuts take 13 of the 25 bytes and the sixth turn takes the other 12. In the P9 framings
    // the 0 makes an empty packet in the middle of a block.
    const QList<int> cutsA{1, 3, 0, 7, 2};
    const QList<int> cutsB{5, 0, 9, 1};
    const uint16_t streamA = framing == P7 ? 0 : 3;
    const uint16_t streamB = 12;

    auto mux = makeMux(framing);
    QByteArray wire;
    qsizetype posA = 0;
    qsizetype posB = 0;
    for (int i = 0; i < 6; ++i) {
        const int takeA = i < cutsA.size() ? cutsA.at(i) : int(replyA.size() - posA);
        wire += muxOf(*mux, streamA, replyA.mid(posA, takeA));
        posA += takeA;
        // P7 has a single stream, so a second reply would mix with the first.
        if (framing == P7)
            continue;
        const int takeB = i < cutsB.size() ? cutsB.at(i) : int(replyB.size() - posB);
        wire += muxOf(*mux, streamB, replyB.mid(posB, takeB));
        posB += takeB;
    }
    QCOMPARE(posA, replyA.size());

    QHash<uint16_t, QList<QByteArray>> expected;
    // Block mode keeps blocks apart, empty ones too, and marks line ends. Line mode joins the
    // blocks of a line: "abc" and "de" become "abcde".
    if (blockMode) {
        expected[streamA] = {"abc", "de", "<end>", "", "<end>", "h\nl#o", "<end>"};
        expected[streamB] = {"\n\n\n#\n\n\n#\n\n\n", "", "z", "<end>"};
    } else {
        expected[streamA] = {"abcde", "", "h\nl#o"};
        if (framing != P7)
            expected[streamB] = {"\n\n\n#\n\n\n#\n\n\nz"};
    }
    const auto mode = blockMode ? WorkerLoop::Blocks : WorkerLoop::Lines;

    // Each split needs a new demux and loop, as packet numbers and half parsed blocks would carry
    // over. At both ends of the range one read is empty.
    for (qsizetype split = 0; split <= wire.size(); ++split) {
        auto demux = makeDemux(framing);
        WorkerLoop loop(*demux, mode);
        loop.read(wire.left(split));
        loop.read(wire.mid(split));
        QCOMPARE(loop.output, expected);
        QVERIFY(loop.received.isEmpty());
    }
    auto demux = makeDemux(framing);
    WorkerLoop loop(*demux, mode);
    for (char byte : wire)
        loop.read(QByteArray(1, byte));
    QCOMPARE(loop.output, expected);
}

// 11 bytes are one short of the header, 19 one short of the packet. Both calls return 0 and store
// nothing, so the caller must offer the same bytes again from the start of the packet.
void TestFraming::fullFeedWaitsForWholePacket()
{
    DemuxP9Full demux;
    QCOMPARE(demux.feed(fullAbc.left(11)), 0);
    QCOMPARE(demux.feed(fullAbc.left(19)), 0);
    QVERIFY(demux.streamsWithData().isEmpty());
    QCOMPARE(errorOf([&] { demux.streamData(3); }), QStringLiteral("no such stream 3"));
    QCOMPARE(demux.feed(fullAbc), 20);
    QCOMPARE(demux.streamData(3), QByteArray("abc"));

    // Two packets need two calls, the second after the caller dropped the first.
    DemuxP9Full two;
    const QByteArray both = fullAbc + fullEmpty;
    QCOMPARE(two.feed(both), 20);
    QCOMPARE(two.feed(both.mid(20)), 16);
    QCOMPARE(two.streamData(3), QByteArray("abc"));
}

void TestFraming::fullErrors_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("message");

    QByteArray badMagic = fullAbc;
    // Bytes C0 83 BC 80, read low byte first, give 0x80BC83C0. Its top bit is set, so the message
    // shows a negative number.
    badMagic[3] = char(0x80);
    QTest::newRow("magic") << badMagic << QStringLiteral("magic number error: %1").arg(int32_t(0x80BC83C0u));

    QByteArray badStream = fullAbc;
    badStream[8] = 4;
    QTest::newRow("header CRC") << badStream << QStringLiteral("header checksum failure");

    QByteArray badData = fullAbc;
    badData[13] = 'B';
    QTest::newRow("data damaged") << badData << QStringLiteral("packet checksum error");

    QByteArray badPadding = fullAbc;
    // Byte 15 is the padding after "abc". The trailing checksum covers it although it is not data.
    badPadding[15] = 1;
    QTest::newRow("padding counts") << badPadding << QStringLiteral("packet checksum error");

    QByteArray badTrailer = fullAbc;
    badTrailer[19] = 0;
    QTest::newRow("trailer damaged") << badTrailer << QStringLiteral("packet checksum error");

    // The packet is intact, but a new demux acts as if 65535 came last and expects number 0.
    QTest::newRow("first packet numbered 1") << fullEmpty << QStringLiteral("missing packet 65535 -> 1");
}

void TestFraming::fullErrors()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, message);
    DemuxP9Full demux;
    QCOMPARE(errorOf([&] { demux.feed(packet); }), message);
    QVERIFY(demux.streamsWithData().isEmpty());
    QCOMPARE(errorOf([&] { demux.streamData(3); }), QStringLiteral("no such stream 3"));
}

// The header is checked as soon as its 12 bytes are there. Otherwise a damaged length, here 4
// instead of 3, would decide how many bytes to wait for.
void TestFraming::fullErrorWithHeaderOnly()
{
    DemuxP9Full demux;
    QCOMPARE(errorOf([&] { demux.feed(bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0})); }),
             QStringLiteral("magic number error: -1"));
    QByteArray header = fullAbc.left(12);
    header[10] = 4;
    QCOMPARE(errorOf([&] { demux.feed(header); }), QStringLiteral("header checksum failure"));
}

void TestFraming::sequenceWraps()
{
    MuxP9Full mux;
    DemuxP9Full demux;
    // The 16 bit number goes from 65535 back to 0, so turn 65536 sends number 0 again and the
    // demux must accept it. Nothing is consumed, so the stream grows to 65537 bytes.
    for (int i = 0; i <= 65536; ++i) {
        const QByteArray packet = muxOf(mux, 5, "x");
        QCOMPARE(packet.at(4), char(i & 0xFF));
        QCOMPARE(demux.feed(packet), 20);
    }
    QCOMPARE(demux.streamData(5).size(), 65537);
    // Packet 1 of the new round is skipped.
    muxOf(mux, 5, "x");
    QCOMPARE(errorOf([&] { demux.feed(muxOf(mux, 5, "x")); }), QStringLiteral("missing packet 0 -> 2"));
}

void TestFraming::emptyPacket_data()
{
    QTest::addColumn<int>("framing");
    QTest::newRow("P9 Light") << int(P9Light);
    QTest::newRow("P9 Full") << int(P9Full);
}

// P9 Full warns when the header arrives and again when the whole packet is fed; P9 Light is fed
// once. Afterwards the stream exists, so reading it and consuming 0 bytes work, but it is not
// listed as having data.
void TestFraming::emptyPacket()
{
    QFETCH(int, framing);
    auto mux = makeMux(framing);
    auto demux = makeDemux(framing);
    const QByteArray packet = muxOf(*mux, 6, QByteArray());
    QSignalSpy spy(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    if (framing == P9Full)
        QCOMPARE(demux->feed(packet.left(12)), 0);
    QCOMPARE(demux->feed(packet), int(packet.size()));
    QCOMPARE(countWarnings(spy), framing == P9Full ? 2 : 1);
    QCOMPARE(demux->streamData(6), QByteArray());
    QVERIFY(demux->streamsWithData().isEmpty());
    QCOMPARE(demux->consume(6, 0), 0u);
}

void TestFraming::consumeAndStreams_data()
{
    roundTrip_data();
}

void TestFraming::consumeAndStreams()
{
    QFETCH(int, framing);
    auto mux = makeMux(framing);
    auto demux = makeDemux(framing);
    QByteArray wire = muxOf(*mux, 3, "abc");
    wire += muxOf(*mux, 4, "defg");
    while (const int taken = demux->feed(wire))
        wire.remove(0, taken);

    QList<uint16_t> ids = demux->streamsWithData();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<uint16_t>{3, 4}));

    // Bytes a caller already holds must not change when the stream is consumed.
    const QByteArray held = demux->streamData(3);
    QCOMPARE(demux->consume(3, 1), 1u);
    QCOMPARE(held, QByteArray("abc"));
    QCOMPARE(demux->streamData(3), QByteArray("bc"));
    // Asking for more than the 2 bytes left throws and takes nothing.
    QCOMPARE(errorOf([&] { demux->consume(3, 3); }), QStringLiteral("stream 3 depleted"));
    QCOMPARE(demux->streamData(3), QByteArray("bc"));
    QCOMPARE(demux->consume(3, 2), 2u);
    QCOMPARE(demux->streamsWithData(), QList<uint16_t>{4});
    // An unknown stream throws even for 0 bytes.
    QCOMPARE(errorOf([&] { demux->consume(9, 0); }), QStringLiteral("no such stream 9"));

    // A drained stream keeps taking data.
    QCOMPARE(demux->feed(muxOf(*mux, 3, "h")), framing == P9Full ? 20 : 8);
    QCOMPARE(demux->streamData(3), QByteArray("h"));
}

// Stream 0 exists before data arrive, so reading it gives an empty array and no error. feed()
// takes the whole input, as P7 has no packets to wait for.
void TestFraming::p7Streams()
{
    DemuxP7 demux;
    QCOMPARE(demux.feed(QByteArray()), 0);
    QVERIFY(demux.streamsWithData().isEmpty());
    QCOMPARE(demux.streamData(0), QByteArray());
    QCOMPARE(demux.feed("#11a\n"), 5);
    QCOMPARE(demux.streamsWithData(), QList<uint16_t>{0});
    QCOMPARE(errorOf([&] { demux.streamData(1); }), QStringLiteral("no such stream 1"));
    QCOMPARE(errorOf([&] { demux.consume(1, 0); }), QStringLiteral("no such stream 1"));
    QCOMPARE(errorOf([&] { demux.consume(0, 6); }), QStringLiteral("stream 0 depleted"));
    QCOMPARE(demux.consume(0, 5), 5u);
    QVERIFY(demux.streamsWithData().isEmpty());
}

QTEST_GUILESS_MAIN(TestFraming)
#include "test_framing.moc"
