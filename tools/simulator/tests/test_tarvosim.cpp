// Drives the tarvosim program as a client would: over TCP, a local socket and a pseudo-terminal.
#include "tools/simulator/src/framing.h"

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
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace tarvosim;

namespace {

constexpr int kWaitMs = 5000;

float f32(const QByteArray& bytes, int offset = 0)
{
    return qFromLittleEndian<float>(bytes.constData() + offset);
}

int32_t i32(const QByteArray& bytes)
{
    return qFromLittleEndian<int32_t>(bytes.constData());
}

int64_t i64(const QByteArray& bytes)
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

    bool errorsContain(const QByteArray& text)
    {
        return QTest::qWaitFor([&] {
            m_errors += m_process.readAllStandardError();
            return m_errors.contains(text);
        }, kWaitMs);
    }

    uint16_t port = 0;
    QString localName;
    QString ptyPath;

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

std::unique_ptr<SocketClient> tcpClient(uint16_t port)
{
    auto* socket = new QTcpSocket;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(kWaitMs)) {
        delete socket;
        return nullptr;
    }
    return std::make_unique<SocketClient>(socket);
}

std::unique_ptr<SocketClient> localClient(const QString& name)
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
    bool isOpen() const override { return m_fd >= 0; }

private:
    bool poll(short events, int ms)
    {
        pollfd entry{m_fd, events, 0};
        return ::poll(&entry, 1, ms) > 0 && (entry.revents & events);
    }
    int m_fd = -1;
};

QString uniqueName()
{
    return QStringLiteral("tarvosim-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

class TestTarvosim : public QObject {
    Q_OBJECT

private slots:
    void helpListsTheCommandLine();
    void badCommandLines_data();
    void badCommandLines();
    void identification_data();
    void identification();
    void languageAndFormatSwitch();
    void recordPerQuery();
    void p9RecordLayout();
    void storedSettings();
    void streamingStartAndStop();
    void p9FullFraming();
    void p9FullFramingRejectsClientSequenceGap();
    void p9LightFramingOnLocalSocket();
    void gtlStopsStreamingAndFraming();
    void ptySearchAndReconnectProbes();
    void oneConnectionAtATime();
    void ptyWaitsForTheOtherLink();
    void scenarios_data();
    void scenarios();
    void powerPatterns();
    void faultSilent();
    void faultSlowIdn();
    void packetFaults_data();
    void packetFaults();
    void faultGarbage();
    void faultDisconnect();
    void faultReadbackMismatch();
};

void TestTarvosim::helpListsTheCommandLine()
{
    QProcess process;
    process.start(QStringLiteral(TARVOSIM_PATH), {"--help"});
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLatin1(process.readAllStandardOutput());
    const QStringList expected{"--model", "--idn", "--tcp", "--local", "--pty", "--speed", "--rate", "--scenario",
                               "--power", "--fault", "--fault-after", "TarvoP7", "TarvoP9", "TarvoS1", "TarvoS1x",
                               "TarvoM4", "stable", "drift", "cyclic", "over-limit", "voltage-high", "frequency-nan",
                               "crest-factor", "thd", "silent", "bad-idn", "unknown-model", "slow-idn", "crc",
                               "sequence", "magic", "garbage", "disconnect", "readback-mismatch", "cycr"};
    for (const QString& word : expected)
        QVERIFY2(help.contains(word), qPrintable(word));
}

void TestTarvosim::badCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no link") << QStringList{};
    QTest::newRow("unknown model") << QStringList{"--tcp", "0", "--model", "TarvoX9"};
    QTest::newRow("unknown scenario") << QStringList{"--tcp", "0", "--scenario", "calm"};
    QTest::newRow("unknown fault") << QStringList{"--tcp", "0", "--fault", "fire"};
    QTest::newRow("speed 0") << QStringList{"--tcp", "0", "--speed", "0"};
    QTest::newRow("bad port") << QStringList{"--tcp", "70000"};
}

void TestTarvosim::badCommandLines()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(TARVOSIM_PATH), arguments);
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("tarvosim:"));
}

