#include "didarad/standards/src/samplingcyclictests.h"

namespace didarad::standards {

SamplingCyclicPowerStabilityTest::SamplingCyclicPowerStabilityTest(int channel, int64_t cycleDuration,
                                                                   QSharedPointer<IMeasurementPhase> warmUp)
    : PeriodStabilityTest(channel, std::move(warmUp), didarad::common::Unfinished, Unbalanced::Kept)
    , m_cycleDuration(cycleDuration)
{
}

SamplingCyclicPowerLimitsTest::SamplingCyclicPowerLimitsTest(int channel, float limit,
                                                             QSharedPointer<IMeasurementPhase> warmUp)
    : MeanAfterWarmUpLimitsTest(channel, limit, std::move(warmUp), Precision::Double)
{
}

} // namespace didarad::standards
