/*
 * Checks how raw values become display text, first through QStringFormatAdapter alone and then
 * through FormattedValueSource on top of a value source. The adapter tests format raw bytes and
 * compare literals or the formatter's properties. The source tests append records, ask for texts
 * by request and compare them with viewText, which runs a PrefixFormatter directly. The decade of
 * a float text can come from an int64 `vdim` measurand in the same record, and INT_MAX stands for
 * a decade that follows the value. Failures are compared by the message errorOf returns.
 */
#include "format/src/integerformatter.h"
#include "format/src/prefixformatter.h"
#include "format/src/timestampformatter.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/channelparametrizedmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/storage/src/formattedvaluesource.h"
#include "gui/storage/src/qstringformatadapter.h"
#include "gui/storage/src/varcurrentvaluesource.h"
#include "testsources.h"

#include <QTest>
#include <climits>
#include <memory>

using namespace gui::measurand;
using gui::storage::FormattedValueSource;
using gui::storage::VarCurrentValueSource;
using testing::bytesOf;
using testing::channel;
using testing::RecordListSource;
using testing::typed;
using testsupport::errorOf;

// QtTest passes data columns through QVariant, so the type has to be declared before the first
// addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(TarvoDataType)

namespace {

// Builds the companion request that carries the decade for `symbol` on channel `ch`. The caller
// takes ownership; in these tests a Measurand's shared pointer does.
IMeasurandRequest* vdim(const QString& symbol, int ch = 0)
{
    return new ChannelParametrizedMeasurandRequest(QStringLiteral("vdim"), ch, symbol);
}

// The display text the live views show for an f32 value with the given decade.
QString viewText(float value, const char* unit, int decade)
{
    // Flags 7 must match what the source tests expect from FormattedValueSource, because the
    // result serves as their reference text. writeDisplayValue returns the length, so the buffer
    // needs no terminating zero.
    format::PrefixFormatter<0> f(unit);
    f.setFlags(7);
    f.setFixedDecade(decade);
    char buffer[128];
    return QString::fromUtf8(buffer, qsizetype(f.writeDisplayValue(&value, buffer)));
}

} // namespace

class TestFormatting : public QObject
{
    Q_OBJECT

private slots:
    void invalidFormatTypes_data();
    void invalidFormatTypes();
    void defaultFormatters_data();
    void defaultFormatters();
    void floatAdapterFromMeasurand();
    void decadeAndFlagsAreSharedByCopies();
    void unitsAreCarriedAsUtf8AndBounded();

    void textsFollowTheRequestsQueryText();
    void unknownRequestsAndAGoneSource();
    void decadeFromCompanion_data();
    void decadeFromCompanion();
    void companionOfAnotherTypeFails();
    void listElementTexts();
    void lastValueTextOfAnEmptySource();
    void timestampText();
};

// 14 is the gap between the accepted types 13 and 15, and 16 is the first value above them. -1
// selects a default only in the constructor that takes a measurand; with a plain unit it is as
// invalid as -2.
void TestFormatting::invalidFormatTypes_data()
{
    QTest::addColumn<int>("formatType");
    QTest::newRow("14") << 14;
    QTest::newRow("16") << 16;
    QTest::newRow("-2") << -2;
    QTest::newRow("-1") << -1;
}

void TestFormatting::invalidFormatTypes()
{
    QFETCH(int, formatType);
    QCOMPARE(errorOf([&] { QStringFormatAdapter(formatType, QStringLiteral("W")); }),
             QStringLiteral("invalid format type: %1").arg(formatType));
}