void TestTarvosim::identification_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("P7 default") << QStringList{} << QByteArray("QVN,TarvoP7,000123,4.160\n");
    QTest::newRow("S1") << QStringList{"--model", "TarvoS1"} << QByteArray("QVN,TarvoS1,000123,3.160\n");
    QTest::newRow("P9") << QStringList{"--model", "TarvoP9"} << QByteArray("QVN,TarvoP9,000123,5.020\n");
    QTest::newRow("M4") << QStringList{"--model", "TarvoM4"} << QByteArray("QVN,TarvoM4,000123,2.040\n");
    QTest::newRow("override") << QStringList{"--idn", "ACME,TarvoP7,42,4.152"} << QByteArray("ACME,TarvoP7,42,4.152\n");
    QTest::newRow("bad-idn") << QStringList{"--fault", "bad-idn"} << QByteArray("QVN,TarvoP7,000123\n");
    QTest::newRow("unknown-model") << QStringList{"--fault", "unknown-model"} << QByteArray("QVN,TarvoX9,000123,4.160\n");
}

void TestTarvosim::identification()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, reply);
    Simulator simulator;
    QVERIFY(simulator.start(QStringList{"--tcp", "0"} + arguments));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->write("*idn?\n"));
    QCOMPARE(client->line(), reply);
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosim::languageAndFormatSwitch()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    // Before the language switch the instrument knows only the common commands; "*opc?" answers
    // after everything sent before it.
    QVERIFY(client->write("p?\nfrmt 1\n*opc?\n"));
    QCOMPARE(client->line(), QByteArray("1\n"));
    QVERIFY(client->write(":syst:lang qvn\nP?\n"));
    QCOMPARE(client->line(), QByteArray("0.5\n"));
    QVERIFY(client->write("frmt 1\n*OPC?\n"));
    QCOMPARE(client->line(), QByteArray("#111\n"));
    QVERIFY(client->write("p?\n"));
    const QList<QByteArray> blocks = client->blocks();
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(f32(blocks.first()), 0.5f);
    QVERIFY(client->write("frmt 0\ncycr?;p?\n"));
    QCOMPARE(client->line(), QByteArray("3;0.5\n")); // the third record of the connection
}

void TestTarvosim::recordPerQuery()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "100"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());

    QVERIFY(client->write("inim;*tst? 21;*tst? 20;p?;huam? (0:13);uils?;mode?;cycr?\n"));
    const QList<QByteArray> record = client->blocks();
    QCOMPARE(record.size(), 7);
    QCOMPARE(record.at(0).size(), 4);
    QCOMPARE(record.at(1).size(), 4);
    QCOMPARE(f32(record.at(2)), 0.5f);
    QCOMPARE(record.at(3).size(), 14 * 4);
    QVERIFY(std::abs(f32(record.at(3), 4) - 230.0f) < 0.1f);
    const int ranges = int(f32(record.at(4)));
    QCOMPARE(ranges, 6);
    QCOMPARE(record.at(4).size(), 4 + 4 * ranges);
    QCOMPARE(record.at(5).size(), 4);
    QCOMPARE(f32(record.at(6)), 1.0f);
    const int64_t first = int64_t(uint32_t(i32(record.at(0)))) | (int64_t(i32(record.at(1))) << 32);

    QVERIFY(client->write("copy;*tst? 21;*tst? 20;cycr?\n*opc?\n"));
    const QList<QByteArray> copy = client->blocks();
    QCOMPARE(copy.size(), 3);
    QCOMPARE(f32(copy.at(2)), 2.0f);
    const int64_t second = int64_t(uint32_t(i32(copy.at(0)))) | (int64_t(i32(copy.at(1))) << 32);
    QVERIFY(second > first);
    QCOMPARE(client->line(), QByteArray("#111\n"));

    // A line with an unknown query is not answered at all.
    QVERIFY(client->write("p?;nosuch?\n*opc?\n"));
    QCOMPARE(client->line(), QByteArray("#111\n"));
}

