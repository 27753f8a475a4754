#pragma once

#include "didarad/model/src/testparameters.h"
#include "didarad/standards/src/icompositemeasurementtest.h"

namespace didarad::standards {

// Turns test parameters into the tree of tests that judges a measurement: the method's tests
// (the root), then the supply, range usage, duration and monitored-value tests. Keeps no state.
class ITestBuilder
{
public:
    virtual ~ITestBuilder();

    // A new tree; the caller owns it. Throws for a choice, duration or rated supply the tree
    // cannot judge with, and then leaves nothing built.
    virtual ICompositeMeasurementTest* build(const didarad::model::TestParameters& params);
    // A new supply voltage group judging against the parameters' rated supply.
    virtual ICompositeMeasurementTest* createSupplyTests(int channel, const didarad::model::TestParameters& params);
    // A new range usage group.
    virtual ICompositeMeasurementTest* createRangeTests(int channel, const didarad::model::TestParameters& params);
};

} // namespace didarad::standards
