#pragma once

// The tarvosim program driven as a client drives it: over TCP, a local socket and a
// pseudo-terminal; shared by the simulator's test programs, one per family of its behaviour.
#include "gui/common/tests/helperprocess.h"
#include "tools/simulator/src/framing.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace tarvosim;

namespace simtest {

// A bound for what must come, however busy the machine; nothing waits for it to pass.
inline constexpr int kWaitMs = 30000;

inline float f32(const QByteArray& bytes, int offset = 0)
{
    return qFromLittleEndian<float>(bytes.constData() + offset);
}

inline int32_t i32(const QByteArray& bytes)
{
    return qFromLittleEndian<int32_t>(bytes.constData());
}

inline int64_t i64(const QByteArray& bytes)
{
    return qFromLittleEndian<int64_t>(bytes.constData());
}

// One running simulator; terminated when destroyed.
class Simulator {
public:
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    bool start(const QStringList& arguments)
    {
        int links = 0;
        for (const QString& argument : arguments)
            links += argument == "--tcp" || argument == "--local" || argument == "--pty" ? 1 : 0;
        m_process.setProgram(QStringLiteral(TARVOSIM_PATH));
        m_process.setArguments(arguments);
        testsupport::endWithTest(m_process);
        if (!leakCheck)
            testsupport::skipLeakCheck(m_process);
        m_process.start();
        if (!m_process.waitForStarted(kWaitMs))
            return false;
        QDeadlineTimer deadline(kWaitMs);
        int announced = 0;
        while (announced < links && !deadline.hasExpired()) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
            while (m_process.canReadLine()) {
                const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
                ++announced;
                if (line.startsWith("listening tcp 127.0.0.1:"))
                    port = uint16_t(line.section(':', 1).toUInt());
                else if (line.startsWith("listening local "))
                    localName = line.mid(16);
                else if (line.startsWith("listening pty "))
                    ptyPath = line.mid(14);
                else
                    --announced;
            }
        }
        return announced == links;
    }

    // Ends the program as Ctrl-C does; its exit code, or -1 when it crashed or did not end.
    int interrupt()
    {
        if (m_process.state() == QProcess::NotRunning || ::kill(pid_t(m_process.processId()), SIGINT) != 0
            || !m_process.waitForFinished(kWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        m_errors += m_process.readAllStandardError();
        return m_process.exitCode();
    }
    QByteArray errors() const { return m_errors; }

    // SIGSTOP holds the program where it is, SIGCONT lets it go on.
    bool signal(int number)
    {
        return m_process.state() == QProcess::Running && ::kill(pid_t(m_process.processId()), number) == 0;
    }

    bool errorsContain(const QByteArray& text)
    {
        return QTest::qWaitFor([&] {
            m_errors += m_process.readAllStandardError();
            return m_errors.contains(text);
        }, kWaitMs);
    }

    // All that was written to the standard error so far.
    QByteArray errors()
    {
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }

    uint16_t port = 0;
    QString localName;
    QString ptyPath;
    // The sanitizers' leak check at the program's end, which costs time and only interrupt() reads.
    bool leakCheck = false;

private:
    QProcess m_process;
    QByteArray m_errors;
};

// The client side of one link: raw bytes, text lines, block lines and P9 packets.
class Client {
public:
    virtual ~Client() = default;
    virtual bool write(const QByteArray& bytes) = 0;
    // Waits up to ms for more bytes; false when none came.
    virtual bool fill(int ms) = 0;
    virtual bool isOpen() const = 0;

    QByteArray buffer;

    bool waitFor(const std::function<bool()>& done, int ms = kWaitMs)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired() || (!fill(int(std::max<qint64>(1, deadline.remainingTime()))) && !isOpen()))
                return done();
        }
        return true;
    }

    QByteArray line(int ms = kWaitMs)
    {
        if (!waitFor([this] { return buffer.contains('\n'); }, ms))
            return QByteArray();
        const int end = buffer.indexOf('\n') + 1;
        const QByteArray text = buffer.left(end);
        buffer.remove(0, end);
        return text;
    }

    // One reply line of blocks; empty when none came or the bytes are no blocks.
    QList<QByteArray> blocks(int ms = kWaitMs)
    {
        QList<QByteArray> read;
        int used = 0;
        BlockReader::Status status = BlockReader::NeedMore;
        waitFor([&] { return (status = BlockReader::take(buffer, read, used)) != BlockReader::NeedMore; }, ms);
        if (status != BlockReader::Line)
            return {};
        buffer.remove(0, used);
        return read;
    }

    FullDeframer::Status fullPacket(Packet& packet, int ms = kWaitMs)
    {
        int used = 0;
        FullDeframer::Status status = FullDeframer::NeedMore;
        waitFor([&] { return (status = m_deframer.take(buffer, packet, used)) != FullDeframer::NeedMore; }, ms);
        buffer.remove(0, used);
        return status;
    }

    bool lightPacket(Packet& packet, int ms = kWaitMs)
    {
        int used = 0;
        if (!waitFor([&] { return LightDeframer::take(buffer, packet, used); }, ms))
            return false;
        buffer.remove(0, used);
        return true;
    }

    bool sendFull(uint16_t stream, const QByteArray& data) { return write(m_framer.frame(stream, data)); }
    FullFramer& framer() { return m_framer; }

    // Open sequence as the application's worker does it; true when "*opc?" then answers "#111".
    bool open()
    {
        buffer.clear();
        return write("*idn?\n") && !line().isEmpty() && write(":syst:lang qvn\nfrmt 1\n*opc?\n") && line() == "#111\n";
    }