void TestTarvosim::p9RecordLayout()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // Unframed until the multiplexing setup: requests and replies on the one link.
    QVERIFY(client->write("tsus?;mode?;wrisrem?;sctrac?;vdim? 'huam';hiam? (1:2);udc?\n"));
    const QList<QByteArray> record = client->blocks();
    QCOMPARE(record.size(), 7);
    QCOMPARE(record.at(0).size(), 8);
    QVERIFY(i64(record.at(0)) >= 0);
    QCOMPARE(record.at(1).size(), 8);
    QCOMPARE(record.at(2).size(), 8);
    QCOMPARE(record.at(3), QByteArray("u"));
    QCOMPARE(i64(record.at(4)), int64_t(51));
    QCOMPARE(record.at(5).size(), 8);
    QCOMPARE(f32(record.at(6)), 0.0f);
}

void TestTarvosim::storedSettings()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0"}));
    {
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write("URNG 150\nirng 0.02\nmode 1\nedit 3\niext 0\nisca 0.10001\nurng2 60\np 5\n"));
        QVERIFY(client->write("urng?;irng?;mode?;edit?;iext?;isca?;urng2?;p?;ovru?\n"));
        const QList<QByteArray> values = client->blocks();
        QCOMPARE(values.size(), 9);
        QCOMPARE(f32(values.at(0)), 150.0f);
        QCOMPARE(f32(values.at(1)), 0.02f);
        QCOMPARE(i32(values.at(2)), 1);
        QCOMPARE(i32(values.at(3)), 3);
        QCOMPARE(i32(values.at(4)), 0);
        QCOMPARE(f32(values.at(5)), 0.10001f);
        QCOMPARE(f32(values.at(6)), 60.0f);
        QCOMPARE(f32(values.at(7)), 0.5f); // read-only: the set was refused
        QCOMPARE(f32(values.at(8)), float(100.0 * 230.0 / 150.0));
    }
    // The settings outlive the connection, like the instrument's own.
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("urng?\n*rst\nurng?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 150.0f);
    QCOMPARE(f32(client->blocks().value(0)), 300.0f);
}

void TestTarvosim::streamingStartAndStop()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "50", "--rate", "10"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("cycr?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);

    QVERIFY(client->write("actn;*tst? 21;*tst? 20;cycr?;p?\ncont on\n"));
    int64_t previous = -1;
    for (int record = 0; record < 6; ++record) {
        const QList<QByteArray> values = client->blocks();
        QCOMPARE(values.size(), 4);
        QCOMPARE(f32(values.at(2)), float(record + 2)); // the counter goes on over queries and records
        const int64_t timestamp = int64_t(uint32_t(i32(values.at(0)))) | (int64_t(i32(values.at(1))) << 32);
        if (previous >= 0)
            QCOMPARE(timestamp - previous, int64_t(100000)); // 10 records per second of instrument time
        previous = timestamp;
    }
    QVERIFY(client->write("cont off\n*opc?\n"));
    QVERIFY(client->waitFor([&] { return client->buffer.contains("#111\n"); }));
    client->buffer.clear();
    // 100 ms are 5 s of instrument time: 50 records if streaming had gone on.
    QTest::qWait(100);
    QVERIFY(client->write("*opc?\n"));
    QCOMPARE(client->line(), QByteArray("#111\n"));
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosim::p9FullFraming()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));

    QVERIFY(client->sendFull(1, "*opc? @> 5\n"));
    Packet packet;
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.sequence, uint16_t(0));
    QCOMPARE(packet.stream, uint16_t(5));
    QCOMPARE(packet.data, QByteArray("#111\n"));

    QVERIFY(client->sendFull(1, "inim;tsus?;cycr? @> 3\n"));
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.sequence, uint16_t(1));
    QCOMPARE(packet.stream, uint16_t(3));
    QList<QByteArray> blocks;
    int used = 0;
    QCOMPARE(BlockReader::take(packet.data, blocks, used), BlockReader::Line);
    QCOMPARE(blocks.size(), 2);
    QCOMPARE(blocks.at(0).size(), 8);
    QCOMPARE(f32(blocks.at(1)), 1.0f);

    // Continuous output the way the application starts it on stream 4.
    for (const QByteArray& line : {QByteArray("actn;tsus?;cycr? @> 4\n"), QByteArray("actnam P4P @> 4\n"),
                                   QByteArray("actstr 4 @> 4\n"), QByteArray("cont P4P on  @> 4\n")})
        QVERIFY(client->sendFull(1, line));
    int64_t previous = -1;
    for (int record = 1; record <= 4; ++record) {
        QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
        QCOMPARE(packet.stream, uint16_t(4));
        QCOMPARE(packet.sequence, uint16_t(record + 1));
        QCOMPARE(BlockReader::take(packet.data, blocks, used), BlockReader::Line);
        QCOMPARE(f32(blocks.at(1)), float(record));
        if (previous >= 0)
            QCOMPARE(i64(blocks.at(0)) - previous, int64_t(100000));
        previous = i64(blocks.at(0));
    }
    QVERIFY(client->sendFull(1, "cont P4P off @> 4\n"));
    QVERIFY(client->sendFull(1, "*opc? @> 4\n"));
    do
        QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    while (packet.data != "#111\n");
    QCOMPARE(packet.stream, uint16_t(4));
    QTest::qWait(100);
    QVERIFY(client->sendFull(1, "*opc? @> 6\n"));
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.stream, uint16_t(6));
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosim::p9FullFramingRejectsClientSequenceGap()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
    client->framer().skipSequence();
    QVERIFY(client->sendFull(1, "*opc? @> 3\n"));
    QVERIFY(client->waitFor([&] { return !client->isOpen(); }));
    QVERIFY(client->buffer.isEmpty());
    QVERIFY(simulator.errorsContain("missing packet"));
}

