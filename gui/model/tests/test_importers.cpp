/*
 * Checks how a text reply becomes a packed binary record. TextLineImporter splits the line at
 * semicolons into fields for the measurands, and a list's field at commas; TextImporter converts a
 * single text to the bytes of a data type. Expected bytes are written as hex, lowest byte first,
 * and failing rows give the error text or the type named in it. A failed line yields no partial
 * record. The slots share no state and need no instrument.
 */
#include "gui/model/src/textimporter.h"
#include "gui/model/src/textlineimporter.h"

#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"

#include <QtTest>

using gui::measurand::Measurand;
using gui::measurand::MeasurandData;
using gui::measurand::PMeasurandRequest;
using gui::model::TextImporter;
using gui::model::TextLineImporter;
using testsupport::errorOf;

namespace {

// The index just goes into the name (m0, m1 and so on). The data type decides how the field is
// read and how many bytes it takes in the record.
Measurand scalar(int index, int dataType)
{
    return Measurand(PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(QStringLiteral("m%1").arg(index), 0)),
                     MeasurandData(gui::common::TarvoP9, 0, QString(), QString(), TarvoDataType(dataType)));
}

// Both bounds are included, so listMin 1 and listMax 4 stand for four values.
Measurand list(uint listMin, uint listMax, int dataType)
{
    return Measurand(
        PMeasurandRequest(new gui::measurand::ListMeasurandRequest(QStringLiteral("huam"), 1, listMin, listMax, -1)),
        MeasurandData(gui::common::TarvoP9, 0, QString(), QString(), TarvoDataType(dataType)));
}

} // namespace

