// The tarvosim program as a client drives it: what it plays over time (time patterns, profiles)
// and its clock.
#include "tools/simulator/tests/simulatorclient.h"

using namespace simtest;
using namespace tarvosim;

class TestTarvosimTime : public QObject {
    Q_OBJECT

private slots:
    void timePatterns_data();
    void timePatterns();
    void profilePlaysAsWritten_data();
    void profilePlaysAsWritten();
    void profileOfFortyMinutes();
    void clockStartsAtTheWallClock_data();
    void clockStartsAtTheWallClock();
    void profileRepeatsUpToTheLargestTimestamp();
    void profileAfterByteOrderMark();
    void streamDelay_data();
    void streamDelay();
};

void TestTarvosimTime::timePatterns_data()
{
    // "sym@t=v": the record that comes t to t+1 seconds into the connection reads v (within 0.01).
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("checks");
    QTest::newRow("drift up") << QStringList{"--drift", "3600"} << "p@20=0.52 p@60=0.56";
    QTest::newRow("drift down") << QStringList{"--drift", "-3600"} << "p@20=0.48 p@60=0.44";
    QTest::newRow("no drift in the drift scenario") << QStringList{"--scenario", "drift", "--drift", "0"} << "p@20=0.5 p@60=0.5";
    QTest::newRow("cycle") << QStringList{"--cycle", "0.2,0.9,60"} << "p@20=0.2 p@65=0.9 p@80=0.2";
    QTest::newRow("cyclic scenario") << QStringList{"--scenario", "cyclic", "--power", "0.6"} << "p@20=0.9 p@60=0.5 p@125=0.9";
    QTest::newRow("limited duration") << QStringList{"--limited-duration", "30", "--power", "0.4"} << "p@20=0.4 p@40=0.04";
    QTest::newRow("range change") << QStringList{"--range-change", "30:600,2"}
                                  << "urng@20=300 irng@20=0.05 ovru@20=76.6667 urng@40=600 irng@40=2 ovru@40=38.3333";
}

// A record's time in the connection is its timestamp less the connection's start, however late
// the machine let it come.

void TestTarvosimTime::timePatterns()
{
    QFETCH(QStringList, options);
    QFETCH(QString, checks);
    const QStringList symbols{"p", "urng", "irng", "ovru"};
    int first = std::numeric_limits<int>::max();
    int last = 0;
    for (const QString& check : checks.split(' ')) {
        first = std::min(first, check.section('@', 1).section('=', 0, 0).toInt());
        last = std::max(last, check.section('@', 1).section('=', 0, 0).toInt());
    }
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments("pty", folder) + QStringList{"--model", "TarvoP9", "--rate", "1", "--speed", "50"} + options));

    // On a pty the connection begins with the first bytes, so written at once the records stream
    // from the simulator's first look at them. Where a busy machine let that come only after the
    // first check, the stream is stopped and the connection ended: the pattern starts again with
    // the next one.
    QMap<int64_t, QList<QByteArray>> bySecond;
    int64_t late = -1;
    for (int connection = 0; connection < 10 && bySecond.isEmpty(); ++connection) {
        auto client = connectTo("pty", simulator);
        QVERIFY(client);
        // "*rst": a range the instrument selected in an earlier connection is set back.
        QVERIFY(client->write("*rst\n:syst:lang qvn\nfrmt 1\nsimstart?\nactn;tsus?;p?;urng?;irng?;ovru?\ncont on\n"));
        const QList<QByteArray> start = client->blocks();
        QCOMPARE(start.size(), 1);
        const int64_t startUs = i64(start.first());
        int64_t previous = -1;
        for (;;) {
            const QList<QByteArray> record = client->blocks();
            QCOMPARE(record.size(), 5);
            const int64_t timestamp = i64(record.at(0));
            QVERIFY2(timestamp >= startUs, qPrintable(QStringLiteral("%1 before %2").arg(timestamp).arg(startUs)));
            if (previous >= 0)
                QCOMPARE(timestamp - previous, int64_t(1000000));
            previous = timestamp;
            const int64_t second = (timestamp - startUs) / 1000000;
            if (bySecond.isEmpty() && second > first) {
                late = second;
                // Read up to the reply after the stream, so that no record waits for the next client.
                QVERIFY(client->write("cont off\n*opc?\n"));
                for (QList<QByteArray> reply; reply.size() != 1;) {
                    reply = client->blocks();
                    QVERIFY(!reply.isEmpty());
                }
                break;
            }
            bySecond.insert(second, record);
            if (second >= last)
                break;
        }
    }
    QVERIFY2(!bySecond.isEmpty(), qPrintable(QStringLiteral("ten connections streamed only from %1 s on").arg(late)));
    if (late >= 0)
        qInfo("a connection streamed only from %lld s on", static_cast<long long>(late));
    for (const QString& check : checks.split(' ')) {
        const int index = int(symbols.indexOf(check.section('@', 0, 0))) + 1;
        const int second = check.section('@', 1).section('=', 0, 0).toInt();
        const float expected = check.section('=', 1).toFloat();
        QVERIFY2(bySecond.contains(second), qPrintable(check));
        const float value = f32(bySecond.value(second).at(index));
        QVERIFY2(std::abs(value - expected) <= 0.01f, qPrintable(QStringLiteral("%1 reads %2").arg(check).arg(value)));
    }
}

