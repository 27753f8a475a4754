/*
 * Checks the exponential, scientific and prefix formatters against literal texts, against an
 * independently computed decimal rounding and with random bit patterns. Tables of rows feed the
 * literal tests; a factory builds the formatter for a row, and a wrapper runs the write call on a
 * guarded buffer and returns the text or an error marker. Export and display rows run through both
 * the float and the double variant, which must agree. The random tests use fixed seeds and look at
 * digits, lengths and writes beyond the count.
 */
#include "format/src/exponentialformatter.h"
#include "format/src/prefixformatter.h"
#include "format/src/scientificformatter.h"

#include <QtTest>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

using namespace format;

namespace {

// A plain enum, because the kinds travel through the test tables as int and convert without a
// cast.
enum FormatterKind { Exponential, Scientific, Prefix };

// Returns the base type, so that one test body can drive all three kinds. The prefix formatter
// gets its unit through the constructor; the other two are default constructed and have the public
// member set afterwards.
std::unique_ptr<IFloatFormatter> makeFormatter(int kind, bool doubleValue, const QByteArray& unit)
{
    std::unique_ptr<IFloatFormatter> f;
    switch (kind) {
    case Exponential:
        f = doubleValue ? std::unique_ptr<IFloatFormatter>(new ExponentialFormatter<1>)
                        : std::unique_ptr<IFloatFormatter>(new ExponentialFormatter<0>);
        f->unit = unit.toStdString();
        break;
    case Scientific:
        f = doubleValue ? std::unique_ptr<IFloatFormatter>(new ScientificFormatter<1>)
                        : std::unique_ptr<IFloatFormatter>(new ScientificFormatter<0>);
        f->unit = unit.toStdString();
        break;
    default:
        f = doubleValue ? std::unique_ptr<IFloatFormatter>(new PrefixFormatter<1>(unit.constData()))
                        : std::unique_ptr<IFloatFormatter>(new PrefixFormatter<0>(unit.constData()));
        break;
    }
    return f;
}

// Must be a byte the formatters do not write, since a stray write of this same value would go
// unnoticed.
constexpr char kCanary = '\x7f';

// Writes with a canary-filled buffer and fails when anything beyond the counted bytes changed.
template <typename Write>
QByteArray written(Write write)
{
    // The count may reach 64, which leaves at least 32 guard bytes behind the text. Both failures
    // come back as a text starting with '<', which no expected text does, so a plain comparison
    // fails and shows the reason.
    char buffer[96];
    std::memset(buffer, kCanary, sizeof buffer);
    const size_t n = write(buffer);
    if (n > 64)
        return QByteArray("<too long>");
    for (size_t i = n; i < sizeof buffer; ++i)
        if (buffer[i] != kCanary)
            return QByteArray("<wrote beyond count>");
    return QByteArray(buffer, int(n));
}

// Passes the address of a float, so it fits only formatters with DoubleValue 0; a double variant
// needs the address of a double, as the tests with a `wide` variable do.
QByteArray exportText(IFormatter& f, float v)
{
    return written([&](char* out) { return f.writeValue(&v, out); });
}

QByteArray displayText(IFormatter& f, float v)
{
    return written([&](char* out) { return f.writeDisplayValue(&v, out); });
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Exact decimal expansion of v rounded to `digits` significant digits, halves towards positive
// infinity, in the exponential formatter's export form.
QByteArray referenceExponential(float v, int digits)
{
    char text[160];
    // Sign, digit, point, 80 decimals and a two-digit exponent make at most 87 characters, well
    // within the buffer.
    std::snprintf(text, sizeof text, "%.80e", double(v));  // exact for a float
    const char* p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // Collects the digits without the point, 81 in all, so that an index into `all` is a count of
    // significant digits. The loop stops at the 'e', from where atoi reads the signed exponent.
    QByteArray all;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            all.append(*p);
    int exponent = std::atoi(p + 1);
    qint64 m = all.left(digits).toLongLong();
    const char next = all.at(digits);
    // Tells an exact half from a value just above it: true when the digits after `next` are not
    // all zeros.
    const bool restNonZero = all.mid(digits + 1).count('0') != all.size() - digits - 1;
    // An exact half raises the magnitude only for positive values. With three digits 1.125 splits
    // into 112 and 5 and becomes 113, while -1.125 stays at 112, which is the direction of
    // positive infinity.
    const bool up = next > '5' || (next == '5' && (restNonZero || !negative));
    if (up)
        ++m;
    QByteArray mantissa = QByteArray::number(m);
    // A carry through all nines adds a digit. The float nearest 999.95 at four digits goes from
    // 9999 to 10000; dropping the last zero and raising the exponent from 2 to 3 gives "1.000E+3".
    if (mantissa.size() > digits) {
        mantissa.chop(1);
        ++exponent;
    }
    return (negative ? "-" : "") + mantissa.left(1) + "." + mantissa.mid(1) + "E" + (exponent < 0 ? "-" : "+")
        + QByteArray::number(std::abs(exponent));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot `x` once per row of `x_data`. A new table
// test therefore needs both names to match, and its rows must stream their values in the order and
// with the exact types of the columns.
class TestFloatFormatters : public QObject
{
    Q_OBJECT
private slots:
    // The rows take in both ends of the table and the first, second and third decade of a prefix
    // group, where the decimals are 5, 4 and 3. For e = -4 the value is 100 micro: the engineering
    // exponent rounds down to -6, the scale is 10^(5 + 4) = 1e9, and "100.000" has 3 decimals.
    void decadeTable_data()
    {
        QTest::addColumn<int>("e");
        QTest::addColumn<float>("decade");
        QTest::addColumn<QByteArray>("exponent");
        QTest::addColumn<QByteArray>("engineering");
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<QByteArray>("displayPrefix");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("decimals");
        QTest::newRow("nano") << -9 << 1e-9f << QByteArray("E-9") << QByteArray("E-9") << QByteArray("n") << QByteArray("n") << 1e14f << 5;
        QTest::newRow("micro, third") << -4 << 1e-4f << QByteArray("E-4") << QByteArray("E-6") << QByteArray("u") << QByteArray("\xC2\xB5") << 1e9f << 3;
        QTest::newRow("milli, second") << -2 << 1e-2f << QByteArray("E-2") << QByteArray("E-3") << QByteArray("m") << QByteArray("m") << 1e7f << 4;
        QTest::newRow("unit") << 0 << 1.0f << QByteArray("E+0") << QByteArray("E+0") << QByteArray() << QByteArray() << 1e5f << 5;
        QTest::newRow("kilo, third") << 5 << 1e5f << QByteArray("E+5") << QByteArray("E+3") << QByteArray("k") << QByteArray("k") << 1.0f << 3;
        QTest::newRow("giga, second") << 10 << 1e10f << QByteArray("E+10") << QByteArray("E+9") << QByteArray("G") << QByteArray("G") << 1e-5f << 4;
        QTest::newRow("tera, third") << 14 << 1e14f << QByteArray("E+14") << QByteArray("E+12") << QByteArray("T") << QByteArray("T") << 1e-9f << 3;
    }
    void decadeTable()
    {
        QFETCH(int, e);
        QFETCH(float, decade);
        QFETCH(QByteArray, exponent);
        // Row 0 is decade -9 and row 23 is decade 14.
        const DecadeEntry& row = IFloatFormatter::decadeTable()[e + 9];
        QCOMPARE(row.decade, decade);
        QCOMPARE(QByteArray::fromStdString(row.exponentText), exponent);
        QFETCH(QByteArray, engineering);
        QFETCH(QByteArray, prefix);
        QFETCH(QByteArray, displayPrefix);
        QFETCH(float, scale);
        QFETCH(int, decimals);
        QCOMPARE(QByteArray::fromStdString(row.engineeringExponentText), engineering);
        QCOMPARE(QByteArray::fromStdString(row.prefix), prefix);
        QCOMPARE(QByteArray::fromStdString(row.displayPrefix), displayPrefix);
        QCOMPARE(row.mantissaScale, scale);
        QCOMPARE(row.decimals, decimals);
        // Compares the two pointers, not the contents: a second call must return the same table
        // instead of building another.
        QCOMPARE(IFloatFormatter::decadeTable(), IFloatFormatter::decadeTable());
    }

    // Fixes the defaults and the clamping: a null unit counts as an empty one, precisions 0 and 9
    // become 3 and 6, and the constructor argument 2 of the exponential formatter is clamped like
    // the setter's.
    void settings()
    {
        PrefixFormatter<0> f(nullptr);
        QVERIFY(f.unit.empty());
        QCOMPARE(f.precision, 6);
        QCOMPARE(f.fixedDecade, INT_MAX);
        QCOMPARE(f.flags, 0u);
        f.setPrecision(0);
        QCOMPARE(f.precision, 3);
        f.setPrecision(9);
        QCOMPARE(f.precision, 6);
        f.setPrecision(4);
        QCOMPARE(f.precision, 4);
        ExponentialFormatter<0> e(2);
        QCOMPARE(e.precision, 3);
        QCOMPARE(PrefixFormatter<1>("W").unit, std::string("W"));
    }

    // Export texts; precision 6, flags 0 unless the row says otherwise.
    void exportTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("precision");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray w("W");
        // One value with its expected text from each of the three formatters, so that they are
        // checked on the same inputs.
        struct Row { const char* tag; float value; const char* exp; const char* sci; const char* pre; };
        // Above 1e14 a finite value becomes 9.905E+37, infinity becomes 9.9E+37 and not a number
        // becomes 9.91E37 without a unit; 1e14 itself is still an ordinary number. In the half
        // rows 12345650 lies exactly between 1.23456E+7 and 1.23457E+7: the positive value goes up
        // to 1.23457, the negative one to -1.23456. The carry rows round up into the next decade,
        // which can also change the prefix, as 999.9996 shows with "1.00000 kW".
        const Row rows[] = {
            {"1.234 milli", 0.001234f, "1.23400E-3W", "1.23400E-3W", "1.23400 mW"},
            {"negative", -12.5f, "-1.25000E+1W", "-12.5000E+0W", "-12.5000 W"},
            {"micro", 1.5e-6f, "1.50000E-6W", "1.50000E-6W", "1.50000 uW"},
            {"nearest float of 0.01", 0.0099999998f, "1.00000E-2W", "10.0000E-3W", "10.0000 mW"},
            {"mega rounded", 1234567.0f, "1.23457E+6W", "1.23457E+6W", "1.23457 MW"},
            {"too large", 2e14f, "9.905E+37W", "9.905E+37W", "9.905E+37 W"},
            {"too large negative", -2e14f, "-9.905E+37W", "-9.905E+37W", "-9.905E+37 W"},
            {"largest float", FLT_MAX, "9.905E+37W", "9.905E+37W", "9.905E+37 W"},
            {"float above 1e14", std::nextafter(1e14f, kInf), "9.905E+37W", "9.905E+37W", "9.905E+37 W"},
            {"exactly 1e14", 1e14f, "1.00000E+14W", "100.000E+12W", "100.000 TW"},
            {"zero", 0.0f, "0.0E+0W", "0.0E+0W", "0.0E+0 W"},
            {"negative zero", -0.0f, "0.0E+0W", "0.0E+0W", "0.0E+0 W"},
            {"not a number", kNaN, "9.91E37", "9.91E37", "9.91E37"},
            {"negative not a number", -kNaN, "9.91E37", "9.91E37", "9.91E37"},
            {"infinity", kInf, "9.9E+37W", "9.9E+37W", "9.9E+37 W"},
            {"negative infinity", -kInf, "-9.9E+37W", "-9.9E+37W", "-9.9E+37 W"},
            {"below 1e-9", -1e-10f, "0.00000E-9W", "0.00000E-9W", "0.00000 nW"},
            {"subnormal", 1e-45f, "0.00000E-9W", "0.00000E-9W", "0.00000 nW"},
            {"negative subnormal", -1e-40f, "0.00000E-9W", "0.00000E-9W", "0.00000 nW"},
            {"float 1e-9", 1e-9f, "1.00000E-9W", "1.00000E-9W", "1.00000 nW"},
            {"float 1e-3", 1e-3f, "1.00000E-3W", "1.00000E-3W", "1.00000 mW"},
            // Lies in decade -4 but rounds up into decade -3.
            {"float below 1e-3", std::nextafter(1e-3f, 0.0f), "1.00000E-3W", "1.00000E-3W", "1.00000 mW"},
            {"one", 1.0f, "1.00000E+0W", "1.00000E+0W", "1.00000 W"},
            {"carry into kilo", 999.9996f, "1.00000E+3W", "1.00000E+3W", "1.00000 kW"},
            {"no carry below kilo", 999.9994f, "9.99999E+2W", "999.999E+0W", "999.999 W"},
            {"carry below one", 0.99999997f, "1.00000E+0W", "1.00000E+0W", "1.00000 W"},
            {"negative carry", -9.9999995e-5f, "-1.00000E-4W", "-100.000E-6W", "-100.000 uW"},
            {"carry into 1e14", 99999997e6f, "1.00000E+14W", "100.000E+12W", "100.000 TW"},
            {"giga", 1.5e10f, "1.50000E+10W", "15.0000E+9W", "15.0000 GW"},
            // Exact integer; a float scale of 1e-3 would round it to ...981.
            {"exact integer", 701980480.0f, "7.01980E+8W", "701.980E+6W", "701.980 MW"},
            // Just above a half: an inexact scale of 1e12 would round it down.
            {"just above a half", 8.03974501e-07f, "8.03975E-7W", "803.975E-9W", "803.975 nW"},
            // Exact half: towards positive infinity for both signs.
            {"half up", 12345650.0f, "1.23457E+7W", "12.3457E+6W", "12.3457 MW"},
            {"negative half", -12345650.0f, "-1.23456E+7W", "-12.3456E+6W", "-12.3456 MW"},
        };
        // Expands each value into three test rows whose tags name the formatter. The casts to int
        // and the 0u matter, because Qt Test checks the streamed types against the columns.
        for (const Row& row : rows) {
            QTest::addRow("exponential, %s", row.tag) << int(Exponential) << 6 << 0u << w << row.value << QByteArray(row.exp);
            QTest::addRow("scientific, %s", row.tag) << int(Scientific) << 6 << 0u << w << row.value << QByteArray(row.sci);
            QTest::addRow("prefix, %s", row.tag) << int(Prefix) << 6 << 0u << w << row.value << QByteArray(row.pre);
        }

        QTest::newRow("csv") << int(Exponential) << 6 << 0u << QByteArray() << 0.001234f << QByteArray("1.23400E-3");
        // Flag 1 reserves the sign column for numbers only in export texts: a positive number gets
        // a blank, while zero, infinity and too large values below start at the first character.
        QTest::newRow("csv, flag 1") << int(Exponential) << 6 << 1u << QByteArray() << 0.001234f << QByteArray(" 1.23400E-3");
        QTest::newRow("flag 1, negative") << int(Exponential) << 6 << 1u << QByteArray() << -0.001234f << QByteArray("-1.23400E-3");
        // The value is negative but counts as a number with mantissa 0, so its sign is dropped and
        // the blank takes its place.
        QTest::newRow("flag 1, below 1e-9") << int(Exponential) << 6 << 1u << QByteArray() << -1e-10f << QByteArray(" 0.00000E-9");
        QTest::newRow("flag 1, zero") << int(Exponential) << 6 << 1u << w << 0.0f << QByteArray("0.0E+0W");
        QTest::newRow("flag 1, infinity") << int(Exponential) << 6 << 1u << w << kInf << QByteArray("9.9E+37W");
        QTest::newRow("flag 1, too large") << int(Prefix) << 6 << 1u << w << 1e20f << QByteArray("9.905E+37 W");
        // With flag 2 a unit without prefix follows two blanks, so that W stands where it stands
        // in "12.5000 mW" two rows below.
        QTest::newRow("prefix flag 2, infinity") << int(Prefix) << 6 << 2u << w << kInf << QByteArray("9.9E+37  W");
        QTest::newRow("prefix flag 2, no prefix") << int(Prefix) << 6 << 2u << w << 12.5f << QByteArray("12.5000  W");
        QTest::newRow("prefix flag 2, prefix") << int(Prefix) << 6 << 2u << w << 0.0125f << QByteArray("12.5000 mW");
        QTest::newRow("prefix, empty unit") << int(Prefix) << 6 << 0u << QByteArray() << 12.5f << QByteArray("12.5000");
        // An empty unit does not suppress the prefix, without which 12.5 milli would read as 12.5.
        // Without prefix and unit no blank follows the digits either.
        QTest::newRow("prefix, empty unit, prefix") << int(Prefix) << 6 << 0u << QByteArray() << 0.0125f << QByteArray("12.5000 m");
        QTest::newRow("prefix, empty unit, zero") << int(Prefix) << 6 << 2u << QByteArray() << 0.0f << QByteArray("0.0E+0");
        // Compact removes the trailing zeros of 1.00000 but keeps one digit behind the point.
        QTest::newRow("prefix, compact") << int(Prefix) << 6 << 8u << w << 1000.0f << QByteArray("1.0 kW");

        QTest::newRow("precision 3, exponential") << int(Exponential) << 3 << 0u << w << 0.001234f << QByteArray("1.23E-3W");
        // Three digits before the point use up precision 3, so no decimals remain; the point is
        // still written.
        QTest::newRow("precision 3, scientific") << int(Scientific) << 3 << 0u << QByteArray() << 0.12345f << QByteArray("123.E-3");
        // 1.125 is exactly representable in binary, so this is a true half and tests the rounding
        // direction, not the nearest float.
        QTest::newRow("precision 3, half") << int(Exponential) << 3 << 0u << QByteArray() << 1.125f << QByteArray("1.13E+0");
        QTest::newRow("precision 3, negative half") << int(Exponential) << 3 << 0u << QByteArray() << -1.125f << QByteArray("-1.12E+0");
        // The float nearest 999.95 lies slightly above it, so four digits carry to 1000 and the
        // decade moves from 2 to 3. The 999.949 rows stay just below that border.
        QTest::newRow("precision 4, 999.95") << int(Exponential) << 4 << 0u << w << 999.95f << QByteArray("1.000E+3W");
        QTest::newRow("precision 4, 999.95 scientific") << int(Scientific) << 4 << 0u << w << 999.95f << QByteArray("1.000E+3W");
        QTest::newRow("precision 4, 999.95 prefix") << int(Prefix) << 4 << 0u << w << 999.95f << QByteArray("1.000 kW");
        QTest::newRow("precision 4, 999.949") << int(Exponential) << 4 << 0u << w << 999.949f << QByteArray("9.999E+2W");
        QTest::newRow("precision 4, 999.949 prefix") << int(Prefix) << 4 << 0u << w << 999.949f << QByteArray("999.9 W");
        QTest::newRow("precision 5, scientific") << int(Scientific) << 5 << 0u << QByteArray() << 0.012345f << QByteArray("12.345E-3");
        // 9.996E+13 rounds at three digits to 1.00E+14, the last decade with a row, so the result
        // is still a number and not the too large text.
        QTest::newRow("precision 3, carry into 1e14") << int(Prefix) << 3 << 0u << w << 9.996e13f << QByteArray("100. TW");
        QTest::newRow("precision 3, 1e14") << int(Exponential) << 3 << 0u << w << 1e14f << QByteArray("1.00E+14W");
    }
    // Builds a fresh formatter for each row, so settings cannot leak from one row to the next.
    void exportTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, precision);
        QFETCH(uint, flags);
        QFETCH(QByteArray, unit);
        QFETCH(float, value);
        QFETCH(QByteArray, expected);
        auto f = makeFormatter(kind, false, unit);
        f->setPrecision(precision);
        f->setFlags(flags);
        QCOMPARE(exportText(*f, value), expected);
        // The double formatter shows the same for a value that is a float.
        auto d = makeFormatter(kind, true, unit);
        d->setPrecision(precision);
        d->setFlags(flags);
        // Widening a float to double is exact and narrowing it gives the same float back, so the
        // expected text is the same.
        const double wide = value;
        QCOMPARE(written([&](char* out) { return d->writeValue(&wide, out); }), expected);
    }

