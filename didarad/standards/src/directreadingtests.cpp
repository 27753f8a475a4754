/*
 * Judges the power from two readings at least ten minutes apart after a warm-up: one test takes
 * the slope between them, the other their mean. Both share one DirectReadingPhases: the stability
 * test advances its phases and sets powerStable, and the limits test reads that flag and the
 * measurement's start index. The stability test must therefore run first within a record, or the
 * limits test would go by the verdict on the record before.
 */
#include "didarad/standards/src/directreadingtests.h"

#include "didarad/standards/src/iec62301_2011.h"
#include "didarad/standards/src/numbertexts.h"

#include <cmath>

namespace didarad::standards {

using didarad::common::Failed;
using didarad::common::Ok;
using didarad::common::Unfinished;
using gui::storage::IMeasuringValueSource;

namespace {

// In milliseconds, the 10 min that the measuring text names.
constexpr int64_t minimumMeasuring = 600000;
constexpr float hoursPerMs = 2.7777778e-7f;

} // namespace

QString DirectReadingMethodTest::name() const
{
    return tr("Direct meter reading method");
}

// ---- DirectReadingPowerStabilityTest ----

DirectReadingPowerStabilityTest::DirectReadingPowerStabilityTest(int channel, PDirectReadingPhases phases)
    : m_power(*this, channel)
    , m_phases(std::move(phases))
{
}

QString DirectReadingPowerStabilityTest::name() const
{
    return tr("Power stability");
}

bool DirectReadingPowerStabilityTest::check(const IMeasuringValueSource& source, size_t index)
{
    // Unlike in the tests with balanced periods, an unusable record does not reach the phases at
    // all.
    if (!m_power.read(source, index))
        return true;
    DirectReadingPhases& phases = *m_phases;
    if (!phases.warmUp->isCompleted())
        phases.warmUp->update(source, index);
    // Asked again instead of using an else, so the record that completes the warm-up also starts
    // the measurement and gives the first power.
    if (phases.warmUp->isCompleted()) {
        phases.measurement->update(source, index);
        if (!m_hasFirstPower) {
            m_hasFirstPower = true;
            m_firstPower = m_power.power();
        }
    }
    detailsChanged();
    const int64_t measured = phases.measurement->elapsed();
    if (measured >= minimumMeasuring) {
        const float hours = float(measured) * hoursPerMs;
        // Only the two end readings count, not those between. From 0.500 W to 0.502 W in 600000 ms
        // is 0.002 / 0.1667 h, about 0.012 W/h. The minimum time also keeps the divisor well away
        // from zero.
        m_slope = std::fabs(m_power.power() - m_firstPower) / hours;
        m_limit = stabilitySlopeLimit(m_firstPower);
        // Set anew by each usable record past the minimum, so it can fall back to false, and the
        // limits test then stops judging.
        phases.powerStable = m_slope < m_limit;
        m_shown = phases.powerStable ? Shown::Below : Shown::Above;
        // A slope at or above the limit is not a failure: a later record may still bring it below.
        setState(phases.powerStable ? Ok : Unfinished);
        return true;
    }
    if (!phases.warmUp->isCompleted()) {
        m_shown = Shown::WarmingUp;
        m_time = phases.warmUp->remaining();
    } else {
        m_shown = Shown::Measuring;
        // m_time holds the time elapsed here, but the time remaining during the warm-up.
        m_time = measured;
    }
    setState(Unfinished);
    return true;
}

QString DirectReadingPowerStabilityTest::detailsText() const
{
    switch (m_shown) {
    case Shown::WarmingUp:
        return tr("warming up (%1 remaining)").arg(texts::hours(m_time));
    case Shown::Measuring:
        return tr("measuring (%1 of at least 10 min)").arg(texts::hours(m_time));
    case Shown::Below:
        return QStringLiteral("slope in W/h: %1 < %2").arg(texts::general(m_slope), texts::general(m_limit));
    case Shown::Above:
        break;
    }
    return QStringLiteral("slope in W/h: %1 > %2").arg(texts::general(m_slope), texts::general(m_limit));
}

// ---- DirectReadingPowerLimitsTest ----

DirectReadingPowerLimitsTest::DirectReadingPowerLimitsTest(int channel, float limit, PDirectReadingPhases phases)
    : m_power(*this, channel)
    , m_phases(std::move(phases))
    , m_limit(limit, Failed, PowerLimit::AtTheLimit::IsAbove, PowerLimit::Wording::Power)
{
    detailsChanged();
}

QString DirectReadingPowerLimitsTest::name() const
{
    return tr("Power limits");
}

bool DirectReadingPowerLimitsTest::check(const IMeasuringValueSource& source, size_t index)
{
    // Without a usable reading or stable power the last verdict stands, and the return value
    // repeats it: once Failed, this goes on returning false until a later judgement changes the
    // state.
    if (!m_power.read(source, index) || !m_phases->powerStable)
        return state() != Failed;
    if (!m_hasFirstPower) {
        m_hasFirstPower = true;
        // The measurement began long before the power was found stable, so its first reading is
        // fetched from the source by index, once.
        m_firstPower = m_power.powerAt(source, m_phases->measurement->startIndex());
    }
    // The mean of the first and the current reading: 0.500 W and 0.502 W give 0.501 W. It is
    // published and judged as the same float.
    const float result = (m_power.power() + m_firstPower) * 0.5f;
    root()->setResult(result);
    detailsChanged();
    const didarad::common::TestState judged = m_limit.judge(result, result);
    setState(judged);
    return judged != Failed;
}

QString DirectReadingPowerLimitsTest::detailsText() const
{
    if (!m_limit.isJudged())
        return tr("waiting for stable power");
    return m_limit.text();
}

} // namespace didarad::standards