void TestTarvosim::p9LightFramingOnLocalSocket()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--local", uniqueName(), "--model", "TarvoP9"}));
    auto client = localClient(simulator.localName);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 0\n"));
    QVERIFY(client->write(lightFrame(1, "*opc? @> 4\n")));
    QCOMPARE(client->buffer.size(), 0);
    Packet packet;
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(packet.stream, uint16_t(4));
    QCOMPARE(packet.data, QByteArray("#111\n"));
    // A request split over two packets, and a packet carrying two requests.
    QVERIFY(client->write(lightFrame(1, "cycr? @") + lightFrame(1, "> 3\n")));
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(packet.stream, uint16_t(3));
    QCOMPARE(packet.data, QByteArray("#14") + QByteArray::fromHex("0000803f") + "\n");
    QVERIFY(client->write(lightFrame(1, "cycr? @> 3\n*opc? @> 3\n")));
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(f32(packet.data, 3), 2.0f);
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(packet.data, QByteArray("#111\n"));
}

void TestTarvosim::gtlStopsStreamingAndFraming()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
    QVERIFY(client->sendFull(1, "actn;cycr? @> 3\n"));
    QVERIFY(client->sendFull(1, "cont on @> 3\n"));
    Packet packet;
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.stream, uint16_t(3));

    // The closing sequence sends "gtl" unframed.
    QVERIFY(client->write("gtl\n"));
    QTest::qWait(100);
    client->fill(0);
    client->buffer.clear();
    QVERIFY(client->write("*idn?\n"));
    QCOMPARE(client->line(), QByteArray("QVN,TarvoP9,000123,5.020\n"));
    QVERIFY(client->write("*opc?\n"));
    QCOMPARE(client->line(), QByteArray("1\n")); // also back to the text format
}

void TestTarvosim::ptySearchAndReconnectProbes()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString path = directory.filePath("ttyTarvo");
    Simulator simulator;
    QVERIFY(simulator.start({"--pty", path, "--model", "TarvoP9"}));
    QCOMPARE(simulator.ptyPath, path);
    {
        // The search probe: identification, then the closing "gtl".
        PtyClient probe(path);
        QVERIFY(probe.isOpen());
        QVERIFY(!probe.fill(100)); // nothing unsolicited
        QVERIFY(probe.write("*idn?\n"));
        QCOMPARE(probe.line(), QByteArray("QVN,TarvoP9,000123,5.020\n"));
        QVERIFY(probe.write("gtl\n"));
    }
    {
        // A connection that ends framed, without "gtl".
        PtyClient client(path);
        QVERIFY(client.open());
        QVERIFY(client.write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
        QVERIFY(client.sendFull(1, "*opc? @> 3\n"));
        Packet packet;
        QCOMPARE(client.fullPacket(packet), FullDeframer::Ok);
        QCOMPARE(packet.data, QByteArray("#111\n"));
    }
    // The reconnect probe on a new opening of the port finds an unframed instrument again.
    QTest::qWait(50);
    PtyClient probe(path);
    QVERIFY(probe.write("*idn?\n"));
    QCOMPARE(probe.line(), QByteArray("QVN,TarvoP9,000123,5.020\n"));
}

