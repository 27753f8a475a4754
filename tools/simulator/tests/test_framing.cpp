/*
 * Checks packet and block encoding against fixed bytes, then reads the same bytes back, so a
 * mistake shared by writer and reader still shows. FullFramer numbers its packets and FullDeframer
 * checks the run of numbers; a test therefore makes its own pair and feeds the packets in order.
 * LightDeframer and BlockReader are called without an object and keep no such count. The readers
 * are given the unread bytes from the front and report in used how many a complete item took.
 */
#include "tools/simulator/src/framing.h"

#include <QTest>

using namespace tarvosim;

class TestFraming : public QObject {
    Q_OBJECT

private slots:
    void fullFramerVectors();
    void fullFramerSplitsLongData();
    void lightFrameVectors_data();
    void lightFrameVectors();
    void fullDeframerReadsVectors();
    void fullDeframerErrors_data();
    void fullDeframerErrors();
    void fullDeframerSequenceWraps();
    void ieeeBlocks_data();
    void ieeeBlocks();
    void blockReader_data();
    void blockReader();
};

namespace {

// Header of 12 bytes, three data bytes with one zero to fill up to four, then a checksum of 4: 20
// bytes in all. Offset 8 holds the stream, low byte first.
const QByteArray kAbcPacket = QByteArray::fromHex("C083BC37 0000 106A 0300 0300 61626300 465379D9");
// Numbered 1, so a deframer takes it only after kAbcPacket; 12 + 0 + 4 = 16 bytes.
const QByteArray kEmptyPacket = QByteArray::fromHex("C083BC37 0100 D156 0300 0000 DCD1C6AB");

} // namespace

void TestFraming::fullFramerVectors()
{
    FullFramer framer;
    QCOMPARE(framer.frame(3, "abc").toHex(), kAbcPacket.toHex());
    QCOMPARE(framer.frame(3, QByteArray()).toHex(), kEmptyPacket.toHex());
    // Empty data still made a packet and used up a number.
    QCOMPARE(framer.nextSequence(), uint16_t(2));
}

void TestFraming::fullFramerSplitsLongData()
{
    FullFramer framer;
    const QByteArray data(kMaxPayload + 10, 'x');
    const QByteArray packets = framer.frame(7, data);
    FullDeframer deframer;
    Packet first, second;
    int used = 0;
    QCOMPARE(deframer.take(packets, first, used), FullDeframer::Ok);
    // mid(used) is evaluated before the call sets used anew; without it the first packet would
    // come again and break the sequence.
    QCOMPARE(deframer.take(packets.mid(used), second, used), FullDeframer::Ok);
    QCOMPARE(first.data + second.data, data);
    QCOMPARE(second.stream, uint16_t(7));
    QCOMPARE(second.sequence, uint16_t(1));
}

void TestFraming::lightFrameVectors_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("abc padded") << QByteArray("abc") << QByteArray::fromHex("0300030061626300");
    QTest::newRow("four bytes unpadded") << QByteArray("abcd") << QByteArray::fromHex("0300040061626364");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("03000000");
}

void TestFraming::lightFrameVectors()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, packet);
    QCOMPARE(lightFrame(3, data).toHex(), packet.toHex());
    Packet read;
    int used = 0;
    QVERIFY(LightDeframer::take(packet, read, used));
    QCOMPARE(used, packet.size());
    QCOMPARE(read.data, data);
    // For abc the missing byte is mere filling, yet the packet counts as incomplete: 7 of 8 bytes.
    QVERIFY(!LightDeframer::take(packet.left(packet.size() - 1), read, used));
}

void TestFraming::fullDeframerReadsVectors()
{
    FullDeframer deframer;
    Packet packet;
    int used = 0;
    // 11 is one byte short of the header, 19 one short of the packet; neither attempt may advance
    // the expected number.
    QCOMPARE(deframer.take(kAbcPacket.left(11), packet, used), FullDeframer::NeedMore);
    QCOMPARE(deframer.take(kAbcPacket.left(19), packet, used), FullDeframer::NeedMore);
    QCOMPARE(deframer.take(kAbcPacket + kEmptyPacket, packet, used), FullDeframer::Ok);
    QCOMPARE(used, 20);
    QCOMPARE(packet.stream, uint16_t(3));
    QCOMPARE(packet.data, QByteArray("abc"));
    QCOMPARE(deframer.take(kEmptyPacket, packet, used), FullDeframer::Ok);
    QCOMPARE(used, 16);
    QVERIFY(packet.data.isEmpty());
}