    // Display texts; precision 6, automatic decade unless the row says otherwise.
    void displayTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("precision");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("fixedDecade");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("expected");

        // The value of AutomaticDecade; the setter treats other values without a row, such as 20
        // or -10, as automatic too.
        const int automatic = INT_MAX;
        const QByteArray w("W");
        // Puts the arguments into column order and turns the literal into a QByteArray, so that
        // the rows below can stay short and still stream the exact column types.
        auto row = [&](const char* tag, int kind, int precision, uint flags, int fixed, const QByteArray& unit, float v,
                       const char* expected) {
            QTest::newRow(tag) << kind << precision << flags << fixed << unit << v << QByteArray(expected);
        };
        row("prefix, milli", Prefix, 6, 0, automatic, w, 0.001234f, "1.23400 mW");
        row("prefix, micro sign", Prefix, 6, 0, automatic, w, 1.5e-6f, "1.50000 \xC2\xB5W");
        // The seven carets are as wide as six digits and a point, so the unit keeps its place.
        // Other than in the export, the sign column of flag 1 applies to the special texts as
        // well.
        row("prefix, too large", Prefix, 6, 0, automatic, w, 2e14f, "^^^^^^^ W");
        row("prefix, too large negative", Prefix, 6, 1, automatic, w, -2e14f, "-^^^^^^^ W");
        row("prefix, too large flag 1", Prefix, 6, 1, automatic, w, 2e14f, " ^^^^^^^ W");
        // "0.0" is filled with four blanks to the same seven characters, followed by the blank
        // that separates the unit.
        row("prefix, zero", Prefix, 6, 0, automatic, w, 0.0f, "0.0     W");
        row("prefix, not a number", Prefix, 6, 0, automatic, w, kNaN, "-------");
        // Flag 1 adds the leading blank and flag 2 the two trailing ones: one separator and one
        // for the width of the unit W.
        row("prefix, not a number, flags 7", Prefix, 6, 7, automatic, w, kNaN, " -------  ");
        row("prefix, below 1e-9", Prefix, 6, 0, automatic, w, -1e-12f, "0.00000 nW");
        row("prefix, carry below one", Prefix, 6, 0, automatic, w, 0.99999997f, "1.00000 W");
        row("flags 7, milli", Prefix, 6, 7, automatic, w, 0.001234f, " 1.23400 mW");
        row("flags 7, negative, no prefix", Prefix, 6, 7, automatic, w, -12.5f, "-12.5000  W");
        row("flags 7, infinity", Prefix, 6, 7, automatic, w, kInf, " inf      W");
        row("flags 7, negative infinity", Prefix, 6, 7, automatic, w, -kInf, "-inf      W");
        row("flags 7, zero", Prefix, 6, 7, automatic, w, 0.0f, " 0.0      W");
        // Flags 8 alone is compact: trailing zeros and padding go, while significant digits such
        // as those of 123.456 stay.
        row("compact, milli", Prefix, 6, 8, automatic, w, 0.001234f, "1.234 mW");
        row("compact, kilo", Prefix, 6, 8, automatic, w, 1000.0f, "1.0 kW");
        row("compact, all digits", Prefix, 6, 8, automatic, w, 123.456f, "123.456 W");
        row("compact, zero", Prefix, 6, 8, automatic, w, 0.0f, "0.0 W");
        row("compact, infinity", Prefix, 6, 8, automatic, w, kInf, "inf W");
        // Flags 9 holds the compact bit together with flag 1, so it is not the whole word: the
        // zeros stay and just the sign blank takes effect.
        row("compact with flag 1", Prefix, 6, 9, automatic, w, 1000.0f, " 1.00000 kW");
        row("precision 3, no decimals", Prefix, 3, 0, automatic, w, 123.456f, "123. W");
        row("precision 3, compact, no decimals", Prefix, 3, 8, automatic, w, 123.456f, "123. W");
        row("precision 3, zero", Prefix, 3, 0, automatic, w, 0.0f, "0.0  W");