void TestFormatting::defaultFormatters_data()
{
    QTest::addColumn<TarvoDataType>("dataType");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("text");

    // Bool values take eight bytes in a record, which is why the row stores an int64_t and the
    // test expects a 64-bit integer formatter.
    QTest::newRow("bool") << BoolDataType << bytesOf<int64_t>({1}) << QStringLiteral("1");
    QTest::newRow("i16") << Int16DataType << bytesOf<int16_t>({-32768}) << QStringLiteral("-32768");
    QTest::newRow("u16") << UInt16DataType << bytesOf<uint16_t>({65535}) << QStringLiteral("65535");
    // This row and the next hold the same four bytes, all bits set: read as signed they are -1,
    // read as unsigned 4294967295. A formatter of the wrong signedness fails one of the two.
    QTest::newRow("i32 all ones") << Int32DataType << bytesOf<int32_t>({-1}) << QStringLiteral("-1");
    QTest::newRow("u32 all ones") << UInt32DataType << bytesOf<int32_t>({-1}) << QStringLiteral("4294967295");
    // The value does not fit into 32 bits, so a formatter that reads only four of the eight bytes
    // gives another text.
    QTest::newRow("i64") << Int64DataType << bytesOf<int64_t>({-5000000000}) << QStringLiteral("-5000000000");
    QTest::newRow("u64 all ones") << UInt64DataType << bytesOf<int64_t>({-1}) << QStringLiteral("18446744073709551615");
    QTest::newRow("char") << CharDataType << QByteArray("A") << QStringLiteral("A");
    // The raw value counts milliseconds since 1970: 86400000 is one whole day and 1500 is 1.5 s,
    // hence the second of January at 00:00:01 with a nine-digit fraction.
    QTest::newRow("ts64") << Timestamp64DataType << bytesOf<int64_t>({86400000 + 1500})
                          << QStringLiteral("1970-01-02 00:00:01.500000000");
}

void TestFormatting::defaultFormatters()
{
    QFETCH(TarvoDataType, dataType);
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);

    const Measurand m = typed(dataType, new ChannelMeasurandRequest(QStringLiteral("x"), 0), QStringLiteral("s"));
    QStringFormatAdapter adapter(m, -1);
    QCOMPARE(adapter.format(raw.constData()), text);
    // Neither the decade nor the flags touch a formatter that is not a float formatter.
    adapter.setFixedDecade(-3);
    // Flags and decade are set together before the text is compared again, so a change caused by
    // either one shows up as a difference from the first text.
    adapter.setFlags(7);
    QCOMPARE(adapter.format(raw.constData()), text);
    // Every formatter carries the unit, whether it writes it or not.
    QCOMPARE(adapter.formatter()->unit, std::string("s"));
    if (dataType == Timestamp64DataType) {
        const auto* ts = dynamic_cast<const format::TimestampFormatter*>(adapter.formatter().data());
        QVERIFY(ts);
        QCOMPARE(ts->mode, 8);
    }
    if (dataType == BoolDataType)
        QVERIFY(dynamic_cast<const format::IntegerFormatter<64>*>(adapter.formatter().data()));
}

void TestFormatting::floatAdapterFromMeasurand()
{
    const QStringFormatAdapter adapter(
        typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("p"), 0), QStringLiteral("W")), -1);
    const auto* prefix = dynamic_cast<const format::PrefixFormatter<0>*>(adapter.formatter().data());
    QVERIFY(prefix);
    QCOMPARE(prefix->unit, std::string("W"));
    // An f32 adapter starts with flags 1, not with the 7 viewText uses. Tests that compare an
    // adapter's text with viewText therefore call setFlags(7) first.
    QCOMPARE(prefix->flags, 1u);

    // InvalidDataType has no default format type, so the -1 from defaultFormatType reaches the
    // formatter creation and appears in the message.
    QCOMPARE(errorOf([] { QStringFormatAdapter(typed(InvalidDataType, new ChannelMeasurandRequest), -1); }),
             QStringLiteral("invalid format type: -1"));
    // A chosen format type overrides the data type's default.
    const QStringFormatAdapter exponential(typed(InvalidDataType, new ChannelMeasurandRequest), 7);
    // 0.00125 is 1.25E-3, so the exponent in the text shows that format type 7 was used although
    // the data type has no formatter of its own.
    const float v = 0.00125f;
    QVERIFY(exponential.format(&v).contains(QLatin1String("E-3")));
    QCOMPARE(QStringFormatAdapter().format(&v), QString());
}

