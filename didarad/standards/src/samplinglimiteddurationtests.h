#pragma once

#include "didarad/common/src/exactsum.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/powerlimit.h"
#include "didarad/standards/src/powerreadings.h"

namespace didarad::standards {

// The sampling method in the mode of limited duration: no warm-up, no stability criterion. Both
// tests skip an unusable record (see PowerReadings) before they touch anything. Their sums are
// exact: a huge reading taken off again by its negative leaves the others as they were.

// The mean of every usable record of the run against the regulation limit, above which (or below
// -0.01 W) it warns; publishes it as the root's "p_result" (a float).
class SamplingLimitedDurationPowerLimitsTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    SamplingLimitedDurationPowerLimitsTest(int channel, float limit);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    PowerLimit m_limit;
    PowerReadings m_power;
    didarad::common::ExactMean m_mean;
};

// The energy of the run in Wh: each usable record adds its power over the time since the usable
// record before it. A report, always Ok.
class SamplingLimitedDurationEnergyTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    explicit SamplingLimitedDurationEnergyTest(int channel);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;
    double energy() const { return m_energy.value(); }

protected:
    QString detailsText() const override;

private:
    PowerReadings m_power;
    didarad::common::ExactSum m_energy;
    bool m_hasPrevious = false;
    int64_t m_previous = 0;
};

} // namespace didarad::standards