        // A column held in milli, decade -1: three integer and three decimal columns.
        row("fixed -1, full", Prefix, 6, 4, -1, w, 0.1234f, "123.400 mW");
        // 0.05 is 50 milli and fills two of the three integer columns, so one blank leads; the
        // next row fills one column and gets two blanks.
        row("fixed -1, two decades", Prefix, 6, 4, -1, w, 0.05f, " 50.000 mW");
        row("fixed -1, one decade", Prefix, 6, 4, -1, w, 0.001234f, "  1.234 mW");
        row("fixed -1, below", Prefix, 6, 4, -1, w, 0.0001234f, "  0.123 mW");
        // The alignment blanks stand before the sign, not between sign and digits. Without flag 1
        // a negative text is therefore one character wider than a positive one; with it, as in the
        // next two rows, the points line up for both signs.
        row("fixed -1, negative", Prefix, 6, 4, -1, w, -0.0005f, "  -0.500 mW");
        row("fixed -1, flags 7, negative", Prefix, 6, 7, -1, w, -0.0005f, "  -0.500 mW");
        row("fixed -1, flags 7, positive", Prefix, 6, 7, -1, w, 0.0005f, "   0.500 mW");
        // 1.5 does not fit three integer digits of milli at precision 6, so the value leaves the
        // column's prefix and is written with its own.
        row("fixed -1, above", Prefix, 6, 4, -1, w, 1.5f, "1.50000 W");
        row("fixed -1, rounds out of the decade", Prefix, 6, 4, -1, w, 0.9999999f, "1.00000 W");
        // 9.9999 milli at three decimals rounds to 10.000. The text gains an integer digit and
        // must lose one leading blank, or the point would shift.
        row("fixed -1, rounds into the next integer column", Prefix, 6, 4, -1, w, 0.0099999f, " 10.000 mW");
        // 999.96 micro belongs to a decade below milli, yet three decimals of milli round it to
        // 1.000.
        row("fixed -1, rounds into 1 from below", Prefix, 6, 4, -1, w, 0.00099996f, "  1.000 mW");
        // 1e-9 is 0.000001 milli and leaves nothing at three decimals, but it still shows the
        // column's zeros and not the shorter text of an exact zero.
        row("fixed -1, vanishes", Prefix, 6, 4, -1, w, 1e-9f, "  0.000 mW");
        row("fixed -1, below 1e-9", Prefix, 6, 4, -1, w, -1e-10f, "  0.000 mW");
        row("fixed -1, no alignment", Prefix, 6, 0, -1, w, 0.001234f, "1.234 mW");
        row("fixed -1, compact", Prefix, 6, 8, -1, w, 0.0015f, "1.5 mW");
        row("fixed -1, compact, vanishes", Prefix, 6, 8, -1, w, 1e-9f, "0.0 mW");
        // Two blanks align the point, and two more behind "0.0" fill the seven characters of a
        // full number; the last blank separates the prefix.
        row("fixed -1, zero aligned", Prefix, 6, 4, -1, w, 0.0f, "  0.0   mW");
        row("fixed -1, zero", Prefix, 6, 0, -1, w, 0.0f, "0.0   mW");
        row("fixed -1, zero compact", Prefix, 6, 8, -1, w, 0.0f, "0.0 mW");
        row("fixed -1, infinity", Prefix, 6, 4, -1, w, kInf, "inf     mW");
        row("fixed -1, too large", Prefix, 6, 4, -1, w, 1e15f, "^^^^^^^ mW");
        row("fixed -1, not a number", Prefix, 6, 7, -1, w, kNaN, " -------  ");
        // Decade -3 holds one integer digit and five decimals, so 0.1234 milli shows as 0.12340,
        // and 50 milli in the next row is above the column and gets its own four decimals.
        row("fixed -3, below", Prefix, 6, 4, -3, w, 0.0001234f, "0.12340 mW");
        row("fixed -3, above", Prefix, 6, 4, -3, w, 0.05f, "50.0000 mW");
        row("fixed 0, flag 2", Prefix, 6, 6, 0, w, 0.5f, "0.50000  W");
        row("fixed 14", Prefix, 6, 4, 14, w, 1e14f, "100.000 TW");
        row("fixed 14, small", Prefix, 6, 4, 14, w, 5e12f, "  5.000 TW");
        row("fixed -9", Prefix, 6, 4, -9, w, 1.5e-9f, "1.50000 nW");
        // At precision 3 decade 2 has no decimals, but zero is still written as "0.0"; two blanks
        // bring its point under that of "123.".
        row("precision 3, fixed 2, zero aligned", Prefix, 3, 4, 2, w, 0.0f, "  0.0 W");
        // The decimals of decade -2 are 4 + 4 - 6 = 2, so 1 milli needs three digits and one
        // leading blank to match four.
        row("precision 4, fixed -2", Prefix, 4, 4, -2, w, 0.001f, " 1.00 mW");
        row("fixed decade without row", Prefix, 6, 4, 20, w, 0.001234f, "1.23400 mW");
        row("negative fixed decade without row", Prefix, 6, 4, -10, w, 0.0f, "0.0     W");

