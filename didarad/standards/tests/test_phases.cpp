/*
 * Checks measurement phases, the default warm-up duration and the slope limit for power stability
 * against fixed tables. The phase tests feed indices of a small in-memory record source to a phase
 * and turn its state into a short text after each operation, so a whole sequence is compared as
 * one string. Elapsed time comes from the record timestamps, not from a clock, which makes the
 * results repeatable. The remaining tests compare return values or error texts of free functions
 * directly.
 */
#include "didarad/standards/src/fixedmeasurementphase.h"
#include "didarad/standards/src/iec62301_2011.h"
#include "didarad/standards/src/minimummeasurementphase.h"
#include "didarad/standards/tests/treetestsupport.h"

#include "gui/common/tests/errorcheck.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace didarad::standards;
using namespace didarad::common;
using testsupport::errorOf;

namespace {

// Record timestamps by index: 1000, 1500, 2000, 2000, 3000, 500 (the last one lies back).
const QList<qint64> timestamps{1000, 1500, 2000, 2000, 3000, 500};

// Any kind other than "fixed" or "min" gives the open base phase and drops the duration, so a
// misspelt kind in a row would quietly test the wrong class.
std::unique_ptr<IMeasurementPhase> phaseOf(const QString& kind, qint64 duration)
{
    if (kind == QLatin1String("fixed"))
        return std::make_unique<FixedMeasurementPhase>(duration);
    if (kind == QLatin1String("min"))
        return std::make_unique<MinimumMeasurementPhase>(duration);
    return std::make_unique<IMeasurementPhase>();
}

// "N|R|C start-current elapsed", then " r<remaining>" for a phase with a duration and " m"
// once a minimum phase's minimum has elapsed.
QString token(const IMeasurementPhase& phase)
{
    // Completion is asked first, so a completed phase shows C even if it also reports itself as
    // started.
    const QChar state = phase.isCompleted() ? QLatin1Char('C') : phase.isStarted() ? QLatin1Char('R') : QLatin1Char('N');
    QString text = QStringLiteral("%1 %2-%3 %4").arg(state).arg(phase.startIndex()).arg(phase.currentIndex()).arg(phase.elapsed());
    // The casts reach remaining(), which is called through the derived types here; the open phase
    // matches neither cast and its token ends after the elapsed time.
    if (const auto* fixed = dynamic_cast<const FixedMeasurementPhase*>(&phase))
        text += QStringLiteral(" r%1").arg(fixed->remaining());
    if (const auto* minimum = dynamic_cast<const MinimumMeasurementPhase*>(&phase)) {
        text += QStringLiteral(" r%1").arg(minimum->remaining());
        if (minimum->isMinimumElapsed())
            text += QStringLiteral(" m");
    }
    return text;
}

} // namespace

