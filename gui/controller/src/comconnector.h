#pragma once

#include "gui/controller/src/comcontroller.h"
#include "gui/controller/src/connectabledevicemodel.h"
#include "gui/searchcom/src/connectabledevice.h"
#include "gui/searchcom/src/search.h"

#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <functional>
#include <optional>

class QProgressBar;

namespace gui::controller {

// Opens and closes the instrument connection through the controller, remembers the last device
// that connected (settings "lastUsedDevice" and "lastUsedDeviceIdn"), reconnects it on request,
// runs device searches into its device list, and reports every outcome by a signal. Lives in
// the GUI thread; "connected" always means ComController::isConnected().
class ComConnector : public QObject
{
    Q_OBJECT

public:
    explicit ComConnector(QSharedPointer<ComController> controller);
    // Aborts a search that is still running and waits for the probes under way (a few seconds at
    // most).
    ~ComConnector() override;

    // The remembered parameters; null when nothing is remembered or the setting cannot be read
    // (logged at Error, once for the same setting).
    gui::com::PConnectionParameters loadLastUsedDevice() const;
    // Invalid when none is stored or the stored text is no identification.
    gui::common::ScpiIdn lastUsedDeviceIdn() const;
    // The devices of the latest search.
    ConnectableDeviceModel* deviceModel() { return &m_deviceModel; }

    // The interface kinds that searches started from now on probe; by default the serial ports
    // and the GPIB boards.
    void setSearchDetectors(gui::searchcom::Search::DetectorFactory detectors) { m_detectors = std::move(detectors); }

    // Asked before a connection to other parameters replaces the open one, whoever asked for it
    // (search list, reconnection, another part of the program); false keeps the open connection
    // and connects nothing. The guard may close the open connection itself first (what a
    // disconnection does besides closing it is the guard's). Without a guard any device may
    // replace it.
    using SwitchGuard = std::function<bool(const gui::com::IConnectionParameters& next)>;
    void setSwitchGuard(SwitchGuard guard) { m_switchGuard = std::move(guard); }

signals:
    // After a connection opened by connectDevice; both settings are written before. The
    // parameters are a copy of the open ones.
    void deviceConnected(gui::com::ConnectableDevice device);
    // After disconnectDevice() closed the connection; parameters cloned before the close.
    void deviceDisconnected(gui::com::ConnectableDevice device);
    // A connection attempt failed (the connection is torn down), or a remembered serial device
    // did not answer. Never from a silent reconnection.
    void deviceConnectionError(gui::com::PConnectionParameters connParams);
    // The latest search has ended without being aborted.
    void searchFinished();

public slots:
    // The device of that row of the device list; a row without one is logged at Warning.
    void connectDevice(const QModelIndex& index);
    // Null is logged at Warning.
    void connectDevice(gui::com::PConnectionParameters connParams);
    // Waits, without user input, for the attempt. Reopens nothing when these parameters are
    // already open, but writes the settings and reports the device again.
    void connectDevice(const gui::com::IConnectionParameters& connParams);
    // Remembers the connected device; nothing when none is.
    void saveCurrentDevice();
    // Nothing while connected. A remembered serial device is first asked for its identification
    // (blocks for up to about 6 s). Silent: a failure is only logged, at Info.
    void reconnectLastUsedDevice(bool silent = false);
    // Nothing but a Debug line when no device is connected.
    void disconnectDevice();
    // Empties the device list and starts a search that fills it, aborting one still running.
    // The bar, if given, shows its progress. The search deletes itself when it ends; the caller
    // may keep the pointer (guarded) to abort it.
    gui::searchcom::Search* startSearch(QProgressBar* progressBar = nullptr);

private:
    // A failure tears down and is reported, unless silent.
    void openDevice(const gui::com::IConnectionParameters& connParams, bool silent);
    // Asks for the identification on a copy without flow control; empty when a line came back,
    // else why not.
    QString probeSerialDevice(const gui::com::IConnectionParameters& connParams) const;
    void saveLastUsedDevice(const gui::com::IConnectionParameters& connParams, const QString& idn);
    void relaySearchFinished(const QPointer<gui::searchcom::Search>& search);

    QSharedPointer<ComController> m_controller;
    ConnectableDeviceModel m_deviceModel;
    gui::searchcom::Search::DetectorFactory m_detectors;
    SwitchGuard m_switchGuard;
    // The latest search; the device list belongs to it alone.
    QPointer<gui::searchcom::Search> m_search;
    // Of the damaged "lastUsedDevice" text logged last.
    mutable std::optional<size_t> m_reportedDamage;
};

} // namespace gui::controller
