/*
 * Checks how a measurand, a request paired with the facts an instrument model gives for it,
 * decodes reply bytes, measures records, builds set commands, compares itself and goes to and from
 * XML. make() takes the facts from the validator of a model, while typed() sets the data type by
 * hand so that decoding can be tried apart from the model tables. bytesOf() and varList() build
 * the raw replies. Table-driven tests run once per row of their _data slot, and expected failures
 * are checked through the message that errorOf() or whatOf() returns.
 */
#include "gui/common/src/errormessage.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/channelparametrizedmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/measurand.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/measurand/src/varlistmeasurandrequestp7.h"

#include <QDomDocument>
#include <QTest>
#include <cstring>
#include <limits>
#include <memory>

using namespace gui::measurand;
using gui::common::ConfigVariant;
using gui::common::TarvoType;
using testsupport::errorOf;
using testsupport::whatOf;

// QTest::addColumn and QFETCH pass values through QVariant, which needs these types registered as
// metatypes.
Q_DECLARE_METATYPE(PMeasurandRequest)
Q_DECLARE_METATYPE(TarvoDataType)

namespace {

// The validator lives only for the length of this call, so the returned measurand has to keep
// working without it.
Measurand make(TarvoType type, const PMeasurandRequest& request)
{
    const std::unique_ptr<IMeasurandValidator> validator(MeasurandValidatorFactory::create(type));
    return validator->createMeasurand(request);
}

// Lets a test pass a new expression directly; the raw pointer goes straight into a
// PMeasurandRequest and must not be used by the caller again.
Measurand make(TarvoType type, IMeasurandRequest* request)
{
    return make(type, PMeasurandRequest(request));
}

// A measurand of the given data type, to decode replies with.
Measurand typed(TarvoDataType type, const PMeasurandRequest& request)
{
    // No validator is asked, so a symbol such as "x" can be paired with a data type of choice,
    // even an invalid one.
    return Measurand(request, MeasurandData(gui::common::TarvoP9, 0, QString(), QString(), type));
}

Measurand typed(TarvoDataType type, IMeasurandRequest* request)
{
    return typed(type, PMeasurandRequest(request));
}

// Writes the values in the byte order of the host. Naming T at the call fixes the element width,
// so bytesOf<double>({0.1}) gives 8 bytes and bytesOf<float>({2.5f}) gives 4.
template <typename T>
QByteArray bytesOf(std::initializer_list<T> values)
{
    QByteArray bytes;
    for (T v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

// The count is written as given and not derived from the values, so a test can make the two
// disagree: varList(3.0f, {1.0f, 2.0f}) announces three elements but carries two.
QByteArray varList(float count, std::initializer_list<float> values)
{
    return bytesOf<float>({count}) + bytesOf<float>(values);
}

} // namespace

// QTest runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestMeasurand : public QObject
{
    Q_OBJECT

private slots:
    void decodeValue_data();
    void decodeValue();
    void decodeBadDataType();
    void shortRepliesRejected_data();
    void shortRepliesRejected();
    void badCountInReply();
    void byteSize();
    void byteSizeWithinRecord();
    void setCommand();
    void matchesValue();
    void equalityAndOrder();

    void xmlRoundTrip_data();
    void xmlRoundTrip();
    void xmlFailures_data();
    void xmlFailures();
    void varListMeasurandNotStored();
};

void TestMeasurand::decodeValue_data()
{
    // The values streamed into each row must follow the order and types of these columns, since
    // QTest checks them only at run time.
    QTest::addColumn<TarvoDataType>("type");
    QTest::addColumn<PMeasurandRequest>("request");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<ConfigVariant>("expected");

    const auto one = [] { return PMeasurandRequest(new ChannelMeasurandRequest("x", 0)); };
    const auto list = [](uint min, uint max) { return PMeasurandRequest(new ListMeasurandRequest("x", 0, min, max, -1)); };
    const auto var = [] { return PMeasurandRequest(new VarListMeasurandRequestP7("uils", 0)); };

    // The same two bytes widen to 65535 when unsigned and to -1 when signed, so this row and the
    // next one fail if zero extension and sign extension are mixed up.
    QTest::newRow("u16 ffff") << UInt16DataType << one() << QByteArray("\xff\xff", 2) << ConfigVariant(int64_t(65535));
    QTest::newRow("i16 ffff") << Int16DataType << one() << QByteArray("\xff\xff", 2) << ConfigVariant(int64_t(-1));
    QTest::newRow("char ff") << CharDataType << one() << QByteArray("\xff", 1) << ConfigVariant(int64_t(-1));
    QTest::newRow("u32") << UInt32DataType << one() << bytesOf<uint32_t>({0xFFFFFFFFu})
                         << ConfigVariant(int64_t(4294967295LL));
    QTest::newRow("i32") << Int32DataType << one() << bytesOf<int32_t>({-7}) << ConfigVariant(int64_t(-7));
    // The value type is a signed 64-bit integer, which cannot hold 2^64 - 1. The bits are kept as
    // they are, and all ones read as -1.
    QTest::newRow("u64 same bits") << UInt64DataType << one() << bytesOf<uint64_t>({~uint64_t(0)})
                                   << ConfigVariant(int64_t(-1));
    QTest::newRow("ts64") << Timestamp64DataType << one() << bytesOf<int64_t>({1700000000123LL})
                          << ConfigVariant(int64_t(1700000000123LL));
    // A bool takes 8 bytes here and only the last one is set, so a decoder that looked at the
    // first byte alone would give false.
    QTest::newRow("bool last byte") << BoolDataType << one() << QByteArray("\0\0\0\0\0\0\0\1", 8) << ConfigVariant(true);
    QTest::newRow("bool zero") << BoolDataType << one() << QByteArray(8, '\0') << ConfigVariant(false);
    QTest::newRow("f32") << Float32DataType << one() << bytesOf<float>({2.5f}) << ConfigVariant(2.5f);
    // The double is narrowed to float, and the double 0.1 rounds to the same float as the literal
    // 0.1f, so an exact comparison works.
    QTest::newRow("f64 to float") << Float64DataType << one() << bytesOf<double>({0.1}) << ConfigVariant(0.1f);
    // Bytes beyond the needed 4 are ignored; only a reply that is too short is an error.
    QTest::newRow("longer reply") << Float32DataType << one() << bytesOf<float>({2.5f, 9.0f}) << ConfigVariant(2.5f);

    // Both list bounds are inclusive, so 0..13 needs fourteen values, or 56 bytes. Multiples of
    // 0.5 are exact in a float, which keeps the comparison free of rounding.
    QList<float> fourteen;
    for (int i = 0; i < 14; ++i)
        fourteen.append(i * 0.5f);
    QByteArray fourteenBytes;
    for (float f : fourteen)
        fourteenBytes.append(reinterpret_cast<const char*>(&f), 4);
    QTest::newRow("f32 list 0..13") << Float32DataType << list(0, 13) << fourteenBytes << ConfigVariant(fourteen);
    // A fixed list with equal bounds decodes to a plain value and not to a list of one. Compare
    // the variable-length row with count 1 below, which stays a list.
    QTest::newRow("list 3..3 is one value") << Float32DataType << list(3, 3) << bytesOf<float>({4.0f})
                                             << ConfigVariant(4.0f);
    QTest::newRow("f64 list") << Float64DataType << list(0, 1) << bytesOf<double>({1.5, -2.0})
                              << ConfigVariant(QList<float>{1.5f, -2.0f});
    QTest::newRow("i16 list") << Int16DataType << list(1, 3) << bytesOf<int16_t>({-1, 2, 3})
                              << ConfigVariant(QList<int64_t>{-1, 2, 3});
    QTest::newRow("u16 list") << UInt16DataType << list(1, 2) << bytesOf<uint16_t>({65535, 1})
                              << ConfigVariant(QList<int64_t>{65535, 1});
    // Two bools of 8 bytes each. The second has 2 in its last byte, which shows that a nonzero
    // value other than 1 also counts as true.
    QTest::newRow("bool list") << BoolDataType << list(0, 1) << QByteArray("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\2", 16)
                               << ConfigVariant(QList<bool>{false, true});
    // A list of characters becomes one text. The range 0..4 covers five bytes including the
    // terminating zero, which is not part of the result.
    QTest::newRow("char list") << CharDataType << list(0, 4) << QByteArray("abcd\0", 5)
                               << ConfigVariant(QStringLiteral("abcd"));
    // The bytes c2 b5 are one UTF-8 character, U+00B5, so three reply bytes give a text of length
    // one.
    QTest::newRow("char list utf-8") << CharDataType << list(0, 2) << QByteArray("\xc2\xb5\0", 3)
                                     << ConfigVariant(QString(QChar(0xB5)));

    QTest::newRow("varlist 3") << Float32DataType << var() << varList(3.0f, {1.0f, 2.0f, 3.0f})
                               << ConfigVariant(QList<float>{1.0f, 2.0f, 3.0f});
    QTest::newRow("varlist 1 stays a list") << Float32DataType << var() << varList(1.0f, {7.0f})
                                            << ConfigVariant(QList<float>{7.0f});
    // A count of zero is a valid reply made of the header alone. The data type still decides the
    // kind of the empty result: a float list here, a text in the next row.
    QTest::newRow("varlist 0") << Float32DataType << var() << varList(0.0f, {}) << ConfigVariant(QList<float>());
    QTest::newRow("varlist 0 char") << CharDataType << var() << bytesOf<float>({0.0f}) << ConfigVariant(QString());
}

void TestMeasurand::decodeValue()
{
    QFETCH(TarvoDataType, type);
    QFETCH(PMeasurandRequest, request);
    QFETCH(QByteArray, raw);
    QFETCH(ConfigVariant, expected);
    const Measurand measurand = typed(type, request);
    const ConfigVariant value = measurand.decodeValue(raw);
    // The kind of value is compared first, so a wrong alternative shows up with both indexes
    // instead of as a bare failed comparison.
    QCOMPARE(value.which(), expected.which());
    QVERIFY(value == expected);
}

void TestMeasurand::decodeBadDataType()
{
    const Measurand invalid = typed(InvalidDataType, new ChannelMeasurandRequest("x", 0));
    QCOMPARE(errorOf([&] { invalid.decodeValue(QByteArray(8, '\0')); }),
             QStringLiteral("invalid datatype in variant conversion"));
    // matchesValue reports the bad type with the same error instead of answering that the value
    // does not match.
    QCOMPARE(errorOf([&] { invalid.matchesValue(ConfigVariant(1.0f), QByteArray(8, '\0')); }),
             QStringLiteral("invalid datatype in variant conversion"));
    // The value 42 has to be cast into a copy of the data, from which the measurand is then
    // rebuilt with the same request. Its error differs from that of InvalidDataType and names the
    // number.
    Measurand unknown = typed(Float32DataType, new ChannelMeasurandRequest("x", 0));
    MeasurandData data = unknown.data();
    data.dataType = static_cast<TarvoDataType>(42);
    unknown = Measurand(unknown.request(), data);
    QCOMPARE(errorOf([&] { unknown.decodeValue(QByteArray(8, '\0')); }),
             QStringLiteral("unknown format '42' in config-variant conversion"));
}

void TestMeasurand::shortRepliesRejected_data()
{
    QTest::addColumn<TarvoDataType>("type");
    QTest::addColumn<PMeasurandRequest>("request");
    QTest::addColumn<QByteArray>("raw");
    // Holds only the end of the message; the test itself puts the fixed part and the symbol in
    // front.
    QTest::addColumn<QString>("sizes");
    QTest::newRow("empty") << Float32DataType << PMeasurandRequest(new ChannelMeasurandRequest("x", 0)) << QByteArray()
                           << "0 bytes, 4 needed";
    QTest::newRow("f64 of 7") << Float64DataType << PMeasurandRequest(new ChannelMeasurandRequest("x", 0))
                              << QByteArray(7, '\1') << "7 bytes, 8 needed";
    // Fourteen floats need 14 * 4 = 56 bytes, so 55 is the longest reply that must still be
    // refused.
    QTest::newRow("list one short") << Float32DataType
                                    << PMeasurandRequest(new ListMeasurandRequest("x", 0, 0, 13, -1))
                                    << QByteArray(55, '\0') << "55 bytes, 56 needed";
    // The terminator counts as an element of the range 0..4, so the four letters alone are one
    // byte short.
    QTest::newRow("char list without terminator")
        << CharDataType << PMeasurandRequest(new ListMeasurandRequest("x", 0, 0, 4, -1)) << QByteArray("abcd")
        << "4 bytes, 5 needed";
    // With only 2 bytes the count itself cannot be read, so the needed size is that of the 4-byte
    // header and no element is mentioned.
    QTest::newRow("varlist header cut") << Float32DataType << PMeasurandRequest(new VarListMeasurandRequestP7("uils", 0))
                                        << QByteArray(2, '\0') << "2 bytes, 4 needed";
    // A count of 3 asks for 4 + 3 * 4 = 16 bytes, while the header and two floats make 12.
    QTest::newRow("varlist elements cut") << Float32DataType
                                          << PMeasurandRequest(new VarListMeasurandRequestP7("uils", 0))
                                          << varList(3.0f, {1.0f, 2.0f}) << "12 bytes, 16 needed";
}

void TestMeasurand::shortRepliesRejected()
{
    QFETCH(TarvoDataType, type);
    QFETCH(PMeasurandRequest, request);
    QFETCH(QByteArray, raw);
    QFETCH(QString, sizes);
    const Measurand measurand = typed(type, request);
    const QString expected = QStringLiteral("reply of measurand '%1' is too short: %2").arg(measurand.symbol(), sizes);
    QCOMPARE(errorOf([&] { measurand.decodeValue(raw); }), expected);
    // A short reply must raise an error here too, because an answer of false would look like a
    // genuine difference in value.
    QCOMPARE(errorOf([&] { measurand.matchesValue(ConfigVariant(1.0f), raw); }), expected);
}

void TestMeasurand::badCountInReply()
{
    const Measurand measurand = make(gui::common::TarvoP7, new VarListMeasurandRequestP7("uils", 0));
    const QString error = errorOf([&] { measurand.decodeValue(varList(-2.0f, {1.0f, 2.0f})); });
    QVERIFY2(error.startsWith("invalid element count -2 of variable length measurand 'uils'"), qPrintable(error));
    // For NaN only the fact that an error is raised is checked, not its text.
    QVERIFY(!whatOf([&] { measurand.decodeValue(varList(std::numeric_limits<float>::quiet_NaN(), {})); }).isEmpty());
}

void TestMeasurand::byteSize()
{
    // A default-constructed measurand has no valid data type: it is not writable, and asking for
    // its size is an error rather than 0.
    const Measurand none;
    QVERIFY(!none.isWritable());
    QCOMPARE(errorOf([&] { none.byteSize(nullptr); }), QStringLiteral("measurand data error: invalid data type"));

    QCOMPARE(make(gui::common::TarvoP9, new ChannelMeasurandRequest("utrms", 1)).byteSize(nullptr), 4u);
    // The same symbol can differ in width between models: "mode" takes 8 bytes on P9 and 4 on P7.
    // Null data is fine in these calls because the size of a fixed-length request does not depend
    // on the reply.
    QCOMPARE(make(gui::common::TarvoP9, new ChannelMeasurandRequest("mode", 0)).byteSize(nullptr), 8u);
    QCOMPARE(make(gui::common::TarvoP7, new ChannelMeasurandRequest("mode", 0)).byteSize(nullptr), 4u);
    QCOMPARE(make(gui::common::TarvoP9, new ListMeasurandRequest("huam", 1, 0, 13, -1)).byteSize(nullptr), 56u);
    QCOMPARE(make(gui::common::TarvoP9, new ChannelMeasurandRequest("wrisrem", 0)).byteSize(nullptr), 8u);

    const Measurand ranges = make(gui::common::TarvoP7, new VarListMeasurandRequestP7("uils", 0));
    // The size includes the header, so three floats give 4 + 12 = 16 and none gives 4. The buffer
    // holds only the count, which is all these calls may read.
    QCOMPARE(ranges.byteSize(varList(3.0f, {}).constData()), 16u);
    QCOMPARE(ranges.valueCount(varList(3.0f, {}).constData()), 3u);
    QCOMPARE(ranges.byteSize(varList(0.0f, {}).constData()), 4u);
    // Without data there is no count to read, so a variable-length size cannot be given for null.
    QVERIFY(whatOf([&] { ranges.byteSize(nullptr); }).contains("is of variable length"));
}

void TestMeasurand::byteSizeWithinRecord()
{
    const Measurand ranges = make(gui::common::TarvoP7, new VarListMeasurandRequestP7("uils", 0));
    const QByteArray record = varList(2.0f, {1.0f, 2.0f});
    // The second argument is the number of bytes left in the record. Here 4 + 2 * 4 = 12 fits
    // exactly, and 11 in the next check is one too few.
    QCOMPARE(ranges.byteSize(record.constData(), size_t(record.size())), 12u);
    QCOMPARE(errorOf([&] { ranges.byteSize(record.constData(), 11); }),
             QStringLiteral("measurand 'uils' needs 12 bytes but the record holds only 11"));
    // The count itself is not read when it lies outside the record.
    QCOMPARE(errorOf([&] { ranges.byteSize(record.constData(), 3); }),
             QStringLiteral("measurand 'uils' needs 4 header bytes but the record holds only 3"));
    const Measurand fixed = make(gui::common::TarvoP9, new ChannelMeasurandRequest("utrms", 1));
    // A fixed-length measurand does not look at the data, so null is accepted, but the limit still
    // applies: 4 bytes fit and 3 do not.
    QCOMPARE(fixed.byteSize(nullptr, 4), 4u);
    QVERIFY(!whatOf([&] { fixed.byteSize(nullptr, 3); }).isEmpty());
}

void TestMeasurand::setCommand()
{
    const Measurand range = make(gui::common::TarvoP9, new ChannelMeasurandRequest("URNG", 1));
    QVERIFY(range.isWritable());
    QCOMPARE(range.setCommand(ConfigVariant(300.0f)), QByteArray("urng1 300"));
    // Six significant digits would turn this value into 1.23457e+06, so the command has to carry
    // all seven.
    QCOMPARE(range.setCommand(ConfigVariant(1234567.0f)), QByteArray("urng1 1234567"));

    const Measurand voltage = make(gui::common::TarvoP9, new ChannelMeasurandRequest("utrms", 1));
    QVERIFY(!voltage.isWritable());
    // The measurand refuses because its facts say read-only; the channel request on its own would
    // have built a command.
    QCOMPARE(errorOf([&] { voltage.setCommand(ConfigVariant(1.0f)); }),
             QStringLiteral("trying to set value for read-only measurand 'utrms'"));

    // Writable, but list and fixed-text requests have no set text.
    const Measurand list = make(gui::common::TarvoP9, new ListMeasurandRequest("urng", 1, 0, 2, -1));
    QCOMPARE(list.setCommand(ConfigVariant(1.0f)), QByteArray());
}

void TestMeasurand::matchesValue()
{
    const Measurand f64 = typed(Float64DataType, new ChannelMeasurandRequest("x", 0));
    // The reply is compared with a relative tolerance: 0.1000004 is off by about 4e-6 and matches,
    // while 0.1001 is off by 1e-3 and does not.
    QVERIFY(f64.matchesValue(ConfigVariant(0.1f), bytesOf<double>({0.1000004})));
    QVERIFY(!f64.matchesValue(ConfigVariant(0.1f), bytesOf<double>({0.1001})));
    const Measurand mode = make(gui::common::TarvoP9, new ChannelMeasurandRequest("mode", 0));
    QVERIFY(mode.matchesValue(ConfigVariant(int64_t(3)), bytesOf<int64_t>({3})));
    // Values of different kinds never match, even where the numbers agree, so a caller must supply
    // an integer for an integer measurand.
    QVERIFY(!mode.matchesValue(ConfigVariant(3.0f), bytesOf<int64_t>({3})));
    const Measurand time = make(gui::common::TarvoP7, new FakeMeasurandRequest("TIME_MS", "*TST? 21"));
    // A fake request treats no two values as equal, so even 0 against 0 does not match.
    QVERIFY(!time.matchesValue(ConfigVariant(int64_t(0)), bytesOf<int32_t>({0})));
}

void TestMeasurand::equalityAndOrder()
{
    const Measurand a = make(gui::common::TarvoP9, new ChannelMeasurandRequest("utrms", 1));
    const Measurand b = make(gui::common::TarvoP7, new ChannelMeasurandRequest("UTRMS", 1));
    const Measurand c = make(gui::common::TarvoP9, new ChannelMeasurandRequest("utrms", 12));
    const Measurand d = make(gui::common::TarvoP9, new ChannelMeasurandRequest("utrms", 2));
    QVERIFY(a == b); // the facts differ, the query does not
    QVERIFY(!(a == c));
    QVERIFY(!(a < a));
    // Neither sorts before the other, which agrees with a == b; an ordered container would
    // otherwise keep both.
    QVERIFY(!(a < b) && !(b < a));
    QVERIFY(c < a); // byte order: '2' sorts before '?'
    QVERIFY(a < d);
    QVERIFY(!(d < a));
    const Measurand copy = a;
    // Copying a measurand shares the request object and does not clone it.
    QCOMPARE(copy.request().data(), a.request().data());
}

void TestMeasurand::xmlRoundTrip_data()
{
    // TarvoType is not registered as a metatype in this test, so the rows carry an int that is
    // cast back when used.
    QTest::addColumn<int>("type");
    QTest::addColumn<PMeasurandRequest>("request");
    QTest::newRow("P9 channel") << int(gui::common::TarvoP9) << PMeasurandRequest(new ChannelMeasurandRequest("utrms", 1));
    QTest::newRow("P9 list") << int(gui::common::TarvoP9) << PMeasurandRequest(new ListMeasurandRequest("huam", 1, 0, 13, 2));
    QTest::newRow("S1x channel") << int(gui::common::TarvoS1x) << PMeasurandRequest(new ChannelMeasurandRequest("mode", 0));
    QTest::newRow("M4 fake") << int(gui::common::TarvoM4) << PMeasurandRequest(new FakeMeasurandRequest("TIME_MS", "*TST? 21"));
    QTest::newRow("S1 list") << int(gui::common::TarvoS1) << PMeasurandRequest(new ListMeasurandRequest("huam", 0, 0, 40, -1));
}

void TestMeasurand::xmlRoundTrip()
{
    QFETCH(int, type);
    QFETCH(PMeasurandRequest, request);
    const Measurand written = make(TarvoType(type), request);
    QDomDocument doc;
    QDomElement e = doc.createElement("measurand");
    doc.appendChild(e);
    written.serializeChecked(e);
    QCOMPARE(e.attribute("tarvotype"), gui::common::tarvoTypeToString(TarvoType(type)));
    // The tag of the child element names the kind of request, which the reader needs to create the
    // right object.
    QCOMPARE(e.firstChildElement().tagName(), written.request()->tagName());

    Measurand read;
    read.deserializeChecked(e);
    QVERIFY(read == written);
    QCOMPARE(read.queryCommand(), written.queryCommand());
    // Equality looks at the query and not at the facts, so the facts looked up again for the
    // stored model have to be compared one by one.
    QCOMPARE(read.tarvoType(), TarvoType(type));
    QCOMPARE(read.displayName(), written.displayName());
    QCOMPARE(read.unit(), written.unit());
    QCOMPARE(read.dataType(), written.dataType());
    QCOMPARE(read.isWritable(), written.isWritable());
    // Null data is allowed because no row holds a variable-length request.
    QCOMPARE(read.byteSize(nullptr), written.byteSize(nullptr));
}

void TestMeasurand::xmlFailures_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");
    QTest::newRow("unregistered tag") << "<measurand tarvotype='TarvoP9'><foo/></measurand>" << "unregistered type: foo";
    // With no child element the tag name is empty, so the message ends after the colon.
    QTest::newRow("no child") << "<measurand tarvotype='TarvoP9'/>" << "unregistered type: ";
    // This kind of request can write itself as XML, but its tag is unknown to the reader of a
    // measurand.
    QTest::newRow("parametrized not readable")
        << "<measurand tarvotype='TarvoP9'><channelParametrizedMeasurandRequest symbol='vdim' channel='0' "
           "stringParameter='uils'/></measurand>"
        << "unregistered type: channelParametrizedMeasurandRequest";
    QTest::newRow("no type") << "<measurand><channelMeasurandRequest symbol='p' channel='0'/></measurand>"
                             << "invalid gui::common::TarvoType string value: ";
    // Unlike a missing type, this name gets past the conversion from text and fails later, with a
    // different message.
    QTest::newRow("invalid type")
        << "<measurand tarvotype='InvalidTarvoType'><channelMeasurandRequest symbol='p' channel='0'/></measurand>"
        << "unsupported device";
    // The element itself reads correctly; it is the P7 model that does not know the symbol. The
    // message quotes the query text, "udc2?", and not the bare symbol.
    QTest::newRow("symbol of another model")
        << "<measurand tarvotype='TarvoP7'><channelMeasurandRequest symbol='udc' channel='2'/></measurand>"
        << "unknown measurand request 'udc2?'";
    QTest::newRow("bad channel")
        << "<measurand tarvotype='TarvoP7'><channelMeasurandRequest symbol='p' channel='x'/></measurand>"
        << "error parsing xml text to uint: 'x'";
    QTest::newRow("reversed list")
        << "<measurand tarvotype='TarvoP9'><listMeasurandRequest symbol='huam' channel='1' listMin='9' "
           "listMax='2'/></measurand>"
        << "list measurand lower index cannot be greater than upper index 9 > 2";
}

void TestMeasurand::xmlFailures()
{
    QFETCH(QString, xml);
    QFETCH(QString, message);
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    // Starts from a request that appears in none of the rows, so a partial overwrite would show in
    // the query text checked below.
    Measurand target = make(gui::common::TarvoP9, new ChannelMeasurandRequest("p", 3));
    QCOMPARE(errorOf([&] { target.deserializeChecked(doc.documentElement()); }), message);
    // The request is only replaced by a complete read.
    QCOMPARE(target.queryCommand(), QByteArray("p3?"));
}

void TestMeasurand::varListMeasurandNotStored()
{
    const Measurand ranges = make(gui::common::TarvoP7, new VarListMeasurandRequestP7("uils", 0));
    QDomDocument doc;
    QDomElement e = doc.createElement("measurand");
    doc.appendChild(e);
    // The error raised by the request comes through the measurand with its text unchanged.
    QCOMPARE(errorOf([&] { ranges.serializeChecked(e); }),
             QStringLiteral("variable length list measurand request does not support serialization"));
}

// The class with Q_OBJECT is defined in a .cpp, so the moc output has to be included after it;
// without that its meta-object code would be missing when linking.
QTEST_GUILESS_MAIN(TestMeasurand)
#include "test_measurand.moc"
