#pragma once

// Long recordings of a standby test (gui/record/tests/driftingrecording.h) with the columns the
// test tree of their test parameters asks a TarvoP7 for.

#include "gui/record/tests/driftingrecording.h"

#include "didarad/model/src/testparameters.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"

#include <memory>

namespace testsupport {

inline QList<gui::measurand::Measurand> treeMeasurands(const didarad::model::TestParameters& parameters)
{
    const std::unique_ptr<didarad::standards::ICompositeMeasurementTest> root(didarad::standards::createTests(parameters));
    const std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
        gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
    return validator->createMeasurands(root->measurandRequests());
}

} // namespace testsupport
