/*
 * Checks the instrument without any link: what its symbols are, which requests and settings it
 * takes, and how measured values become bytes. A request text goes through parseQuery(),
 * readings() computes the values for a record context, and binaryValue() lays one of them out;
 * valueOf() runs these three for the tests. Settings stored with set() stay in the Instrument
 * object and steer later readings, so each test builds its own. P7 integers are 4 bytes and P9
 * integers 8, low byte first, which many expectations rest on.
 */
#include "tools/simulator/src/framing.h"
#include "tools/simulator/src/instrument.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace tarvosim;

class TestInstrument : public QObject {
    Q_OBJECT

private slots:
    void symbolTables_data();
    void symbolTables();
    void parseQuery_data();
    void parseQuery();
    void storedSettingsReadBackExactly();
    void integerSettingsKeepEveryBit_data();
    void integerSettingsKeepEveryBit();
    void readOnlyAndUnknownSettingsRefused();
    void rangesAreConsistent();
    void valueLayout_data();
    void valueLayout();
    void timestampsSplitIntoHalves();
    void supplyWithinLimitsWhenStable();
};

namespace {

Instrument make(const char* model, Scenario scenario = Scenario::Stable)
{
    // findModel() returns a pointer that is dereferenced unchecked here, so the name has to be a
    // known one. The 0.5 is the power that p? reads in the tests below.
    return Instrument(*findModel(QString::fromLatin1(model)), scenarioConditions(scenario, 0.5));
}

float f32(const QByteArray& bytes, int offset = 0)
{
    // The offset counts bytes, not values: element n of a list lies at 4 * n, or at 4 + 4 * n when
    // a count leads the list.
    return qFromLittleEndian<float>(bytes.constData() + offset);
}

QByteArray valueOf(const Instrument& instrument, const QByteArray& query, const RecordContext& context = RecordContext())
{
    Query parsed;
    QString error;
    // A refused query comes back as readable text, so a failed comparison shows the reason; a size
    // check may see that text's length instead.
    if (!instrument.parseQuery(query, parsed, error))
        return "error: " + error.toLatin1();
    return instrument.binaryValue(parsed, instrument.readings(context), context);
}

} // namespace

void TestInstrument::symbolTables_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("writable");
    QTest::addColumn<int>("modeSize");
    QTest::newRow("P7") << "TarvoP7" << 26 << 6 << 4;
    QTest::newRow("S1 shares the P7 table") << "TarvoS1" << 26 << 6 << 4;
    QTest::newRow("P9") << "TarvoP9" << 108 << 44 << 8;
}

void TestInstrument::symbolTables()
{
    QFETCH(QString, model);
    QFETCH(int, rows);
    QFETCH(int, writable);
    QFETCH(int, modeSize);
    const Instrument instrument(*findModel(model), Conditions());
    QCOMPARE(instrument.symbols().size(), rows);
    int writableCount = 0;
    for (const Symbol& symbol : instrument.symbols())
        writableCount += symbol.writable ? 1 : 0;
    QCOMPARE(writableCount, writable);
    QCOMPARE(valueOf(instrument, "mode?").size(), modeSize);
}

