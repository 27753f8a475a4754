// The tarvosim program as a client drives it: what it measures (scenarios, patterns, ranges,
// options, noise).
#include "tools/simulator/tests/simulatorclient.h"

using namespace simtest;
using namespace tarvosim;

// Starts the simulator as a separate process with chosen options, queries it over TCP and checks
// the decoded binary answers against expected physics and option effects. The _data slots supply
// rows, and Qt Test runs the slot of the same name once per row. Most tests start their own
// process, so options of one cannot leak into another. The two members are the exception: the
// first row that needs them fills them and later rows reuse them, so a row can also be run by
// itself.
class TestTarvosimValues : public QObject {
    Q_OBJECT

private slots:
    void scenarios_data();
    void scenarios();
    void powerPatterns();
    void rangeUsage_data();
    void rangeUsage();
    void measuringTime();
    void optionsChangeOnlyTheirValues_data();
    void optionsChangeOnlyTheirValues();
    void noiseIsSeeded();

private:
    // One simulator for all rows of rangeUsage, the values without options for all rows of
    // optionsChangeOnlyTheirValues: a process start is slow under the sanitizers.
    std::unique_ptr<Simulator> m_rangeSimulator;
    // Empty means not read yet; the first row of optionsChangeOnlyTheirValues to find it so reads
    // it.
    Values m_defaults;
};

void TestTarvosimValues::scenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("power");
    QTest::newRow("stable") << "stable" << "0.5";
    QTest::newRow("voltage-high") << "voltage-high" << "0.5";
    QTest::newRow("frequency-nan") << "frequency-nan" << "0.5";
    QTest::newRow("crest-factor") << "crest-factor" << "0.5";
    QTest::newRow("thd") << "thd" << "0.5";
    // The power asked for differs from the 2.3 W that scenarios() expects, which shows that this
    // reading is not simply the option passed through.
    QTest::newRow("over-limit") << "over-limit" << "0.3";
    QTest::newRow("base power") << "stable" << "1.75";
}

// Reads one set of values and tests each scenario's mark as an equality with the scenario's name.
// So the mark has to appear in its own scenario and has to be missing from the others.
void TestTarvosimValues::scenarios()
{
    QFETCH(QString, scenario);
    QFETCH(QString, power);
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--scenario", scenario, "--power", power}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // Ten queries in one message give ten blocks in the same order; the harmonics list of huam
    // takes up one block, v.at(4).
    QVERIFY(client->write("utrms?;freq?;flcn?;flcx?;huam? (0:13);p?;ovru?;ovri?;pf?;s?\n"));
    const QList<QByteArray> v = client->blocks();
    QCOMPARE(v.size(), 10);
    const float u = f32(v.at(0));
    const float f = f32(v.at(1));
    const float flcn = f32(v.at(2));
    const float flcx = f32(v.at(3));
    double squares = 0;
    // The block holds four-byte floats by order, so order n lies at byte 4 * n and the fundamental
    // at byte 4. Order 0 is left out. A single harmonic of 3 % of the fundamental would give a
    // distortion of 0.03.
    for (int order = 2; order <= 13; ++order)
        squares += std::pow(double(f32(v.at(4), 4 * order)) / double(f32(v.at(4), 4)), 2);
    const double thd = std::sqrt(squares);
    const float p = f32(v.at(5));
    const float ovru = f32(v.at(6));
    const float ovri = f32(v.at(7));

    // 232.3 and 227.7 are 230 V plus and minus 1 %.
    QCOMPARE(u > 232.3f, scenario == "voltage-high");
    QVERIFY(u > 227.7f);
    QCOMPARE(std::isnan(f), scenario == "frequency-nan");
    if (!std::isnan(f))
        QCOMPARE(f, 50.0f);
    // Both crest factors have to be outside for the scenario; elsewhere one of them inside is
    // enough to pass.
    QCOMPARE(flcn < 1.34f && flcx > 1.49f, scenario == "crest-factor");
    QCOMPARE(thd > 0.02, scenario == "thd");
    if (scenario == "over-limit")
        QCOMPARE(p, 2.3f);
    else
        QCOMPARE(p, power.toFloat());
    // Usage in percent of the selected range. The 1.75 W row draws 3.5 times the current of a 0.5
    // W row at the same voltage and power factor, and has to stay below 100 as well.
    QVERIFY2(ovru > 2 && ovru < 100 && ovri > 2 && ovri < 100, qPrintable(QStringLiteral("%1 %2").arg(ovru).arg(ovri)));
    QVERIFY(std::abs(f32(v.at(8)) * f32(v.at(9)) - p) < 1e-5f);
}

