#pragma once

#include "gui/com/hal/src/icomhal.h"
#include "gui/com/hal/src/iconnectionparameters.h"
#include "gui/com/multistream/src/demux.h"
#include "gui/com/multistream/src/mux.h"
#include "gui/com/multistream/src/streamfilter.h"
#include "gui/com/multistream/src/streamidmanager.h"
#include "gui/common/src/scpiidn.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

namespace gui::com {

// The worker of one instrument connection. The owner creates it, hands it the connection
// parameters, moves it into a QThread of its own and connects the thread's started() to run().
// From then on everything it does runs in that thread: it opens the link, identifies the
// instrument, switches it to its command language and the binary data format, and then polls
// the link, emitting completed lines and blocks per stream. Requests reach it as queued slot
// calls.
//
// Outcomes, each reported once per run():
// - finishedConnectionAttempt(): the open attempt is over. isConnected() tells success from
//   failure; a failure is announced by errorOccurred(reason) just before (errorString() gives
//   it too), the link is closed and the thread's event loop has been asked to quit.
// - errorOccurred(reason), fatalError(), stopped(): an error ended a running connection
//   (framing, checksum, sequence, parser, unknown stream, lost peer, a request that did not go
//   out whole). Everything emitted before stays delivered; the link is closed and the thread's
//   event loop has been asked to quit. The reason travels in the signal because an owner that
//   deletes the worker on stopped() cannot ask it afterwards.
// - stopped(): after stop(), the link was closed with "gtl\n"; the thread's event loop has
//   been asked to quit.
// So after any of them the owner only has to wait() for the thread, which ends promptly.
// What arrives before the first stream is set up answers nothing of this connection: it is logged
// and dropped.
// Closing the link is bounded (the link drains for at most about 2 s).
class ComObject : public QObject
{
    Q_OBJECT

public:
    // Makes the link for a set of parameters; the worker owns the result.
    using LinkFactory = std::function<IComHAL*(const IConnectionParameters&)>;

    ComObject();
    ~ComObject() override;

    // Called before the thread starts; refused (error) once run() has been called.
    void setConnectionParameters(const IConnectionParameters& parameters);
    // Replaces createComHAL, for links made elsewhere. Called before the thread starts.
    void setLinkFactory(LinkFactory factory);

    // Read by the owner after finishedConnectionAttempt(); safe from any thread.
    bool isConnected() const;
    gui::common::ScpiIdn deviceIdn() const;
    QSharedPointer<IStreamIdManager> streamIdManager() const;
    // The parameters of the open link; error "no device connected, cannot get parameters"
    // when no link is connected.
    const IConnectionParameters& connectionParameters() const;
    // Why the attempt failed or the connection ended; empty otherwise.
    QString errorString() const;

    // Asks the loop to end at its next pass; any thread.
    void stop();

    // The open attempt that run() makes first: opens the link, identifies the instrument,
    // switches language and data format and sets up the framing; emits
    // finishedConnectionAttempt() and returns isConnected(). Only once per worker: a further
    // attempt is refused (logged, false, no signal).
    bool openConnection();
    // One pass of the loop without its pause: delivers pending queued calls, makes one read
    // that does not wait, and emits every line and block that the bytes complete. Raises the
    // error that ends the connection, also one raised by a slot it delivered.
    void runPass();

signals:
    void finishedConnectionAttempt();
    void lineComplete(uint16_t streamId, QByteArray line);
    void blockComplete(uint16_t streamId, QByteArray block);
    void blockLineComplete(uint16_t streamId);
    void fatalError();
    void stopped();
    void errorOccurred(QString reason);

public slots:
    // openConnection(), then on success the loop until stop() or an error.
    void run();
    // A new binary filter for the stream, in block or line mode.
    void setupNewStream(uint16_t streamId, bool blockMode);
    // Ends the stream's continuous output ("cont off\n" for that stream).
    void resetStream(uint16_t streamId);
    // Frames the request for the stream and writes it whole within 1000 ms.
    void queryLine(uint16_t streamId, QByteArray request);

private:
    enum Phase { Idle, Opening, Running, Ended };

    bool openDevice(const IConnectionParameters& parameters);
    gui::common::ScpiIdn readIdn(QString* failure);
    bool writeWhole(const QByteArray& bytes, const QString& description);
    bool failAttempt(const QString& reason);
    void dropLink() noexcept;
    void endThread();
    void endWithError(const QString& reason);
    void loop();
    void demultiplex();
    void dispatch(uint16_t streamId);
    bool dropLateIdentification(uint16_t streamId);
    void logStray(uint16_t streamId, const QByteArray& stray);
    void drainFilter(uint16_t streamId, IFilter& filter);
    void sendQuery(uint16_t streamId, const QByteArray& request);
    void rememberSlotError(std::exception_ptr error);
    void throwSlotError();
    void setErrorString(const QString& text);

    gui::common::ScpiIdn m_idn;
    // The identification line as read; copies of it ahead of the first answer are late replies.
    QByteArray m_idnLine;
    bool m_answered = false;
    std::atomic<bool> m_stop{false};
    QSharedPointer<IComHAL> m_link;
    QByteArray m_receiveBuffer;
    QScopedPointer<IMux> m_mux;
    QScopedPointer<IDemux> m_demux;
    QSharedPointer<IStreamIdManager> m_streamIdManager;
    QHash<uint16_t, QSharedPointer<IFilter>> m_filters;
    QSharedPointer<IConnectionParameters> m_parameters;

    LinkFactory m_linkFactory;
    // The open link's parameters, kept beyond the link so a reader never sees them vanish.
    QSharedPointer<IConnectionParameters> m_linkParameters;
    std::atomic<int> m_phase{Idle};
    std::atomic<bool> m_connected{false};
    QByteArray m_readBuffer;
    std::exception_ptr m_slotError;
    // Guards what the owner reads from another thread.
    mutable QMutex m_resultMutex;
    QString m_errorString;
};

} // namespace gui::com