void TestInstrument::parseQuery_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("listMin");
    QTest::addColumn<int>("listMax");
    QTest::newRow("plain") << "TarvoP7" << QByteArray("utrms?") << true << 0 << -1 << 0 << 0;
    QTest::newRow("channel") << "TarvoP7" << QByteArray("utrms2?") << true << 2 << -1 << 0 << 0;
    QTest::newRow("list range") << "TarvoP7" << QByteArray("huam1? (0:13)") << true << 1 << -1 << 0 << 13;
    // The 2 in front of a list range is not taken as a group, which stays -1, the value for none
    // given.
    QTest::newRow("list with parameter") << "TarvoP9" << QByteArray("huam1? 2,(5:5)") << true << 1 << -1 << 5 << 5;
    QTest::newRow("group") << "TarvoP9" << QByteArray("urng? 3") << true << 0 << 3 << 0 << 0;
    QTest::newRow("P9 symbol on a P7") << "TarvoP7" << QByteArray("udc?") << false << 0 << -1 << 0 << 0;
    QTest::newRow("range on a scalar") << "TarvoP7" << QByteArray("p? (0:3)") << false << 0 << -1 << 0 << 0;
    QTest::newRow("reversed range") << "TarvoP7" << QByteArray("huam? (5:3)") << false << 0 << -1 << 0 << 0;
    QTest::newRow("P7 timestamp on a P9") << "TarvoP9" << QByteArray("*tst? 21") << false << 0 << -1 << 0 << 0;
    QTest::newRow("unknown timestamp half") << "TarvoP7" << QByteArray("*tst? 22") << false << 0 << -1 << 0 << 0;
}

void TestInstrument::parseQuery()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(int, channel);
    QFETCH(int, group);
    QFETCH(int, listMin);
    QFETCH(int, listMax);
    const Instrument instrument(*findModel(model), Conditions());
    Query query;
    QString error;
    QCOMPARE(instrument.parseQuery(text, query, error), ok);
    // After a refusal the query's fields say nothing, so only the error text is looked at.
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(query.channel, channel);
    QCOMPARE(query.group, group);
    QCOMPARE(query.listMin, listMin);
    QCOMPARE(query.listMax, listMax);
}

void TestInstrument::storedSettingsReadBackExactly()
{
    Instrument instrument = make("TarvoP7");
    QString error;
    QVERIFY(instrument.set("isca 0.10001", error));
    QVERIFY(instrument.set("urng2 60", error));
    QVERIFY(instrument.set("mode 1", error));
    // QCOMPARE compares floats with a tolerance of about one part in 100000. 0.10001 is one part
    // in 10000 off 0.1, so a setting rounded on the way would still fail.
    QCOMPARE(f32(valueOf(instrument, "isca?")), 0.10001f);
    QCOMPARE(f32(valueOf(instrument, "urng2?")), 60.0f);
    QCOMPARE(f32(valueOf(instrument, "urng?")), 300.0f); // another channel keeps its own value
    QCOMPARE(qFromLittleEndian<int32_t>(valueOf(instrument, "mode?").constData()), 1);

    Instrument p9 = make("TarvoP9");
    // The number after the comma is the group: group 3 now has 0.02, while irng? without one still
    // reads the default 0.05.
    QVERIFY(p9.set("irng 0.02,3", error));
    QVERIFY(p9.set("sctrac \"I\"", error));
    QVERIFY(p9.set("wrisrem 1", error));
    QCOMPARE(f32(valueOf(p9, "irng? 3")), 0.02f);
    QCOMPARE(f32(valueOf(p9, "irng?")), 0.05f);
    QCOMPARE(valueOf(p9, "sctrac?"), QByteArray("I"));
    QCOMPARE(valueOf(p9, "wrisrem?").toHex(), QByteArray("0100000000000000"));

    QVERIFY(instrument.set("edit 3", error, true)); // the readback-mismatch fault
    // With the third argument set the stored integer differs from the one sent: 3 reads back as 4.
    QCOMPARE(qFromLittleEndian<int32_t>(valueOf(instrument, "edit?").constData()), 4);
    instrument.resetSettings();
    QCOMPARE(f32(valueOf(instrument, "urng2?")), 300.0f);
}

