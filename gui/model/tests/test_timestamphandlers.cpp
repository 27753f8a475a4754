/*
 * Checks the handlers that prepend timestamp measurands to a list and later take the timestamp off
 * the replies, for binary records as well as text. A factory picks the handler by device type: one
 * kind uses two 32-bit fields, the other a single 64-bit field, and both take up 8 bytes and give
 * milliseconds. Reading a timestamp changes the reply passed in, so the tests compare what is left
 * of it along with the number. Short or malformed input has to leave it untouched.
 */
#include "gui/model/src/itimestamphandler.h"
#include "gui/model/src/p7timestamphandler.h"
#include "gui/model/src/p9timestamphandler.h"
#include "gui/model/src/timestamphandlerfactory.h"

#include "gui/common/tests/errorcheck.h"
#include "gui/common/src/logger.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using gui::measurand::Measurand;
using gui::measurand::MeasurandData;
using gui::measurand::PMeasurandRequest;
using gui::model::ITimestampHandler;
using gui::model::TimestampHandlerFactory;
using testsupport::errorOf;

namespace {

using PHandler = std::unique_ptr<ITimestampHandler>;

// The factory's raw pointer goes straight into a unique_ptr, so each test owns its handler and
// frees it even when a check returns early.
PHandler makeHandler(int type)
{
    return PHandler(TimestampHandlerFactory::create(type));
}

Measurand p7Measurand(const QString& symbol)
{
    return Measurand(PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(symbol, 0)),
                     MeasurandData(gui::common::TarvoP7, 0, QString(), QString(), Float32DataType));
}

QStringList queriesOf(const QList<Measurand>& measurands)
{
    QStringList queries;
    for (const Measurand& m : measurands)
        queries.append(QString::fromLatin1(m.queryCommand()));
    return queries;
}

} // namespace

