#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"
#include "gui/common/src/scpiidn.h"
#include "gui/model/src/imodel.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>

namespace gui::com {
class ComObject;
}
namespace gui::model {
class ComAdapter;
}

namespace gui::controller {

// Owns the one instrument connection of the application: its communication thread and worker,
// the ComAdapter of the open connection, and the acquisition models registered by name, each of
// which gets the adapter of the current connection.
class ComController : public QObject
{
    Q_OBJECT

public:
    // How long the program waits for a communication thread to end once its worker was told to
    // stop: beyond the longest open attempt and link close, each bounded by the link.
    static constexpr int threadEndLimitMs = 30000;

    ComController();
    ~ComController() override;

    void insertModel(QString name, model::PModel model);
    bool isConnected() const;
    // An attempt waits for the instrument in an event loop of its own, which may bring another.
    bool isConnecting() const { return m_connecting; }
    bool containsModel(QString name) const;
    model::PModel model(QString name) const;
    gui::common::ScpiIdn deviceIdn() const;
    int deviceType() const;
    const com::IConnectionParameters& connectionParameters() const;
    // The adapter of the open connection; null when not connected.
    QSharedPointer<model::ComAdapter> comAdapter() const { return m_comAdapter; }

public slots:
    // Waits, without user input, for the attempt; raises "Error opening device %1." on failure.
    void setupCommunication(const com::IConnectionParameters& connParams);
    void tearDownCommunication();
    void addModel(QString name, model::PModel model);
    void replaceModel(QString name, model::PModel model);
    void removeModel(QString name);
    void addOrReplaceModel(QString name, model::PModel model);

signals:
    // The running connection ended on an error of the instrument or the link (lost peer,
    // framing, checksum...); it has been torn down. The program goes on.
    void connectionLost(QString reason);

protected slots:
    void comThreadError();

private:
    // Ends the worker and its thread and forgets the connection; the models are left alone.
    void dropConnection();

    // Ends the thread of a failed attempt and deletes its worker.
    void releaseFailedAttempt();
    // Stops the worker, waits within threadEndLimitMs for its thread to end and forgets both; a
    // thread that does not end in time is logged and left to end on its own.
    void endWorker(const QString& what);

    QSharedPointer<QThread> m_comThread;
    com::ComObject* m_comObject = nullptr;
    QSharedPointer<model::ComAdapter> m_comAdapter;
    QHash<QString, model::PModel> m_models;
    gui::common::ScpiIdn m_idn;
    // Counts connection attempts, so that a late signal of an ended worker cannot act on a newer
    // connection.
    quint64 m_attempt = 0;
    bool m_connecting = false;
    QString m_lastError;
};

} // namespace gui::controller
