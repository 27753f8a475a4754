/*
 * Runs the TCP and the local-socket link through the same two templates, so both treat kept data
 * and a lost peer alike. A successful open() marks the link established; each read or write hands
 * the socket, the unread buffer and that mark to the templates. A write first moves received bytes
 * into the buffer, and a read empties the buffer before it turns to the socket, which keeps the
 * bytes in order. The mark turns a dead socket into one error and then plain zeros.
 */
#include "gui/com/hal/src/socketcomhal.h"

#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/common/src/errormessage.h"

#include <QHostAddress>
#include <algorithm>
#include <cstring>

namespace gui::com {

namespace {

// Runs at static initialisation; a queued signal connection looks the enum up by this name. The
// variable exists only to make the call.
const int registeredSocketErrorType = qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");

bool isConnected(const QTcpSocket& socket)
{
    return socket.state() == QAbstractSocket::ConnectedState;
}

bool isConnected(const QLocalSocket& socket)
{
    return socket.state() == QLocalSocket::ConnectedState;
}

// Without this the peer's close would look like an instrument that stays silent forever.
template <typename Socket>
void reportLostPeer(const Socket& socket, bool& established, const QString& description, bool disconnecting)
{
    if (!established || isConnected(socket))
        return;
    // Cleared before the error is raised, so the next call stops at the check above and returns 0.
    // During an own disconnect it is cleared without an error.
    established = false;
    if (!disconnecting)
        THROW_ERROR(QStringLiteral("connection lost: %1").arg(description));
}

template <typename Socket>
int socketRead(Socket& socket, QByteArray& unread, char* data, int maxSize, int waitMs, bool& established,
               const QString& description, bool disconnecting)
{
    if (maxSize <= 0)
        return 0;
    if (!unread.isEmpty()) {
        // With 10 bytes kept and maxSize 4 this hands out 4 and leaves 6; the socket is not
        // touched until the buffer is empty.
        const int count = static_cast<int>(std::min<qsizetype>(unread.size(), maxSize));
        std::memcpy(data, unread.constData(), size_t(count));
        unread.remove(0, count);
        return count;
    }
    if (socket.bytesAvailable() <= 0 && socket.isValid())
        socket.waitForReadyRead(waitMs);
    // The peer is checked only once the socket has run dry, so replies that came before it closed
    // are still delivered.
    if (socket.bytesAvailable() <= 0) {
        reportLostPeer(socket, established, description, disconnecting);
        return 0;
    }
    const qint64 count = socket.read(data, maxSize);
    // QIODevice::read() gives -1 on an error; the clamp makes that 0.
    return static_cast<int>(std::clamp<qint64>(count, 0, maxSize));
}

template <typename Socket>
int socketWrite(Socket& socket, QByteArray& unread, const char* data, int size, bool& established,
                const QString& description, bool disconnecting)
{
    if (size <= 0)
        return 0;
    if (!socket.isValid()) {
        reportLostPeer(socket, established, description, disconnecting);
        return 0;
    }
    // A write to a peer that has just closed makes Qt abort the socket and discard what it had
    // received: the instrument's last replies. Keep them before writing.
    socket.waitForReadyRead(0);
    // Appended, because bytes kept by an earlier write may still be unread and must come first.
    unread.append(socket.readAll());
    const qint64 count = socket.write(data, size);
    if (count < 0)
        return 0;
    // Sends what the system takes without blocking; the rest stays in the socket's own buffer and
    // is counted as written.
    socket.flush();
    return static_cast<int>(std::min<qint64>(count, size));
}

} // namespace

TCPComHAL::TCPComHAL() = default;

TCPComHAL::~TCPComHAL()
{
    // Has to happen here: in the base destructor virtual calls no longer reach this class and
    // m_socket is already gone.
    disconnectQuietly();
}

bool TCPComHAL::clearDevice()
{
    return false;
}

bool TCPComHAL::open(const IConnectionParameters& parameters)
{
    if (parameters.connectionType() != ConnectionTypeTCP)
        return false;
    const auto* tcp = dynamic_cast<const ConnectionParametersTCP*>(&parameters);
    if (!tcp)
        return false;
    m_socket.connectToHost(QHostAddress(tcp->hostAddress()), tcp->port(), QIODevice::ReadWrite);
    // Blocks for up to 2 s. The abort puts the socket back to unconnected, so open() can be tried
    // again.
    if (!m_socket.waitForConnected(2000)) {
        m_socket.abort();
        return false;
    }
    m_established = true;
    m_description = tcp->describe();
    return true;
}

bool TCPComHAL::close()
{
    m_socket.abort();
    // Bytes left from this connection must not turn up as replies on the next one.
    m_unread.clear();
    m_established = false;
    return true;
}

int TCPComHAL::read(char* data, int maxSize)
{
    return socketRead(m_socket, m_unread, data, maxSize, 1, m_established, m_description, isDisconnecting());
}

int TCPComHAL::write(const char* data, int size)
{
    return socketWrite(m_socket, m_unread, data, size, m_established, m_description, isDisconnecting());
}

UnixComHAL::UnixComHAL() = default;

UnixComHAL::~UnixComHAL()
{
    disconnectQuietly();
}

bool UnixComHAL::clearDevice()
{
    return false;
}

bool UnixComHAL::open(const IConnectionParameters& parameters)
{
    if (parameters.connectionType() != ConnectionTypeUnix)
        return false;
    const auto* local = dynamic_cast<const ConnectionParametersUnix*>(&parameters);
    if (!local)
        return false;
    m_socket.connectToServer(local->serverName(), QIODevice::ReadWrite);
    // Blocks for up to 30 s, against 2 s for TCP.
    if (!m_socket.waitForConnected(30000)) {
        m_socket.abort();
        return false;
    }
    m_established = true;
    m_description = local->describe();
    return true;
}

bool UnixComHAL::close()
{
    m_socket.abort();
    m_unread.clear();
    m_established = false;
    return true;
}

int UnixComHAL::read(char* data, int maxSize)
{
    return socketRead(m_socket, m_unread, data, maxSize, 0, m_established, m_description, isDisconnecting());
}

int UnixComHAL::write(const char* data, int size)
{
    return socketWrite(m_socket, m_unread, data, size, m_established, m_description, isDisconnecting());
}

} // namespace gui::com
