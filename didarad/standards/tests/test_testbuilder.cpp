/*
 * Checks what createTests makes of a parameter set: the tree of tests, the measurands it asks for,
 * the record at which it turns Ok, and the error text for parameters it refuses. The cases are
 * "name=value" words that testParameters applies over fixed defaults, so a row names just what
 * differs. Slots ending in _data fill the rows, and QtTest runs the slot of the same name once per
 * row. The measuring slots store synthetic records in memory and hand their indexes to the tests
 * in time order, so no instrument and no real waiting is involved. Every run builds a tree of its
 * own, so no verdict carries over.
 */
#include "didarad/standards/src/samplingcyclictests.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "didarad/standards/tests/treetestsupport.h"

#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace didarad::standards;
using namespace didarad::common;
using didarad::model::TestParameters;
using testsupport::errorOf;

namespace {

using testsupport::testParameters;
using testsupport::treeText;

// These two groups stand in the middle of every expected tree, whatever the method. The order of
// the names matters, because the trees are compared as plain text.
const QString supplyAndRange = QStringLiteral(
    "SupplyVoltageTest:U[SupplyUtrmsTest:U SupplyFrequencyTest:U SupplyMinimumCrestFactorTest:U "
    "SupplyMaximumCrestFactorTest:U SupplyUthd13Test:U] RangeUsageTest:U[VoltageRangeUsageTest:U CurrentRangeUsageTest:U]");

std::unique_ptr<ICompositeMeasurementTest> build(const TestParameters& p)
{
    // The caller owns the root that createTests returns.
    return std::unique_ptr<ICompositeMeasurementTest>(createTests(p));
}

// The method's power limits test among the root's children.
ICompositeTest* limitsTestOf(const ICompositeTest& root)
{
    // The class name differs by method and mode, for example SamplingCyclicPowerLimitsTest or
    // DirectReadingPowerLimitsTest, so just the common ending is compared. That also skips a
    // namespace prefix and the PowerStabilityTest siblings. When nothing matches, qFatal ends the
    // program, so callers need no null check.
    for (ICompositeTest* child : root.children())
        if (QByteArray(child->metaObject()->className()).endsWith("PowerLimitsTest"))
            return child;
    qFatal("no power limits test");
}

} // namespace