void TestTarvosimValues::powerPatterns()
{
    // Records of one stream carry exact instrument times, so the power can be checked against them.
    const auto streamPower = [](const QString& scenario, double speed, double rate, int count, QList<QPair<double, float>>& samples) {
        // A failed check in here leaves the lambda and not the test, so callers compare the number
        // of samples before they index the list.
        Simulator simulator;
        QVERIFY(simulator.start({"--tcp", "0", "--scenario", scenario, "--speed", QString::number(speed),
                                 "--rate", QString::number(rate), "--model", "TarvoP9"}));
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
        for (int i = 0; i < count; ++i) {
            const QList<QByteArray> values = client->blocks();
            QCOMPARE(values.size(), 2);
            // Timestamps are in microseconds; the samples carry seconds.
            samples.append({double(i64(values.at(0))) / 1e6, f32(values.at(1))});
        }
    };

    QList<QPair<double, float>> drift;
    streamPower("drift", 3600, 10, 40, drift);
    QCOMPARE(drift.size(), 40);
    // Taken from the records' own timestamps, so the machine's load has no influence. At 10
    // records per instrument second, 40 records cover at least 3.9 s, in which 0.125 W/h adds only
    // about 0.00014 W. The differences are therefore formed in double.
    const double hours = (drift.last().first - drift.first().first) / 3600.0;
    const double slope = (double(drift.last().second) - double(drift.first().second)) / hours;
    QVERIFY2(std::abs(slope - 0.125) < 0.005, qPrintable(QString::number(slope))); // 0.1 W/h + 5 % of 0.5 W per hour

    QList<QPair<double, float>> cyclic;
    streamPower("cyclic", 1000, 1, 150, cyclic);
    QCOMPARE(cyclic.size(), 150);
    int high = 0;
    double sum = 0;
    // At one record per second, 120 successive records cover one whole period, so the counts below
    // hold whatever phase the stream starts in.
    for (int i = 0; i < 120; ++i) {
        const float p = cyclic.at(i).second;
        // The high level is 1.5 times the base power of 0.5 W, the low level 5/6 of it, about
        // 0.4167 W.
        QVERIFY(qFuzzyCompare(p, 0.75f) || qFuzzyCompare(p, float(0.5 * 5.0 / 6.0)));
        high += qFuzzyCompare(p, 0.75f) ? 1 : 0;
        sum += p;
    }
    QCOMPARE(high, 30); // a quarter of every 120 s
    // The levels balance out to the base power: (30 * 0.75 + 90 * 0.4167) / 120 = 0.5.
    QVERIFY(std::abs(sum / 120 - 0.5) < 1e-6);
}

void TestTarvosimValues::rangeUsage_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<float>("range");
    for (const char* range : {"15", "30", "60", "150", "300", "600"})
        QTest::newRow(qPrintable(QStringLiteral("urng %1").arg(range))) << QByteArray("urng ") + range << QByteArray(range).toFloat();
    for (const char* range : {"0.005", "0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2", "5", "10", "20"})
        QTest::newRow(qPrintable(QStringLiteral("irng %1").arg(range))) << QByteArray("irng ") + range << QByteArray(range).toFloat();
    // Values off the list select the smallest range at or above them, the largest above all.
    QTest::newRow("urng 0") << QByteArray("urng 0") << 15.0f;
    QTest::newRow("urng 100") << QByteArray("urng 100") << 150.0f;
    QTest::newRow("urng 1000") << QByteArray("urng 1000") << 600.0f;
    QTest::newRow("irng 0.03") << QByteArray("irng 0.03") << 0.05f;
    QTest::newRow("irng 7") << QByteArray("irng 7") << 10.0f;
    // 0.0500000007 is the float nearest to 0.05 written out in decimals. Read as a double it lies
    // just above 0.05, so a plain "at or above" comparison would select 0.1.
    QTest::newRow("irng as a float reads back") << QByteArray("irng 0.0500000007") << 0.05f;
}

// Every range set and read back measures the usage of that range, also when it is set again.

void TestTarvosimValues::rangeUsage()
{
    QFETCH(QByteArray, command);
    QFETCH(float, range);
    // Rows share the process but open their own connection. A range left by an earlier row does no
    // harm, since each row sets its range before it queries.
    if (!m_rangeSimulator) {
        m_rangeSimulator = std::make_unique<Simulator>();
        QVERIFY(m_rangeSimulator->start({"--tcp", "0"}));
    }
    auto client = tcpClient(m_rangeSimulator->port);
    QVERIFY(client);
    QVERIFY(client->open());
    const bool voltage = command.startsWith('u');
    const QByteArray query = voltage ? "urng?;ovru?;utrms?\n" : "irng?;ovri?;itrms?\n";
    // The second round selects the range that is already set.
    for (int time = 0; time < 2; ++time) {
        QVERIFY(client->write(command + "\n" + query));
        const QList<QByteArray> values = client->blocks();
        QCOMPARE(values.size(), 3);
        QCOMPARE(f32(values.at(0)), range);
        // Usage is 100 * rms / range and is not clipped: 230 V on the 300 V range gives 76.67, on
        // the 15 V range 1533.3.
        QCOMPARE(f32(values.at(1)), float(100.0 * double(f32(values.at(2))) / double(range)));
    }
    QVERIFY(client->write(voltage ? "uils?\n" : "iils?\n"));
    const QByteArray list = client->blocks().value(0);
    QList<float> ranges;
    // Starts at byte 4, so the list's first element is not taken for a range. An empty or short
    // block leaves the list empty, and the check below fails.
    for (int offset = 4; offset + 4 <= list.size(); offset += 4)
        ranges << f32(list, offset);
    QVERIFY(ranges.contains(range));
}