void TestFormatting::decadeAndFlagsAreSharedByCopies()
{
    QStringFormatAdapter adapter(11, QStringLiteral("W"));
    QStringFormatAdapter copy = adapter;
    // The copy is made before flags and decade are set, so it can only show them if both objects
    // use one formatter. With decade -3 the value 0.5 W is shown in mW.
    adapter.setFlags(7);
    adapter.setFixedDecade(-3);
    const float v = 0.5f;
    QCOMPARE(copy.format(&v), viewText(v, "W", -3));
    QVERIFY(copy.format(&v).endsWith(QStringLiteral("mW")));
    // Sharing works in the other direction too: INT_MAX set through the copy returns the first
    // adapter to a decade that follows the value.
    copy.setFixedDecade(INT_MAX);
    QCOMPARE(adapter.format(&v), viewText(v, "W", INT_MAX));
}

void TestFormatting::unitsAreCarriedAsUtf8AndBounded()
{
    const float v = -123.456f;
    // The degree sign takes two bytes in UTF-8. A unit carried in a one-byte encoding would not
    // come back as the same character when the text is decoded.
    const QStringFormatAdapter degrees(11, QStringLiteral("\u00B0C"));
    QVERIFY(degrees.format(&v).endsWith(QStringLiteral("\u00B0C")));

    // A unit far beyond the buffer is cut at a character boundary and never overruns it.
    const QString longUnit = QString(40, QChar(0x00B5));
    QStringFormatAdapter bounded(11, longUnit);
    bounded.setFlags(7);
    // The micro sign is two bytes long, so 40 of them make 80 bytes and the limit of 32 keeps
    // exactly 16 whole characters. A cut inside a character would show up as a replacement
    // character in the text.
    QCOMPARE(bounded.formatter()->unit.size(), size_t(32));
    const QString text = bounded.format(&v);
    QVERIFY(text.endsWith(QString(16, QChar(0x00B5))));
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    // Also when someone lengthens the unit of the shared formatter afterwards.
    bounded.formatter()->unit = std::string(300, 'x');
    // MaxUnitBytes is applied when the adapter makes the formatter, while the unit stays a
    // writable public member. format therefore has to cope with a unit longer than that limit,
    // here 300 bytes, and still return it whole.
    QVERIFY(bounded.format(&v).endsWith(QString(300, QLatin1Char('x'))));
}

void TestFormatting::textsFollowTheRequestsQueryText()
{
    VarCurrentValueSource source(
        {typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("utrms"), 0), QStringLiteral("V"))});
    FormattedValueSource texts(&source);
    source.appendValues(1, bytesOf<float>({229.87f}));
    const PMeasurandRequest own = source.measurands().first().request();
    QCOMPARE(texts.valueCount(), size_t(1));
    // channel() makes a new request object, so equal texts here mean that the formatter is found
    // by query text and not by the object's address.
    QCOMPARE(texts.valueText(channel(QStringLiteral("utrms")), 0), texts.valueText(own, 0));
    // The set holds no `vdim` companion, so the expected decade is INT_MAX.
    QCOMPARE(texts.lastValueText(own), viewText(229.87f, "V", INT_MAX));
    QCOMPARE(texts.valueTexts(own, 0), QStringList{viewText(229.87f, "V", INT_MAX)});
}

void TestFormatting::unknownRequestsAndAGoneSource()
{
    QCOMPARE(errorOf([] { FormattedValueSource(nullptr); }), QStringLiteral("source not available"));

    auto source = std::make_unique<VarCurrentValueSource>(
        QList<Measurand>{typed(Float32DataType, new ListMeasurandRequest(QStringLiteral("harm"), 0, 0, 1, -1))});
    // The texts object gets a plain pointer and does not own the source, which is what lets the
    // test destroy the source first.
    FormattedValueSource texts(source.get());
    source->appendValues(1, bytesOf<float>({1.0f, 2.0f}));
    const PMeasurandRequest own = source->measurands().first().request();
    const PMeasurandRequest stranger = channel(QStringLiteral("freq"));
    QCOMPARE(errorOf([&] { texts.valueText(stranger, 0); }),
             QStringLiteral("request freq? cannot be found in formatter map"));
    QCOMPARE(errorOf([&] { texts.lastValueTexts(stranger); }),
             QStringLiteral("request freq? cannot be found in formatter map"));

    source.reset();
    // The same stranger raised an error while the source was alive. An empty text now shows that
    // the missing source is noticed before the formatter lookup.
    QCOMPARE(texts.valueText(stranger, 0), QString());
    QCOMPARE(texts.timestampText(0), QString());
    QCOMPARE(texts.lastValueText(own), QString());
    QCOMPARE(texts.valueText(own, 0), QString());
    QCOMPARE(texts.listValueText(own, 0, 0), QString());
    QCOMPARE(texts.joinedValueText(QStringLiteral("\n"), own, 0), QString());
    QCOMPARE(texts.valueTexts(own, 0), QStringList());
    QCOMPARE(texts.lastValueTexts(own), QStringList());
    // Counting values and listing measurands throw once the source is gone, unlike the text
    // functions, which return empty results.
    QCOMPARE(errorOf([&] { texts.valueCount(); }), QStringLiteral("source not available"));
    QCOMPARE(errorOf([&] { texts.measurands(); }), QStringLiteral("source not available"));
}