void TestFraming::fullDeframerErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    // The header alone is enough for a wrong magic to be reported; waiting for the data would give
    // NeedMore.
    QByteArray magic = kAbcPacket.left(12);
    magic[0] = 'X';
    QByteArray header = kAbcPacket;
    header[8] = 4; // another stream under the old header CRC
    QByteArray body = kAbcPacket;
    body[12] = 'A';
    QTest::newRow("wrong magic, header only") << magic << int(FullDeframer::BadMagic);
    QTest::newRow("header checksum") << header << int(FullDeframer::BadHeaderCrc);
    QTest::newRow("first packet numbered 1") << kEmptyPacket << int(FullDeframer::BadSequence);
    QTest::newRow("packet checksum") << body << int(FullDeframer::BadCrc);
}

void TestFraming::fullDeframerErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    FullDeframer deframer;
    Packet packet;
    // Starts at -1 so that the 0 below proves take() wrote it: a refused packet consumes nothing.
    int used = -1;
    QCOMPARE(int(deframer.take(bytes, packet, used)), status);
    QCOMPARE(used, 0);
}

void TestFraming::fullDeframerSequenceWraps()
{
    FullFramer framer;
    FullDeframer deframer;
    Packet packet;
    int used = 0;
    // Uses up the numbers 0 to 65535, so that the next packet has to be 0 again.
    for (int i = 0; i < 65536; ++i)
        QCOMPARE(deframer.take(framer.frame(1, "x"), packet, used), FullDeframer::Ok);
    QCOMPARE(deframer.lastSequence(), uint16_t(65535));
    QCOMPARE(deframer.take(framer.frame(1, "x"), packet, used), FullDeframer::Ok);
    QCOMPARE(packet.sequence, uint16_t(0));
}

void TestFraming::ieeeBlocks_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("hello") << QByteArray("hello") << QByteArray("#15hello");
    // The digit after # says how many digits the length has: 12 needs two, hence #212.
    QTest::newRow("two digits") << QByteArray(12, 'a') << QByteArray("#212") + QByteArray(12, 'a');
    QTest::newRow("opc") << QByteArray("1") << QByteArray("#111");
}

void TestFraming::ieeeBlocks()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, block);
    QCOMPARE(ieeeBlock(data), block);
}

void TestFraming::blockReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<QByteArray>>("blocks");
    QTest::newRow("two blocks") << QByteArray("#13abc#12de\nrest") << int(BlockReader::Line) << QList<QByteArray>{"abc", "de"};
    QTest::newRow("line feed inside block") << QByteArray("#13a\n#\n") << int(BlockReader::Line) << QList<QByteArray>{"a\n#"};
    QTest::newRow("open line") << QByteArray("#13abc") << int(BlockReader::NeedMore) << QList<QByteArray>{};
    QTest::newRow("not a block") << QByteArray("1\n") << int(BlockReader::Error) << QList<QByteArray>{};
    QTest::newRow("zero digits") << QByteArray("#0\n") << int(BlockReader::Error) << QList<QByteArray>{};
    // A length of -4 would put the block's end at 4 - 4 = 0, its own start; -5 would put it before
    // the buffer.
    QTest::newRow("negative length") << QByteArray("#2-4") << int(BlockReader::Error) << QList<QByteArray>{};
    QTest::newRow("negative length before the buffer") << QByteArray("#2-5") << int(BlockReader::Error) << QList<QByteArray>{};
    QTest::newRow("nine digits with a sign") << QByteArray("#9-99999999") << int(BlockReader::Error) << QList<QByteArray>{};
    QTest::newRow("blank in the length") << QByteArray("#2 3abc\n") << int(BlockReader::Error) << QList<QByteArray>{};
}

void TestFraming::blockReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QList<QByteArray>, blocks);
    QList<QByteArray> read;
    int used = 0;
    QCOMPARE(int(BlockReader::take(bytes, read, used)), status);
    // used and the blocks count only for a full line; the other rows leave their list empty and
    // uncompared.
    if (status == BlockReader::Line) {
        QCOMPARE(read, blocks);
        QCOMPARE(bytes.at(used - 1), '\n');
    }
}

QTEST_APPLESS_MAIN(TestFraming)
#include "test_framing.moc"
