#pragma once

#include "didarad/standards/src/afterwarmuptests.h"

#include <QSharedPointer>

namespace didarad::standards {

// The sampling method for cyclic products: after the shared warm-up (a fixed phase, updated by
// the stability test first within a record) the power is averaged.

// Judged only on balanced periods (others leave the text and the state as they were); Unfinished
// at or above the slope limit.
class SamplingCyclicPowerStabilityTest : public PeriodStabilityTest
{
    Q_OBJECT

public:
    // The phase must be a FixedMeasurementPhase.
    SamplingCyclicPowerStabilityTest(int channel, QSharedPointer<IMeasurementPhase> warmUp);
};

// Publishes the mean as a double and compares it as published.
class SamplingCyclicPowerLimitsTest : public MeanAfterWarmUpLimitsTest
{
    Q_OBJECT

public:
    SamplingCyclicPowerLimitsTest(int channel, float limit, QSharedPointer<IMeasurementPhase> warmUp);
};

} // namespace didarad::standards
