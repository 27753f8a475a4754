/*
 * Ties the device list, the remembered device and the searches to the one ComController. The
 * connectDevice() overloads end in openDevice(), which has the controller make the connection,
 * stores the device in the settings and then emits deviceConnected(); reconnectLastUsedDevice()
 * gets there from the stored XML, after a short probe if the device is serial. Searches run in
 * threads of their own and fill m_deviceModel, and m_search marks the one whose results still
 * count. Exceptions from opening, closing or loading end here as a log line or a signal.
 */
#include "gui/controller/src/comconnector.h"

#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/icomhal.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/searchcom/src/connectionparameterfactory.h"

#include <QDomDocument>
#include <QProgressBar>
#include <memory>

namespace gui::controller {

using gui::com::ConnectableDevice;
using gui::com::IConnectionParameters;
using gui::com::PConnectionParameters;
using gui::searchcom::Search;

namespace {

// Written together by saveLastUsedDevice(): the first holds the parameters as XML, the second the
// identification text of the same device.
const QString lastUsedDeviceKey = QStringLiteral("lastUsedDevice");
const QString lastUsedDeviceIdnKey = QStringLiteral("lastUsedDeviceIdn");

void log(int level, const QString& message)
{
    gui::common::Logger::instance()->log(level, message);
}

// Trimmed because the text is set into the middle or at the end of a log line, where a trailing
// line break would split it.
QString textOf(const std::exception& error)
{
    return QString::fromUtf8(error.what()).trimmed();
}

// Throws instead of returning null, so callers can use the settings without a check;
// loadLastUsedDevice() turns the exception into "nothing remembered".
GuiApplication& application()
{
    GuiApplication* application = GuiApplication::instance();
    if (!application)
        THROW_ERROR("no application object");
    return *application;
}

} // namespace

ComConnector::ComConnector(QSharedPointer<ComController> controller) : m_controller(std::move(controller)) {}

ComConnector::~ComConnector()
{
    // Here, while the device list still exists: the searches' threads report into it until they
    // have ended.
    const QList<Search*> searches = findChildren<Search*>(QString(), Qt::FindDirectChildrenOnly);
    // QObject would delete its children too, but only after the members, m_deviceModel among them,
    // are gone. Going through the children instead of m_search also catches an aborted earlier
    // search that has not yet deleted itself.
    qDeleteAll(searches);
}

void ComConnector::connectDevice(const QModelIndex& index)
{
    // The device is held by value during the whole call: the attempt handles events while it
    // waits, and the list may change meanwhile.
    const ConnectableDevice device = m_deviceModel.data(index, Qt::UserRole).value<ConnectableDevice>();
    if (!device.connectionParameters()) {
        log(gui::common::Warning, QStringLiteral("no device to connect in row %1").arg(index.row()));
        return;
    }
    connectDevice(*device.connectionParameters());
}

void ComConnector::connectDevice(PConnectionParameters connParams)
{
    if (!connParams) {
        log(gui::common::Warning, QStringLiteral("no connection parameters to connect"));
        return;
    }
    connectDevice(*connParams);
}

void ComConnector::connectDevice(const IConnectionParameters& connParams)
{
    openDevice(connParams, false);
}

void ComConnector::openDevice(const IConnectionParameters& connParams, bool silent)
{
    // Asked again while the window waits for an instrument (a search that ends as the operator
    // presses Connect): the attempt under way stands.
    if (m_controller->isConnecting()) {
        log(gui::common::Info, QStringLiteral("not connecting '%1': another connection is being made").arg(connParams.describe()));
        return;
    }
    try {
        // The order of the tests matters: connectionParameters() throws when there is no worker,
        // so isConnected() comes first. The guard is asked last, and only when an open connection
        // would really be replaced; choosing the device that is already open does not ask it.
        if (m_switchGuard && m_controller->isConnected() && !m_controller->connectionParameters().equals(connParams)
            && !m_switchGuard(connParams)) {
            log(gui::common::Info, QStringLiteral("not connecting '%1': the open connection stays").arg(connParams.describe()));
            return;
        }
        // Returns at once when these parameters are already open, and otherwise waits in an event
        // loop. A failure arrives as an exception, so the lines below run with an open connection.
        m_controller->setupCommunication(connParams);
        const IConnectionParameters& open = m_controller->connectionParameters();
        const gui::common::ScpiIdn idn = m_controller->deviceIdn();
        saveLastUsedDevice(open, idn.idn());
        // A copy: the open parameters go with the connection.
        emit deviceConnected(ConnectableDevice(PConnectionParameters(gui::com::cloneConnectionParameters(open)), idn));
    } catch (const std::exception& e) {
        // Reached also when the connection opened but a later step failed, for example storing the
        // settings: closing it here keeps a reported error from leaving a connected device behind.
        // After an attempt that never connected, this call does nothing.
        try {
            m_controller->tearDownCommunication();
        } catch (const std::exception& down) {
            log(gui::common::Error, QStringLiteral("closing the failed connection: %1").arg(textOf(down)));
        }
        if (silent)
            log(gui::common::Info, QStringLiteral("reconnecting the last used device failed: %1").arg(textOf(e)));
        else
            emit deviceConnectionError(PConnectionParameters(gui::com::cloneConnectionParameters(connParams)));
    }
}

void ComConnector::saveCurrentDevice()
{
    if (m_controller->isConnected())
        saveLastUsedDevice(m_controller->connectionParameters(), m_controller->deviceIdn().idn());
}

// Stores a root "connectionParameters" with one child, whose tag is the parameters' own tagName().
// loadLastUsedDevice() hands that first child to the factory, so the nesting must stay the same in
// both.
void ComConnector::saveLastUsedDevice(const IConnectionParameters& connParams, const QString& idn)
{
    QDomDocument document(QStringLiteral("device"));
    QDomElement root = document.createElement(QStringLiteral("connectionParameters"));
    document.appendChild(root);
    QDomElement element = document.createElement(connParams.tagName());
    connParams.serializeChecked(element);
    root.appendChild(element);

    qsizetype replaced = 0;
    const QString text = gui::common::documentText(document, 1, replaced);
    if (replaced > 0)
        log(gui::common::Warning,
            QStringLiteral("last used device: %1 characters that XML cannot hold stored as U+FFFD").arg(replaced));
    // One write: a program ended between two would leave the device with another's identification.
    application().setSettingValues({{lastUsedDeviceKey, text}, {lastUsedDeviceIdnKey, idn}});
}

PConnectionParameters ComConnector::loadLastUsedDevice() const
{
    // A damaged setting must not keep the program from starting: whatever fails is logged and
    // reads as nothing remembered. The setting is read at every start more than once: a damage
    // already told is not told again.
    QString text;
    // Logs a message unless the same text was the last one reported, and returns null for the
    // caller to pass on. For example, two loads of one broken text give one log line; a different
    // broken text gives a new one. If reading the setting itself throws, the text is still empty
    // and is remembered as such.
    const auto damaged = [&](const QString& message) {
        const size_t fingerprint = qHash(text);
        if (m_reportedDamage != fingerprint)
            log(gui::common::Error, message);
        m_reportedDamage = fingerprint;
        return nullptr;
    };
    try {
        text = application().settingValue(lastUsedDeviceKey, QString()).toString();
        if (text.isEmpty())
            return damaged(QStringLiteral("error loading from setting (last used device): empty"));
        QDomDocument document;
        QString reason;
        if (!gui::common::parseXmlDocument(document, text, &reason))
            return damaged(QStringLiteral("error parsing XML from setting (last used device): ") + reason);
        const QDomElement element = document.documentElement().firstChildElement();
        PConnectionParameters parameters(gui::com::connectionParameterFactory().create(element));
        // A good load forgets the damage, so the same broken text would be logged again if it came
        // back later.
        m_reportedDamage.reset();
        log(gui::common::Info, QStringLiteral("loaded last used device: ") + parameters->describe());
        return parameters;
    } catch (const std::exception& e) {
        return damaged(QStringLiteral("error loading from setting (last used device): %1").arg(textOf(e)));
    }
}

// The default ScpiIdn returned after an error is the same invalid value that the controller uses
// for "not connected".
gui::common::ScpiIdn ComConnector::lastUsedDeviceIdn() const
{
    try {
        return gui::common::ScpiIdn(application().settingValue(lastUsedDeviceIdnKey, QString()).toString().toLatin1());
    } catch (const base::ErrorMessage&) {
        return gui::common::ScpiIdn();
    }
}

void ComConnector::reconnectLastUsedDevice(bool silent)
{
    // Loaded before the connection is checked, so a damaged setting is logged even when there is
    // nothing to reconnect.
    const PConnectionParameters stored = loadLastUsedDevice();
    if (!stored || m_controller->isConnected())
        return;
    // Other connection types skip the probe and go straight to openDevice(), whose own attempt
    // then decides.
    if (stored->connectionType() == gui::com::ConnectionTypeRS232) {
        const QString failure = probeSerialDevice(*stored);
        if (!failure.isEmpty()) {
            if (silent)
                log(gui::common::Info, QStringLiteral("reconnecting the last used device failed: %1: %2")
                                           .arg(stored->describe(), failure));
            else
                emit deviceConnectionError(stored);
            return;
        }
    }
    // Uses the stored parameters with their own flow control; the probe changed only its copy.
    openDevice(*stored, silent);
}

// Tries the port with a link of its own, which is destroyed on every return and so is gone before
// openDevice() starts the real connection. Failures, exceptions included, come back as text, so
// the caller needs just one test: empty means answered.
QString ComConnector::probeSerialDevice(const IConnectionParameters& connParams) const
{
    const auto* serial = dynamic_cast<const gui::com::ConnectionParametersRS232*>(&connParams);
    if (!serial)
        return QStringLiteral("no serial port parameters");
    // The instrument answers whatever handshake it was remembered with set to.
    gui::com::ConnectionParametersRS232 probe(*serial);
    probe.setFlowControl(gui::com::RS232NoFlowControl);
    try {
        const std::unique_ptr<gui::com::IComHAL> link(gui::com::createComHAL(probe));
        if (!link->connect(probe))
            return QStringLiteral("the port does not open");
        link->flushInput();
        // The limits of 1000 here and 5000 for the reply are milliseconds; together they make up
        // the wait of about 6 s. Input was flushed before the query so that leftover bytes are not
        // taken for the reply.
        if (link->write(QByteArrayLiteral("*idn?\n"), 1000) == 0)
            return QStringLiteral("the query could not be written");
        QByteArray reply(100, '\0');
        if (link->readUntil(reply, 5000, '\n') == 0)
            return QStringLiteral("no reply");
        // What the reply says is not looked at: any line that comes back counts as an answer.
        return QString();
    } catch (const std::exception& e) {
        return textOf(e);
    }
}

void ComConnector::disconnectDevice()
{
    // After a failed attempt the controller still knows its parameters; that is no device to
    // report.
    if (!m_controller->isConnected()) {
        log(gui::common::Debug, QStringLiteral("disconnect: no device connected"));
        return;
    }
    // Filled before the close, because tearing down clears the identification as well. If either
    // step throws, no deviceDisconnected() is emitted.
    ConnectableDevice device;
    try {
        // The open parameters go with the connection.
        device = ConnectableDevice(PConnectionParameters(gui::com::cloneConnectionParameters(m_controller->connectionParameters())),
                                   m_controller->deviceIdn());
        m_controller->tearDownCommunication();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("disconnecting the device failed: %1").arg(textOf(e)));
        return;
    }
    emit deviceDisconnected(device);
}