namespace {

// Twenty records with NaN and infinities, a backward and a repeated timestamp.
const QByteArray kProfile = "ts,p,freq,ovri,huam3,urng\n"
                            "1000,0.5,50,40,0.5,300\n"
                            "2000,0.51,50,40,0.5,300\n"
                            "3000,0.52,nan,41,0.5,300\n"
                            "4000,0.53,50,42,0.6,300\n"
                            "5000,inf,50,43,0.6,300\n"
                            "6000,-inf,50,44,0.7,150\n"
                            "7000,0.56,50,45,0.7,150\n"
                            "3500,0.57,50,46,0.7,150\n"
                            "9000,0.58,49.5,47,0.8,150\n"
                            "10000,0.59,49.5,48,0.8,150\n"
                            "10000,0.6,49.5,nan,0.8,150\n"
                            "12000,0.61,49.5,49,0.9,150\n"
                            "13000,0.62,50,50,0.9,150\n"
                            "\n"
                            "14000,0.63,50,1.5,0.9,60\n"
                            "15000,0.64,50,2,1,60\n"
                            "16000,0.65,50,100,1,60\n"
                            "17000,0.66,50,101,1,60\n"
                            "18000,0.67,50,99.9,1.1,60\n"
                            "19000,0.68,50,50,1.1,60\n"
                            "-20000,0.69,50.5,50,1.2,600\n";

} // namespace

void TestTarvosimTime::profilePlaysAsWritten_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("end");
    QTest::newRow("tcp P9 repeats") << "tcp" << "TarvoP9" << "repeat";
    QTest::newRow("pty P7 stops") << "pty" << "TarvoP7" << "stop";
}

