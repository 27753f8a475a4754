#include "gui/searchcom/src/connectabledevice.h"

namespace gui::com {

ConnectableDevice::ConnectableDevice() = default;

ConnectableDevice::ConnectableDevice(PConnectionParameters connectionParameters, gui::common::ScpiIdn idn)
    : m_connectionParameters(std::move(connectionParameters)), m_idn(std::move(idn))
{
}

namespace {
// Found devices cross threads in queued signals under this name; it must be known before any
// search starts. The constructors above keep this file linked wherever devices are made.
const int registeredDeviceType = qRegisterMetaType<gui::com::ConnectableDevice>("gui::com::ConnectableDevice");
} // namespace

} // namespace gui::com