void TestFormatting::decadeFromCompanion_data()
{
    QTest::addColumn<int64_t>("stored");
    QTest::addColumn<int>("decade");

    QTest::newRow("milli") << int64_t(-3) << -3;
    // Rows -9 and 14 are the ends of the accepted range. The neighbours -10 and 15 fall back to
    // INT_MAX, they are not clamped to the nearest end.
    QTest::newRow("lowest row") << int64_t(-9) << -9;
    QTest::newRow("highest row") << int64_t(14) << 14;
    QTest::newRow("below the table") << int64_t(-10) << INT_MAX;
    QTest::newRow("above the table") << int64_t(15) << INT_MAX;
    // 2^32 - 3 is 4294967293, whose low 32 bits read as an int are -3. The range check must run on
    // the 64-bit value, or this row would give decade -3.
    QTest::newRow("in range only in the low bits") << (int64_t(1) << 32) - 3 << INT_MAX;
    QTest::newRow("automatic from the instrument") << int64_t(INT_MAX) << INT_MAX;
}

void TestFormatting::decadeFromCompanion()
{
    QFETCH(int64_t, stored);
    QFETCH(int, decade);

    const auto measurand = [](TarvoDataType type, IMeasurandRequest* r) {
        return Measurand(PMeasurandRequest(r), MeasurandData(gui::common::TarvoP7, 0, QStringLiteral("A"), {}, type));
    };
    // A record is 44 bytes: five floats (iltrms, two iharm elements, irms, f) followed by three
    // int64 companions from byte 20 on. irms on channel 1 has no companion. `f` has one by symbol,
    // but its request is a FakeMeasurandRequest, a kind for which none is looked up.
    RecordListSource source({measurand(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("iltrms"), 2)),
                             measurand(Float32DataType, new ListMeasurandRequest(QStringLiteral("iharm"), 2, 0, 1, -1)),
                             measurand(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("irms"), 1)),
                             measurand(Float32DataType, new FakeMeasurandRequest(QStringLiteral("f"), QStringLiteral("f?"))),
                             measurand(Int64DataType, vdim(QStringLiteral("iltrms"), 2)),
                             measurand(Int64DataType, vdim(QStringLiteral("iharm"), 2)),
                             measurand(Int64DataType, vdim(QStringLiteral("f")))});
    FormattedValueSource texts(&source);
    for (int i = 0; i < 7; ++i) {
        // Only record 5 carries the decade under test and the other six carry 0. Taking the
        // companion from the first or the last record instead of the requested one would thus give
        // 0.
        const int64_t d = i == 5 ? stored : 0;
        source.appendValues(i, bytesOf<float>({0.0123f, 0.5f, 0.25f, 2.0f, 3.0f}) + bytesOf<int64_t>({d, d, d}));
    }
    const PMeasurandRequest iltrms = channel(QStringLiteral("iltrms"), 2);
    const PMeasurandRequest iharm(new ListMeasurandRequest(QStringLiteral("iharm"), 2, 0, 1, -1));
    const PMeasurandRequest irms = channel(QStringLiteral("irms"), 1);
    const PMeasurandRequest fake(new FakeMeasurandRequest(QStringLiteral("f"), QStringLiteral("f?")));

    QCOMPARE(texts.fixedDecade(iltrms, 5), decade);
    QCOMPARE(texts.fixedDecade(iltrms, 4), 0);
    QCOMPARE(texts.valueText(iltrms, 5), viewText(0.0123f, "A", decade));
    // One companion serves the whole list, so both elements are written with the same decade.
    QCOMPARE(texts.valueTexts(iharm, 5), (QStringList{viewText(0.5f, "A", decade), viewText(0.25f, "A", decade)}));
    QCOMPARE(texts.joinedValueText(QStringLiteral("\n"), iharm, 5),
             viewText(0.5f, "A", decade) + QLatin1Char('\n') + viewText(0.25f, "A", decade));
    // The decade set for one record does not stick to the next.
    QCOMPARE(texts.valueText(iltrms, 4), viewText(0.0123f, "A", 0));
    // Without a companion, or for a request kind that has none, the decade follows the value.
    QCOMPARE(texts.fixedDecade(irms, 5), INT_MAX);
    QCOMPARE(texts.valueText(irms, 5), viewText(2.0f, "A", INT_MAX));
    QCOMPARE(texts.fixedDecade(fake, 5), INT_MAX);
    QCOMPARE(texts.valueText(fake, 5), viewText(3.0f, "A", INT_MAX));
}

