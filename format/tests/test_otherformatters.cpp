/*
 * Checks the text that four formatters write for values and for their placeholders, and that they
 * stay within the byte count they return. Each formatter call goes through `written`, which hands
 * it a prefilled buffer and brings back the counted text plus the byte after it. Qt Test runs
 * `initTestCase` first, then each test function, once per row where a `_data` function of the same
 * name supplies a table. Exported and displayed text are compared with the same expected value.
 */
#include "format/src/binaryformatter.h"
#include "format/src/charformatter.h"
#include "format/src/integerformatter.h"
#include "format/src/timestampformatter.h"

#include <QtTest>
#include <cstring>
#include <ctime>
#include <memory>

using namespace format;

namespace {

// Fills the buffer before a write, so a changed byte shows that it was written. It must not occur
// in an expected text, and a stray write of this same value would go unnoticed.
constexpr char kCanary = '\x7f';

// The counted text, and the byte that follows it.
struct Written
{
    // Replaced by a marker when the writer went too far, so the caller's ordinary comparison
    // fails.
    QByteArray text;
    // '\0' if the writer ended its text with a zero byte, kCanary if it left that byte alone.
    char next;
};

// Takes any callable that fills a char buffer and returns its count. The count must be below 300,
// because the byte at that index is read as well.
template <typename Write>
Written written(Write write)
{
    char buffer[300];
    std::memset(buffer, kCanary, sizeof buffer);
    const size_t n = write(buffer);
    // The explicit length keeps zero bytes inside the text, which the character test needs.
    Written result{QByteArray(buffer, int(n)), buffer[n]};
    // Starts one past the byte at n, since a terminator is allowed there. With a count of 4, bytes
    // 5 to 299 must be untouched.
    for (size_t i = n + 1; i < sizeof buffer; ++i)
        if (buffer[i] != kCanary)
            result.text = "<wrote beyond count>";
    return result;
}

} // namespace

