/*
 * Carries bytes between one client at a time and a session, over TCP, a local socket or a
 * pseudo-terminal. SocketLink and PtyPort both report through the signals received and closed, so
 * Simulator can wire a new Session to either in begin() and take it apart in end(). While a link
 * is active, further sockets wait in their server's queue and pty bytes already read wait in
 * m_ptyHeld; end() schedules serveNext(), which picks the next client. A SocketLink lives for one
 * connection, whereas the PtyPort is reused, so its closed signal means that a client has gone,
 * not that the port has.
 */
#include "tools/simulator/src/links.h"

#include "tools/simulator/src/session.h"

#include <QAbstractSocket>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tarvosim {

namespace {

// Flushed at once, since stdout to a pipe is block buffered and a process waiting for the line
// would not see it.
void announce(const QString& line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

// How long a hang-up waits for the client to read what was written.
constexpr int kDrainMs = 3000;

} // namespace

// ---------------------------------------------------------------------------------------------

SocketLink::SocketLink(QIODevice* socket, QObject* parent)
    : Link(parent)
    , m_socket(socket)
{
    // The link owns the socket, which is destroyed with it.
    m_socket->setParent(this);
    connect(m_socket, &QIODevice::readyRead, this, &SocketLink::readAvailable);
    if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket)) {
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(tcp, &QTcpSocket::disconnected, this, &SocketLink::finish);
    } else if (auto* local = qobject_cast<QLocalSocket*>(m_socket)) {
        connect(local, &QLocalSocket::disconnected, this, &SocketLink::finish);
    }
}

// Called once the receiver's slots are connected. Bytes or a disconnect that came before the link
// existed have already been signalled to nobody, so both are looked up here.
void SocketLink::start()
{
    readAvailable();
    bool connected = true;
    if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket))
        connected = tcp->state() == QAbstractSocket::ConnectedState;
    else if (auto* local = qobject_cast<QLocalSocket*>(m_socket))
        connected = local->state() == QLocalSocket::ConnectedState;
    // Deferred to the event loop, so that closed() does not lead to end() while begin() is still
    // on the stack.
    if (!connected)
        QTimer::singleShot(0, this, &SocketLink::finish);
}

void SocketLink::readAvailable()
{
    if (m_closed)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
}

void SocketLink::write(const QByteArray& bytes)
{
    if (!m_closed)
        m_socket->write(bytes);
}

// An orderly disconnect lets the socket send its buffer first; with nothing left to send it may be
// unconnected on return, which finishes the link at once. The timer has the link as its context,
// so it dies with the link if the disconnect completes sooner.
void SocketLink::close()
{
    if (m_closed)
        return;
    // What was written goes out first; a client that does not read is cut off after a while.
    QTimer::singleShot(1000, this, [this] {
        if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket))
            tcp->abort();
        else if (auto* local = qobject_cast<QLocalSocket*>(m_socket))
            local->abort();
        // abort() may already have come here through the disconnected signal; m_closed turns the
        // second call into nothing.
        finish();
    });
    if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket)) {
        tcp->disconnectFromHost();
        if (tcp->state() == QAbstractSocket::UnconnectedState)
            finish();
    } else if (auto* local = qobject_cast<QLocalSocket*>(m_socket)) {
        local->disconnectFromServer();
        if (local->state() == QLocalSocket::UnconnectedState)
            finish();
    }
}

// Counts what waits in the socket's own buffer, not what the kernel has taken but the client has
// not read.
qint64 SocketLink::backlog() const
{
    return m_socket->bytesToWrite();
}

void SocketLink::finish()
{
    if (m_closed)
        return;
    // Set before the signal, so that a slot calling back into the link finds it closed and
    // closed() goes out once.
    m_closed = true;
    emit closed();
}

// ---------------------------------------------------------------------------------------------

