/*
 * Builds the complete test tree for a set of test parameters. build() looks up the power limit,
 * lets the measurement method and product mode choose the root and its power tests, checks the
 * durations and the rated supply, and then hangs the supply, range usage, duration and monitored
 * value tests under that root. Power tests that depend on a phase get the same phase object, so
 * they see one common timing. A refused parameter throws, and the smart pointers free whatever was
 * built by then.
 */
#include "didarad/standards/src/itestbuilder.h"

#include "didarad/common/src/regulations.h"
#include "didarad/standards/src/averagereadingtests.h"
#include "didarad/standards/src/directreadingtests.h"
#include "didarad/standards/src/durationtests.h"
#include "didarad/standards/src/fixedmeasurementphase.h"
#include "didarad/standards/src/minimummeasurementphase.h"
#include "didarad/standards/src/numbertexts.h"
#include "didarad/standards/src/rangeusagetests.h"
#include "didarad/standards/src/samplingcyclictests.h"
#include "didarad/standards/src/samplinglimiteddurationtests.h"
#include "didarad/standards/src/samplingmethodtest.h"
#include "didarad/standards/src/samplingnoncyclictests.h"
#include "didarad/standards/src/sourcerequest.h"
#include "didarad/standards/src/supplytests.h"
#include "gui/common/src/errormessage.h"

#include <cmath>
#include <memory>

