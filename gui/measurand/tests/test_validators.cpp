/*
 * Checks how device types map to measurand validators, what each validator's table holds, and how
 * requests are turned into measurands. Qt Test runs initTestCase first to point the logger at a
 * temporary directory, then the test slots in declaration order, feeding a slot from its _data
 * partner where one exists. The tests build their own validators, so the log directory is the
 * state they share. Table tests pin row counts, kinds and single rows; the later ones cover
 * lookup, error text, logging and refilling.
 */
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/measurand/src/p7measurandvalidator.h"
#include "gui/measurand/src/p9measurandvalidator.h"
#include "gui/measurand/src/varlistmeasurandrequestp7.h"

#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace gui::measurand;
using gui::common::TarvoType;
using testsupport::errorOf;

namespace {

using Validator = std::unique_ptr<IMeasurandValidator>;

// The unique_ptr owns the validator, so it is destroyed when the test leaves scope, also when a
// QCOMPARE returns early. Errors raised by the factory pass straight through, which
// unsupportedDevice relies on.
Validator create(TarvoType type)
{
    return Validator(MeasurandValidatorFactory::create(type));
}

// Number 0 stands for a request without a channel number: channel("p", 1) is queried as "p1?",
// channel("q") as "q?".
PMeasurandRequest channel(const QString& symbol, uint number = 0)
{
    return PMeasurandRequest(new ChannelMeasurandRequest(symbol, number));
}

// Expected names are compared as plain strings, so this markup must match the tables character for
// character, including the quotes and the semicolon in the style.
QString sub(const QString& text, const QString& subscript)
{
    return text + QStringLiteral("<span style=\"vertical-align:sub;\">") + subscript + QStringLiteral("</span>");
}

// Rows per kind: "ro f32", "rw i64", ...
QMap<QString, int> kinds(const QHash<QString, MeasurandData>& table)
{
    // The sorted map makes the result independent of the hash's iteration order, so it can be
    // compared with a literal map.
    QMap<QString, int> result;
    for (const MeasurandData& row : table) {
        // An access code besides 0 and 2 becomes "other" instead of being dropped, so it appears
        // as an extra key and fails the comparison.
        const QString key = QStringLiteral("%1 %2")
                                .arg(row.access == 0 ? "ro" : row.access == 2 ? "rw" : "other")
                                .arg(TarvoDataTypeSerializer(row.dataType).toString());
        // operator[] inserts 0 for a new key, so the first row of a kind counts as 1.
        ++result[key];
    }
    return result;
}

} // namespace

class TestValidators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void factory_data();
    void factory();
    void unsupportedDevice();

    void p7Table();
    void p7ModelsShareTheTable();
    void p9Table();
    void tablesDiffer();
    void rowFacts_data();
    void rowFacts();

    void knowsBySymbolOnly();
    void unknownSymbol();
    void sharesTheRequest();
    void createMeasurands();
    void createMeasurandsLogsFailure();
    void fillAgainKeepsTags();

private:
    // Deletes the directory when the test object is destroyed, so as a member it outlives every
    // test that may write a log entry.
    QTemporaryDir m_logDir;
};

void TestValidators::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions, so nothing is logged to an
    // unusable path.
    QVERIFY(m_logDir.isValid());
    gui::common::Logger::setLogDirectory(m_logDir.path());
}

void TestValidators::factory_data()
{
    // Device types travel as int, and factory() casts them back. Each QFETCH must name the same
    // type as its column here.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("rows");
    QTest::newRow("S1x") << int(gui::common::TarvoS1x) << "TarvoS1xMeasurandValidator" << 24;
    QTest::newRow("S1") << int(gui::common::TarvoS1) << "TarvoS1MeasurandValidator" << 24;
    QTest::newRow("M4") << int(gui::common::TarvoM4) << "TarvoM4MeasurandValidator" << 24;
    QTest::newRow("P7") << int(gui::common::TarvoP7) << "TarvoP7MeasurandValidator" << 24;
    QTest::newRow("P9") << int(gui::common::TarvoP9) << "P9MeasurandValidator" << 106;
}