PtyPort::PtyPort(const QString& path, QObject* parent)
    : Link(parent)
    , m_path(path)
{
    // Needed only without an inotify watch, when polling is the way to notice that a client has
    // opened the slave side.
    m_hangUpTimer = new QTimer(this);
    m_hangUpTimer->setInterval(10);
    connect(m_hangUpTimer, &QTimer::timeout, this, &PtyPort::pollHangUp);
    m_drainTimer = new QTimer(this);
    m_drainTimer->setInterval(2);
    connect(m_drainTimer, &QTimer::timeout, this, &PtyPort::drain);
}

PtyPort::~PtyPort()
{
    release();
}

bool PtyPort::open(QString& error)
{
    // Non-blocking, because the read and write loops run until EAGAIN; O_NOCTTY keeps the terminal
    // from becoming the process's controlling one.
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        // errno is turned into text before ::close() can overwrite it.
        error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const char* slave = ptsname(fd);
    termios settings{};
    if (!slave || tcgetattr(fd, &settings) != 0) {
        error = QStringLiteral("cannot set up the pseudo-terminal");
        ::close(fd);
        return false;
    }
    // Raw, so that the client's bytes arrive as they were written, line feeds included.
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);

    // Watched before the path leads to it, so that no client open goes unseen.
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Without a watch the port still works: m_watch at -1 selects the fallback through read errors
    // and pollHangUp().
    if (m_watch >= 0 && inotify_add_watch(m_watch, slave, IN_OPEN | IN_CLOSE) < 0) {
        ::close(m_watch);
        m_watch = -1;
    }
    m_clients = 0;

    const QByteArray path = QFile::encodeName(m_path);
    const QFileInfo existing(m_path);
    // exists() follows links, so a dangling link left by an earlier run passes and is replaced,
    // while a real file or directory is refused.
    if (existing.exists() && !existing.isSymLink()) {
        error = QStringLiteral("'%1' exists and is no symbolic link").arg(m_path);
        ::close(fd);
        // The new descriptor is not in m_fd yet, so it is closed separately and release() has just
        // the watch to clear.
        release();
        return false;
    }
    // Replaced in one step: a client never finds the path missing.
    const QByteArray temporary = path + ".tarvosim-" + QByteArray::number(qint64(::getpid()));
    ::unlink(temporary.constData());
    // The temporary name lies beside the path because rename() works within one file system. For
    // the path /tmp/meter and process 4711 it is /tmp/meter.tarvosim-4711.
    if (::symlink(slave, temporary.constData()) != 0 || ::rename(temporary.constData(), path.constData()) != 0) {
        error = QStringLiteral("cannot link '%1': %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(temporary.constData());
        ::close(fd);
        release();
        return false;
    }
    m_slave = QString::fromLocal8Bit(slave);
    m_fd = fd;
    // Watched, the port waits for a client's open; otherwise the first read tells.
    m_hungUp = m_watch >= 0;
    m_output.clear();
    if (m_watch >= 0) {
        m_watchNotifier = new QSocketNotifier(m_watch, QSocketNotifier::Read, this);
        connect(m_watchNotifier, &QSocketNotifier::activated, this, &PtyPort::watchClients);
    }
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PtyPort::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PtyPort::writePending);
    // New notifiers start enabled, and an idle terminal is nearly always writable, so the write
    // notifier would fire without pause if it were not switched off here.
    updateNotifiers();
    return true;
}

// Notifiers go before the descriptors they watch. m_paused is left as it is, so a replaced
// terminal stays paused while another link is served.
void PtyPort::release()
{
    m_hangUpTimer->stop();
    m_drainTimer->stop();
    if (m_peer >= 0) {
        ::close(m_peer);
        m_peer = -1;
    }
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    delete m_watchNotifier;
    m_watchNotifier = nullptr;
    if (m_watch >= 0) {
        ::close(m_watch);
        m_watch = -1;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        // Only our own link is removed.
        if (QFileInfo(m_path).symLinkTarget() == m_slave)
            ::unlink(QFile::encodeName(m_path).constData());
    }
}

