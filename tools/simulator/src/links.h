#pragma once

#include "tools/simulator/src/instrument.h"
#include "tools/simulator/src/options.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class QLocalServer;
class QSocketNotifier;
class QTcpServer;
class QTimer;

namespace tarvosim {

class Session;

// One connection of a client, whatever the link kind.
class Link : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void write(const QByteArray& bytes) = 0;
    // Ends the connection; closed() follows.
    virtual void close() = 0;
    // Bytes written but not yet delivered.
    virtual qint64 backlog() const = 0;

signals:
    void received(const QByteArray& bytes);
    void closed();
};

// A connection over a QTcpSocket or a QLocalSocket (owned).
class SocketLink : public Link {
    Q_OBJECT
public:
    explicit SocketLink(QIODevice* socket, QObject* parent = nullptr);
    void write(const QByteArray& bytes) override;
    void close() override;
    qint64 backlog() const override;
    // Delivers what arrived before anyone listened.
    void start();

private:
    void readAvailable();
    void finish();
    QIODevice* m_socket;
    bool m_closed = false;
};

// A pseudo-terminal in raw mode with a symbolic link to its slave side. Its connection begins
// with the first bytes a client writes and ends when the last client closes the slave (hang-up).
// The master side stops reporting a hang-up as soon as a client opens the slave again, so the
// opens and closes of the slave are watched (inotify); without a watch the master is polled.
class PtyPort : public Link {
    Q_OBJECT
public:
    explicit PtyPort(const QString& path, QObject* parent = nullptr);
    ~PtyPort() override;
    bool open(QString& error);
    void write(const QByteArray& bytes) override;
    // Hangs the client up once it has read what was written (kDrainMs at most): a new
    // pseudo-terminal takes the place of the old one at the path.
    void close() override;
    qint64 backlog() const override { return m_output.size(); }
    // While paused the port leaves the client's bytes unread.
    void setPaused(bool paused);

private:
    void readAvailable();
    void writePending();
    // Takes the opens and closes of the slave side that the watch has seen, in their order.
    void watchClients();
    void hangUp();
    void pollHangUp();
    void drain();
    bool clientHasUnread() const;
    void replace();
    void release();
    void updateNotifiers();
    QString m_path;
    QString m_slave;
    int m_fd = -1;
    int m_watch = -1;  // inotify descriptor watching the slave side; -1 without
    int m_clients = 0; // open descriptions of the slave side, as watched
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QSocketNotifier* m_watchNotifier = nullptr;
    QTimer* m_hangUpTimer = nullptr;
    // While the port hangs up: the slave side, held open to see what the client has not read.
    int m_peer = -1;
    QTimer* m_drainTimer = nullptr;
    QDeadlineTimer m_drainDeadline;
    QByteArray m_output;
    bool m_paused = false;
    bool m_hungUp = false;
};

// The instrument behind its links: one connection at a time, the next one once it has ended.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const Options& options, QObject* parent = nullptr);
    ~Simulator() override;
    // Opens every link of the options and prints one "listening ..." line for each.
    bool start(QString& error);
    // Closes the connection being served as the disconnect fault does; the instrument keeps its
    // settings for the next one.
    void dropConnection();

private:
    void serveNext();
    void begin(Link* link);
    void end(Link* link);
    void ptyReceived(const QByteArray& bytes);
    void ptyClosed();

    Options m_options;
    Clock m_clock;
    Instrument m_instrument;
    QTcpServer* m_tcp = nullptr;
    QLocalServer* m_local = nullptr;
    PtyPort* m_pty = nullptr;
    QByteArray m_ptyHeld;
    Link* m_active = nullptr;
    QPointer<Session> m_session;
    QMetaObject::Connection m_closedConnection;
};

} // namespace tarvosim