// Qt Test runs the private slots and calls a slot named X_data first to get the rows for X. Each
// row is a separate call, so no phase or record source carries over between rows.
class TestPhases : public QObject
{
    Q_OBJECT

private slots:
    // Operations: s start, u update, x stop, each with a record index. After each, the phase's
    // token, or "!" and the error, which leaves the phase as it was.
    void transitions_data()
    {
        // Column names and types must match the QFETCH calls in transitions(). That is why
        // durations are written as qint64(0): a plain 0 is an int and would not fit the column.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("operations");
        QTest::addColumn<QString>("expected");

        QTest::newRow("open: update starts") << "base" << qint64(0) << "u0 u1 u4"
                                             << "R 0-0 0 | R 0-1 500 | R 0-4 2000";
        QTest::newRow("open: start only") << "base" << qint64(0) << "s2" << "R 2-2 0";
        // A second start moves both indices to 1 but leaves elapsed at 1000 from the earlier
        // update. Only u4 recalculates it from the new start: 3000 - 1500 = 1500.
        QTest::newRow("open: start moves, elapsed waits") << "base" << qint64(0) << "u0 u2 s1 u4"
                                                         << "R 0-0 0 | R 0-2 1000 | R 1-1 1000 | R 1-4 1500";
        QTest::newRow("open: stop before start") << "base" << qint64(0) << "x1 u1" << "!phase not started | R 1-1 0";
        QTest::newRow("open: stop completes") << "base" << qint64(0) << "u0 x4 u4 s4 x4"
                                              << "R 0-0 0 | C 0-4 2000 | !phase already completed | "
                                                 "!phase already completed | !phase already completed";
        // Elapsed is signed and not clamped: 500 - 2000 = -1500.
        QTest::newRow("open: backward") << "base" << qint64(0) << "u2 u5" << "R 2-2 0 | R 2-5 -1500";
        QTest::newRow("open: equal timestamps") << "base" << qint64(0) << "u2 u3" << "R 2-2 0 | R 2-3 0";

        QTest::newRow("fixed: completes at duration") << "fixed" << qint64(1000) << "u0 u1 u2 u4"
                                                      << "R 0-0 0 r1000 | R 0-1 500 r500 | C 0-2 1000 r0 | "
                                                         "!phase already completed";
        // Completion falls on the first record at or past the duration, so remaining can go below
        // zero: 800 - 1000 = -200.
        QTest::newRow("fixed: completes past duration") << "fixed" << qint64(800) << "u0 u2"
                                                        << "R 0-0 0 r800 | C 0-2 1000 r-200";
        QTest::newRow("fixed: 0 completes at once") << "fixed" << qint64(0) << "u3" << "C 3-3 0 r0";
        // Going back in time raises remaining to 1000 + 1500 = 2500 without completing the phase;
        // u4 then gives 3000 - 2000 = 1000 and completes it.
        QTest::newRow("fixed: backward stays running") << "fixed" << qint64(1000) << "u2 u5 u4"
                                                       << "R 2-2 0 r1000 | R 2-5 -1500 r2500 | C 2-4 1000 r0";
        // The refusal to stop takes precedence over the state: the same error comes before the
        // start, while running and after completion.
        QTest::newRow("fixed: never stopped") << "fixed" << qint64(1000) << "x0 u0 x1 u2 x2"
                                              << "!fixed duration phase cannot be stopped | R 0-0 0 r1000 | "
                                                 "!fixed duration phase cannot be stopped | C 0-2 1000 r0 | "
                                                 "!fixed duration phase cannot be stopped";

        QTest::newRow("min: reaches, never ends") << "min" << qint64(1000) << "u0 u1 u2 u4"
                                                  << "R 0-0 0 r1000 | R 0-1 500 r500 | R 0-2 1000 r0 m | "
                                                     "R 0-4 2000 r-1000 m";
        QTest::newRow("min: stop before minimum") << "min" << qint64(1000) << "u0 u1 x4"
                                                  << "R 0-0 0 r1000 | R 0-1 500 r500 | !minimum not elapsed";
        QTest::newRow("min: stop after minimum") << "min" << qint64(1000) << "u0 u2 x4 u4"
                                                 << "R 0-0 0 r1000 | R 0-2 1000 r0 m | C 0-4 2000 r-1000 m | "
                                                    "!phase already completed";
        // The minimum is checked before the started state, so an unstarted phase reports the
        // minimum. With a minimum of 0 that check passes and the next row gets the "not started"
        // error instead.
        QTest::newRow("min: stop before any update") << "min" << qint64(1000) << "x0" << "!minimum not elapsed";
        QTest::newRow("min 0: stop before any update") << "min" << qint64(0) << "x0" << "!phase not started";
        QTest::newRow("min 0: first update reaches") << "min" << qint64(0) << "u1" << "R 1-1 0 r0 m";
        // The flag is latched: elapsed falls to 500 - 1000 = -500 and remaining rises to 1500, yet
        // the minimum still counts as reached.
        QTest::newRow("min: flag stays when time runs back") << "min" << qint64(1000) << "u0 u2 u5"
                                                             << "R 0-0 0 r1000 | R 0-2 1000 r0 m | R 0-5 -500 r1500 m";

        // The source refuses index 9: a phase that was not started stays so.
        QTest::newRow("open: refused first update") << "base" << qint64(0) << "u9 u1 u4"
                                                    << "!record index out of range | R 1-1 0 | R 1-4 1500";
        QTest::newRow("fixed: refused first update") << "fixed" << qint64(1000) << "u9 u0 u2"
                                                     << "!record index out of range | R 0-0 0 r1000 | C 0-2 1000 r0";
        // The refusal in mid-run keeps the start at record 0, so u2 still measures 2000 - 1000 =
        // 1000 and reaches the minimum.
        QTest::newRow("min: refused update") << "min" << qint64(1000) << "u9 u0 u9 u2"
                                             << "!record index out of range | R 0-0 0 r1000 | "
                                                "!record index out of range | R 0-2 1000 r0 m";
    }

