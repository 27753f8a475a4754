/*
 * Checks the conversions of millisecond counts: into a QTime within one day, and into duration
 * text in two forms. QtTest runs each test slot once per row that the _data slot of the same name
 * adds, so a new case is a new row. The slots share no state, and their order does not matter.
 */
#include "gui/common/src/timeconverter.h"
#include "gui/common/tests/errorcheck.h"

#include <QtTest>
#include <limits>

using namespace gui::common;
using testsupport::errorOf;

class TestTimeConverter : public QObject
{
    Q_OBJECT
private slots:
    void daytime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("time");
        QTest::newRow("zero") << qint64(0) << "00:00:00.000";
        QTest::newRow("15 min") << qint64(900000) << "00:15:00.000";
        QTest::newRow("last ms of the day") << qint64(86399999) << "23:59:59.999";
        // A negative count is taken back from the end of the day: 86400000 - 1000 = 86399000 ms,
        // which is 23:59:59.000.
        QTest::newRow("negative wraps") << qint64(-1000) << "23:59:59.000";
    }

    void daytime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, time);
        const QTime t = msToDaytime(ms);
        QVERIFY(t.isValid());
        QCOMPARE(t.toString(QStringLiteral("hh:mm:ss.zzz")), time);
    }

    void daytimeRefusesADay_data()
    {
        QTest::addColumn<qint64>("ms");
        // The smallest refused value, one above the 86399999 that daytime_data() still accepts.
        // There is no lower limit among the rows, since negative values wrap.
        QTest::newRow("one day") << qint64(86400000);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
    }

    void daytimeRefusesADay()
    {
        QFETCH(qint64, ms);
        QCOMPARE(errorOf([&] { msToDaytime(ms); }),
                 QStringLiteral("conversion ms to daytime failed: %1 ms are more than one day").arg(ms));
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("zero") << qint64(0) << "00:00:00.000" << "00:00.000";
        QTest::newRow("90 s") << qint64(90000) << "00:01:30.000" << "01:30.000";
        QTest::newRow("below an hour") << qint64(3599999) << "00:59:59.999" << "59:59.999";
        // From 3600000 ms on, the minutes form shows hours too, so both forms agree; one
        // millisecond less still reads 59:59.999.
        QTest::newRow("one hour") << qint64(3600000) << "01:00:00.000" << "01:00:00.000";
        QTest::newRow("65 min") << qint64(3900000) << "01:05:00.000" << "01:05:00.000";
        QTest::newRow("last ms of the day") << qint64(86399999) << "23:59:59.999" << "23:59:59.999";
        QTest::newRow("24 h") << qint64(86400000) << "24:00:00.000" << "24:00:00.000";
        QTest::newRow("25 h") << qint64(90000000) << "25:00:00.000" << "25:00:00.000";
        QTest::newRow("1000 h") << qint64(3600000000) << "1000:00:00.000" << "1000:00:00.000";
        QTest::newRow("negative") << qint64(-1500) << "-00:00:01.500" << "-00:00:01.500";
        QTest::newRow("negative hours") << qint64(-3900000) << "-01:05:00.000" << "-01:05:00.000";
        // 2562047788015 hours are 9223372036854000000 ms; the remaining 775807 ms are 12 min
        // 55.807 s. Hours therefore need 64 bits.
        QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << "2562047788015:12:55.807"
                                   << "2562047788015:12:55.807";
        // The magnitude of this value does not fit into qint64, so a plain negation before
        // splitting would overflow. The last digit, 8 instead of 7, shows that nothing was
        // clipped.
        QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << "-2562047788015:12:55.808"
                                   << "-2562047788015:12:55.808";
    }

    void duration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, hours);
        QFETCH(QString, minutes);
        QCOMPARE(durationText(ms, DurationFormat::HoursMinutesSeconds), hours);
        QCOMPARE(durationText(ms, DurationFormat::MinutesSeconds), minutes);
    }
};

QTEST_GUILESS_MAIN(TestTimeConverter)
#include "test_timeconverter.moc"