class TestImporters : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        // types: the data types of scalar measurands, in order; expected: hex of the record.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("error");

        // 1.5 as a 32-bit float is 3fc00000 and appears here as 0000c03f; the 16-bit 2 follows at
        // once as 0200, without padding.
        QTest::newRow("f32 i16 u32") << QByteArray("1.5;2;3") << QList<int>{Float32DataType, Int16DataType, UInt32DataType}
                                     << QByteArray("0000c03f" "0200" "03000000") << QString();
        // 1700000000000000 is 00060a24181e4000 in hex, stored in reverse; a timestamp is written
        // as a plain 64-bit integer.
        QTest::newRow("wide types") << QByteArray("-2;0.25;18446744073709551615;1700000000000000")
                                    << QList<int>{Int64DataType, Float64DataType, UInt64DataType, Timestamp64DataType}
                                    << QByteArray("feffffffffffffff" "000000000000d03f" "ffffffffffffffff" "00401e18240a0600")
                                    << QString();
        QTest::newRow("u16 i32") << QByteArray("65535;-1") << QList<int>{UInt16DataType, Int32DataType}
                                 << QByteArray("ffff" "ffffffff") << QString();
        QTest::newRow("extra fields ignored") << QByteArray("1;2;3;4") << QList<int>{Int32DataType, Int32DataType, Int32DataType}
                                              << QByteArray("01000000" "02000000" "03000000") << QString();
        // The text splits into 1, 2 and an empty third field. Two measurands leave the third
        // unread; the row further down with three measurands reads it and fails.
        QTest::newRow("trailing separator ignored") << QByteArray("1;2;") << QList<int>{Int16DataType, Int16DataType}
                                                    << QByteArray("0100" "0200") << QString();
        QTest::newRow("no measurands") << QByteArray("") << QList<int>() << QByteArray() << QString();
        QTest::newRow("too few fields") << QByteArray("1;2") << QList<int>{Int32DataType, Int32DataType, Int32DataType}
                                        << QByteArray() << "wrong number of reply textData: was: 2 expected at least: 3";
        // An empty reply counts as one empty field, so the number of fields is right and it is the
        // number parser that refuses it.
        QTest::newRow("empty reply, one measurand") << QByteArray("") << QList<int>{Float32DataType} << QByteArray()
                                                    << "error parsing text to binary float: ''";
        QTest::newRow("trailing separator is a field") << QByteArray("1;2;") << QList<int>{Int16DataType, Int16DataType, Float32DataType}
                                                       << QByteArray() << "error parsing text to binary float: ''";
        QTest::newRow("empty middle field") << QByteArray("1;;3") << QList<int>{Int32DataType, Int32DataType, Int32DataType}
                                            << QByteArray() << "error parsing text to binary int32_t: ''";
        // A scalar is treated as a list of one value, so a comma in its field gives the list error
        // with 1 as the expected count.
        QTest::newRow("list in scalar field") << QByteArray("1,2") << QList<int>{Int32DataType} << QByteArray()
                                              << "wrong number of reply data in list measurand: was: 2 expected: 1";
        // There is no text conversion for bool and char, and they give the same message as the
        // type that really is invalid.
        QTest::newRow("bool") << QByteArray("1") << QList<int>{BoolDataType} << QByteArray()
                              << "cannot convert text to binary invalid data type";
        QTest::newRow("char") << QByteArray("a") << QList<int>{CharDataType} << QByteArray()
                              << "cannot convert text to binary invalid data type";
        QTest::newRow("invalid type") << QByteArray("1") << QList<int>{InvalidDataType} << QByteArray()
                                      << "cannot convert text to binary invalid data type";
    }

    void lines()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, types);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);

        QList<Measurand> measurands;
        for (int i = 0; i < types.size(); ++i)
            measurands.append(scalar(i, types.at(i)));
        QByteArray record;
        // If import() throws, the assignment does not happen and record stays empty, which is why
        // failing rows expect an empty hex text. In good rows the expected error is a null string.
        QCOMPARE(errorOf([&] { record = TextLineImporter::import(reply, measurands); }), error);
        QCOMPARE(record.toHex(), expected);
    }

    void listMeasurands_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("error");

        // The list sits between two scalars, so a wrong split would show in the 9 behind it. -3
        // becomes fdffffff, and the record has 2 + 4 * 4 + 2 = 20 bytes.
        QTest::newRow("four values") << QByteArray("7;1,2,-3,4;9") << QByteArray("0700" "01000000" "02000000" "fdffffff" "04000000" "0900")
                                     << QString();
        QTest::newRow("three values") << QByteArray("7;1,2,3;9") << QByteArray()
                                      << "wrong number of reply data in list measurand: was: 3 expected: 4";
        // Surplus values inside a list are an error, unlike surplus fields at the end of a line,
        // which lines_data() expects to be ignored.
        QTest::newRow("five values") << QByteArray("7;1,2,3,4,5;9") << QByteArray()
                                     << "wrong number of reply data in list measurand: was: 5 expected: 4";
        // The list still has four elements, so the count passes and the empty one fails as a
        // number.
        QTest::newRow("empty element") << QByteArray("7;1,,3,4;9") << QByteArray()
                                       << "error parsing text to binary int32_t: ''";
    }

    void listMeasurands()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);
        const QList<Measurand> measurands{scalar(0, Int16DataType), list(1, 4, Int32DataType), scalar(2, Int16DataType)};
        QByteArray record;
        QCOMPARE(errorOf([&] { record = TextLineImporter::import(reply, measurands); }), error);
        QCOMPARE(record.toHex(), expected);
    }

    // How the parsers (the Qt 6 conversions) treat the edges: white space around a number is
    // accepted, a blank text is not; integers are base 10 only; a value outside the type's
    // range is refused (16-bit types: outside 32 bits), also a float that overflows or underflows.
    void numberTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("typeName");

        // The empty type name marks a good row; numberTexts() uses it to choose its check.
        const auto ok = [](const char* row, int type, const QByteArray& text, const QByteArray& hex) {
            QTest::newRow(row) << type << text << hex << QString();
        };
        // The name is the type as the message spells it, which can differ from the data type
        // given, as in the ts64 row.
        const auto refused = [](const char* row, int type, const QByteArray& text, const char* name) {
            QTest::newRow(row) << type << text << QByteArray() << QString::fromLatin1(name);
        };

        ok("i32 plain", Int32DataType, "123", "7b000000");
        ok("i32 plus sign", Int32DataType, "+5", "05000000");
        ok("i32 leading zero is decimal", Int32DataType, "010", "0a000000");
        ok("i32 leading blank", Int32DataType, " 5", "05000000");
        ok("i32 trailing blank", Int32DataType, "5 ", "05000000");
        ok("i32 tab and line feed", Int32DataType, "\t-7\n", "f9ffffff");
        ok("i32 max", Int32DataType, "2147483647", "ffffff7f");
        refused("i32 above max", Int32DataType, "2147483648", "int32_t");
        refused("i32 empty", Int32DataType, "", "int32_t");
        refused("i32 blank", Int32DataType, " ", "int32_t");
        refused("i32 hex", Int32DataType, "0x10", "int32_t");
        refused("i32 fraction", Int32DataType, "1.5", "int32_t");
        refused("i32 exponent", Int32DataType, "1e3", "int32_t");
        refused("i32 inner blank", Int32DataType, "1 2", "int32_t");
        // 16-bit types are parsed with 32 bits and then cut. 32768 is 8000 in hex, stored as 0080,
        // and reads back as -32768; -32769 ends in 7fff and becomes 32767.
        ok("i16 above range keeps low bits", Int16DataType, "32768", "0080");
        ok("i16 below range keeps low bits", Int16DataType, "-32769", "ff7f");
        refused("i16 beyond 32 bits", Int16DataType, "9999999999", "int16_t");
        refused("i16 hex", Int16DataType, "0x10", "int16_t");
        // 65536 is 10000 in hex, so its low 16 bits are zero. The next row shows that a minus sign
        // is refused and not wrapped round to 65535.
        ok("u16 above range keeps low bits", UInt16DataType, "65536", "0000");
        refused("u16 negative", UInt16DataType, "-1", "uint16_t");
        ok("u32 max", UInt32DataType, "4294967295", "ffffffff");
        refused("u32 above max", UInt32DataType, "4294967296", "uint32_t");
        refused("u32 negative", UInt32DataType, "-1", "uint32_t");
        ok("i64 min", Int64DataType, "-9223372036854775808", "0000000000000080");
        refused("i64 above max", Int64DataType, "9223372036854775808", "int64_t");
        ok("u64 max", UInt64DataType, "18446744073709551615", "ffffffffffffffff");
        refused("u64 above max", UInt64DataType, "18446744073709551616", "uint64_t");
        // Timestamps share the signed 64-bit path, so -1 is accepted and the error in the next row
        // names int64_t.
        ok("ts64 as i64", Timestamp64DataType, "-1", "ffffffffffffffff");
        refused("ts64 names i64", Timestamp64DataType, "x", "int64_t");

        ok("f32 plain", Float32DataType, "1.5", "0000c03f");
        ok("f32 blanks around", Float32DataType, " 1.5 ", "0000c03f");
        ok("f32 exponent", Float32DataType, "1.0E+3", "00007a44");
        ok("f32 leading point", Float32DataType, ".5", "0000003f");
        // nan and inf are accepted in lower case; the spellings NaN and Infinity further down are
        // refused.
        ok("f32 nan", Float32DataType, "nan", "0000c07f");
        ok("f32 inf", Float32DataType, "inf", "0000807f");
        ok("f32 minus inf", Float32DataType, "-inf", "000080ff");
        refused("f32 empty", Float32DataType, "", "float");
        refused("f32 blank", Float32DataType, " ", "float");
        refused("f32 tab", Float32DataType, "\t", "float");
        // The largest float is about 3.4e38 and the smallest above zero about 1.4e-45. 1e39 and
        // 1e-50 lie outside and are refused, not turned into infinity or zero.
        refused("f32 overflow", Float32DataType, "1e39", "float");
        refused("f32 underflow", Float32DataType, "1e-50", "float");
        refused("f32 capital NaN", Float32DataType, "NaN", "float");
        refused("f32 Infinity", Float32DataType, "Infinity", "float");
        refused("f32 hex", Float32DataType, "0x10", "float");
        refused("f32 unit", Float32DataType, "1.5V", "float");
        ok("f64 beyond float range", Float64DataType, "1e39", "1d4a9cf487820748");
        refused("f64 overflow", Float64DataType, "1e400", "double");
        refused("f64 blank", Float64DataType, " ", "double");
    }

    void numberTexts()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QFETCH(QString, typeName);

        QByteArray bytes;
        const QString error = errorOf([&] { bytes = TextImporter::import(text, type); });
        // A good row must give no error, and QVERIFY2 prints the text if there is one. A refused
        // row compares the whole message, which quotes the input unchanged, blanks and tabs
        // included.
        if (typeName.isEmpty()) {
            QVERIFY2(error.isNull(), qPrintable(error));
            QCOMPARE(bytes.toHex(), expected);
        } else {
            QCOMPARE(error, QStringLiteral("error parsing text to binary %1: '%2'").arg(typeName, QString::fromLatin1(text)));
        }
    }

    // parse() returns the value itself where import() returns its bytes, with the type picked by
    // the template argument. The cut to 16 bits is the same: 65537 is 10001 in hex and leaves 1.
    void parseReturnsTypedValues()
    {
        QCOMPARE(TextImporter::parse<int16_t>("32768"), int16_t(-32768));
        QCOMPARE(TextImporter::parse<uint16_t>("65537"), uint16_t(1));
        // QCOMPARE allows a small relative difference between floating-point values, so this line
        // and the next do not pin down the last bit.
        QCOMPARE(TextImporter::parse<double>("0.1"), 0.1);
        QCOMPARE(TextImporter::parse<float>("0.1"), 0.1f);
        QCOMPARE(TextImporter::parse<uint64_t>("18446744073709551615"), UINT64_MAX);
        QCOMPARE(QString::fromLatin1(TextImporter::typeName<uint32_t>()), QStringLiteral("uint32_t"));
    }
};

// Nothing here waits or uses signals, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestImporters)
#include "test_importers.moc"
