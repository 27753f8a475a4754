#pragma once

#include "gui/model/src/itimestamphandler.h"

namespace gui::model {

class TimestampHandlerFactory
{
public:
    // A new handler for the instrument type; the caller owns it. Throws "unsupported device".
    static ITimestampHandler* create(int tarvoType);
};

} // namespace gui::model
