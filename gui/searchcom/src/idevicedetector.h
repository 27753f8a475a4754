#pragma once

#include "gui/searchcom/src/connectabledevice.h"

#include <QObject>
#include <exception>

namespace gui::com {
class IComHAL;
}

namespace gui::searchcom {

// The probe of one parameter set: opens a link, asks "*idn?\n", closes the link, and reports
// an instrument of a known model through deviceFound() before the link is closed. Used in
// one thread. A link failure (an exception from the link) leaves detect() with the link
// closed and released.
class IDeviceDetector : public QObject
{
    Q_OBJECT

public:
    IDeviceDetector();
    ~IDeviceDetector() override;

    // True when an instrument answered on these parameters (and was reported).
    virtual bool detect(gui::com::PConnectionParameters parameters);
    // The identification read through the open link: up to attempts + 1 queries while the
    // replies are no valid identification (each logged at Warning); invalid when a reply is
    // empty or none was valid.
    virtual gui::common::ScpiIdn judge(gui::com::IComHAL* link, int attempts);
    // The reply to one "*idn?\n" with its line feed, or empty: device clear, input dropped,
    // the query written within 1000 ms, a line of at most 1000 bytes read within 2000 ms.
    virtual QByteArray query(gui::com::IComHAL* link);

signals:
    void deviceFound(gui::com::ConnectableDevice device);
};

// A failure that ends the search on one interface, at Warning: "searching %1 failed: %2".
void logSearchFailure(const gui::com::IConnectionParameters& interface, const std::exception& error);

} // namespace gui::searchcom
