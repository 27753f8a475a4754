#pragma once

#include "didarad/common/src/exactsum.h"
#include "didarad/standards/src/balancedperiods.h"
#include "didarad/standards/src/fixedmeasurementphase.h"
#include "didarad/standards/src/minimummeasurementphase.h"
#include "didarad/standards/src/powerreadings.h"

#include <QSharedPointer>

namespace didarad::standards {

// What a record did to a judgement that follows a shared fixed warm-up.
enum class AfterWarmUp {
    WarmingUp, // the warm-up goes on
    Skipped,   // an unusable record: the phases took it if it was timed, nothing else did
    Waiting,   // usable, but the judgement needs more time
    Judged,    // usable, and the judgement is up to date
};

// The warm-up a test shares, updated only while it runs (a completed phase refuses updates).
// Takes every timed record (see PowerReadings), unusable ones included: its time runs on
// timestamps. A record back in time cannot move that time on and is left out.
class WarmUp
{
public:
    // The phase must be a FixedMeasurementPhase.
    explicit WarmUp(const QSharedPointer<IMeasurementPhase>& phase);

    // True once the warm-up has completed, with this record or before.
    bool update(const gui::storage::IMeasuringValueSource& source, size_t index);
    int64_t remaining() const { return m_phase->remaining(); }

private:
    QSharedPointer<FixedMeasurementPhase> m_phase;
};

// The power's stability from the warm-up's end: two balanced periods of at least 20 minutes
// together, each of at least two usable records, against the slope limit of the power at the
// warm-up's end (the first usable record from there).
class PeriodStability
{
public:
    explicit PeriodStability(const QSharedPointer<IMeasurementPhase>& warmUp);

    AfterWarmUp add(const gui::storage::IMeasuringValueSource& source, size_t index, const PowerReadings& power,
                    bool usable);
    // Of the warm-up while it runs, then of the 20 minutes.
    int64_t remaining() const { return m_remaining; }
    const BalancedPeriods& periods() const { return m_periods; }
    // In W/h.
    float limit() const;

private:
    WarmUp m_warmUp;
    MinimumMeasurementPhase m_measurement;
    BalancedPeriods m_periods;
    bool m_hasReference = false;
    float m_reference = 0.0f;
    int64_t m_remaining = 0;
};

// The mean power of every usable record from the warm-up's end. The sum is exact: a huge reading
// taken off again by its negative leaves the others as they were.
class MeanAfterWarmUp
{
public:
    explicit MeanAfterWarmUp(const QSharedPointer<IMeasurementPhase>& warmUp);

    // Never Waiting.
    AfterWarmUp add(const gui::storage::IMeasuringValueSource& source, size_t index, const PowerReadings& power,
                    bool usable);
    int64_t remaining() const { return m_warmUp.remaining(); }
    double mean() const { return m_mean.value(); }

private:
    WarmUp m_warmUp;
    didarad::common::ExactMean m_mean;
};

} // namespace didarad::standards
