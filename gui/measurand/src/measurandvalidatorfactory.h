#pragma once

#include "gui/common/src/tarvotypes.h"

namespace gui::measurand {

class IMeasurandValidator;

class MeasurandValidatorFactory
{
public:
    // A new validator for the model, owned by the caller; throws "unsupported device" for any
    // other type.
    static IMeasurandValidator* create(gui::common::TarvoType type);
};

} // namespace gui::measurand