void TestInstrument::integerSettingsKeepEveryBit_data()
{
    // "refused": the set fails and the setting keeps its default, 0.
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("P9 2^63 - 1") << "TarvoP9" << QByteArray("9223372036854775807") << "9223372036854775807";
    QTest::newRow("P9 -2^63") << "TarvoP9" << QByteArray("-9223372036854775808") << "-9223372036854775808";
    // A double holds 53 bits, so 2^53 + 1 would come back as 9007199254740992 if the value passed
    // through one.
    QTest::newRow("P9 2^53 + 1") << "TarvoP9" << QByteArray("9007199254740993") << "9007199254740993";
    QTest::newRow("P9 2^63") << "TarvoP9" << QByteArray("9223372036854775808") << "refused";
    // Cut to 64 bits this would be 0, the default, so the refusal itself is checked as well; 2^32
    // does the same on a P7.
    QTest::newRow("P9 2^64") << "TarvoP9" << QByteArray("18446744073709551616") << "refused";
    QTest::newRow("P7 2^31 - 1") << "TarvoP7" << QByteArray("2147483647") << "2147483647";
    QTest::newRow("P7 -2^31") << "TarvoP7" << QByteArray("-2147483648") << "-2147483648";
    QTest::newRow("P7 2^31") << "TarvoP7" << QByteArray("2147483648") << "refused";
    QTest::newRow("P7 2^32") << "TarvoP7" << QByteArray("4294967296") << "refused";
}

void TestInstrument::integerSettingsKeepEveryBit()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, value);
    QFETCH(QString, readBack);
    Instrument instrument = make(qPrintable(model));
    QString error;
    const bool stored = instrument.set("mode " + value, error);
    QCOMPARE(stored, readBack != QLatin1String("refused"));
    if (!stored)
        QVERIFY2(error.contains(QLatin1String("out of range")), qPrintable(error));
    const QByteArray binary = valueOf(instrument, "mode?");
    // The reply's size tells the width; a P7 value is widened with its sign, so -2^31 stays
    // negative.
    const int64_t read = binary.size() == 8 ? qFromLittleEndian<int64_t>(binary.constData())
                                            : qFromLittleEndian<int32_t>(binary.constData());
    QCOMPARE(QString::number(read), stored ? readBack : QStringLiteral("0"));
    // The text format too.
    Query query;
    QVERIFY(instrument.parseQuery("mode?", query, error));
    QCOMPARE(instrument.record({query}, RecordContext(), false), QString::number(read).toLatin1() + '\n');
}

void TestInstrument::readOnlyAndUnknownSettingsRefused()
{
    Instrument instrument = make("TarvoP7");
    QString error;
    // The four refusals have different causes: a read-only symbol, an unknown one, a value that is
    // no number, and no value at all.
    QVERIFY(!instrument.set("p 5", error));
    QVERIFY(!instrument.set("nosuch 5", error));
    QVERIFY(!instrument.set("mode x", error));
    QVERIFY(!instrument.set("mode", error));
    // Refused settings leave both values as they were.
    QCOMPARE(f32(valueOf(instrument, "p?")), 0.5f);
    QCOMPARE(qFromLittleEndian<int32_t>(valueOf(instrument, "mode?").constData()), 0);
}

void TestInstrument::rangesAreConsistent()
{
    Instrument instrument = make("TarvoP7");
    const QByteArray uils = valueOf(instrument, "uils?");
    const int count = int(f32(uils));
    // The list leads with its count as a float: six ranges give 4 + 4 * 6 = 28 bytes.
    QCOMPARE(uils.size(), 4 + 4 * count);
    QList<float> ranges;
    for (int i = 0; i < count; ++i)
        ranges << f32(uils, 4 + 4 * i);
    // contains() compares floats exactly, so the range in use has to be a list value to the last
    // bit.
    QVERIFY(ranges.contains(f32(valueOf(instrument, "urng?"))));
    // Usage is the measured value in percent of the range: 230 of 300 is 76.67, and 153.33 once
    // the range is 150.
    QCOMPARE(f32(valueOf(instrument, "ovru?")), float(100.0 * 230.0 / 300.0));

    QString error;
    QVERIFY(instrument.set("urng 100", error)); // between two ranges: the larger one is selected
    QCOMPARE(f32(valueOf(instrument, "urng?")), 150.0f);
    QCOMPARE(f32(valueOf(instrument, "ovru?")), float(100.0 * 230.0 / 150.0));

    const QByteArray iils = valueOf(instrument, "iils?");
    QList<float> currentRanges;
    for (int i = 0; i < int(f32(iils)); ++i)
        currentRanges << f32(iils, 4 + 4 * i);
    QVERIFY(currentRanges.contains(f32(valueOf(instrument, "irng?"))));
    const float ovri = f32(valueOf(instrument, "ovri?"));
    QVERIFY2(ovri > 2 && ovri < 100, qPrintable(QString::number(ovri)));
}

