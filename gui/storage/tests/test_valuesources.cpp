/*
 * Checks how value sources find a measurand's bytes in a record, who gets told about new records,
 * and what the source for the newest record does with good and bad input. The shared behaviour is
 * tested mostly on RecordListSource, which keeps each appended record; VarCurrentValueSource is
 * used where only one record is held. Two sets recur: listSet with a fixed layout, and varSet,
 * whose last offset depends on a count stored in the record. The usual path is to append bytes,
 * look up an offset by request, then read through pointers or typed values.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/varlistmeasurandrequestp7.h"
#include "gui/storage/src/varcurrentvaluesource.h"
#include "testsources.h"

#include <QTest>

using namespace gui::measurand;
using gui::storage::IMeasuringValueSource;
using gui::storage::VarCurrentValueSource;
using testing::bytesOf;
using testing::channel;
using testing::RecordListSource;
using testing::typed;
using testsupport::errorOf;

// Needed before the first addColumn or QFETCH with these types, since QtTest keeps its data
// columns in QVariants.
Q_DECLARE_METATYPE(PMeasurandRequest)
Q_DECLARE_METATYPE(TarvoDataType)

namespace {

// Both ends are inclusive: 0 to 9 names ten elements and has the query text `harm? (0:9)`.
PMeasurandRequest list(const QString& symbol, uint from, uint to, int parameter = -1)
{
    return PMeasurandRequest(new ListMeasurandRequest(symbol, 0, from, to, parameter));
}

// Records every announcement of a source.
struct Announcements
{
    // Calls are kept in order of arrival; the source is stored by address so that a test can tell
    // which object announced the record.
    std::vector<std::pair<const IMeasuringValueSource*, size_t>> calls;

    void connectTo(IMeasuringValueSource& source)
    {
        // The lambda captures `this` and the connection has no context object, so it lasts as long
        // as the source. The struct must stay in place until the last append. It is called
        // directly, so `calls` is up to date when appendValues returns.
        QObject::connect(&source, &IMeasuringValueSource::newValues,
                         [this](const IMeasuringValueSource& s, size_t index) { calls.emplace_back(&s, index); });
    }
};

// An f64 scalar at 0, a list of ten f32 elements at 8 and an f32 scalar at 48.
QList<Measurand> listSet()
{
    return {typed(Float64DataType, new ChannelMeasurandRequest(QStringLiteral("p"), 0)),
            typed(Float32DataType, new ListMeasurandRequest(QStringLiteral("harm"), 0, 0, 9, -1)),
            typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0))};
}

QByteArray listRecord()
{
    // Element i holds i + 0.5, so a value read back tells which element was hit. The record is 8 +
    // 10 * 4 + 4 = 52 bytes long.
    QByteArray r = bytesOf<double>({7.5});
    for (int i = 0; i < 10; ++i)
        r += bytesOf<float>({float(i) + 0.5f});
    return r + bytesOf<float>({230.0f});
}

QByteArray varRecord(float first, std::initializer_list<float> elements, float last)
{
    // The element count precedes the elements and is itself stored as a float. Three elements give
    // 4 + 4 + 12 + 4 = 24 bytes, with `last` at byte 20.
    return bytesOf<float>({first, float(elements.size())}) + bytesOf<float>(elements) + bytesOf<float>({last});
}

QList<Measurand> varSet()
{
    // `b` comes after the variable list, so its offset is 8 + 4 * n for n elements and shows
    // whether the offsets were computed from the current record.
    return {typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("a"), 0)),
            typed(Float32DataType, new VarListMeasurandRequestP7(QStringLiteral("rng"), 0)),
            typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("b"), 0))};
}

} // namespace

class TestValueSources : public QObject
{
    Q_OBJECT

private slots:
    void signalIsConnectableByItsWrittenSignature();
    void scalarOffsetsAndAnnouncedIndex();
    void duplicateQueryTextsReadTheFirstMeasurand();
    void listParts_data();
    void listParts();
    void requestOutsideTheSetFails();
    void shortLivedRequestObjects();
    void checkMeasurandType_data();
    void checkMeasurandType();
    void setMeasurandsWithTheHeldListRebuildsOffsets();
    void baseOffsetsFailForVariableLists();

    void currentSourceEmptyReadsFail_data();
    void currentSourceEmptyReadsFail();
    void currentSourceKeepsOnlyTheNewestRecord();
    void currentSourceFollowsVariableLists();
    void currentSourceRejectsRecordsThatDoNotFit_data();
    void currentSourceRejectsRecordsThatDoNotFit();
    void currentSourceSurvivesItsOwnBytesAsInput();
};

// A receiver with a real slot, for the string-based form of connect. Announcements uses a lambda
// and would not notice a signature that no longer matches by name.
class Listener : public QObject
{
    Q_OBJECT
public:
    // Starts at an index no test appends, so that the expected 0 cannot come from a slot that
    // never ran.
    size_t lastIndex = 99;
    int calls = 0;
public slots:
    void take(const gui::storage::IMeasuringValueSource&, size_t index)
    {
        lastIndex = index;
        ++calls;
    }
};

void TestValueSources::signalIsConnectableByItsWrittenSignature()
{
    VarCurrentValueSource source({typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0))});
    // The meta object is that of the interface, so string-based connections and invokeMethod on a
    // concrete source rely on what the interface declares.
    QCOMPARE(source.metaObject()->className(), "gui::storage::IMeasuringValueSource");
    // Qt stores signatures in normalized form, without `const` and `&`. The namespace stays part
    // of the text, so the parameter must be written fully qualified in the signal's declaration.
    QVERIFY(source.metaObject()->indexOfSignal("newValues(gui::storage::IMeasuringValueSource,size_t)") >= 0);
    Listener listener;
    QVERIFY(QObject::connect(&source, SIGNAL(newValues(const gui::storage::IMeasuringValueSource&, size_t)), &listener,
                             SLOT(take(const gui::storage::IMeasuringValueSource&, size_t))));
    // Calls appendValues by name; the Q_ARG types have to match the declared parameter types, or
    // the call is not found and returns false.
    QVERIFY(QMetaObject::invokeMethod(&source, "appendValues", Q_ARG(int64_t, 12),
                                      Q_ARG(QByteArray, bytesOf<float>({1.0f}))));
    QCOMPARE(listener.calls, 1);
    QCOMPARE(listener.lastIndex, size_t(0));
}

void TestValueSources::scalarOffsetsAndAnnouncedIndex()
{
    const PMeasurandRequest a = channel(QStringLiteral("ua"));
    const PMeasurandRequest b = channel(QStringLiteral("ub"));
    const PMeasurandRequest c = channel(QStringLiteral("uc"));
    RecordListSource source({Measurand(a, MeasurandData(gui::common::TarvoP7, 0, {}, {}, Float32DataType)),
                             Measurand(b, MeasurandData(gui::common::TarvoP7, 0, {}, {}, Float32DataType)),
                             Measurand(c, MeasurandData(gui::common::TarvoP7, 0, {}, {}, Float32DataType))});
    QCOMPARE(source.valueOffset(a), size_t(0));
    QCOMPARE(source.valueOffset(b), size_t(4));
    // Another object with the same query text finds the same value.
    QCOMPARE(source.valueOffset(channel(QStringLiteral("UC"))), size_t(8));

    Announcements seen;
    seen.connectTo(source);
    source.appendValues(1000, bytesOf<float>({1.0f, 2.0f, 3.0f}));
    const QByteArray second = bytesOf<float>({4.0f, 5.0f, 6.0f});
    // The second record goes through the overload with pointer and size, the first through the one
    // with a byte array. Both must store and announce alike.
    source.appendValues(2000, second.constData(), size_t(second.size()));
    QCOMPARE(seen.calls.size(), size_t(2));
    QCOMPARE(seen.calls[0].first, &source);
    QCOMPARE(seen.calls[0].second, size_t(0));
    // The announced index is that of the record just added, so it grows with a source that keeps
    // its records.
    QCOMPARE(seen.calls[1].second, size_t(1));
    QCOMPARE(source.timestamp(0), int64_t(1000));
    float value = 0;
    // rawValue returns plain bytes without a type, so the type is checked first; the copy into a
    // float is only meaningful for an f32 measurand.
    source.checkMeasurandType<float>(c);
    std::memcpy(&value, source.rawValue(c, 0), sizeof value);
    QCOMPARE(value, 3.0f);
    QCOMPARE(source.lastValues<float>(b), QList<float>{5.0f});
}

void TestValueSources::duplicateQueryTextsReadTheFirstMeasurand()
{
    RecordListSource source({typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0), QStringLiteral("V")),
                             typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("i"), 0)),
                             typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0), QStringLiteral("mV"))});
    source.appendValues(1, bytesOf<float>({1.0f, 2.0f, 3.0f}));
    const QList<Measurand> set = source.measurands();
    QCOMPARE(set.size(), 3);
    // The third entry has the same query text as the first but its own unit and value: mV and 3.0
    // at byte 8. Even its own request object leads to the first entry, since the text decides.
    for (const PMeasurandRequest& request : {set[0].request(), set[2].request(), channel(QStringLiteral("u"))}) {
        QCOMPARE(source.valueOffset(request), size_t(0));
        QCOMPARE(source.measurand(request).unit(), QStringLiteral("V"));
        QCOMPARE(source.lastValues<float>(request), QList<float>{1.0f});
    }
}

void TestValueSources::listParts_data()
{
    QTest::addColumn<PMeasurandRequest>("request");
    QTest::addColumn<bool>("contained");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QList<float>>("values");

    // Expected offsets are 8 + 4 * first element: part 2..3 starts at 16, element 9 at 44. The 8
    // is the f64 scalar in front of the list.
    QTest::newRow("whole list") << list(QStringLiteral("harm"), 0, 9) << true << 8
                                << QList<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f};
    QTest::newRow("part 2..3") << list(QStringLiteral("harm"), 2, 3) << true << 16 << QList<float>{2.5f, 3.5f};
    QTest::newRow("last element") << list(QStringLiteral("harm"), 9, 9) << true << 44 << QList<float>{9.5f};
    QTest::newRow("part in upper case") << list(QStringLiteral("HARM"), 4, 5) << true << 24 << QList<float>{4.5f, 5.5f};
    // The list in the set has parameter -1. A part asked for with parameter 2 is still found in
    // it.
    QTest::newRow("part with parameter") << list(QStringLiteral("harm"), 1, 1, 2) << true << 12 << QList<float>{1.5f};
    // Elements 8 and 9 exist but 10 to 12 do not. A part that only overlaps the list is not
    // contained and is not shortened to fit.
    QTest::newRow("beyond the list") << list(QStringLiteral("harm"), 8, 12) << false << 0 << QList<float>{};
    QTest::newRow("other symbol") << list(QStringLiteral("harx"), 2, 3) << false << 0 << QList<float>{};
}

void TestValueSources::listParts()
{
    QFETCH(PMeasurandRequest, request);
    QFETCH(bool, contained);
    QFETCH(int, offset);
    QFETCH(QList<float>, values);

    RecordListSource source(listSet());
    // Two records, so that reads at index 1 must land in the second one. As it is also the last,
    // its pointers can be compared with lastValuePointers further down.
    source.appendValues(1, listRecord());
    source.appendValues(2, listRecord());
    QCOMPARE(source.contains(request), contained);
    if (!contained) {
        const QString expected = QStringLiteral("request '%1' is not part of the measurand set")
                                     .arg(QString::fromLatin1(request->queryCommand()));
        QCOMPARE(errorOf([&] { source.valueOffset(request); }), expected);
        QCOMPARE(errorOf([&] { source.measurand(request); }), expected);
        QCOMPARE(errorOf([&] { source.valuePointers(request, 1); }), expected);
        return;
    }
    // A part resolves to the measurand of the whole list, so its query text names the full range
    // and not the part asked for.
    QCOMPARE(source.measurand(request).queryCommand(), QByteArray("harm? (0:9)"));
    QCOMPARE(source.valueOffset(request), size_t(offset));
    // Asked twice: the second answer comes from what the first one found.
    QCOMPARE(source.valueOffset(request), size_t(offset));
    const QList<const void*> pointers = source.valuePointers(request, 1);
    QCOMPARE(pointers.size(), values.size());
    // The first measurand sits at offset 0, so its raw value is the start of record 1 and pointer
    // differences from it are offsets within the record.
    const char* record = source.rawValue(source.measurands().first().request(), 1);
    for (qsizetype i = 0; i < pointers.size(); ++i) {
        QCOMPARE(static_cast<const char*>(pointers[i]) - record, offset + 4 * i);
        QCOMPARE(*static_cast<const float*>(pointers[i]), values[i]);
    }
    QCOMPARE(source.lastValuePointers(request), pointers);
    QCOMPARE(source.lastValues<float>(request), values);
}

void TestValueSources::requestOutsideTheSetFails()
{
    RecordListSource source(listSet());
    source.appendValues(1, listRecord());
    // Channel 2 appears in the query text as `freq2?`; the message quotes that text.
    const PMeasurandRequest stranger = channel(QStringLiteral("freq"), 2);
    const QString expected = QStringLiteral("request 'freq2?' is not part of the measurand set");
    QVERIFY(!source.contains(stranger));
    QCOMPARE(errorOf([&] { source.valueOffset(stranger); }), expected);
    QCOMPARE(errorOf([&] { source.rawValue(stranger, 0); }), expected);
    QCOMPARE(errorOf([&] { source.lastValues<float>(stranger); }), expected);
    QCOMPARE(errorOf([&] { source.checkMeasurandType<float>(stranger); }), expected);
}

void TestValueSources::shortLivedRequestObjects()
{
    // Readers that build a request per read: a freed request's address, taken over by a request
    // of another quantity, must not be mistaken for the earlier one.
    RecordListSource source(listSet());
    source.appendValues(1, listRecord());
    for (int i = 0; i < 300; ++i) {
        // Each temporary request is destroyed at the end of its own check, so a later one may get
        // the same address. The found, missing, part and scalar cases alternate to make a stale
        // answer visible, and the loop makes such reuse of an address likely.
        QCOMPARE(source.valueOffset(channel(QStringLiteral("u"))), size_t(48));
        QVERIFY(!source.contains(channel(QStringLiteral("freq"))));
        QCOMPARE(source.valueOffset(list(QStringLiteral("harm"), 1, 2)), size_t(12));
        QCOMPARE(source.valueOffset(channel(QStringLiteral("p"))), size_t(0));
    }
}

void TestValueSources::checkMeasurandType_data()
{
    QTest::addColumn<TarvoDataType>("dataType");
    QTest::addColumn<bool>("asFloat");
    QTest::addColumn<QString>("error");

    const QString mismatch = QStringLiteral("measurand types not compatible: %1 given but measurand has type %2!");
    QTest::newRow("float on f32") << Float32DataType << true << QString();
    QTest::newRow("float on f64") << Float64DataType << true << mismatch.arg(QStringLiteral("float"), QStringLiteral("f64"));
    QTest::newRow("float on i64") << Int64DataType << true << mismatch.arg(QStringLiteral("float"), QStringLiteral("i64"));
    // int64_t is accepted for three data types: bool, i64 and ts64. u64 is refused although it has
    // the same size, because the signedness differs.
    QTest::newRow("int64 on bool") << BoolDataType << false << QString();
    QTest::newRow("int64 on i64") << Int64DataType << false << QString();
    QTest::newRow("int64 on ts64") << Timestamp64DataType << false << QString();
    QTest::newRow("int64 on u64") << UInt64DataType << false << mismatch.arg(QStringLiteral("qlonglong"), QStringLiteral("u64"));
    QTest::newRow("int64 on f32") << Float32DataType << false << mismatch.arg(QStringLiteral("qlonglong"), QStringLiteral("f32"));
    // A data type without a known code fails with a message of its own, before the compared types
    // are named.
    QTest::newRow("float on invalid") << InvalidDataType << true << QStringLiteral("invalid datatype -1");
    QTest::newRow("int64 on unknown code") << TarvoDataType(42) << false << QStringLiteral("invalid datatype 42");
}

void TestValueSources::checkMeasurandType()
{
    QFETCH(TarvoDataType, dataType);
    QFETCH(bool, asFloat);
    QFETCH(QString, error);

    MeasurandData data;
    data.dataType = dataType;
    const PMeasurandRequest request = channel(QStringLiteral("x"));
    // With false as second argument the source is built without offsets. The type check needs only
    // the measurand's data, so it must work without them.
    RecordListSource source({Measurand(request, data)}, false);
    const QString message = asFloat ? errorOf([&] { source.checkMeasurandType<float>(request); })
                                    : errorOf([&] { source.checkMeasurandType<int64_t>(request); });
    QCOMPARE(message, error);
}

void TestValueSources::setMeasurandsWithTheHeldListRebuildsOffsets()
{
    RecordListSource source(listSet(), false);
    const PMeasurandRequest u = channel(QStringLiteral("u"));
    QVERIFY(!errorOf([&] { source.valueOffset(u); }).isEmpty());
    // The list passed in equals the one held. Even so the offsets have to be built, so
    // setMeasurands must not return early for an unchanged list.
    source.setMeasurands(source.measurands());
    QCOMPARE(source.valueOffset(u), size_t(48));

    // A new set brings its own layout.
    source.setMeasurands({typed(Float32DataType, new ChannelMeasurandRequest(QStringLiteral("u"), 0))});
    // `u` was found at 48 a moment ago. An answer remembered from the old set would be returned
    // here if changing the set did not drop it.
    QCOMPARE(source.valueOffset(u), size_t(0));
    QVERIFY(!source.contains(list(QStringLiteral("harm"), 0, 9)));
}

void TestValueSources::baseOffsetsFailForVariableLists()
{
    RecordListSource source(varSet(), false);
    // The base version has no record to read the count from, so it cannot place what follows the
    // list. VarCurrentValueSource overrides updateOffsets and uses its held bytes.
    QCOMPARE(errorOf([&] { source.updateOffsets(); }),
             QStringLiteral("dataPtr is NULL and measurand 'rng' is of variable length"));
}

void TestValueSources::currentSourceEmptyReadsFail_data()
{
    QTest::addColumn<int>("operation");
    // The position of a name is the `operation` number and must match the order of the calls in
    // the test below.
    const char* names[] = {"lastTimestamp", "timestamp", "lastTimestampPtr", "timestampPtr", "lastRawValue",
                           "rawValue",      "rawRecord", "valuePointers",    "lastValues"};
    for (int i = 0; i < int(std::size(names)); ++i)
        QTest::newRow(names[i]) << i;
}

void TestValueSources::currentSourceEmptyReadsFail()
{
    QFETCH(int, operation);
    VarCurrentValueSource source(listSet());
    const PMeasurandRequest u = channel(QStringLiteral("u"));
    const std::function<void()> calls[] = {
        [&] { source.lastTimestamp(); },      [&] { source.timestamp(0); },
        [&] { source.lastTimestampPtr(); },   [&] { source.timestampPtr(0); },
        [&] { source.lastRawValue(u); },      [&] { source.rawValue(u, 0); },
        [&] { source.rawRecord(0); },         [&] { source.valuePointers(u, 0); },
        [&] { source.lastValues<float>(u); },
    };
    QCOMPARE(source.valueCount(), size_t(0));
    // Operation 8 is lastValues, which reports the empty source with its own message; the eight
    // others pass on the one from the source.
    const QString expected = operation == 8 ? QStringLiteral("current values list empty!")
                                            : QStringLiteral("source does not contain any values");
    QCOMPARE(errorOf(calls[operation]), expected);
    // Membership and measurand data depend on the set alone and must be available before the first
    // record.
    QVERIFY(source.contains(u));
    QCOMPARE(source.measurand(u).dataType(), Float32DataType);
}

void TestValueSources::currentSourceKeepsOnlyTheNewestRecord()
{
    VarCurrentValueSource source(listSet());
    Announcements seen;
    seen.connectTo(source);
    const QByteArray first = listRecord();
    source.appendValues(5000, first);
    QCOMPARE(source.valueCount(), size_t(1));
    // Only one record is held, and 7 or any other index leads to it; the index is not checked
    // against valueCount.
    QCOMPARE(source.timestamp(7), int64_t(5000));
    QCOMPARE(source.lastTimestamp(), int64_t(5000));
    QCOMPARE(source.rawRecord(3), first);
    const int64_t* stamp = source.lastTimestampPtr();
    const QByteArray handedOut = source.rawRecord(0);

    QByteArray second = listRecord();
    // Replaces just the f64 scalar in the first 8 bytes, so the list and `u` keep their values and
    // the last two checks still expect 9.5 and 230.
    second.replace(0, 8, bytesOf<double>({-1.25}));
    source.appendValues(6000, second);
    QCOMPARE(source.valueCount(), size_t(1));
    QCOMPARE(seen.calls.size(), size_t(2));
    // The index stays 0 for the second record because it takes the place of the first.
    QCOMPARE(seen.calls[1].second, size_t(0));
    QCOMPARE(source.rawRecord(0), second);
    QCOMPARE(source.timestampPtr(4), stamp);
    // The pointer was fetched before the second append. Its address stays valid, but what it
    // points to changes with each stored record, so a reader who needs the old time must copy it.
    QCOMPARE(*stamp, int64_t(6000));
    // A copy handed out earlier keeps its bytes.
    QCOMPARE(handedOut, first);
    QCOMPARE(source.lastValues<float>(list(QStringLiteral("harm"), 9, 9)), QList<float>{9.5f});
    QCOMPARE(source.lastValues<float>(channel(QStringLiteral("u"))), QList<float>{230.0f});
}

void TestValueSources::currentSourceFollowsVariableLists()
{
    VarCurrentValueSource source(varSet());
    const PMeasurandRequest rng(new VarListMeasurandRequestP7(QStringLiteral("rng"), 0));
    const PMeasurandRequest b = channel(QStringLiteral("b"));

    source.appendValues(1, varRecord(1.0f, {10.0f, 20.0f, 30.0f}, 2.0f));
    // Three elements put `b` at 4 + 4 + 3 * 4 = 20; the next record has one element and puts it at
    // 12.
    QCOMPARE(source.valueOffset(b), size_t(20));
    QCOMPARE(source.lastValues<float>(rng), (QList<float>{10.0f, 20.0f, 30.0f}));
    QCOMPARE(source.lastValuePointers(rng).size(), 3);
    QCOMPARE(source.lastValues<float>(b), QList<float>{2.0f});

    source.appendValues(2, varRecord(3.0f, {40.0f}, 4.0f));
    QCOMPARE(source.valueOffset(b), size_t(12));
    QCOMPARE(source.lastValues<float>(rng), QList<float>{40.0f});
    QCOMPARE(source.lastValues<float>(b), QList<float>{4.0f});

    // A count of 0 is a valid record of 12 bytes with `b` right after the count at 8. It is
    // shorter than the 24 bytes of the first, so old bytes remain behind it in the reused buffer
    // and must not be read.
    source.appendValues(3, varRecord(5.0f, {}, 6.0f));
    QVERIFY(source.lastValuePointers(rng).isEmpty());
    QVERIFY(source.lastValues<float>(rng).isEmpty());
    QCOMPARE(source.lastValues<float>(b), QList<float>{6.0f});
}

void TestValueSources::currentSourceRejectsRecordsThatDoNotFit_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("error");

    // `a` takes the only four bytes, so nothing is left for the count in front of the list.
    QTest::newRow("header beyond the end") << bytesOf<float>({1.0f}) << QStringLiteral(
                                                  "measurand 'rng' needs 4 header bytes but the record holds only 0");
    QTest::newRow("more elements than bytes")
        << bytesOf<float>({1.0f, 5.0f, 1.0f, 2.0f})
        << QStringLiteral("measurand 'rng' needs 24 bytes but the record holds only 12");
    QTest::newRow("last scalar missing")
        << bytesOf<float>({1.0f, 2.0f, 1.0f, 2.0f})
        << QStringLiteral("value record too short: 16 bytes, the measurand set needs 20");
    // A NaN count cannot be turned into a number of elements. The empty error text means that any
    // message will do, as the test checks only that there is one.
    QTest::newRow("count not a number") << bytesOf<float>({1.0f, std::nanf(""), 2.0f}) << QString();
}

void TestValueSources::currentSourceRejectsRecordsThatDoNotFit()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, error);

    VarCurrentValueSource source(varSet());
    Announcements seen;
    seen.connectTo(source);
    const PMeasurandRequest b = channel(QStringLiteral("b"));

    // Without a record held, a rejected one leaves the source empty.
    QVERIFY(!errorOf([&] { source.appendValues(1, record); }).isEmpty());
    QCOMPARE(source.valueCount(), size_t(0));

    const QByteArray good = varRecord(1.0f, {10.0f, 20.0f}, 2.0f);
    source.appendValues(100, good);
    const QString message = errorOf([&] { source.appendValues(200, record); });
    if (!error.isEmpty())
        QCOMPARE(message, error);
    else
        QVERIFY(!message.isEmpty());
    // Only the good record was announced, so listeners are not told about a rejected one.
    QCOMPARE(seen.calls.size(), size_t(1));
    QCOMPARE(source.lastTimestamp(), int64_t(100));
    QCOMPARE(source.rawRecord(0), good);
    // Two elements place `b` at 16. A rejected record that had already changed the offsets would
    // move it, although the held bytes are still the old ones.
    QCOMPARE(source.valueOffset(b), size_t(16));
    QCOMPARE(source.lastValues<float>(b), QList<float>{2.0f});
}

void TestValueSources::currentSourceSurvivesItsOwnBytesAsInput()
{
    VarCurrentValueSource source(varSet());
    source.appendValues(1, varRecord(1.0f, {10.0f, 20.0f, 30.0f, 40.0f}, 2.0f));
    // The list's elements read as a shorter record of the same set: 10 as the first scalar,
    // a count of 20 that the bytes cannot hold.
    const char* own = source.lastRawValue(channel(QStringLiteral("a")));
    // The 16 bytes from own + 8 are the floats 10, 20, 30 and 40. A count of 20 needs 84 bytes
    // with only 12 left, so the store is refused before the buffer is touched.
    QVERIFY(!errorOf([&] { source.appendValues(2, own + 8, 16); }).isEmpty());
    const QByteArray shorter = varRecord(7.0f, {8.0f}, 9.0f);
    source.appendValues(3, shorter);
    // The input is the start of the held buffer itself and fits the capacity left from the 28-byte
    // record, so source and destination of the copy are the same bytes. The content must stay and
    // only the timestamp change.
    source.appendValues(4, source.lastRawValue(channel(QStringLiteral("a"))), size_t(shorter.size()));
    QCOMPARE(source.rawRecord(0), shorter);
    QCOMPARE(source.lastTimestamp(), int64_t(4));
}

QTEST_GUILESS_MAIN(TestValueSources)
#include "test_valuesources.moc"
