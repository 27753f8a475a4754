#pragma once

#include "didarad/model/src/testparameters.h"
#include "didarad/standards/src/itestbuilder.h"

namespace didarad::standards {

class TestBuilderFactory
{
public:
    // A new builder for the didarad::common::MeasurementStandard; the caller owns it. Throws
    // "invalid measurement standard" for any other number.
    static ITestBuilder* create(int measurementStandard);
};

// The test tree for the parameters; the caller owns it. Throws the builder's refusals.
ICompositeMeasurementTest* createTests(const didarad::model::TestParameters& params);

} // namespace didarad::standards
