/*
 * Pins the numbers, stored texts and error messages of the five enumerations, and the watts of the
 * regulation limits. Rows carry an enumeration's name and plain ints, and one lookup turns the
 * name into the matching conversion functions, so the same test body serves all five. Expected
 * texts are written out here instead of being read from the tables, so changing a stored text
 * makes a test fail.
 */
#include "didarad/common/src/regulations.h"
#include "didarad/common/src/standardtypes.h"
#include "didarad/common/src/teststate.h"

#include "gui/common/tests/errorcheck.h"

#include <QtTest>
#include <cmath>
#include <functional>

using namespace didarad::common;
using testsupport::errorOf;

namespace {

// One enumeration seen through ints, so that a table row can name any of them.
struct Conversions
{
    std::function<QString(int)> toText;
    // The enumerations are unscoped, so the functions returning them convert to int implicitly and
    // fit this signature.
    std::function<int(const QString&)> fromText;
    // A callable, so the table is asked when a test needs its values and not when the struct is
    // made.
    std::function<QList<int>()> values;
};

// Keeps the order in which the table lists its values, which valueOrder() compares.
template <typename E>
QList<int> valuesOf(const gui::common::EnumNameTable<E>& table)
{
    QList<int> values;
    for (E value : table.values())
        values.append(int(value));
    return values;
}

// The names must be spelled as in the code: unknownValue() and unknownText() also put them into
// the messages they expect.
Conversions conversions(const QString& enumName)
{
    if (enumName == QLatin1String("MeasurementStandard"))
        return {measurementStandardToString, measurementStandardFromString,
                [] { return valuesOf(measurementStandardTable()); }};
    if (enumName == QLatin1String("MeasurementMethod"))
        return {measurementMethodToString, measurementMethodFromString,
                [] { return valuesOf(measurementMethodTable()); }};
    if (enumName == QLatin1String("RegulationLimit"))
        return {regulationLimitToString, regulationLimitFromString, [] { return valuesOf(regulationLimitTable()); }};
    if (enumName == QLatin1String("ProductMode"))
        return {productModeToString, productModeFromString, [] { return valuesOf(productModeTable()); }};
    // Every other name ends up here, so a misspelt enumeration in a row is tested against
    // TestState and normally shows up as a wrong text or message.
    return {testStateToString, testStateFromString, [] { return valuesOf(testStateTable()); }};
}

} // namespace

class TestEnums : public QObject
{
    Q_OBJECT

private slots:
    // One row for each enumerator, the -1 entries included, since those have stored texts as well.
    // A new enumerator needs a row here and a place in valueOrder_data().
    void texts_data()
    {
        QTest::addColumn<QString>("enumName");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");

        const struct
        {
            const char* enumName;
            int value;
            const char* text;
        } rows[] = {
            {"MeasurementStandard", -1, "InvalidMeasurementStandard"},
            {"MeasurementStandard", 0, "IEC 62301:2011"},
            {"MeasurementStandard", 1, "EN 50564:2011"},
            {"MeasurementMethod", -1, "InvalidMeasurementMethod"},
            {"MeasurementMethod", 0, "sampling"},
            {"MeasurementMethod", 1, "average reading"},
            {"MeasurementMethod", 2, "direct meter reading"},
            {"RegulationLimit", -1, "Custom limit"},
            {"RegulationLimit", 0, "EuP 2010"},
            {"RegulationLimit", 1, "EuP 2010 with display"},
            {"RegulationLimit", 2, "EuP 2013"},
            {"RegulationLimit", 3, "EuP 2013 with display"},
            {"ProductMode", -1, "invalid product mode"},
            {"ProductMode", 0, "non-cyclic mode"},
            {"ProductMode", 1, "non-cyclic mode of varying power"},
            {"ProductMode", 2, "cyclic mode"},
            {"ProductMode", 3, "mode of limited duration"},
            {"TestState", -1, "Failed!"},
            {"TestState", 0, "Ok"},
            {"TestState", 1, "Unfinished"},
            {"TestState", 2, "Warning"},
        };
        // The row name joins enumeration and number, such as "ProductMode 3", so a failure names
        // the exact entry.
        for (const auto& row : rows)
            QTest::addRow("%s %d", row.enumName, row.value) << row.enumName << row.value << row.text;
    }

    void texts()
    {
        QFETCH(QString, enumName);
        QFETCH(int, value);
        QFETCH(QString, text);
        const Conversions c = conversions(enumName);
        // Both directions are checked on the same pair, so a text that is written but not read
        // back to its value fails.
        QCOMPARE(c.toText(value), text);
        QCOMPARE(c.fromText(text), value);
    }

