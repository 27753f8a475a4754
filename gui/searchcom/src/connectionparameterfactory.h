#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"
#include "gui/common/src/tpolymorphfactory.h"

namespace gui::com {

using ConnectionParameterFactory = gui::common::TPolymorphFactory<IConnectionParameters>;

// Enters the five kinds of link parameters under their element tags.
void registerConnectionParameterTypes(ConnectionParameterFactory& factory);

// Recreates stored link parameters from their element ("unregistered type: %1" for any other
// tag). Built on first use, from any thread; lives until the program ends.
const ConnectionParameterFactory& connectionParameterFactory();

} // namespace gui::com
