// Trees from the test builder under records a real instrument or a damaged recording can give:
// periods of one usable sample, huge readings, the instrument's not-a-number code, timestamps
// whose differences do not fit 64 bits.
#include "didarad/standards/tests/powertestsupport.h"
#include "didarad/standards/tests/treetestsupport.h"

#include "gui/common/tests/logcheck.h"

#include <QtTest>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>

using namespace didarad::standards;
using namespace didarad::common;
using testsupport::SteadyMeasurement;
using testsupport::testParameters;

namespace {

constexpr float notFinite = std::numeric_limits<float>::quiet_NaN();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

QString verdictOf(const ICompositeTest& test)
{
    return testStateToString(test.state()) + QLatin1Char(' ') + test.details();
}

// The leaf of the tree whose class name ends with `name`.
const ICompositeTest* leafOf(const ICompositeTest& test, const char* name)
{
    if (test.children().isEmpty())
        return QByteArray(test.metaObject()->className()).endsWith(name) ? &test : nullptr;
    for (const ICompositeTest* child : test.children())
        if (const ICompositeTest* leaf = leafOf(*child, name))
            return leaf;
    return nullptr;
}

// The method's tests (the root's children before the supply group) and the duration test, as
// "<state> <details>", then the root's "p_result".
QStringList methodVerdicts(const ICompositeTest& root)
{
    QStringList verdicts;
    for (const ICompositeTest* child : root.children()) {
        const QByteArray name = child->metaObject()->className();
        if (name.endsWith("SupplyVoltageTest") || name.endsWith("RangeUsageTest") || name.endsWith("MonitoredValuesTest"))
            continue;
        verdicts.append(verdictOf(*child));
    }
    const QVariant result = root.property("p_result");
    verdicts.append(result.isValid() ? QString::number(result.toDouble(), 'g', 9) : QString());
    return verdicts;
}

// Powers given as "power*count" runs ("power" alone for one), a second apart from 1000 ms.
void forEachPower(const QString& runs, const std::function<void(qint64, float)>& take)
{
    qint64 t = 1000;
    for (const QString& run : runs.split(QLatin1Char(' '))) {
        const float power = run.section(QLatin1Char('*'), 0, 0).toFloat();
        const int count = run.contains(QLatin1Char('*')) ? run.section(QLatin1Char('*'), 1).toInt() : 1;
        for (int n = 0; n < count; ++n, t += 1000)
            take(t, power);
    }
}

} // namespace