void TestInstrument::valueLayout_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("size");
    QTest::newRow("f32") << "TarvoP7" << QByteArray("p?") << 4;
    QTest::newRow("14 harmonics") << "TarvoP7" << QByteArray("huam? (0:13)") << 56;
    // Without a range the whole list comes, with its count in front; with one, as above, the
    // elements come alone: 14 * 4 = 56.
    QTest::newRow("whole harmonic list counted") << "TarvoP9" << QByteArray("hiam?") << 4 + 4 * kHarmonicOrders;
    QTest::newRow("P7 timestamp half") << "TarvoP7" << QByteArray("*tst? 20") << 4;
    QTest::newRow("P9 timestamp") << "TarvoP9" << QByteArray("tsus?") << 8;
    QTest::newRow("P9 integer setting") << "TarvoP9" << QByteArray("edit?") << 8;
    QTest::newRow("char") << "TarvoP9" << QByteArray("ptype?") << 1;
    QTest::newRow("dimension") << "TarvoP9" << QByteArray("vdim? 'huam'") << 8;
}

void TestInstrument::valueLayout()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, query);
    QFETCH(int, size);
    // Just the size matters here, so default conditions will do.
    const Instrument instrument(*findModel(model), Conditions());
    QCOMPARE(valueOf(instrument, query).size(), size);
}

void TestInstrument::timestampsSplitIntoHalves()
{
    const Instrument instrument = make("TarvoP7");
    RecordContext context;
    // Both halves differ and are not zero, so swapped halves would show: *tst? 21 gives the low 32
    // bits, *tst? 20 the high ones.
    context.timestampUs = (int64_t(5) << 32) + 1000;
    QCOMPARE(qFromLittleEndian<int32_t>(valueOf(instrument, "*tst? 21", context).constData()), 1000);
    QCOMPARE(qFromLittleEndian<int32_t>(valueOf(instrument, "*tst? 20", context).constData()), 5);
    const Instrument p9 = make("TarvoP9");
    QCOMPARE(qFromLittleEndian<int64_t>(valueOf(p9, "tsus?", context).constData()), context.timestampUs);
}

void TestInstrument::supplyWithinLimitsWhenStable()
{
    const Instrument instrument = make("TarvoP7");
    RecordContext context;
    context.sessionSeconds = 100;
    const Readings r = instrument.readings(context);
    QCOMPARE(r.u, 230.0);
    QCOMPARE(r.f, 50.0);
    QVERIFY(r.flcn >= 1.34 && r.flcx <= 1.49);
    double squares = 0;
    // Distortion is the root of the summed squares of orders 2 to 13, each relative to order 1,
    // the fundamental.
    for (int order = 2; order <= 13; ++order)
        squares += (r.huam[order] / r.huam[1]) * (r.huam[order] / r.huam[1]);
    QVERIFY(std::sqrt(squares) < 0.02);
    QCOMPARE(r.p, 0.5);
    // Power, apparent power and current have to fit together; the tolerance leaves room for
    // rounding in double.
    QVERIFY(std::abs(r.s * r.pf - r.p) < 1e-12);
    QVERIFY(std::abs(r.u * r.i - r.s) < 1e-12);
}

QTEST_APPLESS_MAIN(TestInstrument)
#include "test_instrument.moc"