void TestValidators::factory()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    QFETCH(int, rows);
    const Validator validator = create(TarvoType(type));
    IMeasurandValidator* v = validator.get();
    // Records which concrete classes the object can be cast to. Exactly one key may be true: if
    // one validator class derived from another in this list, two names would come back and the
    // comparison would fail.
    const QMap<QString, bool> is{
        {"TarvoS1xMeasurandValidator", dynamic_cast<TarvoS1xMeasurandValidator*>(v) != nullptr},
        {"TarvoS1MeasurandValidator", dynamic_cast<TarvoS1MeasurandValidator*>(v) != nullptr},
        {"TarvoM4MeasurandValidator", dynamic_cast<TarvoM4MeasurandValidator*>(v) != nullptr},
        {"TarvoP7MeasurandValidator", dynamic_cast<TarvoP7MeasurandValidator*>(v) != nullptr},
        {"P9MeasurandValidator", dynamic_cast<P9MeasurandValidator*>(v) != nullptr},
    };
    QCOMPARE(is.keys(true), QStringList{className});
    QCOMPARE(v->table().size(), rows);
    for (const MeasurandData& row : v->table())
        QCOMPARE(int(row.tarvoType), type);
    QCOMPARE(int(v->createMeasurand(channel("p", 1)).tarvoType()), type);
}

void TestValidators::unsupportedDevice()
{
    // Covers both the named invalid type and a bare number cast to the enum, so the factory has to
    // reject values it does not know as well as the invalid constant.
    QCOMPARE(errorOf([] { create(gui::common::InvalidTarvoType); }), QStringLiteral("unsupported device"));
    QCOMPARE(errorOf([] { create(TarvoType(99)); }), QStringLiteral("unsupported device"));
}

void TestValidators::p7Table()
{
    const TarvoP7MeasurandValidator validator;
    const auto& table = validator.table();
    QCOMPARE(table.size(), 24);
    // The kinds add up to the table size: 16 + 3 + 3 + 2 = 24. The 3 + 3 writable rows are the six
    // symbols checked at the end of this test.
    const QMap<QString, int> expected{{"ro f32", 16}, {"rw i32", 3}, {"rw f32", 3}, {"ro i32", 2}};
    QCOMPARE(kinds(table), expected);
    for (auto it = table.begin(); it != table.end(); ++it) {
        QCOMPARE(it.key(), it.key().toLower());
        QCOMPARE(it->dataSize, 4u);
    }
    // Hash keys come in no fixed order, so both lists are sorted before comparing. This catches a
    // renamed symbol, which the counts above would miss.
    QStringList symbols = table.keys();
    symbols.sort();
    QStringList listed{"utrms", "itrms", "p",    "q",    "s",    "pf",   "freq", "huam",
                       "flcx",  "flcn",  "ovru", "ovri", "cycr", "imin", "uils", "iils",
                       "mode",  "edit",  "iext", "isca", "urng", "irng", "date_ms", "time_ms"};
    listed.sort();
    QCOMPARE(symbols, listed);
    for (const char* writable : {"mode", "edit", "iext", "isca", "urng", "irng"})
        QCOMPARE(table.value(writable).access, 2);
}

void TestValidators::p7ModelsShareTheTable()
{
    const TarvoP7MeasurandValidator p7;
    for (TarvoType type : {gui::common::TarvoS1x, gui::common::TarvoS1, gui::common::TarvoM4}) {
        const Validator other = create(type);
        // Equal sizes together with the loop over the P7 keys show that neither table has a symbol
        // the other lacks.
        QCOMPARE(other->table().keys().size(), p7.table().size());
        // begin() and end() come from two separate table() calls, so table() must return a
        // reference to one stored hash. Returning a copy would leave iterators into two different
        // temporaries.
        for (auto it = p7.table().begin(); it != p7.table().end(); ++it) {
            const MeasurandData row = other->table().value(it.key());
            QCOMPARE(row.tarvoType, type);
            QCOMPARE(row.access, it->access);
            QCOMPARE(row.unit, it->unit);
            QCOMPARE(row.displayName, it->displayName);
            QCOMPARE(row.dataType, it->dataType);
            QCOMPARE(row.dataSize, it->dataSize);
        }
    }
}

