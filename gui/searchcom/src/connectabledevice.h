#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"
#include "gui/common/src/scpiidn.h"

#include <QMetaType>

namespace gui::com {

// One instrument as the program talks about it: how to reach it and who it is. Copies share
// the parameters object; whoever needs parameters of its own clones them.
class ConnectableDevice
{
public:
    // Null parameters and an invalid identification.
    ConnectableDevice();
    ConnectableDevice(PConnectionParameters connectionParameters, gui::common::ScpiIdn idn);

    // May be null.
    const PConnectionParameters& connectionParameters() const { return m_connectionParameters; }
    // May be invalid.
    const gui::common::ScpiIdn& idn() const { return m_idn; }

private:
    PConnectionParameters m_connectionParameters;
    gui::common::ScpiIdn m_idn;
};

} // namespace gui::com

Q_DECLARE_METATYPE(gui::com::ConnectableDevice)
