/*
 * Checks the two-way mapping between shunt numbers and their names, the order of the name table
 * and the errors for unknown numbers and names. Valid pairs run through both functions, so a name
 * that is written can be read back.
 */
#include "didarad/hal/src/shunttype.h"

#include "gui/common/tests/errorcheck.h"

#include <QtTest>

using namespace didarad::hal;
using testsupport::errorOf;

class TestShuntType : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // A -P form is numbered 10000 above its plain form: 10 is KS010 and 10010 is KS010-P.
        const struct
        {
            int value;
            const char* text;
        } rows[] = {
            {1, "KS001"},     {10001, "KS001-P"}, {2, "KS002"},     {10002, "KS002-P"}, {5, "KS005"},
            {10005, "KS005-P"}, {10, "KS010"},  {10010, "KS010-P"}, {20, "KS020"},    {10020, "KS020-P"},
            {50, "KS050"},    {10050, "KS050-P"}, {100, "KS100"},   {10100, "KS100-P"}, {200, "KS200"},
            {10200, "KS200-P"}, {500, "KS500"}, {1000, "KS01k"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.text) << row.value << row.text;
    }

    void texts()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(shuntTypeToString(value), text);
        QCOMPARE(shuntTypeFromString(text), value);
    }

    // The order is by shunt size with the -P form next to its plain one, so 10001 comes before 2
    // and a numeric sort would be wrong.
    void valueOrder()
    {
        QList<int> values;
        const auto table = buildShuntTypeNameTable();
        for (ShuntType type : table.values())
            values.append(type);
        QCOMPARE(values, (QList<int>{1, 10001, 2, 10002, 5, 10005, 10, 10010, 20, 10020, 50, 10050, 100, 10100, 200,
                                     10200, 500, 1000}));
    }

    void unknownValue_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("no shunt -1") << -1;
        QTest::newRow("0") << 0;
        // 10500 and 11000 follow the -P numbering, yet 500 and 1000 have no such form, so a number
        // must be looked up and not computed.
        QTest::newRow("KS500 has no -P") << 10500;
        QTest::newRow("KS01k has no -P") << 11000;
    }

    void unknownValue()
    {
        QFETCH(int, value);
        QCOMPARE(errorOf([&] { shuntTypeToString(value); }),
                 QStringLiteral("invalid didarad::hal::ShuntType enum value: %1").arg(value));
    }

    void unknownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case") << "ks010";
        QTest::newRow("KS01K capital K") << "KS01K";
        // No shunt is no ShuntType: the reader of test details handles "none" before it calls
        // shuntTypeFromString().
        QTest::newRow("none") << "none";
        QTest::newRow("None") << "None";
        QTest::newRow("empty") << "";
        QTest::newRow("trailing blank") << "KS010 ";
    }

    void unknownText()
    {
        QFETCH(QString, text);
        QCOMPARE(errorOf([&] { shuntTypeFromString(text); }),
                 QStringLiteral("invalid didarad::hal::ShuntType string value: ") + text);
    }
};

QTEST_GUILESS_MAIN(TestShuntType)
#include "test_shunttype.moc"
