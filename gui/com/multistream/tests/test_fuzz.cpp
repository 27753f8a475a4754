/*
 * Runs random but repeatable input through mux, demux and filter. A Fuzzer builds block lines,
 * cuts them into interleaved packets, damages the wire if asked and feeds it in random pieces to a
 * WorkerLoop. Intact input must give back exactly the generated lines, while damaged input may
 * decode or fail, but only with a known message. All choices come from one generator, so adding or
 * moving a draw changes everything that follows it.
 */
#include "gui/com/multistream/src/demux.h"
#include "gui/com/multistream/src/mux.h"
#include "gui/common/tests/errorcheck.h"
#include "testhelpers.h"

#include <QRegularExpression>
#include <QTest>
#include <memory>
#include <random>

using namespace gui::com;
using testhelpers::WorkerLoop;

namespace {

enum Framing { P7, P9Light, P9Full };

struct ValidStream
{
    QByteArray wire;
    // The expected result per stream: the blocks of each line joined, without block headers. A
    // stream that got no lines has no entry.
    QHash<uint16_t, QList<QByteArray>> lines;
};

class Fuzzer
{
public:
    explicit Fuzzer(uint32_t seed) : m_random(seed) {}

    // Both ends are included, and max must not be negative.
    int upTo(int max) { return std::uniform_int_distribution<int>(0, max)(m_random); }

    QByteArray randomBytes(int count)
    {
        QByteArray result(count, Qt::Uninitialized);
        for (char& c : result)
            c = char(upTo(255));
        return result;
    }

    // Block lines for a few streams, cut into packets of random sizes and interleaved.
    ValidStream validStream(int framing)
    {
        ValidStream stream;
        const QList<uint16_t> ids = framing == P7 ? QList<uint16_t>{0} : QList<uint16_t>{3, 4, 70};
        QHash<uint16_t, QByteArray> payload;
        for (uint16_t id : ids) {
            const int lineCount = upTo(4);
            for (int l = 0; l < lineCount; ++l) {
                QByteArray line;
                const int blockCount = 1 + upTo(2);
                for (int b = 0; b < blockCount; ++b) {
                    const QByteArray block = randomBytes(upTo(40));
                    // A block of 12 bytes becomes "#212" plus the data, an empty one "#10". With
                    // at most 40 bytes the count of length digits stays a single character, as the
                    // format needs.
                    const QByteArray length = QByteArray::number(block.size());
                    payload[id] += '#' + QByteArray::number(length.size()) + length + block;
                    line += block;
                }
                payload[id] += '\n';
                stream.lines[id].append(line);
            }
        }
        std::unique_ptr<IMux> mux;
        if (framing == P7)
            mux = std::make_unique<MuxP7>();
        else if (framing == P9Light)
            mux = std::make_unique<MuxP9Light>();
        else
            mux = std::make_unique<MuxP9Full>();
        // Each turn sends the front of one random pending stream, so streams mix while the order
        // within each is kept. A piece of 0 bytes makes an empty packet in the P9 framings and
        // takes nothing from the payload.
        for (;;) {
            QList<uint16_t> pending;
            for (uint16_t id : ids) {
                if (!payload[id].isEmpty())
                    pending.append(id);
            }
            if (pending.isEmpty())
                break;
            const uint16_t id = pending.at(upTo(int(pending.size()) - 1));
            const QByteArray piece = payload[id].left(upTo(50));
            payload[id].remove(0, piece.size());
            stream.wire += mux->mux(id, piece.constData(), piece.size());
        }
        return stream;
    }

    // Applies one to three changes: flip a bit, overwrite a byte, remove, insert or duplicate a
    // stretch. Overwriting may pick the old value, so the wire can stay as it was.
    void mutate(QByteArray& wire)
    {
        const int count = 1 + upTo(2);
        // A removal can empty the wire, and then there is no position left to draw.
        for (int i = 0; i < count && !wire.isEmpty(); ++i) {
            const int at = upTo(int(wire.size()) - 1);
            switch (upTo(4)) {
            case 0: wire[at] = char(wire.at(at) ^ (1 << upTo(7))); break;
            case 1: wire[at] = char(upTo(255)); break;
            case 2: wire.remove(at, 1 + upTo(20)); break;
            case 3: wire.insert(at, randomBytes(1 + upTo(20))); break;
            default: wire.insert(at, wire.mid(upTo(int(wire.size()) - 1), 1 + upTo(30))); break;
            }
        }
    }

