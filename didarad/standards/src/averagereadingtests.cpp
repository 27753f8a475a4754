/*
 * Sets up the two tests that follow the warm-up for this method, while their base classes do the
 * checking: a slope that is not below its limit warns, unbalanced periods are judged too, and the
 * mean is rounded to float.
 */
#include "didarad/standards/src/averagereadingtests.h"

namespace didarad::standards {

QString AverageReadingMethodTest::name() const
{
    return tr("Average reading method");
}

AverageReadingPowerStabilityTest::AverageReadingPowerStabilityTest(int channel,
                                                                   QSharedPointer<IMeasurementPhase> warmUp)
    : PeriodStabilityTest(channel, std::move(warmUp), didarad::common::Warning, Unbalanced::Judged)
{
}

AverageReadingPowerLimitsTest::AverageReadingPowerLimitsTest(int channel, float limit,
                                                             QSharedPointer<IMeasurementPhase> warmUp)
    : MeanAfterWarmUpLimitsTest(channel, limit, std::move(warmUp), Precision::Single)
{
}

} // namespace didarad::standards
