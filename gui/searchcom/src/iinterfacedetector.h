#pragma once

#include "gui/searchcom/src/connectabledevice.h"

#include <QList>
#include <QObject>

namespace gui::searchcom {

class IDeviceDetector;

// One kind of interface: which interfaces exist, whether one opens, which parameter sets are
// worth probing on it, and how a found instrument's parameters are reported. Listing, opening
// and making sets run in the kind's tester thread; foundDevice() and finalizeParameters() in
// the parameter-tester threads, several at once.
class IInterfaceDetector : public QObject
{
    Q_OBJECT

public:
    IInterfaceDetector();
    ~IInterfaceDetector() override;

    virtual QList<gui::com::PConnectionParameters> enumerateInterfaces() = 0;
    // Opens and closes the interface once through a link; false when it does not open.
    virtual bool canOpen(gui::com::PConnectionParameters interface);
    // The sets to probe, in probing order.
    virtual QList<gui::com::PConnectionParameters> makeParameterSets(gui::com::PConnectionParameters interface) = 0;
    // A new detector; the caller owns it.
    virtual IDeviceDetector* createDeviceDetector();
    // The parameters a found instrument is reported with; here unchanged.
    virtual gui::com::PConnectionParameters finalizeParameters(gui::com::PConnectionParameters parameters);

signals:
    void deviceFound(gui::com::ConnectableDevice device);

public slots:
    // Reports the device with finalizeParameters() applied to its parameters.
    void foundDevice(gui::com::ConnectableDevice device);
};

} // namespace gui::searchcom