void TestValidators::p9Table()
{
    const P9MeasurandValidator validator;
    const auto& table = validator.table();
    QCOMPARE(table.size(), 106);
    // 53 + 16 + 26 + 5 + 4 + 1 + 1 = 106, so a row added to the table needs both its kind and the
    // total updated, here and in factory_data.
    const QMap<QString, int> expected{{"ro f32", 53}, {"rw f32", 16}, {"rw i64", 26}, {"ro i64", 5},
                                      {"ro char", 4}, {"rw char", 1}, {"rw bool", 1}};
    QCOMPARE(kinds(table), expected);
    for (auto it = table.begin(); it != table.end(); ++it) {
        QCOMPARE(it.key(), it.key().toLower());
        QCOMPARE(it->tarvoType, gui::common::TarvoP9);
        QCOMPARE(it->dataSize, uint32_t(TarvoDataTypeSerializer(it->dataType).byteSize()));
    }
    // Literal sizes back up the loop, which compares the table with the serializer and would pass
    // if both changed together. This bool row takes 8 bytes, not 1.
    QCOMPARE(table.value("wrisrem").dataSize, 8u);
    // These five account for the char rows counted above: four read-only ones and sctrac, the
    // writable one.
    for (const char* text : {"sctrac", "ptype", "ls", "lsl", "lsc"})
        QCOMPARE(table.value(text).dataSize, 1u);
    // The complete set of the five "ro i64" rows.
    for (const char* readOnly : {"channels", "bw", "app:motor:status", "tsus", "vdim"}) {
        QCOMPARE(table.value(readOnly).access, 0);
        QCOMPARE(table.value(readOnly).dataType, Int64DataType);
    }
    QCOMPARE(table.value("sctrac").access, 2);
}

void TestValidators::tablesDiffer()
{
    const TarvoP7MeasurandValidator p7;
    const P9MeasurandValidator p9;
    // The same symbol can differ in type, unit or name between the two tables, so a row is
    // meaningful only together with its device type.
    QCOMPARE(p7.table().value("mode").dataType, Int32DataType);
    QCOMPARE(p9.table().value("mode").dataType, Int64DataType);
    QCOMPARE(p7.table().value("edit").dataType, Int32DataType);
    QCOMPARE(p9.table().value("edit").dataType, Int64DataType);
    QCOMPARE(p7.table().value("imin").unit, QStringLiteral("%"));
    QCOMPARE(p7.table().value("imin").displayName, sub("I", "peak"));
    QCOMPARE(p9.table().value("imin").unit, QStringLiteral("A"));
    QCOMPARE(p9.table().value("imin").displayName, sub("I", "pkn"));
    QCOMPARE(p7.table().value("huam").displayName, QStringLiteral("Uh"));
    QCOMPARE(p9.table().value("huam").displayName, sub("U", "h"));
    QCOMPARE(p7.table().value("pf").displayName, QStringLiteral("PF"));
    // Given as a code point, so the expected letter does not depend on the encoding of the source
    // file.
    QCOMPARE(p9.table().value("pf").displayName, QString(QChar(0x03BB)));
    QCOMPARE(p9.table().value("app:motor:status").access, 0);
    QCOMPARE(p9.table().value("app:energy:status").access, 2);
}