class TestTestBuilder : public QObject
{
    Q_OBJECT

private:
    // As a member it exists before the first test slot runs and until the last has finished.
    testsupport::TemporaryLog m_log;

private slots:
    void trees_data()
    {
        // 11 rows for each of 2 standards give 22 trees. The standard changes the parameters but
        // not the expected text, so both must build the same tree.
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("tree");
        const struct
        {
            const char* name;
            const char* changes;
            // The text opens the root's bracket and leaves it open; `tail` closes it. A new row
            // must keep this split, or the joined tree has unbalanced brackets.
            const char* method; // the method's tests, before the supply and range groups
            const char* tail;   // after them
        } rows[] = {
            {"sampling non-cyclic", "method=0 mode=0",
             "SamplingMethodTest:U[SamplingNonCyclicPowerStabilityTest:U SamplingNonCyclicPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"sampling varying power", "method=0 mode=1",
             "SamplingMethodTest:U[SamplingNonCyclicPowerStabilityTest:U SamplingNonCyclicVaryingPowerStabilityTest:U "
             "SamplingNonCyclicPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"sampling cyclic", "method=0 mode=2",
             "SamplingMethodTest:U[SamplingCyclicPowerStabilityTest:U SamplingCyclicPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"sampling limited duration", "method=0 mode=3",
             "SamplingMethodTest:U[SamplingLimitedDurationPowerLimitsTest:U SamplingLimitedDurationEnergyTest:O",
             "MinimumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"average reading", "method=1 mode=0",
             "AverageReadingMethodTest:U[AverageReadingPowerStabilityTest:U AverageReadingPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"average reading cyclic", "method=1 mode=2",
             "AverageReadingMethodTest:U[AverageReadingPowerStabilityTest:U AverageReadingPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"average reading limited duration", "method=1 mode=3",
             "AverageReadingMethodTest:U[AverageReadingPowerStabilityTest:U AverageReadingPowerLimitsTest:U",
             "MinimumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"direct reading", "method=2 mode=1",
             "DirectReadingMethodTest:U[DirectReadingPowerStabilityTest:U DirectReadingPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"direct reading limited duration", "method=2 mode=3",
             "DirectReadingMethodTest:U[DirectReadingPowerStabilityTest:U DirectReadingPowerLimitsTest:U",
             "MinimumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"direct reading without a mode", "method=2 mode=-1",
             "DirectReadingMethodTest:U[DirectReadingPowerStabilityTest:U DirectReadingPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
            {"direct reading, mode 9", "method=2 mode=9",
             "DirectReadingMethodTest:U[DirectReadingPowerStabilityTest:U DirectReadingPowerLimitsTest:U",
             "MaximumMeasurementDurationTest:O MonitoredValuesTest:O]"},
        };
        // The first letter picks the number: "IEC" gives standard=0 and "EN" gives standard=1. The
        // first row thus becomes "standard=0 method=0 mode=0".
        for (const char* standard : {"IEC", "EN"})
            for (const auto& row : rows)
                QTest::addRow("%s %s", standard, row.name)
                    << QStringLiteral("standard=%1 %2").arg(standard[0] == 'I' ? 0 : 1).arg(QLatin1String(row.changes))
                    << QStringLiteral("%1 %2 %3").arg(QLatin1String(row.method), supplyAndRange, QLatin1String(row.tail));
    }

    void trees()
    {
        QFETCH(QString, changes);
        QFETCH(QString, tree);
        const auto root = build(testParameters(changes));
        // No record has been judged yet, so these are the states the tests start with: the
        // duration and monitoring tests begin as Ok, the others mostly as Unfinished.
        QCOMPARE(treeText(*root), tree);
        QVERIFY(root->isRoot());

        QStringList queries;
        for (const auto& request : root->measurandRequests())
            queries << QString::fromLatin1(request->queryCommand());
        // All rows share one list of 15 queries, in alphabetical order and without duplicates,
        // although several tests may need the same measurand. The inner parentheses keep the macro
        // from splitting the list at its commas.
        QCOMPARE(queries, (QStringList{"cycr?", "flcn?", "flcx?", "freq?", "huam? (0:13)", "irng?", "itrms?", "ovri?",
                                       "ovru?", "p?", "pf?", "q?", "s?", "urng?", "utrms?"}));
    }

    // A steady measurement at the rated supply of North America, one record a second, until the
    // whole tree is Ok: the supply tests judge against the region's values, the limits test
    // against the regulation's.
    void steadyMeasurementPasses_data()
    {
        QTest::addColumn<QString>("changes");
        // QtTest checks a value's type against its column, so the powers need the f suffix; a
        // plain 0.9 would be a double and abort the test.
        QTest::addColumn<float>("power");
        // This is a record index, and with one record a second also the seconds since the first
        // record. Index 60 is the end of the 60 s warm-up; 1260 is that warm-up plus 20 minutes
        // (60 + 1200); 660 is the warm-up plus 10 minutes.
        QTest::addColumn<int>("okAt");
        QTest::addColumn<QString>("limits");
        QTest::newRow("sampling non-cyclic, EuP 2010") << "method=0 mode=0 limit=0" << 0.9f << 60
                                                      << "average power 0.90 W < 1 W";
        QTest::newRow("sampling varying, EuP 2010 with display")
            << "method=0 mode=1 limit=1" << 1.5f << 60 << "average power 1.50 W < 2 W";
        QTest::newRow("sampling cyclic, EuP 2013") << "method=0 mode=2 limit=2" << 0.4f << 1260
                                                  << "average power 0.40 W < 0.5 W";
        // Here the index follows the maximum duration, 600000 ms or 600 records, and the warm-up
        // adds nothing. The default of 3 h would need 10800 records, more than the loop in the
        // test allows.
        QTest::newRow("sampling limited, EuP 2013 with display")
            << "method=0 mode=3 limit=3 maximum=600000" << 0.9f << 600 << "average power 0.90 W < 1 W";
        QTest::newRow("average reading, EuP 2013") << "method=1 mode=0 limit=2" << 0.4f << 1260
                                                  << "average power 0.40 W < 0.5 W";
        QTest::newRow("direct reading, EuP 2010 with display")
            << "method=2 mode=0 limit=1" << 1.5f << 660 << "1.50 W < 2.00 W";
    }

    void steadyMeasurementPasses()
    {
        QFETCH(QString, changes);
        QFETCH(float, power);
        QFETCH(int, okAt);
        QFETCH(QString, limits);
        // Words are applied from left to right, so the appended one replaces the default warm-up
        // of 15 minutes. The leading space separates it from the row's last word.
        TestParameters p = testParameters(changes + QStringLiteral(" warmUp=60000"));
        // Set the region before the measurement is constructed: it copies the parameters, builds
        // the tree from them and takes the rated voltage and frequency of its records from the
        // copy.
        p.powerSupplyDetails.setRegion(didarad::model::NorthAmerica, 0, 0);
        testsupport::SteadyMeasurement measurement(p);
        ICompositeMeasurementTest& root = measurement.root();
        // The spy counts just what is emitted after its construction, so it has to exist before
        // the first record is judged.
        QSignalSpy ok(&root, &ICompositeTest::allTestsOk);
        int i = 0;
        // The record is stored while the arguments are evaluated, so it is in the source before
        // test() runs. The limit of 4000 lies well above the largest expected index, 1260, and
        // ends the loop for a tree that does not become Ok.
        for (; i <= 4000 && ok.isEmpty(); ++i)
            root.test(measurement.source(), measurement.append(i, power));
        // The loop increments i once more after the record that brought the signal: Ok at record
        // 60 leaves i at 61. Without a signal i ends at 4001 and the check fails, printing the
        // tree with the states that held it up.
        QVERIFY2(i - 1 == okAt, qPrintable(treeText(root)));
        QCOMPARE(root.state(), Ok);
        QCOMPARE(limitsTestOf(root)->details(), limits);
        // With constant power the result must equal the input, whether the method averages or
        // reads directly.
        QCOMPARE(root.property("p_result").toFloat(), power);
    }

    // The stability test alone takes records 0..last; then the limits test alone takes the next
    // one. Only with the stability test's phase does it find the warm-up (and, for direct reading,
    // the stable power) behind it. (In the non-cyclic sampling modes both tests advance the phase
    // with every record, so a phase of their own would change nothing.)
    void phaseIsShared_data()
    {
        // The last record for the stability test is 60, where the 60 s warm-up ends, or 660 for
        // direct reading, which needs 10 more minutes. The limits test then sees record 61 or 661
        // as its first.
        QTest::addColumn<QString>("changes");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("limits");
        QTest::newRow("sampling cyclic") << "method=0 mode=2" << 60 << "average power 0.40 W < 0.5 W";
        QTest::newRow("average reading") << "method=1 mode=0" << 60 << "average power 0.40 W < 0.5 W";
        QTest::newRow("direct reading") << "method=2 mode=0" << 660 << "0.40 W < 0.50 W";
    }

    void phaseIsShared()
    {
        QFETCH(QString, changes);
        QFETCH(int, last);
        QFETCH(QString, limits);
        testsupport::SteadyMeasurement measurement(testParameters(changes + QStringLiteral(" warmUp=60000")));
        // The stability test is the first child in the three trees used here, as the rows of
        // trees_data show. The root's own test() is not called, since it would pass the records to
        // both children.
        auto* stability = qobject_cast<ICompositeMeasurementTest*>(measurement.root().children().at(0));
        auto* limitsTest = qobject_cast<ICompositeMeasurementTest*>(limitsTestOf(measurement.root()));
        // Both tests read the same source, so the limits test can look back at records it was not
        // called for; what it cannot get from the source is the phase.
        for (int i = 0; i <= last + 1; ++i)
            (i <= last ? stability : limitsTest)->test(measurement.source(), measurement.append(i, 0.4f));
        QCOMPARE(limitsTest->details(), limits);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("error");
        // Rows with two bad values fix the order of the checks: standard, limit, method, mode,
        // maximum duration, warm-up, cycle, voltage, frequency. For "limit=4 method=7" the limit
        // is reported, so it is checked before the method. Moving a check changes which message
        // the user gets.
        QTest::newRow("standard -1") << "standard=-1" << "invalid measurement standard";
        QTest::newRow("standard 2, custom limit") << "standard=2 limit=-1" << "invalid measurement standard";
        QTest::newRow("limit 4, method 7") << "limit=4 method=7" << "illegal regulation limit: 4";
        QTest::newRow("custom limit, method 7") << "limit=-1 method=7" << "illegal power limit selected";
        // The 15 combinations include sampling with mode -1, which is bad in itself; the limit is
        // still what gets reported.
        for (const int method : {0, 1, 2})
            for (const int mode : {-1, 0, 1, 2, 3})
                QTest::addRow("custom limit, method %d mode %d", method, mode)
                    << QStringLiteral("limit=-1 method=%1 mode=%2").arg(method).arg(mode) << "illegal power limit selected";
        QTest::newRow("method -1") << "method=-1" << "invalid measurement method: -1";
        QTest::newRow("method 3, mode 9, no maximum") << "method=3 mode=9 maximum=0" << "invalid measurement method: 3";
        // Just sampling insists on a known mode. Direct reading builds with mode -1 or 9, as
        // trees_data shows.
        QTest::newRow("sampling, mode -1") << "mode=-1" << "invalid product mode selected";
        QTest::newRow("sampling, mode 4, no maximum") << "mode=4 maximum=0" << "invalid product mode selected";
        QTest::newRow("maximum 0") << "maximum=0" << "invalid maximum measurement duration: 0";
        QTest::newRow("maximum -1, limited") << "mode=3 maximum=-1" << "invalid maximum measurement duration: -1";
        QTest::newRow("maximum 0 before warm-up") << "maximum=0 warmUp=-1" << "invalid maximum measurement duration: 0";
        // Sampling with limited duration is absent because it accepts a negative warm-up; see
        // durationsThatBuild_data.
        for (const char* changes : {"method=0 mode=0", "method=0 mode=1", "method=0 mode=2", "method=1 mode=0",
                                    "method=1 mode=3", "method=2 mode=2", "method=2 mode=3", "method=2 mode=-1"})
            QTest::addRow("warm-up -1, %s", changes) << QStringLiteral("%1 warmUp=-1").arg(QLatin1String(changes))
                                                      << "invalid warm-up duration: -1";
        // These two modes need a warm-up above 0, while cyclic sampling accepts 0 and refuses
        // negative values.
        QTest::newRow("warm-up 0, non-cyclic") << "mode=0 warmUp=0" << "invalid warm-up duration: 0";
        QTest::newRow("warm-up 0, varying") << "mode=1 warmUp=0" << "invalid warm-up duration: 0";
        QTest::newRow("warm-up before cycle") << "mode=2 warmUp=-5 cycle=0" << "invalid warm-up duration: -5";
        // The cycle is checked for cyclic sampling; other methods and modes build with a cycle of
        // 0.
        QTest::newRow("cycle 0") << "mode=2 cycle=0" << "invalid cycle duration: 0";
        QTest::newRow("cycle -60000") << "mode=2 cycle=-60000" << "invalid cycle duration: -60000";
        // A rated value that is not a number above 0 would pass or fail every reading alike.
        for (const char* value : {"nan", "inf", "-inf", "0", "-230"}) {
            // These spellings survive the conversion to float and back, so the row's text can
            // serve as the expected one.
            QTest::addRow("voltage %s", value) << QStringLiteral("voltage=%1").arg(QLatin1String(value))
                                               << QStringLiteral("invalid rated voltage: %1").arg(QLatin1String(value));
            QTest::addRow("frequency %s", value) << QStringLiteral("frequency=%1").arg(QLatin1String(value))
                                                 << QStringLiteral("invalid rated frequency: %1").arg(QLatin1String(value));
        }
        // The instrument's not-a-number code, and beyond it.
        for (const char* value : {"9.9e37", "9.91e37", "-9.9e37", "3.4e38"}) {
            // The message prints the parsed number, not the input: "9.9e37" becomes "9.9e+37". The
            // value 3.4e38 is still a finite float, so this row is not a repeat of "inf".
            const QString shown = QString::number(QString::fromLatin1(value).toFloat(), 'g', 6);
            QTest::addRow("voltage %s", value) << QStringLiteral("voltage=%1").arg(QLatin1String(value))
                                               << QStringLiteral("invalid rated voltage: %1").arg(shown);
            QTest::addRow("frequency %s", value) << QStringLiteral("frequency=%1").arg(QLatin1String(value))
                                                 << QStringLiteral("invalid rated frequency: %1").arg(shown);
        }
        QTest::newRow("voltage before frequency") << "voltage=0 frequency=0" << "invalid rated voltage: 0";
        QTest::newRow("durations before voltage") << "maximum=0 voltage=nan" << "invalid maximum measurement duration: 0";
        QTest::newRow("custom limit before voltage") << "limit=-1 voltage=inf" << "illegal power limit selected";
    }

    void refusals()
    {
        QFETCH(QString, changes);
        QFETCH(QString, error);
        QCOMPARE(errorOf([&] { build(testParameters(changes)); }), error);
    }

    void durationsThatBuild_data()
    {
        QTest::addColumn<QString>("changes");
        // The counterpart to the refusals: values at the edge of a rule, or out of range for a
        // mode that does not use them.
        QTest::newRow("warm-up 0, sampling cyclic") << "mode=2 warmUp=0";
        QTest::newRow("warm-up 0, sampling limited") << "mode=3 warmUp=0";
        QTest::newRow("warm-up -1, sampling limited") << "mode=3 warmUp=-1";
        QTest::newRow("warm-up 0, average reading limited") << "method=1 mode=3 warmUp=0";
        QTest::newRow("warm-up 0, direct reading") << "method=2 mode=0 warmUp=0";
        QTest::newRow("cycle 0, non-cyclic") << "mode=0 cycle=0";
        QTest::newRow("cycle 0, direct reading cyclic") << "method=2 mode=2 cycle=0";
        // The smallest whole number of milliseconds above the refused 0.
        QTest::newRow("maximum 1 ms") << "maximum=1";
        QTest::newRow("rated 0.001 V, 1e-6 Hz") << "voltage=0.001 frequency=1e-6";
        // 9.8e37 is accepted and 9.9e37 refused, which pins the upper bound between them.
        QTest::newRow("rated just below the not-a-number code") << "voltage=9.8e37 frequency=9.8e37";
    }

    void durationsThatBuild()
    {
        QFETCH(QString, changes);
        QVERIFY(build(testParameters(changes)));
    }

    // The cycle duration must be positive, but no verdict of the cyclic tree depends on it: 13
    // records 100 s apart after a 0 ms warm-up, judged once the 20 minutes are over, read alike
    // under cycles of 1 s, 90 s and 1 h.
    void cycleDurationChangesNoVerdict()
    {
        QStringList trees;
        // The cycles are shorter than the 100 s step, no divisor of it, and longer than the whole
        // measurement of 1200 s.
        for (const char* cycle : {"1000", "90000", "3600000"}) {
            testsupport::SteadyMeasurement measurement(testParameters(QStringLiteral("mode=2 warmUp=0 cycle=") + cycle));
            // Record 12 lies at 1201000 ms, exactly 20 minutes after the first at 1000 ms. The
            // power repeats 0.300, 0.301, 0.302 W, so the slope is computed from values that vary,
            // yet stays far below the 0.5 W limit.
            for (int i = 0; i <= 12; ++i)
                measurement.judge(1000 + 100000 * qint64(i), 0.3f + 0.001f * float(i % 3));
            trees << treeText(measurement.root(), true);
        }
        // Without this check three unfinished trees would also compare equal and prove nothing.
        QVERIFY2(trees.at(0).contains(QLatin1String("SamplingCyclicPowerStabilityTest:O{slope")), qPrintable(trees.at(0)));
        QCOMPARE(trees.at(1), trees.at(0));
        QCOMPARE(trees.at(2), trees.at(0));
    }
};

// A QCoreApplication is enough for the signals, so the tests run without a display.
QTEST_GUILESS_MAIN(TestTestBuilder)
#include "test_testbuilder.moc"