void TestTarvosimTime::profilePlaysAsWritten()
{
    QFETCH(QString, link);
    QFETCH(QString, model);
    QFETCH(QString, end);
    QTemporaryDir folder;
    const QString path = writeProfile(folder, kProfile);
    QVERIFY(!path.isEmpty());
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder)
                            + QStringList{"--model", model, "--speed", "50", "--profile", path, "--profile-end", end}));
    auto client = connectTo(link, simulator);
    QVERIFY(client);
    QVERIFY(client->open());
    const bool p9 = model == QLatin1String("TarvoP9");
    const QByteArray stamp = p9 ? "tsus?" : "*tst? 21;*tst? 20";
    const int first = p9 ? 1 : 2;
    const auto timestamp = [&](const QList<QByteArray>& record) { return p9 ? i64(record.at(0)) : p7Timestamp(record); };

    // Before the first record streamed, a request reads the first row.
    QVERIFY(client->write("inim;" + stamp + ";p?;utrms?\n"));
    QList<QByteArray> record = client->blocks();
    QCOMPARE(record.size(), first + 2);
    QCOMPARE(timestamp(record), int64_t(1000000));
    QCOMPARE(f32(record.at(first)), 0.5f);

    QVERIFY(client->write("actn;" + stamp + ";p?;freq?;ovri?;huam? (3:3);urng?;utrms?\ncont on\n"));
    QList<QByteArray> rows = kProfile.split('\n');
    rows.removeAll(QByteArray());
    rows.removeFirst();
    QCOMPARE(rows.size(), 20);
    for (const QByteArray& row : rows) {
        const QList<QByteArray> fields = row.split(',');
        record = client->blocks();
        QCOMPARE(record.size(), first + 6);
        QCOMPARE(timestamp(record), fields.at(0).toLongLong() * 1000);
        for (int column = 1; column < fields.size(); ++column) {
            const float written = fields.at(column) == "nan" ? NAN : fields.at(column) == "inf" ? INFINITY : fields.at(column) == "-inf" ? -INFINITY : fields.at(column).toFloat();
            QVERIFY2(sameFloat(f32(record.at(first + column - 1)), written), row.constData());
        }
        QCOMPARE(f32(record.at(first + 5)), 230.0f); // not in the file: the scenario's
    }
    if (end == QLatin1String("stop")) {
        QVERIFY(!client->fill(200)); // 10 s of instrument time
        return;
    }
    // The last row goes on, one measuring interval later each time.
    for (int more = 1; more <= 2; ++more) {
        record = client->blocks();
        QCOMPARE(timestamp(record), int64_t(-20000000 + more * 100000));
        QCOMPARE(f32(record.at(first)), 0.69f);
    }
}

void TestTarvosimTime::profileOfFortyMinutes()
{
    QTemporaryDir folder;
    QByteArray text = "ts,p\n";
    for (int second = 0; second < 2400; ++second)
        text += QByteArray::number(int64_t(second) * 1000) + ',' + QByteArray::number(second) + '\n';
    const QString path = writeProfile(folder, text);
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--rate", "1", "--speed", "600", "--profile", path, "--profile-end", "stop"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
    for (int second = 0; second < 2400; ++second) {
        const QList<QByteArray> record = client->blocks();
        QCOMPARE(record.size(), 2);
        QCOMPARE(i64(record.at(0)), int64_t(second) * 1000000);
        QCOMPARE(f32(record.at(1)), float(second));
    }
}

void TestTarvosimTime::clockStartsAtTheWallClock_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("fromZero");
    QTest::newRow("P7") << QStringList{} << false;
    QTest::newRow("P9") << QStringList{"--model", "TarvoP9"} << false;
    QTest::newRow("P7 --clock-zero") << QStringList{"--clock-zero"} << true;
    QTest::newRow("P9 --clock-zero") << QStringList{"--model", "TarvoP9", "--clock-zero"} << true;
}

// The instrument clock reads the wall-clock time at the start of every connection and runs 100
// times faster from there; with --clock-zero it runs on from 0 at the program's start.

void TestTarvosimTime::clockStartsAtTheWallClock()
{
    QFETCH(QStringList, options);
    QFETCH(bool, fromZero);
    constexpr int64_t speed = 100;
    Simulator simulator;
    QVERIFY(simulator.start(QStringList{"--tcp", "0", "--speed", QString::number(speed)} + options));
    const bool p9 = options.contains("TarvoP9");
    const auto wallUs = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
    int64_t previous = -1;
    for (int connection = 1; connection <= 2; ++connection) {
        const int64_t before = wallUs();
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write(p9 ? "tsus?\n" : "*tst? 21;*tst? 20\n"));
        const QList<QByteArray> record = client->blocks();
        // Milliseconds of the wall clock, so 1 ms either way.
        const int64_t after = wallUs() + 1000;
        QCOMPARE(record.size(), p9 ? 1 : 2);
        const int64_t clock = p9 ? i64(record.at(0)) : p7Timestamp(record);
        if (fromZero) {
            QVERIFY2(clock > previous && clock < int64_t(24) * 3600 * 1000000, qPrintable(QString::number(clock)));
        } else {
            QVERIFY2(clock >= before - 1000 && clock <= after + (after - before) * speed,
                     qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(clock).arg(before).arg(after)));
        }
        // 200 records: 19.9 s of instrument time pass in this connection at least.
        QVERIFY(client->write(p9 ? "actn;tsus?\ncont on\n" : "actn;*tst? 21;*tst? 20\ncont on\n"));
        for (int record = 0; record < 200; ++record)
            QCOMPARE(client->blocks().size(), p9 ? 1 : 2);
        previous = clock + 19900000;
    }
}

