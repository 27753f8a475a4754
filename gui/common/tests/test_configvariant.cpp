/*
 * Pins down which alternative of a ConfigVariant a C++ value selects, how the values print, when
 * two of them are equal, and how single bytes are escaped. Printing and escaping run from tables:
 * the _data slot fills the rows and QTEST compares each result with the row's "text" column.
 * Selection comes first because the rest builds on it: the alternative decides the printed form
 * and takes part in equality. The slots share no state.
 */
#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/tests/errorcheck.h"

#include <QtTest>

using namespace gui::common;


class TestConfigVariant : public QObject
{
    Q_OBJECT
private slots:
    void constructionSelectsAlternative()
    {
        // which() gives the position in the list of alternatives, so inserting or reordering one
        // shifts the numbers below. A default-made value holds the invalid alternative with -1.
        QCOMPARE(ConfigVariant().which(), 0);
        QCOMPARE(std::get<InvalidConfigValue>(ConfigVariant()).value, -1);
        QCOMPARE(ConfigVariant(true).which(), 1);
        QCOMPARE(ConfigVariant(1.5f).which(), 2);
        QCOMPARE(ConfigVariant(int64_t(7)).which(), 3);
        QCOMPARE(ConfigVariant(QStringLiteral("x")).which(), 4);
        QCOMPARE(ConfigVariant(OnOffSwitch{1}).which(), 5);
        QCOMPARE(ConfigVariant(QList<bool>{true}).which(), 6);
        QCOMPARE(ConfigVariant(QList<float>{1.f}).which(), 7);
        QCOMPARE(ConfigVariant(QList<int64_t>{1}).which(), 8);
        // An empty list still keeps its element type.
        QCOMPARE(ConfigVariant(QList<QString>{}).which(), 9);
        // Other integer widths become the 64-bit alternative, a string literal a text.
        QCOMPARE(ConfigVariant(7).which(), 3);
        QCOMPARE(ConfigVariant(qint64(-3)).which(), 3);
        QCOMPARE(ConfigVariant(uint16_t(3)).which(), 3);
        // A pointer converts to bool by a built-in conversion, so a literal could end up as true;
        // index 4 shows it becomes text. The double on the next line is narrowed to float.
        QCOMPARE(ConfigVariant("abc").which(), 4);
        QCOMPARE(ConfigVariant(0.25).which(), 2);

        // Reading as another type throws instead of converting: true is not handed out as 1.0.
        QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, std::get<float>(ConfigVariant(true)));
        ConfigVariant v(int64_t(5));
        v = QStringLiteral("now text");
        QCOMPARE(v.which(), 4);
        QCOMPARE(std::get<QString>(v), QStringLiteral("now text"));
    }

    void print_data()
    {
        QTest::addColumn<ConfigVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("true") << ConfigVariant(true) << "1";
        QTest::newRow("false") << ConfigVariant(false) << "0";
        QTest::newRow("float 1") << ConfigVariant(1.0f) << "1";
        QTest::newRow("float 0.1") << ConfigVariant(0.1f) << "0.1";
        QTest::newRow("float 0.5") << ConfigVariant(0.5f) << "0.5";
        QTest::newRow("float 100000") << ConfigVariant(100000.f) << "100000";
        // Floats print with six significant digits, and the exponent form starts once the number
        // needs more: 100000 stays plain, 1000000 becomes 1e+06 and 1234567 is rounded to
        // 1.23457e+06.
        QTest::newRow("float 1000000") << ConfigVariant(1000000.f) << "1e+06";
        QTest::newRow("float 1234567") << ConfigVariant(1234567.f) << "1.23457e+06";
        QTest::newRow("float 1e-5") << ConfigVariant(1e-5f) << "1e-05";
        QTest::newRow("float -2.5") << ConfigVariant(-2.5f) << "-2.5";
        // The largest float is about 3.4e38, so 1e300 is already infinite when it is stored.
        QTest::newRow("double beyond float") << ConfigVariant(1e300) << "inf";
        QTest::newRow("double beyond -float") << ConfigVariant(-1e300) << "-inf";
        QTest::newRow("double 0.25") << ConfigVariant(0.25) << "0.25";
        QTest::newRow("int64 min") << ConfigVariant(std::numeric_limits<int64_t>::min()) << "-9223372036854775808";
        QTest::newRow("int64 0") << ConfigVariant(int64_t(0)) << "0";
        QTest::newRow("text") << ConfigVariant(QStringLiteral("abc")) << "\"abc\"";
        // Text is wrapped in quotes and each quote inside is doubled: a"b"c becomes "a""b""c". A
        // comma or a backslash inside is left as it is.
        QTest::newRow("text with quotes") << ConfigVariant(QStringLiteral("a\"b\"c")) << "\"a\"\"b\"\"c\"";
        QTest::newRow("empty text") << ConfigVariant(QString()) << "\"\"";
        QTest::newRow("text with comma") << ConfigVariant(QStringLiteral("a,b\\n")) << "\"a,b\\n\"";
        QTest::newRow("switch 0") << ConfigVariant(OnOffSwitch{0}) << "0";
        // Any switch value but 0 prints as 1, yet the stored number is kept: equality() tells 1
        // and 2 apart.
        QTest::newRow("switch 2") << ConfigVariant(OnOffSwitch{2}) << "1";
        QTest::newRow("switch -1") << ConfigVariant(OnOffSwitch{-1}) << "1";
        QTest::newRow("bool list") << ConfigVariant(QList<bool>{true, false, true}) << "1,0,1";
        QTest::newRow("float list") << ConfigVariant(QList<float>{0.1f, 1e6f}) << "0.1,1e+06";
        QTest::newRow("empty float list") << ConfigVariant(QList<float>{}) << "";
        QTest::newRow("int list") << ConfigVariant(QList<int64_t>{-1, 2}) << "-1,2";
        QTest::newRow("text list") << ConfigVariant(QList<QString>{"a", "b"}) << "\"a\",\"b\"";
        // One empty text prints as a pair of quotes, while an empty list prints nothing, so the
        // two stay distinguishable.
        QTest::newRow("text list one empty") << ConfigVariant(QList<QString>{""}) << "\"\"";
        QTest::newRow("empty text list") << ConfigVariant(QList<QString>{}) << "";
    }

    void print()
    {
        QFETCH(ConfigVariant, value);
        QTEST(printConfigVariant(value), "text");
    }

    void printInvalidThrows()
    {
        // whatOf keeps the "file(line): " prefix that errorOf would cut, because the source file's
        // name is checked as well. The line number is left out of the comparison, so it may move.
        const QString text = testsupport::whatOf([] { printConfigVariant(ConfigVariant()); });
        QVERIFY2(!text.isNull(), "no exception");
        QVERIFY2(text.startsWith(QStringLiteral("configvariant")), qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("): print called on an invalid variant!\n")));
    }

    // Two values are equal only when both the alternative and the content match. The values true,
    // switch 1 and integer 1 all print as "1" but differ here.
    void equality()
    {
        QVERIFY(ConfigVariant() == ConfigVariant());
        QVERIFY(ConfigVariant(true) != ConfigVariant(OnOffSwitch{1}));
        QVERIFY(ConfigVariant(true) != ConfigVariant(int64_t(1)));
        QVERIFY(ConfigVariant(OnOffSwitch{1}) != ConfigVariant(int64_t(1)));
        QVERIFY(ConfigVariant(OnOffSwitch{1}) != ConfigVariant(OnOffSwitch{2}));
        QVERIFY(ConfigVariant(InvalidConfigValue{-1}) != ConfigVariant(InvalidConfigValue{3}));
        QVERIFY(ConfigVariant(0.1f) == ConfigVariant(0.1f));
        // Floats are compared exactly, without tolerance, although six digits would print both as
        // 0.1.
        QVERIFY(ConfigVariant(0.1f) != ConfigVariant(0.1000001f));
        QVERIFY(ConfigVariant(QStringLiteral("a")) == ConfigVariant(QStringLiteral("a")));
        QVERIFY(ConfigVariant(QList<int64_t>{1, 2}) == ConfigVariant(QList<int64_t>{1, 2}));
        QVERIFY(ConfigVariant(QList<int64_t>{1, 2}) != ConfigVariant(QList<int64_t>{2, 1}));
        QVERIFY(ConfigVariant(QList<float>{}) != ConfigVariant(QList<int64_t>{}));
    }

    void escape_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cr lf") << QByteArray("\r\n") << QByteArray("\\r\\n");
        // Built by count, since a literal would end at its zero byte and give an empty array.
        QTest::newRow("zero") << QByteArray(1, '\0') << QByteArray("\\0");
        QTest::newRow("named") << QByteArray("\b\t\v\f") << QByteArray("\\b\\t\\v\\f");
        // Control bytes without a short form are written as their decimal value: 0x1b becomes
        // \d[27].
        QTest::newRow("escape 27") << QByteArray("\x1b") << QByteArray("\\d[27]");
        QTest::newRow("1 and 31") << QByteArray("\x01\x1f") << QByteArray("\\d[1]\\d[31]");
        QTest::newRow("7 and 14") << QByteArray("\x07\x0e") << QByteArray("\\d[7]\\d[14]");
        QTest::newRow("127") << QByteArray("\x7f") << QByteArray("\\d[127]");
        // The value is printed as a signed char, so 255 shows as -1. The other high bytes tried
        // below, 0x80 and 0xfe, pass through unchanged.
        QTest::newRow("255") << QByteArray("\xff") << QByteArray("\\d[-1]");
        QTest::newRow("high bytes kept") << QByteArray("\x80\xfe") << QByteArray("\x80\xfe");
        QTest::newRow("printable") << QByteArray("*IDN? ~\\") << QByteArray("*IDN? ~\\");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void escape()
    {
        QFETCH(QByteArray, bytes);
        QTEST(escapeBytes(bytes), "text");
    }

    void escapeCharAboveLatin1()
    {
        // A character beyond Latin-1 has no single byte and comes out like a zero byte, while 0xe9
        // fits and is kept.
        QCOMPARE(escapeChar(QChar(0x20ac)), QByteArray("\\0"));
        QCOMPARE(escapeChar(QChar(0xe9)), QByteArray("\xe9"));
    }
};

QTEST_GUILESS_MAIN(TestConfigVariant)
#include "test_configvariant.moc"
