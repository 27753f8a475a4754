/*
 * Sorts each record by what it means after a shared warm-up, and feeds the usable ones from there
 * to two balanced periods or to a running mean. Timed records reach the phases before usability is
 * looked at, because time runs on timestamps even where the power cannot be used. Judgements given
 * the same phase advance one object, so the first to see a record moves the warm-up on for the
 * others.
 */
#include "didarad/standards/src/afterwarmup.h"

#include "didarad/standards/src/iec62301_2011.h"

#include <algorithm>

namespace didarad::standards {

namespace {

// In milliseconds: 20 × 60000.
constexpr int64_t minimumMeasurement = 1200000;

} // namespace

WarmUp::WarmUp(const QSharedPointer<IMeasurementPhase>& phase)
    : m_phase(phaseOfKind<FixedMeasurementPhase>(phase, "a fixed measurement phase"))
{
}

bool WarmUp::update(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    if (!m_phase->isCompleted())
        m_phase->update(source, index);
    return m_phase->isCompleted();
}

PeriodStability::PeriodStability(const QSharedPointer<IMeasurementPhase>& warmUp)
    : m_warmUp(warmUp)
    , m_measurement(minimumMeasurement)
{
}

AfterWarmUp PeriodStability::add(const gui::storage::IMeasuringValueSource& source, size_t index,
                                 const PowerReadings& power, bool usable)
{
    if (!power.isTimed())
        return AfterWarmUp::Skipped;
    if (!m_warmUp.update(source, index)) {
        if (!usable)
            return AfterWarmUp::Skipped;
        // Stored for usable records only, so an unusable one leaves the time shown as it was.
        m_remaining = m_warmUp.remaining();
        return AfterWarmUp::WarmingUp;
    }
    // The record that completes the warm-up is the measurement's first.
    m_measurement.update(source, index);
    if (!usable)
        return AfterWarmUp::Skipped;
    // Taken once: the limit then stays the same however the power drifts later.
    if (!m_hasReference) {
        m_hasReference = true;
        m_reference = power.power();
    }
    m_periods.add(power.timestamp(), power.power());
    // Periods of one sample have no length: after unusable records their 20 minutes can be
    // over before they hold two each, and there is no time left to show.
    if (!m_measurement.isMinimumElapsed() || !m_periods.hasTwoSamplesEach()) {
        m_remaining = std::max<int64_t>(m_measurement.remaining(), 0);
        return AfterWarmUp::Waiting;
    }
    return AfterWarmUp::Judged;
}

float PeriodStability::limit() const
{
    // Until a usable record has followed the warm-up, this is the limit for a power of 0.
    return stabilitySlopeLimit(m_reference);
}

MeanAfterWarmUp::MeanAfterWarmUp(const QSharedPointer<IMeasurementPhase>& warmUp)
    : m_warmUp(warmUp)
{
}

AfterWarmUp MeanAfterWarmUp::add(const gui::storage::IMeasuringValueSource& source, size_t index,
                                 const PowerReadings& power, bool usable)
{
    if (!power.isTimed())
        return AfterWarmUp::Skipped;
    // Comes before the usable check, so an unusable record can complete the warm-up; the mean then
    // starts with the next usable one.
    const bool warm = m_warmUp.update(source, index);
    if (!usable)
        return AfterWarmUp::Skipped;
    if (!warm)
        return AfterWarmUp::WarmingUp;
    m_mean.add(power.power());
    return AfterWarmUp::Judged;
}

} // namespace didarad::standards