    void transitions()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, duration);
        QFETCH(QString, operations);
        QFETCH(QString, expected);
        // One channel with constant zeros is enough, because the expected tokens depend only on
        // indices and timestamps.
        testsupport::Records records({QStringLiteral("p")});
        for (qint64 t : timestamps)
            records.append(t, {0.0f});
        const gui::storage::IMeasuringValueSource& source = records.source();
        auto phase = phaseOf(kind, duration);
        QStringList seen;
        for (const QString& op : operations.split(QLatin1Char(' '))) {
            // The first character is the operation and the rest the record index, so "u4" updates
            // with record 4.
            const size_t index = op.mid(1).toUInt();
            // Taken before the call, so that a failed operation can be shown to have changed
            // nothing visible in the token.
            const QString before = token(*phase);
            const QString error = errorOf([&] {
                if (op.at(0) == QLatin1Char('s'))
                    phase->start(source, index);
                else if (op.at(0) == QLatin1Char('u'))
                    phase->update(source, index);
                else
                    phase->stop(source, index);
            });
            // A null string means that the operation raised no error, as opposed to an error text.
            if (!error.isNull()) {
                QCOMPARE(token(*phase), before);
                seen.append(QLatin1Char('!') + error);
            } else {
                seen.append(token(*phase));
            }
        }
        QCOMPARE(seen.join(QStringLiteral(" | ")), expected);
    }

    void sharedPhaseUpdatedTwicePerRecord()
    {
        testsupport::Records records({QStringLiteral("p")});
        for (qint64 t : timestamps)
            records.append(t, {0.0f});
        const gui::storage::IMeasuringValueSource& source = records.source();
        FixedMeasurementPhase phase(1000);
        // Two users per record, each updating only a phase that is not completed.
        QStringList seen;
        // Record 2 completes the phase for the first user (2000 - 1000 = 1000). The second user
        // and both users of record 3 then skip the update, so the current index stays at 2.
        for (size_t index = 0; index < 4; ++index) {
            for (int user = 0; user < 2; ++user) {
                // Without this check the second user's update at record 2 would fail with "phase
                // already completed", as the transitions rows show.
                if (!phase.isCompleted())
                    phase.update(source, index);
                seen.append(token(phase));
            }
        }
        QCOMPARE(seen, (QStringList{"R 0-0 0 r1000", "R 0-0 0 r1000", "R 0-1 500 r500", "R 0-1 500 r500",
                                    "C 0-2 1000 r0", "C 0-2 1000 r0", "C 0-2 1000 r0", "C 0-2 1000 r0"}));
    }

    void defaultWarmUp_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("duration");
        // Method -1 yields 0 rather than an error, unlike the other unknown values in
        // defaultWarmUpOfUnknownMethod().
        QTest::newRow("invalid method") << -1 << 1 << qint64(0);
        QTest::newRow("direct") << 2 << 0 << qint64(1800000);
        QTest::newRow("direct, invalid mode") << 2 << -1 << qint64(1800000);
        QTest::newRow("average") << 1 << 2 << qint64(1800000);
        // For sampling the duration depends on the mode: -1 and 3 give 0, while an unknown mode
        // such as 7 falls back to 1800000, the value of the other two methods.
        QTest::newRow("sampling, invalid mode") << 0 << -1 << qint64(0);
        QTest::newRow("sampling, non-cyclic") << 0 << 0 << qint64(900000);
        QTest::newRow("sampling, varying power") << 0 << 1 << qint64(3600000);
        QTest::newRow("sampling, cyclic") << 0 << 2 << qint64(600000);
        QTest::newRow("sampling, limited duration") << 0 << 3 << qint64(0);
        QTest::newRow("sampling, unknown mode") << 0 << 7 << qint64(1800000);
    }

    void defaultWarmUp()
    {
        QFETCH(int, method);
        QFETCH(int, mode);
        QFETCH(qint64, duration);
        QCOMPARE(defaultWarmUpDuration(MeasurementMethod(method), ProductMode(mode)), duration);
    }

    void defaultWarmUpOfUnknownMethod()
    {
        // Values on both sides of the known range are tried, and the number itself must appear in
        // the message.
        QCOMPARE(errorOf([] { defaultWarmUpDuration(MeasurementMethod(5), NonCyclicMode); }),
                 QStringLiteral("invalid measurement method '5'"));
        QCOMPARE(errorOf([] { defaultWarmUpDuration(MeasurementMethod(-2), NonCyclicMode); }),
                 QStringLiteral("invalid measurement method '-2'"));
    }

    void slopeLimit_data()
    {
        QTest::addColumn<float>("power");
        QTest::addColumn<float>("limit");
        QTest::newRow("0 W") << 0.0f << 0.01f;
        QTest::newRow("1 W") << 1.0f << 0.01f;
        // The limit is 0.01 up to 1 W and 0.01 times the power above it, so 2 W gives 0.02.
        // nextafter yields the smallest float above 1, the first input on the proportional side.
        QTest::newRow("just above 1 W") << std::nextafter(1.0f, 2.0f) << 0.01f * std::nextafter(1.0f, 2.0f);
        QTest::newRow("2 W") << 2.0f << 0.02f;
        QTest::newRow("negative") << -3.0f << 0.01f;
    }

    void slopeLimit()
    {
        QFETCH(float, power);
        QFETCH(float, limit);
        QCOMPARE(stabilitySlopeLimit(power), limit);
    }

    // NaN must pass through instead of ending at the 0.01 floor. Comparisons with NaN are false,
    // so a rewrite as std::max(1.0f, power) would return 1 and break this.
    void slopeLimitOfNaN() { QVERIFY(std::isnan(stabilitySlopeLimit(std::numeric_limits<float>::quiet_NaN()))); }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPhases)
#include "test_phases.moc"
