/*
 * Configures two after-warm-up tests through the arguments handed to their base classes, which do
 * the judging; the class bodies add no logic of their own.
 */
#include "didarad/standards/src/samplingcyclictests.h"

namespace didarad::standards {

// Both constructors move their pointer on, so the phase stays shared with whoever else holds it.
SamplingCyclicPowerStabilityTest::SamplingCyclicPowerStabilityTest(int channel, QSharedPointer<IMeasurementPhase> warmUp)
    : PeriodStabilityTest(channel, std::move(warmUp), didarad::common::Unfinished, Unbalanced::Kept)
{
}

SamplingCyclicPowerLimitsTest::SamplingCyclicPowerLimitsTest(int channel, float limit,
                                                             QSharedPointer<IMeasurementPhase> warmUp)
    : MeanAfterWarmUpLimitsTest(channel, limit, std::move(warmUp), Precision::Double)
{
}

} // namespace didarad::standards
