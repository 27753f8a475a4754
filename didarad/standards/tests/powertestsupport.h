/*
 * Builds the test tree of one measuring method for use in tests, chosen by name. Each branch
 * creates the root, then the phase objects, then the tests that work on them. Tests of one method
 * share a single phase object, so progress made through one is seen by the others. The order in
 * which tests are added therefore matters wherever one of them updates the phase for the rest.
 */
#pragma once

#include "didarad/standards/src/averagereadingtests.h"
#include "didarad/standards/src/directreadingtests.h"
#include "didarad/standards/src/minimummeasurementphase.h"
#include "didarad/standards/src/samplingcyclictests.h"
#include "didarad/standards/src/samplingmethodtest.h"
#include "didarad/standards/src/samplinglimiteddurationtests.h"
#include "didarad/standards/src/samplingnoncyclictests.h"

#include <QList>
#include <QString>
#include <memory>

namespace testsupport {

// The method's subtree as the test builder assembles it (there on channel 0). Methods:
// "noncyclic", "varying", "cyclic", "limited", "direct", "average".
inline std::unique_ptr<didarad::standards::ICompositeMeasurementTest> powerSubtree(const QString& method,
                                                                                   qint64 warmUp, float limit,
                                                                                   int channel = 0)
{
    using namespace didarad::standards;
    std::unique_ptr<ICompositeMeasurementTest> root;
    if (method == QLatin1String("direct")) {
        root = std::make_unique<DirectReadingMethodTest>();
        // Both tests hold this one object, which bundles two phases; only the warm-up is given a
        // duration.
        PDirectReadingPhases phases(new DirectReadingPhases);
        phases->warmUp.reset(new FixedMeasurementPhase(warmUp));
        phases->measurement.reset(new IMeasurementPhase);
        root->addTest(new DirectReadingPowerStabilityTest(channel, phases));
        root->addTest(new DirectReadingPowerLimitsTest(channel, limit, phases));
    } else if (method == QLatin1String("average")) {
        root = std::make_unique<AverageReadingMethodTest>();
        QSharedPointer<IMeasurementPhase> phase(new FixedMeasurementPhase(warmUp));
        root->addTest(new AverageReadingPowerStabilityTest(channel, phase));
        root->addTest(new AverageReadingPowerLimitsTest(channel, limit, phase));
    } else if (method == QLatin1String("cyclic")) {
        root = std::make_unique<SamplingMethodTest>();
        QSharedPointer<IMeasurementPhase> phase(new FixedMeasurementPhase(warmUp));
        root->addTest(new SamplingCyclicPowerStabilityTest(channel, phase));
        root->addTest(new SamplingCyclicPowerLimitsTest(channel, limit, phase));
    } else if (method == QLatin1String("limited")) {
        // These tests take no phase, so warmUp has no effect here, and the limit goes to the power
        // test alone.
        root = std::make_unique<SamplingMethodTest>();
        root->addTest(new SamplingLimitedDurationPowerLimitsTest(channel, limit));
        root->addTest(new SamplingLimitedDurationEnergyTest(channel));
    } else {
        // Every name not matched above ends here, \"noncyclic\" included.
        root = std::make_unique<SamplingMethodTest>();
        QSharedPointer<IMeasurementPhase> phase(new MinimumMeasurementPhase(warmUp));
        // Added before the others because it updates the shared phase first within a record, and
        // they judge by that phase.
        root->addTest(new SamplingNonCyclicPowerStabilityTest(channel, phase));
        // \"varying\" adds its test between the two, so both methods begin with the stability test
        // and end with the limits test.
        if (method == QLatin1String("varying"))
            root->addTest(new SamplingNonCyclicVaryingPowerStabilityTest(channel, phase));
        root->addTest(new SamplingNonCyclicPowerLimitsTest(channel, limit, phase));
    }
    return root;
}

} // namespace testsupport