void TestFormatting::companionOfAnotherTypeFails()
{
    // The companion is declared f32 here, but the decade is read as int64_t, which the message
    // calls qlonglong. The error comes out of valueText although the value `u` itself could be
    // formatted.
    VarCurrentValueSource source({typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0)),
                                  typed(Float32DataType, vdim(QStringLiteral("u")))});
    FormattedValueSource texts(&source);
    source.appendValues(1, bytesOf<float>({1.0f, -3.0f}));
    QCOMPARE(errorOf([&] { texts.valueText(channel(QStringLiteral("u")), 0); }),
             QStringLiteral("measurand types not compatible: qlonglong given but measurand has type f32!"));
}

void TestFormatting::listElementTexts()
{
    VarCurrentValueSource source(
        {typed(Float32DataType, new ListMeasurandRequest(QStringLiteral("harm"), 0, 0, 3, -1), QStringLiteral("V"))});
    FormattedValueSource texts(&source);
    source.appendValues(1, bytesOf<float>({1.0f, 2.0f, 3.0f, 4.0f}));
    const PMeasurandRequest harm = source.measurands().first().request();
    // The range 0 to 3 is inclusive and gives four elements, so 3 is the last valid index and 4
    // the first that throws.
    QCOMPARE(texts.listValueText(harm, 3, 0), viewText(4.0f, "V", INT_MAX));
    QCOMPARE(errorOf([&] { texts.listValueText(harm, 4, 0); }),
             QStringLiteral("list index 4 out of range: the value holds 4 elements"));
    QCOMPARE(texts.lastValueTexts(harm).size(), 4);
}

void TestFormatting::lastValueTextOfAnEmptySource()
{
    VarCurrentValueSource source({typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0))});
    FormattedValueSource texts(&source);
    const PMeasurandRequest u = channel(QStringLiteral("u"));
    // The functions for the last value report the empty source in their own words, so callers see
    // a different message than from valueText with an index.
    QCOMPARE(errorOf([&] { texts.lastValueText(u); }), QStringLiteral("current values list empty!"));
    QCOMPARE(errorOf([&] { texts.lastValueTexts(u); }), QStringLiteral("current values list empty!"));
    // Other reads pass on the source's own failure.
    QCOMPARE(errorOf([&] { texts.valueText(u, 0); }), QStringLiteral("source does not contain any values"));
}

void TestFormatting::timestampText()
{
    VarCurrentValueSource source({typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0), QStringLiteral("V"))});
    FormattedValueSource texts(&source);
    // The stamp is in milliseconds: 1700000000 s is 22:13:20 UTC on that day, and the remaining
    // 123 ms are padded to nine digits. The expected text holds whatever the local time zone is.
    source.appendValues(1700000000123, bytesOf<float>({1.0f}));
    QCOMPARE(texts.timestampText(0), QStringLiteral("2023-11-14 22:13:20.123000000"));
}

// The test class is defined in a .cpp file, so the moc output has to be included after it for its
// slots and meta object to be built.
QTEST_GUILESS_MAIN(TestFormatting)
#include "test_formatting.moc"
