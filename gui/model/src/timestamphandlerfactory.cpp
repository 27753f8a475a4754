/*
 * Chooses the timestamp handler for an instrument type: the four older types share
 * P7TimestampHandler, and P9 has its own.
 */
#include "gui/model/src/timestamphandlerfactory.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/model/src/p7timestamphandler.h"
#include "gui/model/src/p9timestamphandler.h"

#include <memory>

namespace gui::model {

ITimestampHandler* TimestampHandlerFactory::create(int tarvoType)
{
    // The smart pointer frees the validator if the switch ends in the error. release() gives it up
    // only in the branches that build a handler, which then receives the raw pointer.
    std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
        gui::measurand::MeasurandValidatorFactory::create(static_cast<gui::common::TarvoType>(tarvoType)));
    switch (tarvoType) {
    case gui::common::TarvoS1x:
    case gui::common::TarvoS1:
    case gui::common::TarvoM4:
    case gui::common::TarvoP7:
        return new P7TimestampHandler(validator.release());
    case gui::common::TarvoP9:
        return new P9TimestampHandler(validator.release());
    default:
        THROW_ERROR("unsupported device");
    }
}

} // namespace gui::model