class TestTimestampHandlers : public QObject
{
    Q_OBJECT

private:
    // A member, so the directory lives as long as the test object and is removed with it.
    QTemporaryDir m_logDir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_logDir.isValid());
        // Qt Test runs initTestCase() before the other tests, so the log output they cause already
        // goes to the temporary directory.
        gui::common::Logger::setLogDirectory(m_logDir.path());
    }

    void factory_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::newRow("S1x") << int(gui::common::TarvoS1x) << "P7";
        QTest::newRow("S1") << int(gui::common::TarvoS1) << "P7";
        QTest::newRow("M4") << int(gui::common::TarvoM4) << "P7";
        QTest::newRow("P7") << int(gui::common::TarvoP7) << "P7";
        QTest::newRow("P9") << int(gui::common::TarvoP9) << "P9";
        // An empty kind means that the factory must refuse the type.
        QTest::newRow("invalid") << int(gui::common::InvalidTarvoType) << "";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("six") << 6 << "";
    }

    void factory()
    {
        QFETCH(int, type);
        QFETCH(QString, kind);
        PHandler handler;
        const QString error = errorOf([&] { handler = makeHandler(type); });
        // There is no handler to inspect after a refusal, so the row ends here.
        if (kind.isEmpty()) {
            QCOMPARE(error, QStringLiteral("unsupported device"));
            return;
        }
        QVERIFY2(error.isNull(), qPrintable(error));
        // Both casts are checked in each row, so a handler that matched the two classes at once
        // would fail as well.
        QCOMPARE(dynamic_cast<gui::model::P7TimestampHandler*>(handler.get()) != nullptr, kind == QLatin1String("P7"));
        QCOMPARE(dynamic_cast<gui::model::P9TimestampHandler*>(handler.get()) != nullptr, kind == QLatin1String("P9"));
    }

    void timestampMeasurands_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<QList<int>>("dataTypes");
        // The time field comes before the date field; the binary and text rows below depend on
        // this order.
        QTest::newRow("P7") << int(gui::common::TarvoP7) << QStringList{"time_ms", "date_ms"}
                            << QStringList{"*tst? 21", "*tst? 20"} << QList<int>{Int32DataType, Int32DataType};
        // M4 gets the same fields as P7, but the measurands must carry the type the handler was
        // made for, which the test compares one by one.
        QTest::newRow("M4") << int(gui::common::TarvoM4) << QStringList{"time_ms", "date_ms"}
                            << QStringList{"*tst? 21", "*tst? 20"} << QList<int>{Int32DataType, Int32DataType};
        QTest::newRow("P9") << int(gui::common::TarvoP9) << QStringList{"tsus"} << QStringList{"tsus?"}
                            << QList<int>{Int64DataType};
    }

    void timestampMeasurands()
    {
        QFETCH(int, type);
        QFETCH(QStringList, symbols);
        QFETCH(QStringList, queries);
        QFETCH(QList<int>, dataTypes);

        const PHandler handler = makeHandler(type);
        const QList<Measurand> measurands = handler->timestampMeasurands();
        QStringList actualSymbols;
        QList<int> actualTypes;
        int bytes = 0;
        for (const Measurand& m : measurands) {
            actualSymbols.append(m.symbol());
            actualTypes.append(m.dataType());
            QVERIFY(!m.isWritable());
            // Expected to be the requested type, not merely P7 for each device that shares that
            // handler.
            QCOMPARE(int(m.tarvoType()), type);
            bytes += int(m.byteSize(nullptr));
        }
        QCOMPARE(actualSymbols, symbols);
        QCOMPARE(queriesOf(measurands), queries);
        QCOMPARE(actualTypes, dataTypes);
        // Two 32-bit fields or one 64-bit field: 8 bytes either way, the amount that is cut off
        // each binary record.
        QCOMPARE(bytes, ITimestampHandler::TimestampBytes);
        // Filled once: later operations do not add another set.
        handler->withTimestampMeasurands({});
        QCOMPARE(handler->timestampMeasurands().size(), symbols.size());
    }

    void timestampFromBinary_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("recordHex");
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<QByteArray>("restHex");

        const int p9 = gui::common::TarvoP9;
        const int p7 = gui::common::TarvoP7;
        // The bytes are little-endian: e8 03 is 0x03e8 = 1000 microseconds, hence 1 millisecond.
        // The four bytes behind the timestamp must remain.
        QTest::newRow("1000 us") << p9 << QByteArray("e803000000000000" "01020304") << qint64(1) << QByteArray("01020304");
        QTest::newRow("-1000 us") << p9 << QByteArray("18fcffffffffffff") << qint64(-1) << QByteArray("");
        // Integer division drops the fraction, so -1 / 1000 gives 0 and not -1.
        QTest::newRow("-1 us toward zero") << p9 << QByteArray("ffffffffffffffff" "aa") << qint64(0) << QByteArray("aa");
        QTest::newRow("-999 us toward zero") << p9 << QByteArray("19fcffffffffffff") << qint64(0) << QByteArray("");
        // 0xf831 with the sign extended is -1999; cut toward zero this gives -1, where rounding
        // down would give -2.
        QTest::newRow("-1999 us toward zero") << p9 << QByteArray("31f8ffffffffffff") << qint64(-1) << QByteArray("");
        QTest::newRow("1999 us") << p9 << QByteArray("cf07000000000000") << qint64(1) << QByteArray("");
        QTest::newRow("int64 max") << p9 << QByteArray("ffffffffffffff7f") << qint64(9223372036854775LL) << QByteArray("");
        // The extremes show that the conversion does not overflow: it only divides, so the result
        // always fits.
        QTest::newRow("int64 min") << p9 << QByteArray("0000000000000080") << qint64(-9223372036854775LL) << QByteArray("");
        // TIME_MS in the low, DATE_MS in the high 32 bits: (2^32 + 1000) / 1000.
        QTest::newRow("p7 time and date") << p7 << QByteArray("e8030000" "01000000" "0000c03f") << qint64(4294968)
                                          << QByteArray("0000c03f");
        // 0x000f4240 is 1000000, and with a high half of 0 the result is 1000000 / 1000 = 1000.
        QTest::newRow("p7 time only") << p7 << QByteArray("40420f00" "00000000") << qint64(1000) << QByteArray("");
    }

    void timestampFromBinary()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, recordHex);
        QFETCH(qint64, timestamp);
        QFETCH(QByteArray, restHex);

        const PHandler handler = makeHandler(type);
        QByteArray record = QByteArray::fromHex(recordHex);
        QCOMPARE(handler->timestampFromBinary(record), timestamp);
        // The 8 timestamp bytes are removed from the caller's record, so that the values start at
        // its front.
        QCOMPARE(record.toHex(), restHex);

        // The first call consumed the timestamp, so the record is built again for the second way
        // of reading it.
        record = QByteArray::fromHex(recordHex);
        const std::optional<int64_t> taken = handler->takeTimestamp(record);
        QVERIFY(taken.has_value());
        QCOMPARE(*taken, timestamp);
        QCOMPARE(record.toHex(), restHex);
    }

    void shortRecordIsDropped_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // Nothing, a single byte, and one byte less than the 8 needed.
        for (int size : {0, 1, 7}) {
            QTest::addRow("P9, %d bytes", size) << int(gui::common::TarvoP9) << size;
            QTest::addRow("P7, %d bytes", size) << int(gui::common::TarvoP7) << size;
        }
    }

    void shortRecordIsDropped()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        const PHandler handler = makeHandler(type);
        // A view into a larger buffer: a read past the record's end would pick up the 0x7f bytes.
        const QByteArray buffer = QByteArray(size, '\x01') + QByteArray(16, '\x7f');
        const QByteArray original = QByteArray(buffer.constData(), size);
        QByteArray record = original;

        // This function raises an error on a short record, whereas takeTimestamp() below reports
        // it in the log and returns no value.
        QCOMPARE(errorOf([&] { handler->timestampFromBinary(record); }),
                 QStringLiteral("value record too short for its timestamp: %1 bytes, 8 needed").arg(size));
        QCOMPARE(record, original);

        // Set up before the call, since a spy records only the signals sent after its creation.
        QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        QVERIFY(!handler->takeTimestamp(record).has_value());
        QCOMPARE(record, original);
        // One message for each dropped record, not one for every layer that notices it.
        QCOMPARE(logged.size(), 1);
        const QString line = logged.at(0).at(0).toString();
        // Only part of the line is compared, because the logger puts more text in front of it.
        QVERIFY2(line.contains(QStringLiteral("] [Error] dropping a value record of %1 bytes: shorter than its 8 "
                                              "timestamp bytes")
                                   .arg(size)),
                 qPrintable(line));
    }

    void timestampFromText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QString>("error");

        const int p9 = gui::common::TarvoP9;
        const int p7 = gui::common::TarvoP7;
        // DATE_MS 2, TIME_MS 1: (2 * 2^32 + 1) / 1000.
        QTest::newRow("p7 two fields removed") << p7 << QByteArray("1;2;3.5") << qint64(8589934) << QByteArray("3.5") << QString();
        // Both timestamp fields go, together with the separator after each; several values behind
        // them stay joined as they were.
        QTest::newRow("p7 values kept") << p7 << QByteArray("1000000;0;3.5;4") << qint64(1000) << QByteArray("3.5;4") << QString();
        // The second separator is there with nothing behind it, so the rest is an empty reply.
        QTest::newRow("p7 no value field") << p7 << QByteArray("1000;0;") << qint64(1) << QByteArray("") << QString();
        // Two fields are enough to compute the timestamp, but without a second separator there is
        // nothing to cut at, so the reply stays whole.
        QTest::newRow("p7 one separator unchanged") << p7 << QByteArray("1000;0") << qint64(1) << QByteArray("1000;0") << QString();
        // The missing field is found before anything is removed, so the caller still has the full
        // reply.
        QTest::newRow("p7 too few fields") << p7 << QByteArray("1000") << qint64(0) << QByteArray("1000")
                                           << "wrong number of reply textData: was: 1 expected at least: 2";
        // A field that cannot be parsed raises an error as well and leaves the reply as it was.
        QTest::newRow("p7 bad number") << p7 << QByteArray("x;0;1") << qint64(0) << QByteArray("x;0;1")
                                       << "error parsing text to binary int32_t: 'x'";
        // P9 has one timestamp field; the first value stays.
        QTest::newRow("p9 one field removed") << p9 << QByteArray("5000;2;3.5") << qint64(5) << QByteArray("2;3.5") << QString();
        // A lone field is read as the timestamp but not removed, as no separator follows it.
        QTest::newRow("p9 without separator unchanged") << p9 << QByteArray("5000") << qint64(5) << QByteArray("5000") << QString();
        // Text is cut toward zero like the binary form: -1999 / 1000 gives -1.
        QTest::newRow("p9 negative") << p9 << QByteArray("-1999;1") << qint64(-1) << QByteArray("1") << QString();
    }

    void timestampFromText()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, timestamp);
        QFETCH(QByteArray, rest);
        QFETCH(QString, error);

        const PHandler handler = makeHandler(type);
        // Rows with an error expect 0, because the assignment below is never reached.
        int64_t actual = 0;
        QCOMPARE(errorOf([&] { actual = handler->timestampFromText(reply); }), error);
        QCOMPARE(actual, timestamp);
        QCOMPARE(reply, rest);
    }

    void timestampBytesFromText()
    {
        const PHandler p7 = makeHandler(gui::common::TarvoP7);
        // The result has the layout of a binary record: 1000 becomes e8030000 and 1 becomes
        // 01000000. The "x" behind them causes no error, as only the first two fields are
        // converted.
        QCOMPARE(p7->timestampBytesFromText("1000;1;9.5;x").toHex(), QByteArray("e8030000" "01000000"));
        const PHandler p9 = makeHandler(gui::common::TarvoP9);
        // The single P9 field fills all 8 bytes, and the fields after it are not parsed.
        QCOMPARE(p9->timestampBytesFromText("1000;x;y").toHex(), QByteArray("e803000000000000"));
    }

    void timestampMeasurandsFirst()
    {
        const PHandler handler = makeHandler(gui::common::TarvoP7);
        const Measurand a = p7Measurand("utrms");
        const Measurand b = p7Measurand("p");
        // Equal to "TIME_MS" by its query text, though made elsewhere.
        const Measurand time(PMeasurandRequest(new gui::measurand::FakeMeasurandRequest("t", "*TST? 21")),
                             MeasurandData(gui::common::TarvoP7, 0, QString(), QString(), Int32DataType));

        // The time measurand in the middle equals one the handler adds itself, so it must not
        // appear twice.
        const QList<Measurand> with = handler->withTimestampMeasurands({a, time, b});
        // Timestamps come first in the handler's own order; a and b keep theirs.
        QCOMPARE(queriesOf(with), QStringList({"*tst? 21", "*tst? 20", "utrms?", "p?"}));
        // Taking the timestamps off again gives back the plain list, without the time entry that
        // was passed in.
        QCOMPARE(queriesOf(handler->withoutTimestampMeasurands(with)), QStringList({"utrms?", "p?"}));
        // Each occurrence is removed wherever it stands, here time twice and the date field at the
        // end.
        QCOMPARE(queriesOf(handler->withoutTimestampMeasurands({time, a, time, handler->timestampMeasurands().at(1)})),
                 QStringList({"utrms?"}));
        // An empty list still gets the timestamps, so the result is the handler's own set.
        QCOMPARE(queriesOf(handler->withTimestampMeasurands({})), QStringList({"*tst? 21", "*tst? 20"}));

        const PHandler p9 = makeHandler(gui::common::TarvoP9);
        // The P9 handler puts its single field in front, even of measurands that carry the P7
        // type.
        QCOMPARE(queriesOf(p9->withTimestampMeasurands({a, b})), QStringList({"tsus?", "utrms?", "p?"}));
    }
};

QTEST_GUILESS_MAIN(TestTimestampHandlers)
#include "test_timestamphandlers.moc"
