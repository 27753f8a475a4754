#pragma once

#include "didarad/standards/src/afterwarmup.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/powerlimit.h"
#include "didarad/standards/src/powerreadings.h"

#include <QSharedPointer>

namespace didarad::standards {

// The sampling method for cyclic products: after the shared warm-up (a fixed phase, updated by
// the stability test first within a record) the power is averaged. The phases take every timed
// record, unusable ones included (their time runs on timestamps); an unusable record then
// changes nothing else, not even the text.

// Stable when two balanced periods of at least 20 minutes together differ by less than the slope
// limit of the power at the warm-up's end (the first usable record from there).
class SamplingCyclicPowerStabilityTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    // The phase must be a FixedMeasurementPhase. The cycle duration is kept, not used.
    SamplingCyclicPowerStabilityTest(int channel, int64_t cycleDuration, QSharedPointer<IMeasurementPhase> warmUp);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;
    int64_t cycleDuration() const { return m_cycleDuration; }

protected:
    QString detailsText() const override;

private:
    enum class Shown { WarmingUp, Waiting, Below, Above };

    void show(Shown shown);

    int64_t m_cycleDuration;
    PowerReadings m_power;
    PeriodStability m_stability;
    Shown m_shown = Shown::WarmingUp;
    int64_t m_remaining = 0;
    float m_slope = 0.0f;
    float m_limit = 0.0f;
};

// The mean of every usable record from the warm-up's end against the regulation limit, at or
// above which (or below -0.01 W) it warns; publishes it as the root's "p_result" (a double).
class SamplingCyclicPowerLimitsTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    SamplingCyclicPowerLimitsTest(int channel, float limit, QSharedPointer<IMeasurementPhase> warmUp);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    PowerLimit m_limit;
    PowerReadings m_power;
    MeanAfterWarmUp m_mean;
    int64_t m_remaining = 0;
};

} // namespace didarad::standards
