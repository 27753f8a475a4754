/*
 * Maps an instrument model to a new validator holding its quantities; S1x, S1, M4 and P7 share one
 * table under different tags, while P9 has its own.
 */
#include "gui/measurand/src/measurandvalidatorfactory.h"

#include "gui/common/src/errormessage.h"
#include "gui/measurand/src/p7measurandvalidator.h"
#include "gui/measurand/src/p9measurandvalidator.h"

namespace gui::measurand {

IMeasurandValidator* MeasurandValidatorFactory::create(gui::common::TarvoType type)
{
    switch (type) {
    case gui::common::TarvoS1x:
        return new TarvoS1xMeasurandValidator();
    case gui::common::TarvoS1:
        return new TarvoS1MeasurandValidator();
    case gui::common::TarvoM4:
        return new TarvoM4MeasurandValidator();
    case gui::common::TarvoP7:
        return new TarvoP7MeasurandValidator();
    case gui::common::TarvoP9:
        return new P9MeasurandValidator();
    // Throwing instead of returning null means a caller that gets past this call holds a
    // validator.
    default:
        THROW_ERROR("unsupported device");
    }
}

} // namespace gui::measurand
