/*
 * Judges the power over a floating window at the end of the run: its slope, its spread around the
 * mean, and its mean against a limit. Each test has its own window but works with a minimum phase
 * that the tests can share. Until the minimum has elapsed a usable record is collected and the
 * test stays Unfinished; from then on the window grows to two thirds of the elapsed time and each
 * usable record is judged. The slope test has to be checked first, because it updates the phase
 * before looking at it, while the other two look first.
 */
#include "didarad/standards/src/samplingnoncyclictests.h"

#include "didarad/standards/src/iec62301_2011.h"
#include "didarad/standards/src/numbertexts.h"
#include "gui/common/src/logger.h"

#include <QChar>
#include <cmath>

namespace didarad::standards {

using didarad::common::Ok;
using didarad::common::Unfinished;
using didarad::common::Warning;
using gui::storage::IMeasuringValueSource;

namespace {

constexpr double twoThirdsFactor = 0.6666666666666666;
const char* const minimumPhaseKind = "a minimum measurement phase";

// Cuts off to whole milliseconds: 1000 ms give 666 ms.
int64_t twoThirdsOf(int64_t elapsed)
{
    return int64_t(double(elapsed) * twoThirdsFactor);
}

void debug(const QString& text)
{
    gui::common::Logger::instance()->log(gui::common::Debug, text);
}

bool tracing()
{
    return gui::common::Logger::instance()->logLevel() >= gui::common::Debug;
}

// Takes a usable record into the window of a test checked after the stability test, which
// updated the shared phase first. True once the minimum has elapsed.
bool addToWindow(didarad::common::FloatingWindow& window, MinimumMeasurementPhase& phase, const PowerReadings& power,
                 const IMeasuringValueSource& source, size_t index, int64_t elapsed)
{
    // Asked before this function's own update, so it relies on the stability test having taken the
    // same record already. Otherwise the record that completes the minimum would be judged on a
    // window not yet extended.
    if (phase.isMinimumElapsed())
        window.extend(twoThirdsOf(elapsed));
    // Added after the extension, so that the sample is taken in under the length that belongs to
    // this record. With a minimum of 15 minutes the window starts at about 10 minutes, and at 30
    // minutes elapsed it is about 20 minutes long.
    window.add(power.timestamp(), power.power());
    phase.update(source, index);
    return phase.isMinimumElapsed();
}

} // namespace

// ---- SamplingNonCyclicPowerStabilityTest ----

SamplingNonCyclicPowerStabilityTest::SamplingNonCyclicPowerStabilityTest(int channel,
                                                                         QSharedPointer<IMeasurementPhase> phase)
    : m_power(*this, channel)
    , m_phase(phaseOfKind<MinimumMeasurementPhase>(phase, minimumPhaseKind))
    // The regression keeps its own sums.
    , m_window(twoThirdsOf(m_phase->duration()), didarad::common::FloatingWindow::Statistics::None)
{
}

QString SamplingNonCyclicPowerStabilityTest::name() const
{
    return tr("Power stability");
}

void SamplingNonCyclicPowerStabilityTest::traceWindow(const char* what) const
{
    debug(QStringLiteral("%1 %2 (%3)")
              .arg(QLatin1String(what))
              .arg(m_window.duration())
              .arg(texts::hours(m_window.duration())));
}

void SamplingNonCyclicPowerStabilityTest::traceResult() const
{
    const double twoThirds = double(elapsedTime()) * twoThirdsFactor;
    debug(QStringLiteral("2/3 duration: %1 - float window: %2 > 1").arg(texts::general(twoThirds)).arg(m_window.duration()));
    const int64_t truncated = twoThirdsOf(elapsedTime());
    debug(QStringLiteral("two thirds %1 (%2").arg(truncated).arg(texts::hours(truncated)));
    debug(QStringLiteral("diff: %1").arg(truncated - m_window.duration()));
}

bool SamplingNonCyclicPowerStabilityTest::check(const IMeasuringValueSource& source, size_t index)
{
    if (!m_power.read(source, index))
        return true;
    const int64_t t = m_power.timestamp();
    const float p = m_power.power();
    // The first usable power of the run fixes the slope limit for good, even after that record has
    // left the window.
    if (!m_hasReference) {
        m_hasReference = true;
        m_reference = p;
    }
    // Has to precede the question whether the minimum has elapsed, so that the record which
    // completes it is judged at once.
    m_phase->update(source, index);
    // The traces cost text on every record: built only when someone reads them.
    const bool trace = tracing();
    if (trace) {
        debug(QStringLiteral("test duration %1 (%2)").arg(elapsedTime()).arg(texts::hours(elapsedTime())));
        traceWindow("floating window duration");
    }
    if (m_phase->isMinimumElapsed())
        m_window.extend(twoThirdsOf(elapsedTime()));
    if (trace) {
        const int64_t truncated = twoThirdsOf(elapsedTime());
        debug(QStringLiteral("two thirds %1 (%2)")
                  .arg(texts::general(double(elapsedTime()) * twoThirdsFactor), texts::hours(truncated)));
        traceWindow("extended floating window duration");
    }
    m_window.add(t, p);
    if (trace)
        traceWindow("appended floating window duration");
    m_regression.add(t, p);
    // What leaves the window leaves the regression too, so the slope covers the window's samples
    // only. This runs while still waiting as well; otherwise old samples would remain in the sums
    // when judging starts.
    for (const didarad::common::FloatingWindow::Sample& removed : m_window.removed())
        m_regression.remove(removed.timestamp, removed.value);

    detailsChanged();
    if (!m_phase->isMinimumElapsed()) {
        m_judged = false;
        m_remaining = m_phase->remaining();
        setState(Unfinished);
        return true;
    }
    if (trace)
        traceResult();
    // The slope is in W per ms, as the samples are added with millisecond timestamps. A slope of
    // 2e-9 becomes 0.0072 W/h below, shown as 7.2 mW/h.
    const float slope = float(m_regression.slope());
    const float limit = stabilitySlopeLimit(m_reference);
    const double perHour = double(slope) * 1000.0 * 3600.0;
    m_judged = true;
    m_slope = perHour * 1000.0;
    m_limit = double(limit) * 1000.0;
    // A slope equal to the limit is stable, and a falling power is held to the same limit as a
    // rising one. The finiteness checks are needed because a NaN compares false and would
    // otherwise pass.
    m_stable = std::isfinite(perHour) && std::isfinite(limit) && !(std::fabs(perHour) > limit);
    setState(m_stable ? Ok : Warning);
    return true;
}

QString SamplingNonCyclicPowerStabilityTest::detailsText() const
{
    // The remaining time is the one stored by the latest usable record, so the text changes only
    // when such a record arrives.
    if (!m_judged)
        return tr("waiting for minimum duration (%1 remaining)").arg(texts::minutes(m_remaining));
    if (m_stable)
        return tr("slope %1 mW/h < %2 mW/h").arg(texts::general(m_slope), texts::general(m_limit));
    return tr("slope %1 mW/h > %2 mW/h").arg(texts::general(m_slope), texts::general(m_limit));
}

// ---- SamplingNonCyclicVaryingPowerStabilityTest ----

SamplingNonCyclicVaryingPowerStabilityTest::SamplingNonCyclicVaryingPowerStabilityTest(
    int channel, QSharedPointer<IMeasurementPhase> phase)
    : m_power(*this, channel)
    , m_phase(phaseOfKind<MinimumMeasurementPhase>(phase, minimumPhaseKind))
    , m_window(twoThirdsOf(m_phase->duration()), didarad::common::FloatingWindow::Statistics::SumAndExtremes)
{
}

QString SamplingNonCyclicVaryingPowerStabilityTest::name() const
{
    return tr("Power stability");
}

bool SamplingNonCyclicVaryingPowerStabilityTest::check(const IMeasuringValueSource& source, size_t index)
{
    if (!m_power.read(source, index))
        return true;
    // The returned flag decides whether the window may be judged; the record has been added to it
    // either way.
    const bool judged = addToWindow(m_window, *m_phase, m_power, source, index, elapsedTime());
    detailsChanged();
    if (!judged) {
        m_shown = Shown::Waiting;
        m_remaining = m_phase->remaining();
        setState(Unfinished);
        return true;
    }
    m_mean = m_window.mean();
    m_minimum = m_window.minimum();
    m_maximum = m_window.maximum();
    // The band is 0.2 % of the mean to either side: a mean of 10 W allows 9.98 W to 10.02 W.
    const double tolerance = 0.002 * m_mean;
    // The low side is tested first, so when both extremes leave the band the minimum is the one
    // reported. Both comparisons are strict: an extreme equal to the computed edge is within.
    if (m_mean - tolerance > m_minimum)
        m_shown = Shown::Below;
    else if (m_maximum > m_mean + tolerance)
        m_shown = Shown::Above;
    else
        m_shown = Shown::Within;
    setState(m_shown == Shown::Within ? Ok : Warning);
    return true;
}

QString SamplingNonCyclicVaryingPowerStabilityTest::detailsText() const
{
    // Worked out again from the stored mean; the factor must stay the same as in check(), or the
    // text would show other edges than those judged.
    const double tolerance = 0.002 * m_mean;
    switch (m_shown) {
    case Shown::Waiting:
        return tr("waiting for minimum duration (%1 remaining)").arg(texts::minutes(m_remaining));
    case Shown::Below:
        return QStringLiteral("%1 W < %2 W").arg(texts::fixed2(m_minimum), texts::fixed2(m_mean - tolerance));
    case Shown::Above:
        return QStringLiteral("%1 W > %2 W").arg(texts::fixed2(m_maximum), texts::fixed2(m_mean + tolerance));
    case Shown::Within:
        break;
    }
    // Reads, for instance, "9.99 W - 10.01 W (in 10.00 W ± 0.2%)".
    return QStringLiteral("%1 W - %2 W (in %3 W %4 0.2%)")
        .arg(texts::fixed2(m_minimum), texts::fixed2(m_maximum), texts::fixed2(m_mean), QString(QChar(0x00B1)));
}

// ---- SamplingNonCyclicPowerLimitsTest ----

SamplingNonCyclicPowerLimitsTest::SamplingNonCyclicPowerLimitsTest(int channel, float limit,
                                                                   QSharedPointer<IMeasurementPhase> phase)
    : m_limit(limit, Warning, PowerLimit::AtTheLimit::IsAbove, PowerLimit::Wording::AveragePower)
    , m_power(*this, channel)
    , m_phase(phaseOfKind<MinimumMeasurementPhase>(phase, minimumPhaseKind))
    , m_window(twoThirdsOf(m_phase->duration()))
{
}

QString SamplingNonCyclicPowerLimitsTest::name() const
{
    return tr("Power limits");
}

bool SamplingNonCyclicPowerLimitsTest::check(const IMeasuringValueSource& source, size_t index)
{
    if (!m_power.read(source, index))
        return true;
    const bool judged = addToWindow(m_window, *m_phase, m_power, source, index, elapsedTime());
    detailsChanged();
    // Once elapsed, the minimum stays so: every later record is judged.
    if (!judged) {
        m_remaining = m_phase->remaining();
        setState(Unfinished);
        return true;
    }
    // The same double is published, compared and shown, with no rounding to single precision in
    // between.
    const double average = m_window.mean();
    // Not reached while waiting, so this test publishes no result before the minimum has elapsed.
    root()->setResult(average);
    // A mean equal to the limit counts as above it here: 0.5 W against 0.5 W gives Warning.
    setState(m_limit.judge(average, average));
    return true;
}

QString SamplingNonCyclicPowerLimitsTest::detailsText() const
{
    // Whether the limit has judged anything serves as the waiting flag. That works because
    // judging, once begun, is not followed by waiting again.
    if (!m_limit.isJudged())
        return tr("waiting for minimum duration (%1 remaining)").arg(texts::minutes(m_remaining));
    return m_limit.text();
}

} // namespace didarad::standards