    // Feeds the wire in random pieces; returns the error text, empty when none.
    QString run(int framing, const QByteArray& wire, WorkerLoop::Mode mode, QHash<uint16_t, QList<QByteArray>>* output)
    {
        std::unique_ptr<IDemux> demux;
        if (framing == P7)
            demux = std::make_unique<DemuxP7>();
        else if (framing == P9Light)
            demux = std::make_unique<DemuxP9Light>();
        else
            demux = std::make_unique<DemuxP9Full>();
        WorkerLoop loop(*demux, mode);
        const QString error = testsupport::errorOf([&] {
            // The last piece may reach past the end; mid() shortens it and pos then ends the loop.
            for (qsizetype pos = 0; pos < wire.size();) {
                const int piece = 1 + upTo(300);
                loop.read(wire.mid(pos, piece));
                pos += piece;
            }
        });
        if (output)
            *output = loop.output;
        return error;
    }

private:
    std::mt19937 m_random;
};

bool isKnownError(const QString& message, int framing)
{
    // The message quotes received bytes, which may include line feeds, so the dot has to match
    // those too.
    static const QRegularExpression parser(QStringLiteral("^binary parser error on char #\\d+\\('.+'\\): '.*'$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression full(QStringLiteral(
        "^(magic number error: -?\\d+|header checksum failure|missing packet \\d+ -> \\d+|packet checksum error)$"));
    // Framing errors count as known for P9 Full alone; the other two may fail only in the block
    // parser.
    return parser.match(message).hasMatch() || (framing == P9Full && full.match(message).hasMatch());
}

} // namespace

class TestFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testhelpers::useTemporaryLogDirectory(); }
    void validStreamsDecode_data();
    void validStreamsDecode();
    void damagedStreamsFailCleanly_data();
    void damagedStreamsFailCleanly();
};

void TestFuzz::validStreamsDecode_data()
{
    QTest::addColumn<int>("framing");
    QTest::newRow("P7") << int(P7);
    QTest::newRow("P9 Light") << int(P9Light);
    QTest::newRow("P9 Full") << int(P9Full);
}

void TestFuzz::validStreamsDecode()
{
    QFETCH(int, framing);
    Fuzzer fuzzer(4711 + uint32_t(framing));
    for (int round = 0; round < 300; ++round) {
        const ValidStream stream = fuzzer.validStream(framing);
        QHash<uint16_t, QList<QByteArray>> output;
        QCOMPARE(fuzzer.run(framing, stream.wire, WorkerLoop::Lines, &output), QString());
        // value() gives an empty list for a stream missing from the output, so a lost stream fails
        // the comparison.
        for (auto it = stream.lines.constBegin(); it != stream.lines.constEnd(); ++it)
            QCOMPARE(output.value(it.key()), it.value());
    }
}

void TestFuzz::damagedStreamsFailCleanly_data()
{
    validStreamsDecode_data();
}

void TestFuzz::damagedStreamsFailCleanly()
{
    QFETCH(int, framing);
    Fuzzer fuzzer(1234 + uint32_t(framing));
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        QByteArray wire;
        // Every tenth round feeds pure noise of up to 600 bytes. Those rounds are even, so noise
        // is parsed in line mode.
        if (round % 10 == 0) {
            wire = fuzzer.randomBytes(fuzzer.upTo(600));
        } else {
            wire = fuzzer.validStream(framing).wire;
            fuzzer.mutate(wire);
        }
        const auto mode = round % 2 ? WorkerLoop::Blocks : WorkerLoop::Lines;
        const QString error = fuzzer.run(framing, wire, mode, nullptr);
        // No error is a valid outcome: a changed byte inside a block is just other data where the
        // framing has no checksum.
        if (error.isEmpty())
            continue;
        ++failures;
        if (!isKnownError(error, framing))
            QFAIL(qPrintable(QStringLiteral("unexpected error in round %1: %2").arg(round).arg(error.left(200))));
    }
    // Most damage must be noticed.
    QVERIFY2(failures > 500, qPrintable(QString::number(failures)));
}

QTEST_GUILESS_MAIN(TestFuzz)
#include "test_fuzz.moc"