void TestTarvosim::oneConnectionAtATime()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0"}));
    auto first = tcpClient(simulator.port);
    QVERIFY(first);
    QVERIFY(first->write("*idn?\n"));
    QVERIFY(!first->line().isEmpty());
    auto second = tcpClient(simulator.port);
    QVERIFY(second);
    QVERIFY(second->write("*idn?\n"));
    QVERIFY(!second->fill(200));
    first.reset();
    QCOMPARE(second->line(), QByteArray("QVN,TarvoP7,000123,4.160\n"));
}

void TestTarvosim::ptyWaitsForTheOtherLink()
{
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--pty", directory.filePath("tty")}));
    auto tcp = tcpClient(simulator.port);
    QVERIFY(tcp);
    QVERIFY(tcp->write("*idn?\n"));
    QVERIFY(!tcp->line().isEmpty());
    PtyClient pty(simulator.ptyPath);
    QVERIFY(pty.write("*idn?\n"));
    QVERIFY(!pty.fill(200));
    tcp.reset();
    QCOMPARE(pty.line(), QByteArray("QVN,TarvoP7,000123,4.160\n"));
}

void TestTarvosim::scenarios_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("power");
    QTest::newRow("stable") << "stable" << "0.5";
    QTest::newRow("voltage-high") << "voltage-high" << "0.5";
    QTest::newRow("frequency-nan") << "frequency-nan" << "0.5";
    QTest::newRow("crest-factor") << "crest-factor" << "0.5";
    QTest::newRow("thd") << "thd" << "0.5";
    QTest::newRow("over-limit") << "over-limit" << "0.3";
    QTest::newRow("base power") << "stable" << "1.75";
}

void TestTarvosim::scenarios()
{
    QFETCH(QString, scenario);
    QFETCH(QString, power);
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--scenario", scenario, "--power", power}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("utrms?;freq?;flcn?;flcx?;huam? (0:13);p?;ovru?;ovri?;pf?;s?\n"));
    const QList<QByteArray> v = client->blocks();
    QCOMPARE(v.size(), 10);
    const float u = f32(v.at(0));
    const float f = f32(v.at(1));
    const float flcn = f32(v.at(2));
    const float flcx = f32(v.at(3));
    double squares = 0;
    for (int order = 2; order <= 13; ++order)
        squares += std::pow(double(f32(v.at(4), 4 * order)) / double(f32(v.at(4), 4)), 2);
    const double thd = std::sqrt(squares);
    const float p = f32(v.at(5));
    const float ovru = f32(v.at(6));
    const float ovri = f32(v.at(7));

    QCOMPARE(u > 232.3f, scenario == "voltage-high");
    QVERIFY(u > 227.7f);
    QCOMPARE(std::isnan(f), scenario == "frequency-nan");
    if (!std::isnan(f))
        QCOMPARE(f, 50.0f);
    QCOMPARE(flcn < 1.34f && flcx > 1.49f, scenario == "crest-factor");
    QCOMPARE(thd > 0.02, scenario == "thd");
    if (scenario == "over-limit")
        QCOMPARE(p, 2.3f);
    else
        QCOMPARE(p, power.toFloat());
    QVERIFY2(ovru > 2 && ovru < 100 && ovri > 2 && ovri < 100, qPrintable(QStringLiteral("%1 %2").arg(ovru).arg(ovri)));
    QVERIFY(std::abs(f32(v.at(8)) * f32(v.at(9)) - p) < 1e-5f);
}