        row("exponential, micro", Exponential, 6, 0, automatic, w, 1.5e-6f, "1.50000E-6W");
        row("exponential, infinity flag 1", Exponential, 6, 1, automatic, w, kInf, " inf    W");
        row("exponential, infinity compact", Exponential, 6, 8, automatic, w, kInf, "infW");
        row("exponential, infinity flags 9", Exponential, 6, 9, automatic, w, kInf, " inf    W");
        row("exponential, negative infinity", Exponential, 6, 0, automatic, w, -kInf, "-inf    W");
        row("exponential, too large", Exponential, 6, 0, automatic, w, -3e38f, "-^^^^^^^W");
        row("exponential, zero", Exponential, 6, 0, automatic, w, 0.0f, "0.0    W");
        // In exponent form the fixed decade still aligns a zero, although the next row shows that
        // it has no effect on numbers.
        row("exponential, zero with fixed decade", Exponential, 6, 4, -1, w, 0.0f, "  0.0  W");
        row("exponential, fixed decade ignored", Exponential, 6, 4, -1, w, 0.001234f, "1.23400E-3W");
        // Compact drops the padding of special texts in exponent form, as for infinity above, but
        // the digits of a number keep their trailing zeros.
        row("exponential, compact digits kept", Exponential, 6, 8, automatic, w, 1000.0f, "1.00000E+3W");
        row("exponential, not a number", Exponential, 6, 3, automatic, w, kNaN, " -------  ");
        row("scientific, precision 3", Scientific, 3, 0, automatic, QByteArray(), 0.12345f, "123.E-3");
        row("scientific, zero flag 1", Scientific, 6, 1, automatic, w, 0.0f, " 0.0    W");
        row("scientific, fixed decade ignored", Scientific, 6, 4, -1, w, 0.001234f, "1.23400E-3W");
        // The literal is split because C is a hexadecimal digit and would otherwise be read as
        // part of the escape before it.
        row("unit outside ASCII", Prefix, 6, 0, automatic, "\xC2\xB0" "C", 21.5f, "21.5000 \xC2\xB0" "C");
    }
    void displayTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, precision);
        QFETCH(uint, flags);
        QFETCH(int, fixedDecade);
        QFETCH(QByteArray, unit);
        QFETCH(float, value);
        QFETCH(QByteArray, expected);
        auto f = makeFormatter(kind, false, unit);
        f->setPrecision(precision);
        f->setFlags(flags);
        f->setFixedDecade(fixedDecade);
        QCOMPARE(displayText(*f, value), expected);
        auto d = makeFormatter(kind, true, unit);
        d->setPrecision(precision);
        d->setFlags(flags);
        d->setFixedDecade(fixedDecade);
        const double wide = value;
        QCOMPARE(written([&](char* out) { return d->writeDisplayValue(&wide, out); }), expected);
    }

    // The dashes number precision + 1, for the digits and the point: 7 at precision 6 and 4 at
    // precision 3. Flag 2 adds one blank plus one per byte of the unit, so "kWh" gives four and an
    // empty unit gives one.
    void placeholder_data()
    {
        QTest::addColumn<int>("precision");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("flags 3") << 6 << 3u << QByteArray("W") << QByteArray(" -------  ");
        QTest::newRow("precision 3") << 3 << 0u << QByteArray("W") << QByteArray("----");
        QTest::newRow("flag 2, long unit") << 6 << 2u << QByteArray("kWh") << QByteArray("-------    ");
        QTest::newRow("flag 2, no unit") << 4 << 2u << QByteArray() << QByteArray("----- ");
        QTest::newRow("compact") << 6 << 8u << QByteArray("W") << QByteArray("-------");
    }
    void placeholder()
    {
        QFETCH(int, precision);
        QFETCH(uint, flags);
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, expected);
        // The placeholder does not depend on a value, so the three kinds must agree; the
        // scientific one is built as the double variant to include that instantiation.
        for (int kind : {Exponential, Scientific, Prefix}) {
            auto f = makeFormatter(kind, kind == Scientific, unit);
            f->setPrecision(precision);
            f->setFlags(flags);
            QCOMPARE(written([&](char* out) { return f->writeInvalid(out); }), expected);
        }
    }

    // Placeholders, padded specials and numbers of one column are equally wide.
    void columnWidths()
    {
        // Flags 7 turns on sign blank, unit padding and alignment together. The width of 12.5
        // serves as reference, and 1e20 stands for the too large texts. The values need no prefix,
        // since the two-byte micro sign would make the byte count differ from the visible width.
        for (int precision = 3; precision <= 6; ++precision) {
            PrefixFormatter<0> f("W");
            f.setPrecision(precision);
            f.setFlags(7);
            const int width = displayText(f, 12.5f).size();
            for (float v : {-12.5f, kInf, -kInf, 0.0f, 1e20f, -1e20f})
                QCOMPARE(displayText(f, v).size(), width);
        }
    }

    // The double is narrowed before it is classified, so the float range decides: 1e300 becomes
    // infinity, 3.4028235e38 is nearest to the largest float and stays finite but too large, and
    // -1e-50 becomes a zero, which is written without a sign.
    void doubleValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("exported");
        QTest::newRow("1e300 is infinite") << 1e300 << QByteArray("9.9E+37W");
        QTest::newRow("-1e300 is infinite") << -1e300 << QByteArray("-9.9E+37W");
        QTest::newRow("just above the float range") << 3.4028235e38 << QByteArray("9.905E+37W");
        QTest::newRow("largest float") << double(FLT_MAX) << QByteArray("9.905E+37W");
        QTest::newRow("between floats") << 0.0012340000000001 << QByteArray("1.23400E-3W");
        QTest::newRow("float precision only") << 1.0000001 << QByteArray("1.00000E+0W");
        QTest::newRow("narrowed to zero") << -1e-50 << QByteArray("0.0E+0W");
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QByteArray("9.91E37");
    }
    void doubleValues()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, exported);
        ExponentialFormatter<1> f;
        f.unit = "W";
        QCOMPARE(written([&](char* out) { return f.writeValue(&value, out); }), exported);
        ExponentialFormatter<0> narrow;
        narrow.unit = "W";
        // Keeps the explicit conversion to float within the float range. A comparison with not a
        // number is false, so that row is left out here as well, as are the values near or above
        // the largest float.
        if (std::fabs(value) < 3.4e38)
            QCOMPARE(exportText(narrow, float(value)), exported);
    }

    // Digits against the exact decimal expansion of the float, for every precision; the three
    // formatters show the same digits.
    void digitsMatchExactRounding()
    {
        // A fixed seed repeats the same inputs on each run with the same library, so a failure can
        // be reproduced.
        std::mt19937 random(20240501);
        // Draws the exponent evenly, not the value; otherwise nearly all values would fall into
        // the top decades.
        std::uniform_real_distribution<double> exponent(-9.0, 14.0);
        ExponentialFormatter<0> exponential;
        ScientificFormatter<0> scientific;
        PrefixFormatter<0> prefix(nullptr);
        // Reduces a text to its mantissa digits. Sign, point, blanks and prefix are skipped, and
        // the loop stops at 'E' so that the exponent's digits are not counted; the prefixes
        // contain neither digits nor an 'E'.
        auto digitsOf = [](QByteArray text) {
            QByteArray d;
            for (char c : text)
                if (c >= '0' && c <= '9')
                    d.append(c);
                else if (c == 'E')
                    break;
            return d;
        };
        int checked = 0;
        for (int i = 0; i < 6000; ++i) {
            float v = float(std::pow(10.0, exponent(random)));
            if (random() & 1)
                v = -v;
            // Below and above these bounds the formatter writes a zero mantissa or the too large
            // text, which the reference does not model.
            if (std::fabs(v) < 1e-9f || std::fabs(v) >= 1e14f)
                continue;
            for (int precision = 3; precision <= 6; ++precision) {
                exponential.setPrecision(precision);
                scientific.setPrecision(precision);
                prefix.setPrecision(precision);
                const QByteArray text = exportText(exponential, v);
                const QByteArray expected = referenceExponential(v, precision);
                // Decades 15 and -10 have no row in the table.
                if (expected.endsWith("E+15") || expected.endsWith("E-10"))
                    continue;
                QVERIFY2(text == expected, qPrintable(QString::asprintf("%.9g p%d: ", double(v), precision) + text + " != " + expected));
                // The three forms differ only in where the point stands and how the decade is
                // shown, so the digits must be equal: 1.23450E-2, 12.3450E-3 and "12.3450 m".
                QCOMPARE(digitsOf(exportText(scientific, v)), digitsOf(text));
                QCOMPARE(digitsOf(exportText(prefix, v)), digitsOf(text));
                ++checked;
            }
        }
        // At most 6000 * 4 = 24000 comparisons are possible; the bound makes the test fail if the
        // skips above ever swallow a large part of them.
        QVERIFY(checked > 20000);
    }

    // Any bit pattern, any settings: the text stays within 12 bytes plus the unit and the
    // buffer is not written beyond the count.
    void boundedForEveryInput()
    {
        std::mt19937 random(7);
        const unsigned flagWords[] = {0, 1, 2, 3, 4, 7, 8, 9};
        const int decades[] = {INT_MAX, -9, -4, -1, 0, 5, 13, 14};
        // Three bytes, as the micro sign takes two in UTF-8; the length limit below counts bytes,
        // not characters.
        const QByteArray unit("\xC2\xB5V");
        for (int i = 0; i < 3000; ++i) {
            const uint32_t bits = uint32_t(random());
            float v;
            // Copying random bits reaches not a number, infinity, subnormals and both signs, which
            // drawing from a number range would hardly produce.
            std::memcpy(&v, &bits, sizeof v);
            for (int kind : {Exponential, Scientific, Prefix}) {
                auto f = makeFormatter(kind, false, unit);
                // 64 successive values of i run through all pairs of a flags word and a decade.
                // The precision follows i % 4 and the flags i % 8, so a given flags word is paired
                // with one precision; a change to the list's length changes this pairing.
                f->setPrecision(3 + i % 4);
                f->setFlags(flagWords[i % 8]);
                f->setFixedDecade(decades[(i / 8) % 8]);
                for (const QByteArray& text : {exportText(*f, v), displayText(*f, v)}) {
                    // A leading '<' is the marker for a count above 64 or a changed guard byte.
                    QVERIFY2(!text.startsWith('<'), text.constData());
                    QVERIFY2(text.size() <= 12 + unit.size(), text.constData());
                }
            }
        }
    }
};

// The formatters need no application object, so none is created. The class with Q_OBJECT is
// defined in a .cpp file, which is why the generated moc code has to be included after it.
QTEST_APPLESS_MAIN(TestFloatFormatters)
#include "test_floatformatters.moc"