private:
    FullFramer m_framer;
    FullDeframer m_deframer;
};

class SocketClient : public Client {
public:
    explicit SocketClient(QIODevice* socket)
        : m_socket(socket)
    {
    }
    bool write(const QByteArray& bytes) override
    {
        if (m_socket->write(bytes) != bytes.size())
            return false;
        if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket.get()))
            return tcp->waitForBytesWritten(kWaitMs) || tcp->bytesToWrite() == 0;
        auto* local = qobject_cast<QLocalSocket*>(m_socket.get());
        return local->waitForBytesWritten(kWaitMs) || local->bytesToWrite() == 0;
    }
    bool fill(int ms) override
    {
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(ms))
            return false;
        buffer += m_socket->readAll();
        return true;
    }
    bool isOpen() const override
    {
        if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket.get()))
            return tcp->state() == QAbstractSocket::ConnectedState;
        return qobject_cast<QLocalSocket*>(m_socket.get())->state() == QLocalSocket::ConnectedState;
    }
    QIODevice* socket() { return m_socket.get(); }

private:
    std::unique_ptr<QIODevice> m_socket;
};

inline std::unique_ptr<SocketClient> tcpClient(uint16_t port)
{
    auto* socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(kWaitMs)) {
        delete socket;
        return nullptr;
    }
    return std::make_unique<SocketClient>(socket);
}

inline std::unique_ptr<SocketClient> localClient(const QString& name)
{
    auto* socket = new QLocalSocket;
    socket->connectToServer(name);
    if (!socket->waitForConnected(kWaitMs)) {
        delete socket;
        return nullptr;
    }
    return std::make_unique<SocketClient>(socket);
}

// The slave side of the simulator's pseudo-terminal, opened through its symbolic link.
class PtyClient : public Client {
public:
    explicit PtyClient(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios settings{};
            tcgetattr(m_fd, &settings);
            cfmakeraw(&settings);
            tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    ~PtyClient() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool write(const QByteArray& bytes) override
    {
        int done = 0;
        QDeadlineTimer deadline(kWaitMs);
        while (done < bytes.size() && !deadline.hasExpired()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += int(n);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else
                poll(POLLOUT, 10);
        }
        return done == bytes.size();
    }
    bool fill(int ms) override
    {
        if (!poll(POLLIN, ms))
            return false;
        char chunk[4096];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, int(n));
        return true;
    }
    // False also once the simulator has hung the terminal up.
    bool isOpen() const override
    {
        pollfd entry{m_fd, POLLIN, 0};
        return m_fd >= 0 && !(::poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP));
    }

private:
    bool poll(short events, int ms)
    {
        pollfd entry{m_fd, events, 0};
        return ::poll(&entry, 1, ms) > 0 && (entry.revents & events);
    }
    int m_fd = -1;
};

inline QString uniqueName()
{
    return QStringLiteral("tarvosim-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// The arguments that open one link of the kind ("tcp", "local" or "pty", in the folder).
inline QStringList linkArguments(const QString& link, const QTemporaryDir& folder)
{
    if (link == QLatin1String("tcp"))
        return {"--tcp", "0"};
    if (link == QLatin1String("local"))
        return {"--local", uniqueName()};
    return {"--pty", folder.filePath("tty")};
}

inline std::unique_ptr<Client> connectTo(const QString& link, const Simulator& simulator)
{
    if (link == QLatin1String("tcp"))
        return tcpClient(simulator.port);
    if (link == QLatin1String("local"))
        return localClient(simulator.localName);
    auto pty = std::make_unique<PtyClient>(simulator.ptyPath);
    return pty->isOpen() ? std::move(pty) : nullptr;
}

// The P7 timestamp of a record that begins with the blocks of "*tst? 21;*tst? 20".
inline int64_t p7Timestamp(const QList<QByteArray>& record)
{
    return int64_t(uint64_t(uint32_t(i32(record.at(0)))) | (uint64_t(uint32_t(i32(record.at(1)))) << 32));
}

// The values of a P7 record by symbol; "huam" holds the orders 0 to 13.
using Values = QMap<QString, QVector<float>>;
inline const QStringList kValueSymbols{"utrms", "freq", "flcn", "flcx", "huam", "p", "s", "q", "pf", "itrms", "ovru", "ovri", "urng", "irng", "cycr"};
inline const QByteArray kValueQuery = "utrms?;freq?;flcn?;flcx?;huam? (0:13);p?;s?;q?;pf?;itrms?;ovru?;ovri?;urng?;irng?;cycr?\n";

inline Values valuesOf(const QList<QByteArray>& record)
{
    Values values;
    for (int index = 0; index < record.size() && index < kValueSymbols.size(); ++index)
        for (int offset = 0; offset + 4 <= record.at(index).size(); offset += 4)
            values[kValueSymbols.at(index)] << f32(record.at(index), offset);
    return values;
}

inline bool sameFloat(float a, float b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The voltage distortion of the orders 2 to 13, in single precision as the application judges it.
inline float distortion(const QVector<float>& huam)
{
    double sum = 0;
    for (int order = 2; order <= 13; ++order) {
        const float q = huam.at(order) / huam.at(1);
        sum += double(q * q);
    }
    return float(std::sqrt(sum));
}

// A profile file in the folder.
inline QString writeProfile(const QTemporaryDir& folder, const QByteArray& text)
{
    const QString path = folder.filePath(QStringLiteral("profile-%1.csv").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
}

} // namespace simtest