void TestTarvosimValues::measuringTime()
{
    // "cycr" is the measuring time: the interval of the records, whichever record asks.
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--rate", "4", "--speed", "40"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // The direct query and the stream share one record count: the query reads 1 and the streamed
    // records go on with 2, 3 and 4.
    QVERIFY(client->write("cycr?;simcount?\nactn;*tst? 21;*tst? 20;cycr?;simcount?\ncont on\n"));
    const QList<QByteArray> queried = client->blocks();
    QCOMPARE(f32(queried.value(0)), 0.25f);
    QCOMPARE(f32(queried.value(1)), 1.0f);
    // Negative until the first streamed record has set it, as one timestamp has no interval to
    // check. The interval is 250000 us, or 1/4 s: a speed of 40 shortens the waiting but not the
    // instrument's time.
    int64_t previous = -1;
    for (int record = 2; record <= 4; ++record) {
        const QList<QByteArray> streamed = client->blocks();
        QCOMPARE(streamed.size(), 4);
        QCOMPARE(f32(streamed.at(2)), 0.25f);
        QCOMPARE(f32(streamed.at(3)), float(record));
        if (previous >= 0)
            QCOMPARE(p7Timestamp(streamed) - previous, int64_t(250000));
        previous = p7Timestamp(streamed);
    }
}

void TestTarvosimValues::optionsChangeOnlyTheirValues_data()
{
    // "sym=v": the value (every element of a list), "sym~": differs from the default, "thd=v":
    // the distortion of huam in %; every symbol not named reads as without the options.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("changes");
    // Pins the defaults to numbers. Other rows compare their unnamed symbols with whatever the
    // defaults read.
    QTest::newRow("defaults") << QStringList{} << "utrms=230 freq=50 flcn=1.4 flcx=1.42 p=0.5 pf=0.6 urng=300 irng=0.05 cycr=0.1";
    // Usage follows from the unchanged 300 V range: 240 / 300 is 80 %.
    QTest::newRow("voltage") << QStringList{"--voltage", "240"} << "utrms=240 ovru=80 itrms~ ovri~ huam~";
    QTest::newRow("voltage over the scenario") << QStringList{"--scenario", "voltage-high", "--voltage", "240"} << "utrms=240 ovru=80 itrms~ ovri~ huam~";
    QTest::newRow("frequency") << QStringList{"--frequency", "50.6"} << "freq=50.6";
    QTest::newRow("frequency nan") << QStringList{"--frequency", "nan"} << "freq=nan";
    // The part after the comma is empty, so flcx has to keep its default; ",nan" below does the
    // same for flcn.
    QTest::newRow("minimum crest factor only") << QStringList{"--crest-factor", "1.3,"} << "flcn=1.3";
    QTest::newRow("both crest factors") << QStringList{"--crest-factor", "1.34,1.49"} << "flcn=1.34 flcx=1.49";
    QTest::newRow("maximum crest factor nan") << QStringList{"--crest-factor", ",nan"} << "flcx=nan";
    // "thd=" does not name huam as changed, so a row that alters the distortion needs "huam~" too.
    QTest::newRow("thd 2 %") << QStringList{"--thd", "2"} << "thd=2 huam~";
    QTest::newRow("thd 0") << QStringList{"--thd", "0"} << "thd=0 huam~";
    QTest::newRow("thd over the scenario") << QStringList{"--scenario", "thd", "--thd", "1.5"} << "thd=1.5 huam~";
    QTest::newRow("power") << QStringList{"--power", "0.8"} << "p=0.8 s~ q~ itrms~ ovri~";
    // With a duration of 0 the first reading already comes after the end, at a tenth of the 0.5 W
    // default.
    QTest::newRow("limited duration over") << QStringList{"--limited-duration", "0"} << "p=0.05 s~ q~ itrms~ ovri~";
    QTest::newRow("cycle starts high") << QStringList{"--cycle", "0.2,0.9,60"} << "p=0.9 s~ q~ itrms~ ovri~";
    QTest::newRow("noise") << QStringList{"--noise", "0.05"} << "p~ s~ q~ itrms~ ovri~";
    // No changes listed: the seed alone must leave each symbol at its default.
    QTest::newRow("seed without noise") << QStringList{"--seed", "9"} << "";
    QTest::newRow("voltage range") << QStringList{"--voltage-range", "150"} << "urng=150 ovru~";
    QTest::newRow("current range") << QStringList{"--current-range", "0.01"} << "irng=0.01 ovri~";
    QTest::newRow("current range selected") << QStringList{"--current-range", "7"} << "irng=10 ovri~";
    QTest::newRow("voltage usage 100 %") << QStringList{"--voltage", "300"} << "utrms=300 ovru=100 itrms~ ovri~ huam~";
    // 0.0138 W / (230 V * 0.6) is 0.0001 A, which is 2 % of the 0.005 A range.
    QTest::newRow("current usage 2 %") << QStringList{"--power", "0.0138", "--current-range", "0.005"} << "p=0.0138 irng=0.005 ovri=2 s~ q~ itrms~";
    QTest::newRow("range change at once") << QStringList{"--range-change", "0:600,2"} << "urng=600 irng=2 ovru~ ovri~";
    QTest::newRow("rate") << QStringList{"--rate", "20"} << "cycr=0.05";
}

