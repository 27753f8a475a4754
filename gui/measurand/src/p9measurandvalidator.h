#pragma once

#include "gui/measurand/src/imeasurandvalidator.h"

namespace gui::measurand {

// The 106 symbols of the P9 instrument generation.
class P9MeasurandValidator : public IMeasurandValidator
{
public:
    P9MeasurandValidator();

    bool fill() override;
};

} // namespace gui::measurand