// Reading stops during a hang-up because the master would report an error over and over; writing
// is watched only while output is queued.
void PtyPort::updateNotifiers()
{
    if (m_readNotifier)
        m_readNotifier->setEnabled(!m_paused && !m_hungUp);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_hungUp && !m_output.isEmpty());
}

// Stops reading only: the client's bytes stay in the kernel, while queued output still goes out
// and the watch still sees opens and closes.
void PtyPort::setPaused(bool paused)
{
    m_paused = paused;
    updateNotifiers();
}

// Keeps m_clients as opens minus closes, since a client may hold several descriptors. Two opens
// and a close count 1, 2, 1 and the client is still there; the next close gives 0 and hangs up. An
// open later in the same batch then clears m_hungUp for the new client.
void PtyPort::watchClients()
{
    if (m_watch < 0)
        return;
    // Aligned because the events are read in place through an inotify_event pointer.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t offset = 0; offset < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length: a header and then len bytes of name, which is 0 for a watch
            // on the terminal itself.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_OPEN) {
                ++m_clients;
                if (m_hungUp) {
                    m_hungUp = false;
                    updateNotifiers();
                }
            }
            if ((event->mask & IN_CLOSE) && m_clients > 0 && --m_clients == 0)
                hangUp();
        }
    }
}

// Reads until the kernel has no more, so that one wake-up gives one received() with all the bytes.
void PtyPort::readAvailable()
{
    // A close and a new open are taken before the bytes, which may be the new client's.
    watchClients();
    if (m_hungUp)
        return;
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // EIO (or end of file): no client holds the slave side any more.
        if (!bytes.isEmpty())
            emit received(bytes);
        // The error outweighs the count. A close event still in the queue is then ignored by the
        // m_clients > 0 test.
        m_clients = 0;
        hangUp();
        return;
    }
    if (!bytes.isEmpty())
        emit received(bytes);
}

void PtyPort::write(const QByteArray& bytes)
{
    // A record for a client that has gone must not wait for the next one.
    watchClients();
    if (m_fd < 0 || m_hungUp)
        return;
    // Appended to what is still queued, so that bytes keep their order when an earlier write was
    // cut short.
    m_output += bytes;
    writePending();
}

// The kernel may take part of the output: of 10000 bytes queued, a write of 4096 leaves 5904. At
// EAGAIN the rest stays in m_output and updateNotifiers() arms the write notifier, which calls
// this again.
void PtyPort::writePending()
{
    while (!m_output.isEmpty() && m_fd >= 0) {
        const ssize_t n = ::write(m_fd, m_output.constData(), size_t(m_output.size()));
        if (n > 0) {
            m_output.remove(0, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        m_output.clear(); // the client is gone
        break;
    }
    updateNotifiers();
}

void PtyPort::hangUp()
{
    if (m_hungUp)
        return;
    // The watch and a failed read can both report the same departure; the flag lets just the first
    // through.
    m_hungUp = true;
    m_output.clear();
    // What the gone client left unread would be the next client's first bytes.
    tcflush(m_fd, TCOFLUSH);
    updateNotifiers();
    // Unwatched, the master reports a hang-up until a client opens the slave again.
    if (m_watch < 0)
        m_hangUpTimer->start();
    emit closed();
}

// Polls without waiting. Once POLLHUP is gone a client has opened the slave, so reading resumes
// and the timer stops.
void PtyPort::pollHangUp()
{
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, 0) < 0 || (entry.revents & POLLHUP))
        return;
    m_hangUpTimer->stop();
    m_hungUp = false;
    updateNotifiers();
}