void TestValidators::rowFacts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<int>("access");
    QTest::addColumn<QString>("dataType");
    // Plain int constants, because the value streamed into a row must have exactly the type of its
    // column.
    const int p7 = gui::common::TarvoP7;
    const int p9 = gui::common::TarvoP9;
    QTest::newRow("P7 utrms") << p7 << "utrms" << "V" << sub("U", "trms") << 0 << "f32";
    QTest::newRow("P7 ovri") << p7 << "ovri" << "%" << sub("I", "range usage") << 0 << "f32";
    QTest::newRow("P7 iext") << p7 << "iext" << "" << "Shunt input" << 2 << "i32";
    QTest::newRow("P7 time_ms") << p7 << "time_ms" << "" << "TIME_MS" << 0 << "i32";
    QTest::newRow("P7 date_ms") << p7 << "date_ms" << "" << "DATE_MS" << 0 << "i32";
    QTest::newRow("P9 phi") << p9 << "phi" << QString(QChar(0x00B0)) << QString(QChar(0x03C6)) << 0 << "f32";
    QTest::newRow("P9 z") << p9 << "z" << QString(QChar(0x03A9)) << "Z" << 0 << "f32";
    QTest::newRow("P9 rser") << p9 << "rser" << QString(QChar(0x03A9)) << sub("R", "ser") << 0 << "f32";
    QTest::newRow("P9 huph") << p9 << "huph" << QString(QChar(0x00B0)) << sub("U", "ph") << 0 << "f32";
    QTest::newRow("P9 cycl") << p9 << "cycl" << "s" << sub("t", "cycle") << 2 << "f32";
    QTest::newRow("P9 tsus") << p9 << "tsus" << "" << "Timestamp/us" << 0 << "i64";
    QTest::newRow("P9 vdim") << p9 << "vdim" << "" << "Value dimension" << 0 << "i64";
    QTest::newRow("P9 wrisrem") << p9 << "wrisrem" << "" << "Remote" << 2 << "bool";
    QTest::newRow("P9 lsl") << p9 << "lsl" << "" << "available apps/scripts (long format)" << 0 << "char";
    QTest::newRow("P9 app:motor:ujack") << p9 << "app:motor:ujack" << "" << "U source of the app" << 2 << "i64";
    QTest::newRow("P9 tlpcof") << p9 << "tlpcof" << "Hz" << "Sync-Lowpass Cutoff Frequency" << 2 << "f32";
    QTest::newRow("P9 ei") << p9 << "ei" << "Ah" << "q" << 0 << "f32";
}

void TestValidators::rowFacts()
{
    QFETCH(int, type);
    QFETCH(QString, symbol);
    QFETCH(QString, unit);
    QFETCH(QString, displayName);
    QFETCH(int, access);
    QFETCH(QString, dataType);
    const Validator validator = create(TarvoType(type));
    // Upper case and channel 2 are used on purpose: "utrms" is requested as "UTRMS" and must still
    // find the row stored under the lower-case key, with the channel number playing no part.
    const Measurand m = validator->createMeasurand(channel(symbol.toUpper(), 2));
    QCOMPARE(m.unit(), unit);
    QCOMPARE(m.displayName(), displayName);
    QCOMPARE(m.data().access, access);
    QCOMPARE(TarvoDataTypeSerializer(m.dataType()).toString(), dataType);
}

void TestValidators::knowsBySymbolOnly()
{
    const Validator validator = create(gui::common::TarvoP7);
    // Channel number and request class do not matter to knows(): channel, list and variable list
    // requests are accepted as long as the symbol is in the table.
    QVERIFY(validator->knows(channel("utrms", 3)));
    QVERIFY(validator->knows(channel("utrms", 0)));
    QVERIFY(validator->knows(PMeasurandRequest(new ListMeasurandRequest("huam", 1, 0, 40, -1))));
    QVERIFY(validator->knows(PMeasurandRequest(new VarListMeasurandRequestP7("uils", 0))));
    const Measurand a = validator->createMeasurand(channel("utrms", 3));
    const Measurand b = validator->createMeasurand(channel("utrms", 0));
    QCOMPARE(a.displayName(), b.displayName());
    QCOMPARE(a.unit(), b.unit());

    // A symbol that keeps its capitals, as one read from a recording does.
    QDomDocument doc;
    QDomElement e = doc.createElement("channelMeasurandRequest");
    e.setAttribute("symbol", "UTRMS");
    e.setAttribute("channel", "1");
    // Deserializing keeps "UTRMS" as written, so the validator itself has to ignore case during
    // lookup; it cannot count on requests arriving in lower case.
    PMeasurandRequest stored(new ChannelMeasurandRequest);
    stored->deserializeChecked(e);
    QCOMPARE(stored->symbol(), QStringLiteral("UTRMS"));
    QVERIFY(validator->knows(stored));
    QCOMPARE(validator->createMeasurand(stored).unit(), QStringLiteral("V"));
}