Search* ComConnector::startSearch(QProgressBar* progressBar)
{
    // The old search is told to stop but not waited for, so two may run side by side for a while.
    // Setting m_search to the new one below is what shuts out late results of the old.
    if (m_search && m_search->isRunning()) {
        log(gui::common::Info, QStringLiteral("device search aborted: a new search starts"));
        m_search->abort();
    }
    m_deviceModel.setDevices({});

    Search* search = m_detectors ? new Search(m_detectors) : new Search();
    // Owned until it deletes itself, so that no search outlives the connector.
    search->setParent(this);
    m_search = search;
    if (progressBar) {
        // A range of 0..1 shows an empty bar until the number of interfaces is known. With 3
        // interfaces the maximum becomes 3 and the value climbs to it.
        progressBar->setRange(0, 1);
        progressBar->setValue(0);
        connect(search, &Search::interfacesToSearch, progressBar, &QProgressBar::setMaximum, Qt::QueuedConnection);
        connect(search, &Search::interfacesFinished, progressBar, &QProgressBar::setValue, Qt::QueuedConnection);
        // With nothing to search the range stays 0..0, which a bar shows as busy for ever.
        connect(search, &Search::searchFinished, progressBar, [progressBar] {
            if (progressBar->maximum() == 0) {
                progressBar->setRange(0, 1);
                progressBar->setValue(1);
            }
        }, Qt::QueuedConnection);
    }
    // Devices of an earlier search may still be on their way; the list is the latest search's.
    const QPointer<Search> guarded(search);
    // The guarded pointer turns null once its search is deleted, so a late device can neither
    // reach a dead object nor match a newer search.
    connect(search, &Search::deviceFound, this, [this, guarded](const ConnectableDevice& device) {
        if (guarded && guarded == m_search)
            m_deviceModel.addDevice(device);
    });
    connect(search, &Search::searchFinished, this, [this, guarded] { relaySearchFinished(guarded); }, Qt::QueuedConnection);
    // The search is deleted from the event loop after its thread has finished; m_search and
    // guarded then become null by themselves.
    connect(search, &QThread::finished, search, &QObject::deleteLater, Qt::QueuedConnection);
    search->start(QThread::InheritPriority);
    return search;
}

// Passes on the end of a search only if it is still the latest and was not aborted. A replaced
// search fails the first test, and one stopped without a successor fails the second.
void ComConnector::relaySearchFinished(const QPointer<Search>& search)
{
    if (!search || search != m_search)
        return;
    // The user has stopped it, often by choosing a device: connecting the first one found would
    // be a second connection.
    if (search->isAborted()) {
        log(gui::common::Info, QStringLiteral("device search aborted"));
        return;
    }
    emit searchFinished();
}

} // namespace gui::controller