void TestTarvosim::powerPatterns()
{
    // Records of one stream carry exact instrument times, so the power can be checked against them.
    const auto streamPower = [](const QString& scenario, double speed, double rate, int count, QList<QPair<double, float>>& samples) {
        Simulator simulator;
        QVERIFY(simulator.start({"--tcp", "0", "--scenario", scenario, "--speed", QString::number(speed),
                                 "--rate", QString::number(rate), "--model", "TarvoP9"}));
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
        for (int i = 0; i < count; ++i) {
            const QList<QByteArray> values = client->blocks();
            QCOMPARE(values.size(), 2);
            samples.append({double(i64(values.at(0))) / 1e6, f32(values.at(1))});
        }
    };

    QList<QPair<double, float>> drift;
    streamPower("drift", 3600, 10, 40, drift);
    QCOMPARE(drift.size(), 40);
    const double hours = (drift.last().first - drift.first().first) / 3600.0;
    const double slope = (double(drift.last().second) - double(drift.first().second)) / hours;
    QVERIFY2(std::abs(slope - 0.125) < 0.005, qPrintable(QString::number(slope))); // 0.1 W/h + 5 % of 0.5 W per hour

    QList<QPair<double, float>> cyclic;
    streamPower("cyclic", 1000, 1, 150, cyclic);
    QCOMPARE(cyclic.size(), 150);
    int high = 0;
    double sum = 0;
    for (int i = 0; i < 120; ++i) {
        const float p = cyclic.at(i).second;
        QVERIFY(qFuzzyCompare(p, 0.75f) || qFuzzyCompare(p, float(0.5 * 5.0 / 6.0)));
        high += qFuzzyCompare(p, 0.75f) ? 1 : 0;
        sum += p;
    }
    QCOMPARE(high, 30); // a quarter of every 120 s
    QVERIFY(std::abs(sum / 120 - 0.5) < 1e-6);
}

void TestTarvosim::faultSilent()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "silent"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->write("*idn?\n*opc?\n"));
    QVERIFY(!client->fill(300));
    QVERIFY(client->isOpen());
}

void TestTarvosim::faultSlowIdn()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "slow-idn"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(client->write("*idn?\n"));
    QCOMPARE(client->line(), QByteArray("QVN,TarvoP7,000123,4.160\n"));
    QVERIFY2(timer.elapsed() >= 2400, qPrintable(QString::number(timer.elapsed())));
}

void TestTarvosim::packetFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::newRow("crc") << "crc" << int(FullDeframer::BadCrc);
    QTest::newRow("sequence") << "sequence" << int(FullDeframer::BadSequence);
    QTest::newRow("magic") << "magic" << int(FullDeframer::BadMagic);
}

void TestTarvosim::packetFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50", "--fault", fault, "--fault-after", "2"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
    QVERIFY(client->sendFull(1, "cycr? @> 3\n"));
    QVERIFY(client->sendFull(1, "actn;cycr? @> 3\n"));
    QVERIFY(client->sendFull(1, "cont on @> 3\n"));
    Packet packet;
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.sequence, uint16_t(1));
    QCOMPARE(int(client->fullPacket(packet)), status);
}

void TestTarvosim::faultGarbage()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "50", "--fault", "garbage", "--fault-after", "2"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;cycr?\ncont on\n"));
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    QCOMPARE(f32(client->blocks().value(0)), 2.0f);
    QVERIFY(client->waitFor([&] { return !client->buffer.isEmpty(); }));
    QCOMPARE(client->buffer.at(0), '!');
    QVERIFY(client->blocks().isEmpty());
}

void TestTarvosim::faultDisconnect()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "50", "--fault", "disconnect", "--fault-after", "2"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;cycr?\ncont on\n"));
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    QCOMPARE(f32(client->blocks().value(0)), 2.0f);
    QVERIFY(client->waitFor([&] { return !client->isOpen(); }));
    QVERIFY(client->buffer.isEmpty());
    // The next connection is served.
    auto next = tcpClient(simulator.port);
    QVERIFY(next);
    QVERIFY(next->open());
}

void TestTarvosim::faultReadbackMismatch()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "readback-mismatch"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("mode 1\nedit 3\nisca 0.5\nmode?;edit?;isca?\n"));
    const QList<QByteArray> values = client->blocks();
    QCOMPARE(values.size(), 3);
    QVERIFY(i32(values.at(0)) != 1);
    QCOMPARE(i32(values.at(1)), 3);
    QCOMPARE(f32(values.at(2)), 0.5f);
}

QTEST_GUILESS_MAIN(TestTarvosim)
#include "test_tarvosim.moc"
