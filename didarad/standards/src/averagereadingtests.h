#pragma once

#include "didarad/standards/src/afterwarmup.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/powerlimit.h"
#include "didarad/standards/src/powerreadings.h"

#include <QSharedPointer>

namespace didarad::standards {

// The average reading method, after a shared fixed warm-up (updated by the stability test
// first within a record). The phases take every timed record, unusable ones included; an
// unusable record then changes nothing else, not even the text.
class AverageReadingMethodTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    AverageReadingMethodTest() = default;
    QString name() const override;
};

// After at least 20 minutes from the warm-up's end, stable while two balanced periods differ by
// less than the slope limit of the power at the warm-up's end (the first usable record from
// there); a Warning otherwise.
class AverageReadingPowerStabilityTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    // The phase must be a FixedMeasurementPhase.
    AverageReadingPowerStabilityTest(int channel, QSharedPointer<IMeasurementPhase> warmUp);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    enum class Shown { WarmingUp, Waiting, Below, Above };

    void show(Shown shown);

    PowerReadings m_power;
    PeriodStability m_stability;
    Shown m_shown = Shown::WarmingUp;
    int64_t m_remaining = 0;
    float m_slope = 0.0f;
    float m_limit = 0.0f;
};

// The average of every usable record from the warm-up's end against the regulation limit, at or
// above which (or below -0.01 W) it warns; publishes it as the root's "p_result" (a float).
class AverageReadingPowerLimitsTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    AverageReadingPowerLimitsTest(int channel, float limit, QSharedPointer<IMeasurementPhase> warmUp);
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