namespace didarad::standards {

using namespace didarad::common;
using didarad::model::TestParameters;

namespace {

// Hands a new test to the parent, which owns it from then on.
void add(ICompositeMeasurementTest& parent, ICompositeMeasurementTest* child)
{
    // Frees the child if addTest() refuses it. The release has to wait until the parent has
    // accepted the child, and must then happen, or the child would be deleted twice.
    std::unique_ptr<ICompositeMeasurementTest> owned(child);
    parent.addTest(owned.get());
    owned.release();
}

// Refuses durations a run cannot use: a maximum of 0 fails every run at its second record,
// negative ones mean nothing, and in the non-cyclic sampling modes the warm-up is the shortest
// measuring time, so 0 would let a run pass after two records.
void checkDurations(const TestParameters& params)
{
    const int mode = params.productMode;
    const bool sampling = params.measurementMethod == SamplingMethod;
    if (params.maximumMeasurementDurationInMs <= 0)
        THROW_ERROR(QStringLiteral("invalid maximum measurement duration: %1").arg(params.maximumMeasurementDurationInMs));
    // Sampling in the limited duration mode builds no phase, so its warm-up value is not looked
    // at. The other combinations pass it to one.
    const bool hasWarmUp = !sampling || mode != LimitedDurationMode;
    const bool warmUpIsMinimum = sampling && (mode == NonCyclicMode || mode == NonCyclicVaryingPowerMode);
    // A warm-up of 0 is refused only where it is the minimum. For direct reading it is accepted,
    // and the fixed phase then completes at its first record.
    if ((hasWarmUp && params.warmUpDurationInMs < 0) || (warmUpIsMinimum && params.warmUpDurationInMs == 0))
        THROW_ERROR(QStringLiteral("invalid warm-up duration: %1").arg(params.warmUpDurationInMs));
    if (sampling && mode == CyclicMode && params.cycleDurationForCyclicModeInMs <= 0)
        THROW_ERROR(QStringLiteral("invalid cycle duration: %1").arg(params.cycleDurationForCyclicModeInMs));
}

// A rated value that is not a number above 0, the instrument's not-a-number code included.
bool isRatedValue(float value)
{
    // isfinite() rules out NaN and infinities, the comparison zero and negative values.
    return std::isfinite(value) && value > 0.0f && !isNotANumberCode(value);
}

// Refuses a rated supply that is not a number above 0: against it every reading would pass, or
// every one fail, alike.
void checkRatedSupply(const TestParameters& params)
{
    const float voltage = params.powerSupplyDetails.ratedVoltage();
    const float frequency = params.powerSupplyDetails.ratedFrequency();
    if (!isRatedValue(voltage))
        THROW_ERROR(QStringLiteral("invalid rated voltage: %1").arg(texts::general(voltage)));
    if (!isRatedValue(frequency))
        THROW_ERROR(QStringLiteral("invalid rated frequency: %1").arg(texts::general(frequency)));
}

// The product mode matters only for sampling; direct and average reading build the same tests
// whatever it holds.
std::unique_ptr<ICompositeMeasurementTest> buildMethodTests(const TestParameters& params, float limit)
{
    constexpr int channel = 0;
    const int64_t warmUp = params.warmUpDurationInMs;
    switch (params.measurementMethod) {
    case DirectMeterReadingMethod: {
        auto root = std::make_unique<DirectReadingMethodTest>();
        // Both tests hold this one object, through which the stability verdict reaches the limits
        // test. The stability test is added first so that powerStable already speaks for the
        // current record when the limits are judged.
        auto phases = PDirectReadingPhases::create();
        phases->warmUp = QSharedPointer<FixedMeasurementPhase>::create(warmUp);
        // The plain base phase has no duration and does not complete by itself.
        phases->measurement = QSharedPointer<IMeasurementPhase>::create();
        add(*root, new DirectReadingPowerStabilityTest(channel, phases));
        add(*root, new DirectReadingPowerLimitsTest(channel, limit, phases));
        return root;
    }
    case AverageReadingMethod: {
        auto root = std::make_unique<AverageReadingMethodTest>();
        const QSharedPointer<IMeasurementPhase> phase = QSharedPointer<FixedMeasurementPhase>::create(warmUp);
        add(*root, new AverageReadingPowerStabilityTest(channel, phase));
        add(*root, new AverageReadingPowerLimitsTest(channel, limit, phase));
        return root;
    }
    // Sampling is the one method that goes on past this switch; the others have returned or
    // thrown.
    case SamplingMethod:
        break;
    default:
        THROW_ERROR(QStringLiteral("invalid measurement method: %1").arg(params.measurementMethod));
    }

    auto root = std::make_unique<SamplingMethodTest>();
    switch (params.productMode) {
    case NonCyclicMode:
    case NonCyclicVaryingPowerMode: {
        const QSharedPointer<IMeasurementPhase> phase = QSharedPointer<MinimumMeasurementPhase>::create(warmUp);
        add(*root, new SamplingNonCyclicPowerStabilityTest(channel, phase));
        // The varying power mode keeps the plain stability test and adds a second one on the same
        // phase.
        if (params.productMode == NonCyclicVaryingPowerMode)
            add(*root, new SamplingNonCyclicVaryingPowerStabilityTest(channel, phase));
        add(*root, new SamplingNonCyclicPowerLimitsTest(channel, limit, phase));
        return root;
    }
    case CyclicMode: {
        const QSharedPointer<IMeasurementPhase> phase = QSharedPointer<FixedMeasurementPhase>::create(warmUp);
        add(*root, new SamplingCyclicPowerStabilityTest(channel, phase));
        add(*root, new SamplingCyclicPowerLimitsTest(channel, limit, phase));
        return root;
    }
    case LimitedDurationMode:
        // These two tests take no phase; the length of such a run is judged by the duration test
        // that build() adds.
        add(*root, new SamplingLimitedDurationPowerLimitsTest(channel, limit));
        add(*root, new SamplingLimitedDurationEnergyTest(channel));
        return root;
    default:
        THROW_ERROR("invalid product mode selected");
    }
}

} // namespace

ITestBuilder::~ITestBuilder() = default;

ICompositeMeasurementTest* ITestBuilder::build(const TestParameters& params)
{
    const float limit = regulationLimitWatts(static_cast<RegulationLimit>(params.regulationLimit));
    // A NaN has to stop here: every ordered comparison with it is false, so no power would ever
    // count as at or above the limit.
    if (std::isnan(limit))
        THROW_ERROR("illegal power limit selected");

    // The method and mode are judged first, so their messages come before the durations' and
    // the rated supply's.
    std::unique_ptr<ICompositeMeasurementTest> root = buildMethodTests(params, limit);
    // A throw from here on destroys the root and, with it, the tests it already owns.
    checkDurations(params);
    checkRatedSupply(params);

    constexpr int channel = 0;
    // The group arrives with its children in place; adding it points its whole subtree at this
    // root's record facts.
    add(*root, createSupplyTests(channel, params));
    add(*root, createRangeTests(channel, params));
    // The same parameter has two meanings. With 3600000 ms, the limited duration mode stays
    // unfinished before the hour and asks for the stop from then on, while the other modes fail
    // past the hour. The mode is read here for every method, not just for sampling.
    if (params.productMode == LimitedDurationMode)
        add(*root, new MinimumMeasurementDurationTest(params.maximumMeasurementDurationInMs));
    else
        add(*root, new MaximumMeasurementDurationTest(params.maximumMeasurementDurationInMs));
    add(*root, new MonitoredValuesTest(channel));
    // The caller gets the root as a raw pointer and owns the whole tree from here on.
    return root.release();
}

ICompositeMeasurementTest* ITestBuilder::createSupplyTests(int channel, const TestParameters& params)
{
    // Owned here until it is filled, so a throw while adding a test frees the group as well.
    auto group = std::make_unique<SupplyVoltageTest>();
    add(*group, new SupplyUtrmsTest(channel, params.powerSupplyDetails.ratedVoltage()));
    add(*group, new SupplyFrequencyTest(channel, params.powerSupplyDetails.ratedFrequency()));
    add(*group, new SupplyMinimumCrestFactorTest(channel));
    add(*group, new SupplyMaximumCrestFactorTest(channel));
    add(*group, new SupplyUthd13Test(channel));
    return group.release();
}

// The parameters stay unnamed because the range tests need only the channel.
ICompositeMeasurementTest* ITestBuilder::createRangeTests(int channel, const TestParameters&)
{
    auto group = std::make_unique<RangeUsageTest>();
    add(*group, new VoltageRangeUsageTest(channel));
    add(*group, new CurrentRangeUsageTest(channel));
    return group.release();
}

} // namespace didarad::standards