void TestValidators::unknownSymbol()
{
    const Validator p7 = create(gui::common::TarvoP7);
    QVERIFY(!p7->knows(channel("udc", 2)));
    // The message quotes the request as it would be sent, number included: symbol "udc" with
    // channel 2 reads 'udc2?'. A list request adds its range, here (1:2).
    QCOMPARE(errorOf([&] { p7->createMeasurand(channel("udc", 2)); }), QStringLiteral("unknown measurand request 'udc2?'"));
    QCOMPARE(errorOf([&] { p7->createMeasurand(PMeasurandRequest(new ListMeasurandRequest("tsus", 0, 1, 2, -1))); }),
             QStringLiteral("unknown measurand request 'tsus? (1:2)'"));
    const Validator p9 = create(gui::common::TarvoP9);
    // The same request that P7 rejects is valid for P9, while iext and date_ms exist for P7 but
    // not for P9. An empty symbol is unknown rather than an error in knows().
    QVERIFY(p9->knows(channel("udc", 2)));
    QVERIFY(!p9->knows(channel("iext")));
    QVERIFY(!p9->knows(channel("date_ms")));
    QVERIFY(!p9->knows(channel("")));
}

void TestValidators::sharesTheRequest()
{
    const Validator validator = create(gui::common::TarvoP9);
    const PMeasurandRequest request = channel("p", 1);
    const Measurand m = validator->createMeasurand(request);
    // Compares addresses: the measurand holds the very request object passed in, not an equal
    // copy.
    QCOMPARE(m.request().data(), request.data());
}

void TestValidators::createMeasurands()
{
    const Validator validator = create(gui::common::TarvoP9);
    // The argument types are spelled out to pick the list and the set overload in turn; empty
    // input gives an empty result without an error.
    QVERIFY(validator->createMeasurands(QList<PMeasurandRequest>()).isEmpty());
    QVERIFY(validator->createMeasurands(MeasurandRequestSet()).isEmpty());

    const PMeasurandRequest p = channel("p", 1);
    // A list keeps order and duplicates: p, q, p yields three measurands, and the last one refers
    // to the same request object as the first.
    const QList<Measurand> twice = validator->createMeasurands(QList<PMeasurandRequest>{p, channel("q"), p});
    QCOMPARE(twice.size(), 3);
    QCOMPARE(twice.at(0).queryCommand(), QByteArray("p1?"));
    QCOMPARE(twice.at(1).queryCommand(), QByteArray("q?"));
    QCOMPARE(twice.at(2).request().data(), p.data());

    // A set compares requests by content, ignoring case: "p" and "P" on channel 1 are separate
    // objects but count once, leaving two entries.
    MeasurandRequestSet set{p, channel("P", 1), channel("q")};
    QCOMPARE(set.size(), 2);
    QCOMPARE(validator->createMeasurands(set).size(), 2);
}

void TestValidators::createMeasurandsLogsFailure()
{
    const Validator validator = create(gui::common::TarvoP7);
    // The spy records only signals emitted after its construction, so it must exist before the
    // failing call.
    QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    // Starts with one placeholder. The second request throws before the assignment in the lambda
    // happens, so the list keeps its single entry.
    QList<Measurand> result{Measurand()};
    const QString message = errorOf(
        [&] { result = validator->createMeasurands(QList<PMeasurandRequest>{channel("p"), channel("udc", 1)}); });
    QCOMPARE(message, QStringLiteral("unknown measurand request 'udc1?'"));
    QCOMPARE(result.size(), 1); // nothing assigned
    // The failure is both logged, once, and passed on to the caller. This check also guards the
    // indexing below, since a mismatch returns before at(0) is reached.
    QCOMPARE(logged.size(), 1);
    const QString line = logged.at(0).at(0).toString();
    QVERIFY2(line.contains("[Error]") && line.contains("unknown measurand request 'udc1?'"), qPrintable(line));
}

void TestValidators::fillAgainKeepsTags()
{
    TarvoM4MeasurandValidator validator;
    // Plain auto copies the table. A reference would follow the refill, and the size comparison
    // would then compare the table with itself.
    const auto before = validator.table();
    // The constructor has already filled the table, so this is a second pass. It must neither add
    // rows nor reset the M4 type on rows whose other contents match those of P7.
    QVERIFY(validator.fill());
    QCOMPARE(validator.table().size(), before.size());
    for (const MeasurandData& row : validator.table())
        QCOMPARE(row.tarvoType, gui::common::TarvoM4);
    P9MeasurandValidator p9;
    QVERIFY(p9.fill());
    QCOMPARE(p9.table().size(), 106);
}

// Runs with a core application, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestValidators)
#include "test_validators.moc"