class TestOtherFormatters : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Far from UTC, so that a local-time conversion would show.
        qputenv("TZ", "Pacific/Kiritimati");
        // Makes the C library take up the changed TZ. At UTC+14, a local conversion would turn
        // 22:13 into 12:13 on the next day.
        tzset();
    }

    void timestamp_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("expected");
        const qint64 t = 1700000000123;
        // No text, yet the test still expects a zero byte at the very start of the buffer.
        QTest::newRow("mode -1") << t << -1 << QByteArray();
        QTest::newRow("mode 0") << t << 0 << QByteArray("2023");
        QTest::newRow("mode 1") << t << 1 << QByteArray("2023-11");
        QTest::newRow("mode 2") << t << 2 << QByteArray("2023-11-14");
        QTest::newRow("mode 3") << t << 3 << QByteArray("2023-11-14 22");
        QTest::newRow("mode 4") << t << 4 << QByteArray("2023-11-14 22:13");
        QTest::newRow("mode 5") << t << 5 << QByteArray("2023-11-14 22:13:20");
        QTest::newRow("mode 6") << t << 6 << QByteArray("2023-11-14 22:13:20.123");
        // The value holds milliseconds only, so the finer digits are zeros.
        QTest::newRow("mode 7") << t << 7 << QByteArray("2023-11-14 22:13:20.123000");
        QTest::newRow("mode 8") << t << 8 << QByteArray("2023-11-14 22:13:20.123000000");
        QTest::newRow("mode 9 as 8") << t << 9 << QByteArray("2023-11-14 22:13:20.123000000");
        QTest::newRow("epoch") << qint64(0) << 8 << QByteArray("1970-01-01 00:00:00.000000000");
        // Needs rounding down: -1 ms is second -1 plus 999 ms. Division towards zero would give
        // second 0 and a negative remainder.
        QTest::newRow("before 1970") << qint64(-1) << 8 << QByteArray("1969-12-31 23:59:59.999000000");
        QTest::newRow("leap day") << qint64(951782400000) << 6 << QByteArray("2000-02-29 00:00:00.000");
        // One millisecond before 2024 in UTC, so any rounding up would change the year.
        QTest::newRow("last millisecond of a year") << qint64(1704067199999) << 8 << QByteArray("2023-12-31 23:59:59.999000000");
    }
    void timestamp()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(int, mode);
        QFETCH(QByteArray, expected);
        TimestampFormatter f(mode);
        // Absent from the expected texts, so the comparison fails if the unit is written.
        f.unit = "s";
        const int64_t value = milliseconds;
        const Written exported = written([&](char* out) { return f.writeValue(&value, out); });
        QCOMPARE(exported.text, expected);
        QCOMPARE(exported.next, '\0');
        QCOMPARE(written([&](char* out) { return f.writeDisplayValue(&value, out); }).text, expected);
    }

    void timestampPlaceholder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("mode -1") << -1 << QByteArray();
        QTest::newRow("mode 0") << 0 << QByteArray("----");
        // Separators within the date become dashes too, while the space and colons stay, giving 10
        // + 1 + 8 = 19 characters.
        QTest::newRow("mode 5") << 5 << QByteArray("---------- --:--:--");
        QTest::newRow("mode 8") << 8 << QByteArray("---------- --:--:--.---------");
        QTest::newRow("mode 12") << 12 << QByteArray("---------- --:--:--.---------");
    }
    void timestampPlaceholder()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, expected);
        TimestampFormatter f(mode);
        const Written placeholder = written([&](char* out) { return f.writeInvalid(out); });
        QCOMPARE(placeholder.text, expected);
        QCOMPARE(placeholder.next, kCanary);  // no zero byte
        const int64_t value = 1700000000123;
        // Placeholder and value must be equally wide in the same mode.
        QCOMPARE(written([&](char* out) { return f.writeValue(&value, out); }).text.size(), expected.size());
    }

    void integers_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("isSigned");
        // Raw bits, not a number: 0xFFFF at 16 bits reads as -1 signed and 65535 unsigned.
        QTest::addColumn<quint64>("pattern");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("i16 zero") << 16 << true << quint64(0) << QByteArray("0");
        QTest::newRow("i16 all ones") << 16 << true << quint64(0xFFFF) << QByteArray("-1");
        QTest::newRow("u16 all ones") << 16 << false << quint64(0xFFFF) << QByteArray("65535");
        // The smallest value has no positive counterpart at its width, so simply negating it
        // before writing digits would overflow.
        QTest::newRow("i16 smallest") << 16 << true << quint64(0x8000) << QByteArray("-32768");
        QTest::newRow("i16 largest") << 16 << true << quint64(0x7FFF) << QByteArray("32767");
        QTest::newRow("i32 smallest") << 32 << true << quint64(0x80000000) << QByteArray("-2147483648");
        QTest::newRow("i32 all ones") << 32 << true << quint64(0xFFFFFFFF) << QByteArray("-1");
        QTest::newRow("u32 all ones") << 32 << false << quint64(0xFFFFFFFF) << QByteArray("4294967295");
        QTest::newRow("u32 ten") << 32 << false << quint64(10) << QByteArray("10");
        QTest::newRow("i32 -1000") << 32 << true << quint64(uint32_t(-1000)) << QByteArray("-1000");
        QTest::newRow("i64 smallest") << 64 << true << quint64(0x8000000000000000) << QByteArray("-9223372036854775808");
        QTest::newRow("i64 largest") << 64 << true << quint64(0x7FFFFFFFFFFFFFFF) << QByteArray("9223372036854775807");
        QTest::newRow("u64 all ones") << 64 << false << quint64(0xFFFFFFFFFFFFFFFF) << QByteArray("18446744073709551615");
        QTest::newRow("i64 zero") << 64 << true << quint64(0) << QByteArray("0");
    }
    void integers()
    {
        QFETCH(int, bits);
        QFETCH(bool, isSigned);
        QFETCH(quint64, pattern);
        QFETCH(QByteArray, expected);
        // The width is a template argument, so a run-time branch picks the type and the shared
        // interface does the rest.
        std::unique_ptr<IFormatter> f;
        if (bits == 16) {
            auto* i = new IntegerFormatter<16>;
            QVERIFY(i->isSigned);
            i->setSigned(isSigned);
            f.reset(i);
        } else if (bits == 32) {
            auto* i = new IntegerFormatter<32>;
            i->setSigned(isSigned);
            f.reset(i);
        } else {
            auto* i = new IntegerFormatter<64>;
            i->setSigned(isSigned);
            f.reset(i);
        }
        f->unit = "W";  // carried, never written
        // Little-endian value at the formatter's width; the bytes beyond it must not be read.
        unsigned char raw[8];
        // For 16 bits, raw[2] to raw[7] keep 0xA5, so reading too wide gives a different number.
        std::memset(raw, 0xA5, sizeof raw);
        for (int i = 0; i < bits / 8; ++i)
            raw[i] = (unsigned char)(pattern >> (8 * i));
        QCOMPARE(written([&](char* out) { return f->writeValue(raw, out); }).text, expected);
        QCOMPARE(written([&](char* out) { return f->writeDisplayValue(raw, out); }).text, expected);
        QCOMPARE(written([&](char* out) { return f->writeInvalid(out); }).text, QByteArray("----"));
    }

    void characters()
    {
        CharFormatter f;
        // A zero character must count as one byte, not as an empty string, and '\xB5' lies outside
        // ASCII.
        for (char c : {'A', '\0', '\xB5'}) {
            const Written w = written([&](char* out) { return f.writeValue(&c, out); });
            QCOMPARE(w.text, QByteArray(1, c));
            QCOMPARE(written([&](char* out) { return f.writeDisplayValue(&c, out); }).text, QByteArray(1, c));
        }
        QCOMPARE(written([&](char* out) { return f.writeInvalid(out); }).text, QByteArray("?"));
    }

    void binary_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("zero") << 0u << QByteArray("0");
        QTest::newRow("one") << 1u << QByteArray("1");
        QTest::newRow("five") << 5u << QByteArray("101");
        // Needs the full 32 digits; smaller values carry no leading zeros.
        QTest::newRow("top bit") << 0x80000000u << (QByteArray("1") + QByteArray(31, '0'));
        QTest::newRow("all ones") << 0xFFFFFFFFu << QByteArray(32, '1');
    }
    void binary()
    {
        QFETCH(uint, value);
        QFETCH(QByteArray, expected);
        BinaryFormatter f;
        const uint32_t v = value;
        QCOMPARE(written([&](char* out) { return f.writeValue(&v, out); }).text, expected);
        QCOMPARE(written([&](char* out) { return f.writeDisplayValue(&v, out); }).text, expected);
        const Written placeholder = written([&](char* out) { return f.writeInvalid(out); });
        QCOMPARE(placeholder.text, QByteArray(32, '-'));
        // Unlike the timestamp placeholder, this one is followed by a zero byte outside the count.
        QCOMPARE(placeholder.next, '\0');
    }
};

// Supplies a main without an application object. The .moc include below it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestOtherFormatters)
#include "test_otherformatters.moc"