void TestTarvosimValues::optionsChangeOnlyTheirValues()
{
    QFETCH(QStringList, options);
    QFETCH(QString, changes);
    const auto read = [](const QStringList& arguments, Values& values) {
        Simulator simulator;
        QVERIFY(simulator.start(QStringList{"--tcp", "0"} + arguments));
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write(kValueQuery));
        values = valuesOf(client->blocks());
        QCOMPARE(values.size(), kValueSymbols.size());
    };
    // A start or connection that fails leaves the defaults empty, so the next row tries again.
    if (m_defaults.isEmpty())
        read({}, m_defaults);
    const Values defaults = m_defaults;
    Values values;
    read(options, values);
    // The checks inside read return only from the lambda; without this the comparisons would go on
    // with incomplete values.
    if (QTest::currentTestFailed())
        return;

    QStringList named;
    for (const QString& token : changes.split(' ', Qt::SkipEmptyParts)) {
        if (token.endsWith('~')) {
            const QString symbol = token.chopped(1);
            named << symbol;
            QVERIFY2(values.value(symbol) != defaults.value(symbol), qPrintable(symbol));
            continue;
        }
        const QString symbol = token.section('=', 0, 0);
        const float expected = token.section('=', 1).toFloat();
        if (symbol == QLatin1String("thd")) {
            // The row gives percent, distortion() a ratio: "thd=1.5" expects 0.015.
            QVERIFY2(std::abs(distortion(values.value("huam")) - expected / 100.0f) < 1e-6f, qPrintable(QString::number(distortion(values.value("huam")))));
            continue;
        }
        named << symbol;
        // Compared with sameFloat because rows such as "freq=nan" expect NaN, which is unequal to
        // itself under ==.
        for (float value : values.value(symbol))
            QVERIFY2(sameFloat(value, expected), qPrintable(QStringLiteral("%1 = %2").arg(symbol).arg(value)));
    }
    for (const QString& symbol : kValueSymbols) {
        if (named.contains(symbol))
            continue;
        const QVector<float> a = values.value(symbol);
        const QVector<float> b = defaults.value(symbol);
        // The sizes are compared first, as std::equal reads as many elements from b as a has.
        QVERIFY2(a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameFloat), qPrintable(symbol));
    }
}

// Streams 20 powers from a fresh process per run: equal seeds must repeat the series, and another
// seed must change it.
void TestTarvosimValues::noiseIsSeeded()
{
    const auto powers = [](const QStringList& options, QList<float>& read) {
        Simulator simulator;
        QVERIFY(simulator.start(QStringList{"--tcp", "0", "--speed", "100", "--noise", "0.1"} + options));
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write("actn;p?\ncont on\n"));
        for (int record = 0; record < 20; ++record)
            read << f32(client->blocks().value(0));
    };
    QList<float> first, again, other;
    powers({"--seed", "7"}, first);
    powers({"--seed", "7"}, again);
    powers({"--seed", "8"}, other);
    QCOMPARE(first.size(), 20);
    QCOMPARE(again, first);
    QVERIFY(other != first);
    // Noise of 0.1 is a share of the 0.5 W power, so readings stay within 0.05 W of it. None may
    // be exactly 0.5, which would be a record without noise.
    for (float p : first + other)
        QVERIFY2(p >= 0.45f && p <= 0.55f && p != 0.5f, qPrintable(QString::number(p)));
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTarvosimValues)
#include "test_tarvosim_values.moc"