class TestOddRecords : public QObject
{
    Q_OBJECT

private:
    testsupport::TemporaryLog m_log;

private slots:
    // 0.3 W a second from 1000 ms against 0.5 W; the records from `badFrom` to `badTo` are not
    // finite, the rest good up to `last`. The periods of a stability test are judged only when
    // each holds two usable records; until then it waits, its 20 minutes run out at 00:00.000.
    void periodsOfOneUsableSample_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<int>("badFrom");
        QTest::addColumn<int>("badTo");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("stability");
        QTest::addColumn<QString>("root");
        const QString waiting = QStringLiteral("Unfinished waiting for minimum duration (00:00.000 remaining)");
        // The warm-up ends at record 1800 (average reading) or 600 (cyclic); 20 minutes later
        // come records 3000 and 1800.
        const QString average = QStringLiteral("method=1 warmUp=1800000");
        const QString cyclic = QStringLiteral("method=0 mode=2 warmUp=600000");
        QTest::newRow("average, one usable") << average << 1800 << 2999 << 3000 << waiting << "Unfinished";
        QTest::newRow("average, two usable") << average << 1800 << 2999 << 3001 << waiting << "Unfinished";
        QTest::newRow("average, three usable") << average << 1800 << 2999 << 3002
                                               << "Ok slope 0.00 mW/h < 10.00 mW/h" << "Ok";
        QTest::newRow("average, one usable at the warm-up's end")
            << average << 1801 << 2999 << 3000 << waiting << "Unfinished";
        QTest::newRow("average, none after the warm-up") << average << 1800 << 3100 << 3100
                                                         << "Unfinished warming up (00:01.000 remaining)" << "Unfinished";
        QTest::newRow("cyclic, one usable") << cyclic << 600 << 1799 << 1800 << waiting << "Unfinished";
        QTest::newRow("cyclic, two usable") << cyclic << 600 << 1799 << 1801 << waiting << "Unfinished";
        QTest::newRow("cyclic, three usable") << cyclic << 600 << 1799 << 1802 << "Ok slope 0.00 mW/h < 10.00 mW/h"
                                              << "Ok";
    }

    void periodsOfOneUsableSample()
    {
        QFETCH(QString, changes);
        QFETCH(int, badFrom);
        QFETCH(int, badTo);
        QFETCH(int, last);
        QFETCH(QString, stability);
        QFETCH(QString, root);
        SteadyMeasurement measurement(testParameters(changes));
        for (int i = 0; i <= last; ++i)
            measurement.judge(1000 + 1000 * qint64(i), i >= badFrom && i <= badTo ? notFinite : 0.3f);
        QCOMPARE(verdictOf(*measurement.root().children().first()), stability);
        QCOMPARE(testStateToString(measurement.root().state()), root);
    }

    // Three records after a 0 ms warm-up, "<ms after the first>:<W>": once the 20 minutes are
    // over, each period holds two. The stability test, in the method's subtree and in the
    // builder's whole tree. Periods 500 ms apart in duration are judged by the average reading
    // method, while the cyclic one keeps its last text until they are balanced. A slope equal to
    // the limit (0.01 W/h: 1/600 W more in the period whose mid-point lies 10 minutes later) is
    // not stable; the next float below it is.
    void periodStabilityAtItsEdges_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("expected");
        const QString unbalanced = QStringLiteral("0:0.3 600000:0.3 1200500:0.3");
        const QString atTheLimit = QStringLiteral("0:0.002 600000:0.002 1200000:0.0053333333");
        const QString belowTheLimit = QStringLiteral("0:0.002 600000:0.002 1200000:0.0053333328");
        QTest::newRow("average, unbalanced") << "average" << unbalanced << "Ok slope 0.00 mW/h < 10.00 mW/h";
        QTest::newRow("cyclic, unbalanced") << "cyclic" << unbalanced
                                            << "Unfinished waiting for minimum duration (10:00.000 remaining)";
        QTest::newRow("average, at the limit") << "average" << atTheLimit << "Warning slope 10.00 mW/h > 10.00 mW/h";
        QTest::newRow("cyclic, at the limit") << "cyclic" << atTheLimit << "Unfinished slope 10.00 mW/h > 10.00 mW/h";
        QTest::newRow("average, below the limit") << "average" << belowTheLimit << "Ok slope 10.00 mW/h < 10.00 mW/h";
        QTest::newRow("cyclic, below the limit") << "cyclic" << belowTheLimit << "Ok slope 10.00 mW/h < 10.00 mW/h";
    }

    void periodStabilityAtItsEdges()
    {
        QFETCH(QString, method);
        QFETCH(QString, records);
        QFETCH(QString, expected);
        const auto subtree = testsupport::powerSubtree(method, 0, 1.0f);
        testsupport::Records source({QStringLiteral("p")});
        SteadyMeasurement whole(testParameters(method == QLatin1String("average") ? QStringLiteral("method=1 warmUp=0")
                                                                                  : QStringLiteral("mode=2 warmUp=0")));
        for (const QString& record : records.split(QLatin1Char(' '))) {
            const qint64 t = 1000 + record.section(QLatin1Char(':'), 0, 0).toLongLong();
            const float power = record.section(QLatin1Char(':'), 1).toFloat();
            subtree->test(source.source(), source.append(t, {power}));
            whole.judge(t, power);
        }
        QCOMPARE(verdictOf(*leafOf(*subtree, "PowerStabilityTest")), expected);
        QCOMPARE(verdictOf(*leafOf(whole.root(), "PowerStabilityTest")), expected);
    }

    // A steady 1.2 W a second against the 1 W limit, with one odd reading put in after record
    // `after` (same timestamp): after the start, in the middle and at the end of a one-minute
    // warm-up. The instrument's not-a-number code (a magnitude of 9.9e37 and more) makes the
    // record unusable, and so does a reading beyond what the ranges of its record can measure
    // (1 V and 1 A here). Either way, after the last record every test of the method reads as
    // without it.
    void hugeReadings_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("limits");
        const struct
        {
            const char* name;
            const char* changes;
            int last; // judged, and the odd reading out of every window
            const char* limits;
        } methods[] = {
            {"non-cyclic", "mode=0", 200, "Warning average power 1.20 W > 1 W"},
            {"varying", "mode=1", 200, "Warning average power 1.20 W > 1 W"},
            {"cyclic", "mode=2", 1262, "Warning average power 1.20 W > 1 W"},
            {"limited", "mode=3", 200, "Warning average power 1.20 W > 1 W"},
            {"average", "method=1", 1262, "Warning average power 1.20 W > 1 W"},
            {"direct", "method=2", 660, "Failed! 1.20 W > 1.00 W"},
        };
        const struct
        {
            const char* name;
            float value;
        } values[] = {{"9.91e37", 9.91e37f}, {"-9.91e37", -9.91e37f}, {"FLT_MAX", FLT_MAX}, {"9.9e37", 9.9e37f},
                      {"-FLT_MAX", -FLT_MAX}, {"1e20", 1e20f},       {"-1e20", -1e20f},     {"10.5", 10.5f}};
        for (const auto& m : methods)
            for (const auto& v : values) {
                for (const int after : {0, 30, 60})
                    QTest::addRow("%s, %s after %d", m.name, v.name, after)
                        << QStringLiteral("limit=0 warmUp=60000 %1").arg(QLatin1String(m.changes)) << v.value << after
                        << m.last << m.limits;
            }
    }

    void hugeReadings()
    {
        QFETCH(QString, changes);
        QFETCH(float, value);
        QFETCH(int, after);
        QFETCH(int, last);
        QFETCH(QString, limits);
        // Each method's run without the odd reading, once.
        static QHash<QString, QStringList> cleanRuns;
        if (!cleanRuns.contains(changes)) {
            SteadyMeasurement clean(testParameters(changes));
            for (int i = 0; i <= last; ++i)
                clean.judge(1000 + 1000 * qint64(i), 1.2f);
            cleanRuns.insert(changes, methodVerdicts(clean.root()));
        }
        SteadyMeasurement odd(testParameters(changes));
        for (int i = 0; i <= last; ++i) {
            const qint64 t = 1000 + 1000 * qint64(i);
            odd.judge(t, 1.2f);
            if (i == after)
                odd.judge(t, value);
        }
        QCOMPARE(methodVerdicts(odd.root()), cleanRuns.value(changes));
        QCOMPARE(verdictOf(*leafOf(odd.root(), "PowerLimitsTest")), limits);
    }

    // Limited duration, 0.4 W a second against 0.5 W for 21 records, record 10 with this power and
    // these ranges (the others 1 V and 1 A): a power of more than 10 times the record's voltage
    // range times its current range, or of more than 1e7 W where the record holds no usable
    // ranges, makes the record unusable, with the one warning of unusable records. Without
    // "urng" and "irng" in the source (the method's subtree alone), the bound is 1e7 W.
    void impossibleReadings_data()
    {
        QTest::addColumn<bool>("ranges");
        QTest::addColumn<float>("power");
        QTest::addColumn<float>("voltageRange");
        QTest::addColumn<float>("currentRange");
        QTest::addColumn<QString>("limits");
        const QString skipped = QStringLiteral("Ok average power 0.40 W < 0.5 W");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("-1e20 W") << true << -1e20f << 1.0f << 1.0f << skipped;
        QTest::newRow("11 W beside 1 V, 1 A") << true << 11.0f << 1.0f << 1.0f << skipped;
        QTest::newRow("-11 W beside 1 V, 1 A") << true << -11.0f << 1.0f << 1.0f << skipped;
        QTest::newRow("10 W beside 1 V, 1 A") << true << 10.0f << 1.0f << 1.0f << "Warning average power 0.86 W > 0.5 W";
        QTest::newRow("15001 W beside 300 V, 5 A") << true << 15001.0f << 300.0f << 5.0f << skipped;
        QTest::newRow("14999 W beside 300 V, 5 A") << true << 14999.0f << 300.0f << 5.0f
                                                   << "Warning average power 714.62 W > 0.5 W";
        QTest::newRow("1e7 W beside 1e5 V, 1e3 A") << true << 1.1e7f << 1e5f << 1e3f
                                                   << "Warning average power 523809.90 W > 0.5 W";
        for (const auto& [name, u, i] : {std::tuple{"NaN", nan, 1.0f}, std::tuple{"the not-a-number code", 1.0f, 9.91e37f},
                                         std::tuple{"inf", inf, 1.0f}, std::tuple{"0", 1.0f, 0.0f},
                                         std::tuple{"-1", -1.0f, 1.0f}}) {
            QTest::addRow("1.1e7 W beside a range of %s", name) << true << 1.1e7f << u << i << skipped;
            QTest::addRow("1e7 W beside a range of %s", name) << true << 1e7f << u << i
                                                             << "Warning average power 476190.86 W > 0.5 W";
        }
        QTest::newRow("1.1e7 W, no ranges") << false << 1.1e7f << 0.0f << 0.0f << skipped;
        QTest::newRow("1e7 W, no ranges") << false << 1e7f << 0.0f << 0.0f << "Warning average power 476190.86 W > 0.5 W";
    }

    void impossibleReadings()
    {
        QFETCH(bool, ranges);
        QFETCH(float, power);
        QFETCH(float, voltageRange);
        QFETCH(float, currentRange);
        QFETCH(QString, limits);
        QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        const ICompositeTest* root = nullptr;
        std::unique_ptr<SteadyMeasurement> measurement;
        std::unique_ptr<ICompositeMeasurementTest> subtree;
        testsupport::Records records({QStringLiteral("p")});
        if (ranges) {
            measurement = std::make_unique<SteadyMeasurement>(testParameters(QStringLiteral("mode=3")));
            root = &measurement->root();
        } else {
            subtree = testsupport::powerSubtree(QStringLiteral("limited"), 0, 0.5f);
            root = subtree.get();
        }
        for (int i = 0; i <= 20; ++i) {
            const float p = i == 10 ? power : 0.4f;
            const qint64 t = 1000 + 1000 * qint64(i);
            if (ranges)
                measurement->judge(t, p, {{"urng", i == 10 ? voltageRange : 1.0f}, {"irng", i == 10 ? currentRange : 1.0f}});
            else
                subtree->test(records.source(), records.append(t, {p}));
        }
        QCOMPARE(verdictOf(*leafOf(*root, "PowerLimitsTest")), limits);
        const QStringList warnings = testsupport::loggedMessages(logged, QStringLiteral("Warning"));
        if (limits.startsWith(QLatin1String("Ok"))) {
            // One for each of the two power tests.
            QCOMPARE(warnings.size(), 2);
            for (const QString& warning : warnings)
                QVERIFY2(warning.contains(QLatin1String(" skips record 10 ")), qPrintable(warning));
        } else {
            QCOMPARE(warnings, QStringList());
        }
    }

    // Non-cyclic sampling, EuP 2010, a 3 s warm-up: 0.3, 0.301, -1e20 and 0.303 W a second from
    // 1000 ms. The window of the fourth record holds the last three, the huge reading at their
    // mean timestamp: the slope of that window is 3.6 W/h, whatever the huge reading (it counts
    // where the ranges of its record could measure it). The stability test and the root.
    void hugeReadingAtTheWindowsMean_data()
    {
        QTest::addColumn<float>("ranges");
        QTest::addColumn<QString>("stability");
        QTest::addColumn<QString>("root");
        QTest::newRow("1 V, 1 A ranges") << 1.0f << "Warning slope 3600.01 mW/h > 10 mW/h" << "Warning";
        QTest::newRow("ranges that can measure it") << 1e10f << "Warning slope 3600.01 mW/h > 10 mW/h" << "Warning";
    }

    void hugeReadingAtTheWindowsMean()
    {
        QFETCH(float, ranges);
        QFETCH(QString, stability);
        QFETCH(QString, root);
        SteadyMeasurement measurement(testParameters(QStringLiteral("limit=0 warmUp=3000")));
        QSignalSpy allOk(&measurement.root(), &ICompositeTest::allTestsOk);
        const float powers[] = {0.3f, 0.301f, -1e20f, 0.303f};
        for (int i = 0; i < 4; ++i)
            measurement.judge(1000 * qint64(i + 1), powers[i], {{"urng", ranges}, {"irng", ranges}});
        QCOMPARE(verdictOf(*measurement.root().children().first()), stability);
        QCOMPARE(testStateToString(measurement.root().state()), root);
        QCOMPARE(allOk.count(), 0);
    }

    // 1.2 W a second against 1 W, with +1e20 W at 70 s and -1e20 W at 150 s that the ranges of
    // their records can measure: the means of all records since the warm-up's end (one minute,
    // none in limited duration) and the energy are those of the readings, the huge two included.
    void runningMeansOfHugeReadings_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("limited duration") << "mode=3"
                                          << QStringList{"Warning average power 1.19 W > 1 W", "Ok energy 0.066 Wh"};
        QTest::newRow("cyclic") << "mode=2" << QStringList{"Warning average power 1.18 W > 1 W"};
        QTest::newRow("average reading") << "method=1" << QStringList{"Warning average power 1.18 W > 1 W"};
    }

    void runningMeansOfHugeReadings()
    {
        QFETCH(QString, changes);
        QFETCH(QStringList, expected);
        SteadyMeasurement measurement(testParameters(QStringLiteral("limit=0 warmUp=60000 ") + changes));
        for (int i = 0; i <= 200; ++i) {
            const float power = i == 70 ? 1e20f : i == 150 ? -1e20f : 1.2f;
            measurement.judge(1000 + 1000 * qint64(i), power, {{"urng", 1e10f}, {"irng", 1e10f}});
        }
        QStringList verdicts{verdictOf(*leafOf(measurement.root(), "PowerLimitsTest"))};
        if (const ICompositeTest* energy = leafOf(measurement.root(), "EnergyTest"))
            verdicts.append(verdictOf(*energy));
        QCOMPARE(verdicts, expected);
        QCOMPARE(testStateToString(measurement.root().state()), QStringLiteral("Warning"));
    }

    // Records a second apart from 1000 ms, given as "power*count" runs, beside ranges of 300 V and
    // 0.05 A (at most 150 W): a current connected the wrong way round, a single damaged reading
    // within that bound. A mean (or the direct method's result) below -0.01 W is never a pass:
    // the limits test takes the state it takes above the limit. The limits test and the root.
    void negativePowers_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("powers");
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QString>("root");
        const QString negative = QStringLiteral("Warning average power -0.30 W is negative: check the current connection");
        // Each judged after its stability test turned Ok (the varying-power test never does).
        QTest::newRow("non-cyclic") << "mode=0 warmUp=60000" << "-0.3*100" << negative << "Warning";
        QTest::newRow("varying power") << "mode=1 warmUp=60000" << "-0.3*100" << negative << "Warning";
        QTest::newRow("cyclic") << "mode=2 warmUp=60000" << "-0.3*1262" << negative << "Warning";
        QTest::newRow("limited duration") << "mode=3 maximum=60000" << "-0.3*61" << negative << "Warning";
        QTest::newRow("average reading") << "method=1 warmUp=60000" << "-0.3*1262" << negative << "Warning";
        QTest::newRow("average reading, limited duration")
            << "method=1 mode=3 warmUp=60000 maximum=60000" << "-0.3*1262" << negative << "Warning";
        QTest::newRow("direct reading") << "method=2 warmUp=60000" << "-0.3*661"
                                        << "Failed! -0.30 W is negative: check the current connection" << "Failed!";
        QTest::newRow("direct reading, limited duration")
            << "method=2 mode=3 warmUp=60000 maximum=60000" << "-0.3*661"
            << "Failed! -0.30 W is negative: check the current connection" << "Failed!";
        QTest::newRow("one damaged reading") << "mode=3 limit=0 maximum=60000" << "1.2*60 -149*1"
            << "Warning average power -1.26 W is negative: check the current connection" << "Warning";
        QTest::newRow("-0.01 W") << "mode=3 maximum=60000" << "-0.01*61" << "Ok average power -0.01 W < 0.5 W"
                                 << "Ok";
        QTest::newRow("-0.0100001 W") << "mode=3 maximum=60000" << "-0.0100001*61"
            << "Warning average power -0.01 W is negative: check the current connection" << "Warning";
    }

    void negativePowers()
    {
        QFETCH(QString, changes);
        QFETCH(QString, powers);
        QFETCH(QString, limits);
        QFETCH(QString, root);
        SteadyMeasurement measurement(testParameters(QStringLiteral("limit=2 ") + changes));
        forEachPower(powers, [&](qint64 t, float power) {
            measurement.judge(t, power, {{"urng", 300.0f}, {"irng", 0.05f}});
        });
        QCOMPARE(verdictOf(*leafOf(measurement.root(), "PowerLimitsTest")), limits);
        QCOMPARE(testStateToString(measurement.root().state()), root);
    }

    // The method's tests against 0.5 W, records a second apart from 1000 ms ("power*count"), each
    // judged as the last record ends the warm-up (the non-cyclic window then holds all three,
    // the direct method is stable): a mean exactly at -0.01 W passes, the next one below does not.
    // The cyclic and non-cyclic means are compared in double precision: three readings make the
    // double -0.01 itself, which a comparison with -0.01 in single precision would take for
    // negative. The others are compared in single precision: -0.01 rounds to -0.0099999998, which
    // passes, and the next float below is negative; so does a mean just below -0.01 in double,
    // which a comparison in double would take for negative. The limits test and "p_result" (17
    // digits).
    void negativeThreshold_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("warmUp");
        QTest::addColumn<QString>("powers");
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QString>("result");
        const QString passes = QStringLiteral("Ok average power -0.01 W < 0.5 W");
        const QString negative = QStringLiteral("Warning average power -0.01 W is negative: check the current connection");
        const QString atDouble = QStringLiteral("-0.0299999993 -6.7055228e-10 2.60208521e-17");
        const QString belowDouble = QStringLiteral("-0.0299999993 -6.7055228e-10 2.08166817e-17");
        const QString atFloat = QStringLiteral("-0.0099999997764825821");
        const QString belowFloat = QStringLiteral("-0.010000000707805157");
        for (const char* method : {"noncyclic", "varying"}) {
            QTest::addRow("%s at", method) << method << qint64(2000) << atDouble << passes << "-0.01";
            QTest::addRow("%s below", method) << method << qint64(2000) << belowDouble << negative
                                              << "-0.010000000000000002";
        }
        QTest::newRow("cyclic at") << "cyclic" << qint64(0) << atDouble << passes << "-0.01";
        QTest::newRow("cyclic below") << "cyclic" << qint64(0) << belowDouble << negative << "-0.010000000000000002";
        for (const char* method : {"average", "limited"}) {
            QTest::addRow("%s at", method) << method << qint64(0) << "-0.00999999978" << passes << atFloat;
            QTest::addRow("%s below", method) << method << qint64(0) << "-0.0100000007" << negative << belowFloat;
            QTest::addRow("%s below in double", method) << method << qint64(0) << belowDouble << passes << atFloat;
        }
        QTest::newRow("direct at") << "direct" << qint64(0) << "-0.00999999978*601" << "Ok -0.01 W < 0.50 W"
                                   << atFloat;
        QTest::newRow("direct below") << "direct" << qint64(0) << "-0.0100000007*601"
                                      << "Failed! -0.01 W is negative: check the current connection" << belowFloat;
    }

    void negativeThreshold()
    {
        QFETCH(QString, method);
        QFETCH(qint64, warmUp);
        QFETCH(QString, powers);
        QFETCH(QString, limits);
        QFETCH(QString, result);
        const auto root = testsupport::powerSubtree(method, warmUp, 0.5f);
        testsupport::Records records({QStringLiteral("p")});
        forEachPower(powers, [&](qint64 t, float power) { root->test(records.source(), records.append(t, {power})); });
        QCOMPARE(verdictOf(*leafOf(*root, "PowerLimitsTest")), limits);
        QCOMPARE(QString::number(root->result().toDouble(), 'g', 17), result);
    }

    // Two limited-duration limits tests in one tree, on channels 0 and 1, 0.4 W a second against
    // 0.5 W for 21 records, record 10 with 16 W on both channels and these ranges of each channel
    // (the others' 300 V, 0.05 A): each test bounds its power by the ranges of its own channel.
    void boundOfTheTestsChannel_data()
    {
        QTest::addColumn<float>("voltageRange0");
        QTest::addColumn<float>("voltageRange1");
        QTest::addColumn<QStringList>("limits");
        const QString taken = QStringLiteral("Warning average power 1.14 W > 0.5 W");
        const QString skipped = QStringLiteral("Ok average power 0.40 W < 0.5 W");
        QTest::newRow("channel 1 at most 15 W") << 300.0f << 30.0f << QStringList{taken, skipped};
        QTest::newRow("channel 0 at most 15 W") << 30.0f << 300.0f << QStringList{skipped, taken};
    }

    void boundOfTheTestsChannel()
    {
        QFETCH(float, voltageRange0);
        QFETCH(float, voltageRange1);
        QFETCH(QStringList, limits);
        SamplingMethodTest root;
        root.addTest(new SamplingLimitedDurationPowerLimitsTest(0, 0.5f));
        root.addTest(new SamplingLimitedDurationPowerLimitsTest(1, 0.5f));
        QList<gui::measurand::Measurand> measurands;
        for (const uint channel : {0u, 1u})
            for (const char* symbol : {"p", "urng", "irng"})
                measurands.append(testing::typed(
                    Float32DataType, new gui::measurand::ChannelMeasurandRequest(QLatin1String(symbol), channel)));
        testing::RecordListSource source(measurands);
        for (int i = 0; i <= 20; ++i) {
            const float p = i == 10 ? 16.0f : 0.4f;
            const QList<float> values{p, i == 10 ? voltageRange0 : 300.0f, 0.05f, p, i == 10 ? voltageRange1 : 300.0f, 0.05f};
            source.storeValues(1000 + 1000 * qint64(i), values.constData(), sizeof(float) * size_t(values.size()));
            root.test(source, source.valueCount() - 1);
        }
        QCOMPARE((QStringList{verdictOf(*root.children().at(0)), verdictOf(*root.children().at(1))}), limits);
    }

    // One record whose value is the instrument's not-a-number code, or beyond it: the test of that
    // value fails as for NaN.
    void notANumberCode_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<QString>("expected");
        const struct
        {
            const char* symbol;
            const char* leaf;
            const char* expected;
        } rows[] = {
            {"utrms", "SupplyUtrmsTest", "Failed! NaN != (230.00 V \u00b1 1%)"},
            {"freq", "SupplyFrequencyTest", "Failed! NaN != (50.00 Hz \u00b1 1%)"},
            {"flcn", "SupplyMinimumCrestFactorTest", "Failed! nan"},
            {"flcx", "SupplyMaximumCrestFactorTest", "Failed! nan"},
            {"huam1", "SupplyUthd13Test", "Failed! nan% > 2.00%"},
            {"huam7", "SupplyUthd13Test", "Failed! nan% > 2.00%"},
            {"ovru", "VoltageRangeUsageTest", "Failed! 2% < nan% < 100%"},
            {"ovri", "CurrentRangeUsageTest", "Failed! 2% < nan% < 100%"},
        };
        for (const auto& row : rows)
            for (const float value : {9.91e37f, -9.91e37f, 9.9e37f, FLT_MAX, -FLT_MAX})
                QTest::addRow("%s %g", row.symbol, double(value))
                    << row.symbol << value << row.leaf << QString::fromUtf8(row.expected);
        QTest::newRow("utrms just below the code") << "utrms" << 9.8e37f << "SupplyUtrmsTest"
                                                   << "Failed! " + QString::number(9.8e37f, 'f', 2) + " V > 232.30 V";
        QTest::newRow("flcn just below the code") << "flcn" << 9.8e37f << "SupplyMinimumCrestFactorTest"
                                                  << "Ok " + QString::number(9.8e37f, 'f', 2) + " > 1.34";
    }

    void notANumberCode()
    {
        QFETCH(QString, symbol);
        QFETCH(float, value);
        QFETCH(QString, leaf);
        QFETCH(QString, expected);
        SteadyMeasurement measurement(testParameters());
        measurement.judge(1000, 0.4f, {{symbol, value}});
        QCOMPARE(verdictOf(*leafOf(measurement.root(), leaf.toLatin1().constData())), expected);
    }

    // Records of 0.4 W with these timestamps: a record whose elapsed time does not fit 64 bits
    // is skipped by power and duration tests alike; records 2^62 ms apart are judged as they
    // are, the regression's sums of such times included. No wrap either way. The method's tests
    // and the duration test, then "p_result".
    void timestampsFarApart_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QList<qint64>>("timestamps");
        QTest::addColumn<QStringList>("expected");
        const QList<qint64> ends{-int64Max, int64Max};
        const QList<qint64> endsThenNext{-int64Max, int64Max, -int64Max + 900000};
        const QList<qint64> jump{2000, 3000, (qint64(1) << 62) + 1000, (qint64(1) << 62) + 2000};
        // The warm-up ends with the second record; the third lies more than 2^63 ms before it.
        const QList<qint64> back{0, qint64(1) << 62, -(qint64(1) << 62) - 1000};
        const QString first = QStringLiteral("Ok 00:00:00.000 (max. 03:00:00.000)");
        const QString beyond = QStringLiteral("Failed! 1281023894007:36:26.904 (exceeded max 03:00:00.000)");
        QTest::newRow("non-cyclic, ends") << "mode=0" << ends
                                          << QStringList{"Unfinished waiting for minimum duration (15:00.000 remaining)",
                                                         "Unfinished waiting for minimum duration (15:00.000 remaining)",
                                                         first, ""};
        QTest::newRow("non-cyclic, ends, then 15 min") << "mode=0" << endsThenNext
            << QStringList{"Unfinished waiting for minimum duration (15:00.000 remaining)",
                           "Unfinished waiting for minimum duration (15:00.000 remaining)",
                           "Ok 00:15:00.000 (max. 03:00:00.000)", ""};
        QTest::newRow("non-cyclic, jump") << "mode=0" << jump
                                          << QStringList{"Ok slope 0 mW/h < 10 mW/h", "Ok average power 0.40 W < 0.5 W",
                                                         beyond, "0.400000006"};
        QTest::newRow("varying, jump") << "mode=1" << jump
                                       << QStringList{"Ok slope 0 mW/h < 10 mW/h",
                                                      "Ok 0.40 W - 0.40 W (in 0.40 W \u00b1 0.2%)",
                                                      "Ok average power 0.40 W < 0.5 W", beyond, "0.400000006"};
        QTest::newRow("cyclic, ends") << "mode=2" << ends
                                      << QStringList{"Unfinished warming up (15:00.000 remaining)",
                                                     "Unfinished warming up (15:00.000 remaining)", first, ""};
        QTest::newRow("cyclic, jump") << "mode=2" << jump
                                      << QStringList{"Unfinished waiting for minimum duration (19:59.000 remaining)",
                                                     "Ok average power 0.40 W < 0.5 W", beyond, "0.400000006"};
        QTest::newRow("cyclic, back") << "mode=2" << back
                                      << QStringList{"Unfinished waiting for minimum duration (20:00.000 remaining)",
                                                     "Ok average power 0.40 W < 0.5 W",
                                                     "Failed! 1281023894007:36:27.904 (exceeded max 03:00:00.000)",
                                                     "0.400000006"};
        QTest::newRow("limited, ends") << "mode=3" << ends
                                       << QStringList{"Ok average power 0.40 W < 0.5 W", "Ok energy 0 Wh",
                                                      "Unfinished 00:00:00.000 (required 03:00:00.000)", "0.400000006"};
        QTest::newRow("limited, jump") << "mode=3" << jump
                                       << QStringList{"Ok average power 0.40 W < 0.5 W", "Ok energy 5.1241e+11 Wh",
                                                      "Ok 03:00:00.000 reached", "0.400000006"};
        QTest::newRow("average, ends") << "method=1" << ends
                                       << QStringList{"Unfinished warming up (15:00.000 remaining)",
                                                      "Unfinished warming up (15:00.000 remaining)", first, ""};
        QTest::newRow("average, jump") << "method=1" << jump
                                       << QStringList{"Unfinished waiting for minimum duration (19:59.000 remaining)",
                                                      "Ok average power 0.40 W < 0.5 W", beyond, "0.400000006"};
        QTest::newRow("average, back") << "method=1" << back
                                       << QStringList{"Unfinished waiting for minimum duration (20:00.000 remaining)",
                                                      "Ok average power 0.40 W < 0.5 W",
                                                      "Failed! 1281023894007:36:27.904 (exceeded max 03:00:00.000)",
                                                      "0.400000006"};
        QTest::newRow("direct, ends") << "method=2" << ends
                                      << QStringList{"Unfinished warming up (00:15:00.000 remaining)",
                                                     "Unfinished waiting for stable power", first, ""};
        QTest::newRow("direct, jump") << "method=2" << jump
                                      << QStringList{"Unfinished measuring (00:00:01.000 of at least 10 min)",
                                                     "Unfinished waiting for stable power", beyond, ""};
    }

    void timestampsFarApart()
    {
        QFETCH(QString, changes);
        QFETCH(QList<qint64>, timestamps);
        QFETCH(QStringList, expected);
        SteadyMeasurement measurement(testParameters(changes));
        for (const qint64 t : timestamps)
            measurement.judge(t, 0.4f);
        QCOMPARE(methodVerdicts(measurement.root()), expected);
    }
};

QTEST_GUILESS_MAIN(TestOddRecords)
#include "test_oddrecords.moc"
