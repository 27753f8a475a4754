#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"
#include "gui/com/multistream/src/demux.h"
#include "gui/com/multistream/src/mux.h"
#include "gui/com/multistream/src/streamidmanager.h"
#include "gui/common/src/tarvotypes.h"

namespace gui::com {

// The wire format of a connection follows the instrument generation and, for the P9
// generation, the link kind: local sockets get the light framing, every other link the full
// one. Each function returns a new object owned by the caller; an instrument type outside
// the known generations raises "unsupported device".
IMux* createMux(const IConnectionParameters& linkParameters, gui::common::TarvoType type);
IDemux* createDemux(const IConnectionParameters& linkParameters, gui::common::TarvoType type);
IStreamIdManager* createStreamIdManager(gui::common::TarvoType type);

} // namespace gui::com
