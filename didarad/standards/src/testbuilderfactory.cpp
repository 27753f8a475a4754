/*
 * Turns the standard's number into a builder and runs it on the parameters; an unknown number
 * throws before any test is built.
 */
#include "didarad/standards/src/testbuilderfactory.h"

#include "didarad/common/src/standardtypes.h"
#include "gui/common/src/errormessage.h"

#include <memory>

namespace didarad::standards {

ITestBuilder* TestBuilderFactory::create(int measurementStandard)
{
    switch (measurementStandard) {
    // The European standard adopts the international one unchanged.
    case didarad::common::Iec62301_2011:
    case didarad::common::En50564_2011:
        return new ITestBuilder();
    default:
        THROW_ERROR("invalid measurement standard");
    }
}

ICompositeMeasurementTest* createTests(const didarad::model::TestParameters& params)
{
    // The builder is needed only for this call and is freed even when build() throws.
    const std::unique_ptr<ITestBuilder> builder(TestBuilderFactory::create(params.measurementStandard));
    return builder->build(params);
}

} // namespace didarad::standards
