#pragma once

#include "gui/com/hal/src/icomhal.h"

#include <QLocalSocket>
#include <QTcpSocket>

namespace gui::com {

// Link over a QTcpSocket to an IPv4 host and port. Driven by the socket's blocking waits in
// the thread that uses the link. A peer that closes the connection is reported once as
// "connection lost: <parameters>" by the next read or write; afterwards both return 0.
class TCPComHAL : public IComHAL
{
    Q_OBJECT

public:
    TCPComHAL();
    ~TCPComHAL() override;

    using IComHAL::read;
    using IComHAL::write;

    bool clearDevice() override;
    bool open(const IConnectionParameters& parameters) override;
    bool close() override;
    int read(char* data, int maxSize) override;   // waits up to 1 ms for data
    int write(const char* data, int size) override;

private:
    QTcpSocket m_socket;
    bool m_established = false;
    QString m_description;
    QByteArray m_unread; // taken off the socket before a write that may fail and drop it
};

// Link over a QLocalSocket to a named local server; otherwise like TCPComHAL, but a read
// does not wait.
class UnixComHAL : public IComHAL
{
    Q_OBJECT

public:
    UnixComHAL();
    ~UnixComHAL() override;

    using IComHAL::read;
    using IComHAL::write;

    bool clearDevice() override;
    bool open(const IConnectionParameters& parameters) override;
    bool close() override;
    int read(char* data, int maxSize) override;
    int write(const char* data, int size) override;

private:
    QLocalSocket m_socket;
    bool m_established = false;
    QString m_description;
    QByteArray m_unread; // taken off the socket before a write that may fail and drop it
};

} // namespace gui::com
