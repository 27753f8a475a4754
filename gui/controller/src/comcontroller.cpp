/*
 * Runs the instrument link in a worker object on its own thread and keeps the models supplied with
 * the adapter that talks to it. setupCommunication() creates thread and worker, waits in a local
 * event loop for the outcome, then wires worker, adapter and models together with queued
 * connections. A valid m_idn is the mark of an open connection; a thread with an invalid m_idn is
 * an attempt under way or the remains of a failed one, which the next setup or the destructor
 * clears. Every ending, wanted or not, goes through endWorker().
 */
#include "gui/controller/src/comcontroller.h"

#include "gui/com/src/comthread.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/model/src/comadapter.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QPointer>

#include <exception>

namespace gui::controller {

namespace {

// A thread that still runs may not be destroyed: it goes once it has finished.
void releaseThread(QThread* thread)
{
    // Used as the deleter of m_comThread. Qt ends the program when a running QThread is destroyed,
    // so after a timed-out wait in endWorker() the deletion is put off until the thread has
    // finished.
    if (!thread->isRunning()) {
        delete thread;
        return;
    }
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

} // namespace

ComController::ComController()
{
    gui::common::registerCommonMetaTypes();
}

ComController::~ComController()
{
    // An exception that left the destructor would end the program. The two calls complement each
    // other: the first closes an open connection, the second clears a failed attempt, and each
    // does nothing in the other's case.
    try {
        tearDownCommunication();
    } catch (const std::exception& e) {
        gui::common::Logger::instance()->log(gui::common::Error,
                                             QStringLiteral("closing the connection failed: %1").arg(QString::fromStdString(e.what()).trimmed()));
    }
    releaseFailedAttempt();
}

void ComController::releaseFailedAttempt()
{
    // A valid identification means the worker belongs to an open connection, which is
    // tearDownCommunication()'s to close.
    if (m_idn.isValid() || !m_comThread)
        return;
    // Its thread mostly runs an idle event loop, but an attempt whose wait was cut short may still
    // be opening the link or have entered its loop since.
    endWorker(QStringLiteral("of a failed connection attempt"));
}

// Stops the worker, ends its thread and forgets both. The order counts: the deletion is connected
// before stop() so that the signal is not missed, and stop() comes before quit() because the
// thread's event loop can end only after a running worker has returned to it.
void ComController::endWorker(const QString& what)
{
    QPointer<com::ComObject> worker(m_comObject);
    if (worker) {
        connect(m_comObject, &com::ComObject::stopped, m_comObject, &QObject::deleteLater);
        m_comObject->stop();
    }
    m_comThread->quit();
    // Once the thread has ended, nothing else uses the worker and it may be deleted from here; the
    // QPointer is null if deleteLater() was quicker. After a timeout the worker is left alone,
    // since its thread may still be inside it.
    if (m_comThread->wait(QDeadlineTimer(threadEndLimitMs))) {
        // A worker that had already ended on its own emitted stopped() before the connection above.
        if (worker)
            delete worker.data();
    } else {
        gui::common::Logger::instance()->log(gui::common::Error,
                                             QStringLiteral("the communication thread %1 did not end within %2 ms; it is "
                                                            "left to end on its own")
                                                 .arg(what)
                                                 .arg(threadEndLimitMs));
    }
    m_comObject = nullptr;
    m_comThread.reset();
}

void ComController::setupCommunication(const com::IConnectionParameters& connParams)
{
    // A second attempt would take the first one's worker from under its waiting loop.
    if (m_connecting)
        THROW_ERROR(QStringLiteral("a connection attempt is under way; not connecting %1").arg(connParams.describe()));
    // The same parameters keep the connection as it is, with its worker, adapter and streams;
    // different ones close it before the new attempt starts.
    if (m_idn.isValid()) {
        if (m_comObject && m_comObject->connectionParameters().equals(connParams))
            return;
        tearDownCommunication();
    }
    releaseFailedAttempt();

    m_comThread = QSharedPointer<QThread>(new QThread, releaseThread);
    m_comObject = new com::ComObject;
    m_comObject->moveToThread(m_comThread.data());
    // Queued reports of an earlier worker can arrive after the next has been set up. Each handler
    // keeps the number of its attempt: one from attempt 3 is ignored once m_attempt is 4, so it
    // cannot end the newer connection.
    const quint64 attempt = ++m_attempt;
    m_lastError.clear();
    connect(m_comObject, &com::ComObject::errorOccurred, this, [this, attempt](const QString& reason) {
        if (attempt == m_attempt)
            m_lastError = reason;
    }, Qt::QueuedConnection);
    connect(m_comObject, &com::ComObject::fatalError, this, [this, attempt] {
        if (attempt == m_attempt)
            comThreadError();
    }, Qt::QueuedConnection);
    m_comObject->setConnectionParameters(connParams);
    connect(m_comThread.data(), &QThread::started, m_comObject, &com::ComObject::run, Qt::QueuedConnection);

    bool reported = false;
    {
        // User input is held back during the wait, but timers and queued calls still run and could
        // ask for another connection; this flag makes such a call throw. The scope guard clears it
        // however the block is left.
        m_connecting = true;
        const auto attempted = qScopeGuard([this] { m_connecting = false; });
        QEventLoop loop;
        // Connected before the thread starts, so a quick answer is not lost. The loop is the
        // receiver, which ends the connection together with the local variables that the lambda
        // refers to.
        connect(m_comObject, &com::ComObject::finishedConnectionAttempt, &loop, [&reported, &loop] {
            reported = true;
            loop.quit();
        }, Qt::QueuedConnection);
        // A thread that ends without reporting must not leave the window waiting.
        connect(m_comThread.data(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        m_comThread->start();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    // The worker's state decides, not the report, which arrives for failures too.
    if (!m_comObject->isConnected()) {
        // The wait may have been ended from outside (the program quits) while the worker still
        // opens the link: whatever the instrument answers then, the worker ends at once.
        if (!reported && !m_comThread->isFinished())
            gui::common::Logger::instance()->log(gui::common::Warning,
                                                 QStringLiteral("connection attempt to %1 given up before it ended; its "
                                                                "worker is stopped")
                                                     .arg(connParams.describe()));
        // Worker and thread are kept for now, with m_idn still invalid. Until they are released,
        // connectionParameters() answers with those of the failed attempt, so it is no sign of a
        // connection.
        m_comObject->stop();
        THROW_ERROR(QStringLiteral("Error opening device %1.").arg(connParams.describe()));
    }

    // Deleted through the event loop because the adapter may be dropped while one of its own calls
    // is still running.
    m_comAdapter = QSharedPointer<model::ComAdapter>(new model::ComAdapter(m_comObject->streamIdManager()),
                                                     [](model::ComAdapter* adapter) { adapter->deleteLater(); });
    // From here on isConnected() is true and tearDownCommunication() has something to close.
    m_idn = m_comObject->deviceIdn();

    model::ComAdapter* adapter = m_comAdapter.data();
    connect(adapter, &model::ComAdapter::setupNewStream, m_comObject, &com::ComObject::setupNewStream, Qt::QueuedConnection);
    connect(adapter, &model::ComAdapter::resetStream, m_comObject, &com::ComObject::resetStream, Qt::QueuedConnection);
    connect(adapter, &model::ComAdapter::sendQuery, m_comObject, &com::ComObject::queryLine, Qt::QueuedConnection);
    // The adapter's reply slots are reached only through these connections.
    connect(m_comObject, SIGNAL(lineComplete(uint16_t,QByteArray)), adapter, SLOT(processLine(uint16_t,QByteArray)), Qt::QueuedConnection);
    // Connections by text are matched at run time: if a signature changes on either side, the
    // build still passes and Qt merely prints a warning, while replies stop arriving.
    connect(m_comObject, SIGNAL(blockComplete(uint16_t,QByteArray)), adapter, SLOT(processBlock(uint16_t,QByteArray)), Qt::QueuedConnection);
    connect(m_comObject, SIGNAL(blockLineComplete(uint16_t)), adapter, SLOT(processBlockLine(uint16_t)), Qt::QueuedConnection);

    // Iterates over a copy so that a model which adds or removes models during the call does not
    // disturb the loop; the other loops over the models do the same.
    const QHash<QString, model::PModel> models = m_models;
    for (const model::PModel& model : models)
        model->setComAdapter(adapter);
}

// Does nothing without a valid identification, so it can be called at any time, also after a
// failed attempt.
void ComController::tearDownCommunication()
{
    if (!m_idn.isValid())
        return;
    if (!m_comThread)
        THROW_ERROR("a valid IDN but no com thread running!?");

    // The connection goes whatever a model's stop meets.
    const QHash<QString, model::PModel> models = m_models;
    // The models stop while adapter and worker still exist. One that throws is logged and passed
    // over, so that the rest are stopped and the link is closed all the same.
    for (const model::PModel& model : models) {
        try {
            model->stopFetching(false);
        } catch (const std::exception& e) {
            gui::common::Logger::instance()->log(gui::common::Error,
                                                 QStringLiteral("stopping a model before the connection closes failed: %1")
                                                     .arg(QString::fromStdString(e.what()).trimmed()));
        }
    }
    dropConnection();
}

void ComController::dropConnection()
{
    if (!m_comThread)
        return;
    // The worker ends first, then the adapter goes, and the identification is cleared last:
    // isConnected() stays true until the others are gone.
    endWorker(QStringLiteral("of the connection"));
    m_comAdapter.reset();
    m_idn = gui::common::ScpiIdn();
}

void ComController::insertModel(QString name, model::PModel model)
{
    m_models.insert(name, model);
    // Without a connection this hands over null; setupCommunication() supplies the adapter later
    // to all models in the table.
    model->setComAdapter(m_comAdapter.data());
}

void ComController::addModel(QString name, model::PModel model)
{
    if (m_models.contains(name))
        THROW_ERROR(QStringLiteral("com controller already contains model '%1'").arg(name));
    insertModel(name, model);
}

// The name must already exist, otherwise removeModel() throws and nothing is inserted. addModel()
// demands the opposite, and addOrReplaceModel() accepts both.
void ComController::replaceModel(QString name, model::PModel model)
{
    removeModel(name);
    insertModel(name, model);
}

void ComController::removeModel(QString name)
{
    if (!m_models.contains(name))
        THROW_ERROR(QStringLiteral("com controller does not contain model '%1'").arg(name));
    // The model only leaves the table; later connections and closings no longer reach it.
    m_models.remove(name);
}

void ComController::addOrReplaceModel(QString name, model::PModel model)
{
    if (m_models.contains(name))
        gui::common::Logger::instance()->log(gui::common::Debug, QStringLiteral("com controller replace model '%1'").arg(name));
    insertModel(name, model);
}

// The worker has already stopped and closed its link; what is left is to forget the connection
// and tell the window. Records delivered before stay with their models.
void ComController::comThreadError()
{
    // A local copy, because a handler of connectionLost() may connect again, and
    // setupCommunication() clears m_lastError.
    const QString reason = m_lastError.isEmpty() ? QStringLiteral("unknown error") : m_lastError;
    gui::common::Logger* logger = gui::common::Logger::instance();
    logger->log(gui::common::Error, QStringLiteral("com thread fatal error: %1").arg(reason));
    // During an attempt the identification is not yet set; setupCommunication() reports that
    // failure itself, so there is no connection to call lost.
    if (!m_idn.isValid())
        return;
    const QHash<QString, model::PModel> models = m_models;
    for (const model::PModel& model : models) {
        try {
            model->stopFetching(false);
        } catch (const std::exception& e) {
            logger->log(gui::common::Error, QStringLiteral("stopping a model after the connection ended failed: %1")
                                                .arg(QString::fromStdString(e.what()).trimmed()));
        }
    }
    dropConnection();
    // Emitted last, so that receivers find isConnected() false and can start a new connection from
    // the handler.
    emit connectionLost(reason);
}

bool ComController::isConnected() const
{
    return m_idn.isValid();
}

bool ComController::containsModel(QString name) const
{
    return m_models.contains(name);
}

model::PModel ComController::model(QString name) const
{
    const auto it = m_models.constFind(name);
    if (it == m_models.constEnd())
        THROW_ERROR(QStringLiteral("com controller does not contain model '%1'").arg(name));
    return *it;
}

// A copy, which stays valid after the connection closes; a default, invalid one when nothing is
// connected.
gui::common::ScpiIdn ComController::deviceIdn() const
{
    return m_idn;
}

int ComController::deviceType() const
{
    return m_idn.tarvoType();
}

// The reference belongs to the worker and ends with it, so clone the parameters if they must
// outlive a teardown or a new setup. Throws when there is no worker.
const com::IConnectionParameters& ComController::connectionParameters() const
{
    if (!m_comObject)
        THROW_ERROR("no com thread available");
    return m_comObject->connectionParameters();
}

} // namespace gui::controller