// Each timestamp after the last row is one measuring interval later, while it fits 64 bits.

void TestTarvosimTime::profileRepeatsUpToTheLargestTimestamp()
{
    QTemporaryDir folder;
    const QString path = writeProfile(folder, "ts,p\n9223372036854774,0.5\n9223372036854775,0.6\n");
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--rate", "10000", "--profile", path}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
    // 2^63 - 1 is 9223372036854775807.
    const QList<int64_t> expected{9223372036854774000, 9223372036854775000, 9223372036854775100, 9223372036854775200,
                                  9223372036854775300, 9223372036854775400, 9223372036854775500, 9223372036854775600,
                                  9223372036854775700, 9223372036854775800};
    for (const int64_t timestamp : expected) {
        const QList<QByteArray> record = client->blocks();
        QCOMPARE(record.size(), 2);
        QCOMPARE(i64(record.at(0)), timestamp);
    }
    QVERIFY(simulator.errorsContain("after the largest timestamp"));
    QVERIFY(client->write("*opc?\n"));
    QCOMPARE(client->line(), QByteArray("#111\n"));
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosimTime::profileAfterByteOrderMark()
{
    QTemporaryDir folder;
    const QString path = writeProfile(folder, "\xEF\xBB\xBFts,p\n0,0.25\n");
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--profile", path}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("p?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 0.25f);
}

// Ended after a connection, the program closes its links and removes the pty's link; in a sanitizer
// build nothing it allocated is left unreleased.

// Records of a continuous query that trail the instrument's answers: the answer to the "*opc?"
// behind a stop comes first, then the query's last records, none lost, in their order.
void TestTarvosimTime::streamDelay_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("trailing"); // records come after the answer to the stop
    QTest::newRow("no delay") << 0 << false;
    QTest::newRow("300 ms") << 300 << true;
}

void TestTarvosimTime::streamDelay()
{
    QFETCH(int, delayMs);
    QFETCH(bool, trailing);
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments("local", folder)
                            + QStringList{"--model", "TarvoP7", "--rate", "20", "--stream-delay", QString::number(delayMs)}));
    auto client = connectTo("local", simulator);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;*tst? 21;*tst? 20;p?\ncont on\n"));
    QList<QByteArray> record;
    for (int count = 0; count < 3; ++count) {
        record = client->blocks();
        QCOMPARE(record.size(), 3);
    }
    QVERIFY(client->write("cont off\n*opc?\n"));
    // Records measured before the stop may still be on their way to the answer.
    for (QList<QByteArray> reply = client->blocks(); reply != QList<QByteArray>{"1"}; reply = client->blocks()) {
        QCOMPARE(reply.size(), 3);
        QCOMPARE(p7Timestamp(reply) - p7Timestamp(record), int64_t(50000));
        record = reply;
    }
    if (!trailing) {
        QVERIFY(client->write("*opc?\n"));
        QCOMPARE(client->blocks(), QList<QByteArray>{"1"});
        return;
    }
    const QList<QByteArray> late = client->blocks();
    QCOMPARE(late.size(), 3);
    QCOMPARE(p7Timestamp(late) - p7Timestamp(record), int64_t(50000));
}

QTEST_GUILESS_MAIN(TestTarvosimTime)
#include "test_tarvosim_time.moc"
