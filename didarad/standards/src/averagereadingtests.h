#pragma once

#include "didarad/standards/src/afterwarmuptests.h"
#include "didarad/standards/src/icompositemeasurementtest.h"

#include <QSharedPointer>

namespace didarad::standards {

// The average reading method, after a shared fixed warm-up (updated by the stability test
// first within a record).
class AverageReadingMethodTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    AverageReadingMethodTest() = default;
    QString name() const override;
};

// After at least 20 minutes from the warm-up's end, judged on every usable record, balanced
// periods or not; a Warning at or above the slope limit.
class AverageReadingPowerStabilityTest : public PeriodStabilityTest
{
    Q_OBJECT

public:
    // The phase must be a FixedMeasurementPhase.
    AverageReadingPowerStabilityTest(int channel, QSharedPointer<IMeasurementPhase> warmUp);
};

// Publishes the mean as a float and compares it as published.
class AverageReadingPowerLimitsTest : public MeanAfterWarmUpLimitsTest
{
    Q_OBJECT

public:
    AverageReadingPowerLimitsTest(int channel, float limit, QSharedPointer<IMeasurementPhase> warmUp);
};

} // namespace didarad::standards
