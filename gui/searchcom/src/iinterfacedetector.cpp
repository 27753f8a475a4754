/*
 * Supplies the defaults for a kind of interface: a trial open, a plain device detector, and the
 * relay of found devices through finalizeParameters(), which a subclass overrides to change what
 * is reported.
 */
#include "gui/searchcom/src/iinterfacedetector.h"

#include "gui/com/hal/src/icomhal.h"
#include "gui/searchcom/src/idevicedetector.h"

#include <memory>

namespace gui::searchcom {

IInterfaceDetector::IInterfaceDetector() = default;

IInterfaceDetector::~IInterfaceDetector() = default;

bool IInterfaceDetector::canOpen(gui::com::PConnectionParameters interface)
{
    const std::unique_ptr<gui::com::IComHAL> link(gui::com::createComHAL(*interface));
    const bool opened = link->connect(*interface);
    // Closed before the answer goes back, because the probe that follows opens a link of its own
    // to the same interface.
    link->disconnect();
    return opened;
}

IDeviceDetector* IInterfaceDetector::createDeviceDetector()
{
    return new IDeviceDetector();
}

gui::com::PConnectionParameters IInterfaceDetector::finalizeParameters(gui::com::PConnectionParameters parameters)
{
    return parameters;
}

void IInterfaceDetector::foundDevice(gui::com::ConnectableDevice device)
{
    emit deviceFound(gui::com::ConnectableDevice(finalizeParameters(device.connectionParameters()), device.idn()));
}

} // namespace gui::searchcom