    // The complete list of values in table order: an entry that is missing, added or moved fails
    // here even if the texts of the others are right.
    void valueOrder_data()
    {
        QTest::addColumn<QString>("enumName");
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("MeasurementStandard") << "MeasurementStandard" << QList<int>{-1, 0, 1};
        QTest::newRow("MeasurementMethod") << "MeasurementMethod" << QList<int>{-1, 0, 1, 2};
        QTest::newRow("RegulationLimit") << "RegulationLimit" << QList<int>{-1, 0, 1, 2, 3};
        QTest::newRow("ProductMode") << "ProductMode" << QList<int>{-1, 0, 1, 2, 3};
        QTest::newRow("TestState") << "TestState" << QList<int>{-1, 0, 1, 2};
    }

    void valueOrder()
    {
        QFETCH(QString, enumName);
        QFETCH(QList<int>, values);
        QCOMPARE(conversions(enumName).values(), values);
    }

    // Mostly the first number past the last enumerator, such as 2 after En50564_2011 = 1, and for
    // TestState one below the lowest and the largest int.
    void unknownValue_data()
    {
        QTest::addColumn<QString>("enumName");
        QTest::addColumn<int>("value");
        QTest::newRow("standard 2") << "MeasurementStandard" << 2;
        QTest::newRow("method 3") << "MeasurementMethod" << 3;
        QTest::newRow("limit 4") << "RegulationLimit" << 4;
        QTest::newRow("mode 4") << "ProductMode" << 4;
        QTest::newRow("state -2") << "TestState" << -2;
        QTest::newRow("state int max") << "TestState" << std::numeric_limits<int>::max();
    }

    void unknownValue()
    {
        QFETCH(QString, enumName);
        QFETCH(int, value);
        // The returned text is dropped, as just the error matters; its message must give the
        // qualified enumeration name and the offending number.
        QCOMPARE(errorOf([&] { conversions(enumName).toText(value); }),
                 QStringLiteral("invalid didarad::common::%1 enum value: %2").arg(enumName).arg(value));
    }

    // Near misses of stored texts. The lookup neither trims, ignores case nor accepts a text
    // without its punctuation: "Failed" is refused because the stored text is "Failed!".
    void unknownText_data()
    {
        QTest::addColumn<QString>("enumName");
        QTest::addColumn<QString>("text");
        QTest::newRow("state without !") << "TestState" << "Failed";
        QTest::newRow("state lower case") << "TestState" << "ok";
        QTest::newRow("standard extra blank") << "MeasurementStandard" << "IEC 62301: 2011";
        QTest::newRow("method capitalised") << "MeasurementMethod" << "Sampling";
        QTest::newRow("limit trailing blank") << "RegulationLimit" << "EuP 2010 ";
        // An empty text is an error like any other, with nothing after the colon in its message.
        QTest::newRow("mode empty") << "ProductMode" << "";
        // A text that looks like a placeholder must come back in the message unchanged.
        QTest::newRow("text with %1") << "ProductMode" << "%1 mode";
    }

    void unknownText()
    {
        QFETCH(QString, enumName);
        QFETCH(QString, text);
        // Joined with + so that a "%1" within the text stays literal; inserted by arg(), it would
        // be a placeholder for any later arg() in the chain.
        QCOMPARE(errorOf([&] { conversions(enumName).fromText(text); }),
                 QStringLiteral("invalid didarad::common::") + enumName + QStringLiteral(" string value: ") + text);
    }

    // The custom limit is left out here because its NaN needs a check of its own.
    void regulationLimits_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<float>("watts");
        QTest::newRow("EuP 2010") << 0 << 1.0f;
        QTest::newRow("EuP 2010 with display") << 1 << 2.0f;
        QTest::newRow("EuP 2013") << 2 << 0.5f;
        QTest::newRow("EuP 2013 with display") << 3 << 1.0f;
    }

    void regulationLimits()
    {
        QFETCH(int, limit);
        QFETCH(float, watts);
        QCOMPARE(regulationLimitWatts(RegulationLimit(limit)), watts);
    }

    // NaN is unequal even to itself, so isnan() asks for it directly.
    void customLimitHasNoWatts() { QVERIFY(std::isnan(regulationLimitWatts(CustomLimit))); }

    // The nearest ints outside the enumerators, which run from -1 to 3.
    void illegalRegulationLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("4") << 4;
        QTest::newRow("-2") << -2;
    }

    void illegalRegulationLimit()
    {
        QFETCH(int, limit);
        // The cast is well defined for 4 and -2 because the enumeration has int as its fixed
        // underlying type, so the function really receives them and must throw.
        QCOMPARE(errorOf([&] { regulationLimitWatts(RegulationLimit(limit)); }),
                 QStringLiteral("illegal regulation limit: %1").arg(limit));
    }
};

QTEST_GUILESS_MAIN(TestEnums)
#include "test_enums.moc"