// Hangs up on the client by giving the path a new terminal, after waiting for the output to be
// read. A second call during that wait does nothing, and with no client there is nothing to wait
// for.
void PtyPort::close()
{
    if (m_drainTimer->isActive())
        return;
    if (m_fd < 0 || m_hungUp) {
        replace();
        return;
    }
    // Closing the master drops what the client has not read yet, so the hang-up waits until it
    // has. Only a descriptor of the slave side tells (a poll also takes what the kernel has not
    // handed to the slave yet); its open counts as a client of the watch.
#ifdef TIOCGPTPEER
    m_peer = ::ioctl(m_fd, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
#endif
    // Opens the slave by name where the ioctl is missing or fails. If this fails too, only
    // m_output is waited for.
    if (m_peer < 0)
        m_peer = ::open(QFile::encodeName(m_slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    m_drainDeadline.setRemainingTime(kDrainMs);
    m_drainTimer->start();
    // Checked at once, so that a client which has read everything is not kept for a timer tick.
    drain();
}

// Output passes through m_output and then the slave's input queue; both must be empty. The poll
// looks at the queue without taking bytes from it.
bool PtyPort::clientHasUnread() const
{
    if (!m_output.isEmpty())
        return true;
    if (m_peer < 0)
        return false;
    pollfd entry{m_peer, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}

void PtyPort::drain()
{
    writePending();
    // This may hang up and emit closed() itself. The one from replace() then finds the pty no
    // longer active and just clears the held bytes.
    watchClients();
    // Besides the port's own descriptor of the slave side, none left: the client has gone.
    const bool clientGone = m_hungUp || (m_watch >= 0 && m_peer >= 0 && m_clients <= 1);
    // With one client descriptor and the port's own, m_clients is 2. It drops to 1 when the client
    // closes, and the wait ends even with bytes unread.
    if (clientHasUnread() && !clientGone && !m_drainDeadline.hasExpired())
        return;
    m_drainTimer->stop();
    replace();
}

void PtyPort::replace()
{
    // The new terminal takes the path before the old one goes, so that the path always leads
    // to a terminal.
    const int old = m_fd;
    // Cleared first, so that release() neither closes the old master nor removes the link, which
    // open() replaces. As the old terminal still exists, the new one gets another slave name.
    m_fd = -1;
    release();
    QString error;
    // On failure the port is left without a terminal and write() drops its bytes.
    if (!open(error)) {
        std::fprintf(stderr, "tarvosim: %s\n", qPrintable(error));
        std::fflush(stderr);
    }
    if (old >= 0)
        ::close(old);
    emit closed();
}

// ---------------------------------------------------------------------------------------------

Simulator::Simulator(const Options& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_clock(options.speed)
    , m_instrument(*options.model, options.conditions, options.profile.get())
{
}

// The session goes before the link, because its backlog probe holds a bare pointer to it. The pty
// port is a child of this object and is left to QObject.
Simulator::~Simulator()
{
    delete m_session;
    if (m_active && m_active != m_pty)
        delete m_active;
}

bool Simulator::start(QString& error)
{
    if (m_options.tcp) {
        m_tcp = new QTcpServer(this);
        if (!m_tcp->listen(QHostAddress::LocalHost, m_options.tcpPort)) {
            error = QStringLiteral("cannot listen on TCP port %1: %2").arg(m_options.tcpPort).arg(m_tcp->errorString());
            return false;
        }
        connect(m_tcp, &QTcpServer::newConnection, this, &Simulator::serveNext);
        // Read back from the server, since with port 0 the system picks a free one.
        announce(QStringLiteral("listening tcp 127.0.0.1:%1").arg(m_tcp->serverPort()));
    }
    if (!m_options.localName.isEmpty()) {
        m_local = new QLocalServer(this);
        // A socket file left by a process that crashed would make listen() fail.
        QLocalServer::removeServer(m_options.localName);
        if (!m_local->listen(m_options.localName)) {
            error = QStringLiteral("cannot listen on local socket '%1': %2").arg(m_options.localName, m_local->errorString());
            return false;
        }
        connect(m_local, &QLocalServer::newConnection, this, &Simulator::serveNext);
        announce(QStringLiteral("listening local %1").arg(m_options.localName));
    }
    if (!m_options.ptyPath.isEmpty()) {
        m_pty = new PtyPort(m_options.ptyPath, this);
        if (!m_pty->open(error))
            return false;
        connect(m_pty, &Link::received, this, &Simulator::ptyReceived);
        connect(m_pty, &Link::closed, this, &Simulator::ptyClosed);
        announce(QStringLiteral("listening pty %1").arg(m_options.ptyPath));
    }
    return true;
}

void Simulator::dropConnection()
{
    if (m_session)
        m_session->drop();
}

// Runs on a new connection and after each end. TCP comes before local sockets, and the pty gets
// its turn when neither has a client waiting.
void Simulator::serveNext()
{
    if (m_active)
        return;
    if (m_tcp && m_tcp->hasPendingConnections()) {
        begin(new SocketLink(m_tcp->nextPendingConnection(), this));
        return;
    }
    if (m_local && m_local->hasPendingConnections()) {
        begin(new SocketLink(m_local->nextPendingConnection(), this));
        return;
    }
    if (m_pty) {
        m_pty->setPaused(false);
        if (!m_ptyHeld.isEmpty()) {
            const QByteArray held = m_ptyHeld;
            m_ptyHeld.clear();
            ptyReceived(held);
        }
    }
}

// The order counts: m_active is set first to mark the simulator busy, and a socket is started
// last, since start() may deliver bytes at once and needs the session connected.
void Simulator::begin(Link* link)
{
    m_active = link;
    // Each connection sets the instrument clock to the wall time again; with clockFromZero it runs
    // on across connections.
    if (!m_options.clockFromZero)
        m_clock.start(Clock::wallClockUs());
    if (m_pty && link != m_pty)
        m_pty->setPaused(true);
    m_session = new Session(m_instrument, m_clock, m_options, this);
    m_session->setBacklogProbe([link] { return link->backlog(); });
    connect(m_session, &Session::send, link, &Link::write);
    // Closing from inside the session's own call chain would pull the session away under it.
    connect(m_session, &Session::dropLink, link, &Link::close, Qt::QueuedConnection);
    // The connection is kept for end() to remove: the pty port outlives its sessions and would
    // otherwise collect one such lambda per client.
    m_closedConnection = connect(link, &Link::closed, this, [this, link] { end(link); });
    // Pty bytes reach the session through ptyReceived(), which is connected for good, so
    // connecting them here would deliver them twice.
    if (link != m_pty) {
        connect(link, &Link::received, m_session, &Session::receive);
        static_cast<SocketLink*>(link)->start();
    }
}

void Simulator::end(Link* link)
{
    // For the pty both ptyClosed() and the lambda from begin() can lead here; the later one stops
    // at this test.
    if (link != m_active)
        return;
    disconnect(m_closedConnection);
    if (m_session) {
        // The session may be on the call stack: a send can go through PtyPort::write(),
        // watchClients() and hangUp() to closed() and so to here. It is therefore silenced now and
        // deleted from the event loop.
        m_session->disconnect();
        m_session->deleteLater();
    }
    if (link != m_pty)
        link->deleteLater();
    m_active = nullptr;
    // Deferred, so that the next connection does not begin inside the closing signal of the last.
    QTimer::singleShot(0, this, &Simulator::serveNext);
}

// A pty connection begins with the client's first bytes, not with its opening of the terminal.
void Simulator::ptyReceived(const QByteArray& bytes)
{
    if (!m_active)
        begin(m_pty);
    if (m_active == m_pty) {
        if (m_session)
            m_session->receive(bytes);
        return;
    }
    // Another link is being served: the pty waits its turn.
    m_ptyHeld += bytes;
    m_pty->setPaused(true);
}

// If the client leaves while another link is served, its held bytes go too; otherwise serveNext()
// would begin a connection for nobody.
void Simulator::ptyClosed()
{
    if (m_active == m_pty)
        end(m_pty);
    else
        m_ptyHeld.clear();
}

} // namespace tarvosim
