// Drives the tarvosim program as a client would: over TCP, a local socket and a pseudo-terminal.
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

namespace {

// A bound for what must come, however busy the machine; nothing waits for it to pass.
constexpr int kWaitMs = 30000;

// The offset counts bytes: order n of a harmonic block without a leading count lies at 4 * n,
// element n of a counted list at 4 + 4 * n. The caller has to make sure that four bytes are there.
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
    // Asks first and forces later: three seconds to end by itself after terminate(), then kill().
    // The last wait lets QProcess collect the ended program before its own destructor runs; in the
    // usual case the first wait has done that already and this one returns at once.
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    // Returns once the program has announced as many links as the arguments ask for, so that a
    // test can connect right after. Gives false when the program does not start, ends early or
    // stays silent until the deadline; the destructor tidies up in that case too.
    bool start(const QStringList& arguments)
    {
        int links = 0;
        for (const QString& argument : arguments)
            links += argument == "--tcp" || argument == "--local" || argument == "--pty" ? 1 : 0;
        m_process.setProgram(QStringLiteral(TARVOSIM_PATH));
        m_process.setArguments(arguments);
        testsupport::endWithTest(m_process);
        // Read here alone, so a test that wants the check has to set leakCheck before it calls
        // start().
        if (!leakCheck)
            testsupport::skipLeakCheck(m_process);
        m_process.start();
        if (!m_process.waitForStarted(kWaitMs))
            return false;
        QDeadlineTimer deadline(kWaitMs);
        int announced = 0;
        while (announced < links && !deadline.hasExpired()) {
            // One read may bring several lines. Waiting while a whole line is already buffered
            // could block for output that is not coming, so canReadLine() is asked first.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
            while (m_process.canReadLine()) {
                const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
                // Counted at once and taken back in the last branch, so a line that announces no
                // link leaves the count as it was.
                ++announced;
                // The text after the colon is the port. The tests pass --tcp 0, for which the
                // system picks a free port, so this line is where the real number comes from.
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
        // The state is asked before kill(): processId() is 0 for a program that is not running,
        // and kill(0, SIGINT) would go to the whole process group of the test. Each later
        // condition runs only when the one before it let it, so the wait starts after the signal
        // was sent.
        if (m_process.state() == QProcess::NotRunning || ::kill(pid_t(m_process.processId()), SIGINT) != 0
            || !m_process.waitForFinished(kWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        // What the program wrote while ending is taken over now, so that errors() can show it
        // afterwards.
        m_errors += m_process.readAllStandardError();
        return m_process.exitCode();
    }
    QByteArray errors() const { return m_errors; }

    // SIGSTOP holds the program where it is, SIGCONT lets it go on.
    bool signal(int number)
    {
        // As in interrupt(), the state check keeps a process id of 0 away from kill().
        return m_process.state() == QProcess::Running && ::kill(pid_t(m_process.processId()), number) == 0;
    }

    bool errorsContain(const QByteArray& text)
    {
        // qWaitFor() runs the event loop, in which QProcess gathers output. The search goes over
        // everything collected since the start, since a message may arrive in pieces; a text that
        // appeared earlier therefore counts as found at once.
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
    // A link supplies write(), fill() and isOpen(); everything else works on buffer. fill()
    // appends what arrives, and each reader below removes just the message it returns, so bytes
    // behind it wait for the next reader.
    virtual bool write(const QByteArray& bytes) = 0;
    // Waits up to ms for more bytes; false when none came.
    virtual bool fill(int ms) = 0;
    virtual bool isOpen() const = 0;

    // Received but not yet read. Empty means that nothing more had been fetched by the last
    // fill(), not that nothing is on its way, so tests for silence wait with fill() or send *opc?
    // first.
    QByteArray buffer;

    bool waitFor(const std::function<bool()>& done, int ms = kWaitMs)
    {
        QDeadlineTimer deadline(ms);
        // done() is asked before each fill(), so bytes left from an earlier read are enough.
        // fill() gives false on a mere timeout as well as on a closed link; the loop ends early
        // just for the latter. The last done() covers bytes and a closing that were noticed in the
        // same step, and the 1 keeps a wait from being 0 when the time ran out since the check.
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
        // The returned line keeps its line feed, so a caller can tell an empty line from none at
        // all.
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
        // Each try parses the buffer again from its front. An Error ends the wait at once, and
        // then, as after a timeout, the result is empty and the bytes stay in the buffer for the
        // test to look at.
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
        // The deframer remembers the last number of this connection, so a test has to take every
        // packet here, in order, or the next one counts as a gap. On an error used is 0 and the
        // refused packet stays in the buffer.
        waitFor([&] { return (status = m_deframer.take(buffer, packet, used)) != FullDeframer::NeedMore; }, ms);
        buffer.remove(0, used);
        return status;
    }

    bool lightPacket(Packet& packet, int ms = kWaitMs)
    {
        int used = 0;
        // Light packets carry neither number nor checksum, so no state is needed and a false
        // result just means that no whole packet came.
        if (!waitFor([&] { return LightDeframer::take(buffer, packet, used); }, ms))
            return false;
        buffer.remove(0, used);
        return true;
    }

    // Requests are numbered from 0 for each Client object, in step with one Client per connection;
    // an object kept over a reconnect would go on counting.
    bool sendFull(uint16_t stream, const QByteArray& data) { return write(m_framer.frame(stream, data)); }
    FullFramer& framer() { return m_framer; }

    // Open sequence as the application's worker does it; true when "*opc?" then answers "#111".
    bool open()
    {
        // Drops whatever was read before. Each step runs only if the one before succeeded. The
        // identification still comes as text; after frmt 1 the 1 that *opc? gives is a block: one
        // length digit, length 1, then the 1 itself, which makes #111. Once it is here, both
        // settings in front of it have been handled.
        buffer.clear();
        return write("*idn?\n") && !line().isEmpty() && write(":syst:lang qvn\nfrmt 1\n*opc?\n") && line() == "#111\n";
    }

private:
    // The two directions are numbered apart, so sending does not move the number expected from the
    // simulator.
    FullFramer m_framer;
    FullDeframer m_deframer;
};

class SocketClient : public Client {
public:
    // Takes the socket over; destroying the client closes the connection, which tests use to
    // leave.
    explicit SocketClient(QIODevice* socket)
        : m_socket(socket)
    {
    }
    bool write(const QByteArray& bytes) override
    {
        if (m_socket->write(bytes) != bytes.size())
            return false;
        // waitForBytesWritten() also gives false when nothing was left to write, so an empty queue
        // counts as success.
        if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket.get()))
            return tcp->waitForBytesWritten(kWaitMs) || tcp->bytesToWrite() == 0;
        auto* local = qobject_cast<QLocalSocket*>(m_socket.get());
        return local->waitForBytesWritten(kWaitMs) || local->bytesToWrite() == 0;
    }
    bool fill(int ms) override
    {
        // While a write was waited for, Qt may already have read a reply into the socket's own
        // buffer; waitForReadyRead() waits for new bytes and would miss it.
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(ms))
            return false;
        buffer += m_socket->readAll();
        return true;
    }
    bool isOpen() const override
    {
        // The state changes when Qt handles the socket, in fill() or in the event loop, so a
        // closing shows here after one of these.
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
    // No client owns the socket before the connection stands, so a failure deletes it here. The
    // null result makes QVERIFY(client) fail in the test.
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
        // O_NOCTTY keeps this terminal from becoming the test's controlling one. O_NONBLOCK makes
        // read() and write() return instead of waiting, which leaves the timing to poll() and the
        // deadlines.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0) {
            termios settings{};
            tcgetattr(m_fd, &settings);
            // Raw mode turns off echo, line editing and the translation of line feeds; otherwise
            // the terminal driver would change binary blocks and send the simulator's replies back
            // to it.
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
        // A terminal takes as many bytes as fit, so the rest is offered again from where the last
        // write stopped. A full terminal (EAGAIN) or a signal (EINTR) leads to a wait of up to 10
        // ms for room; another error ends the attempt.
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
        // A hang-up may show up as 0 or as an error; both mean that nothing was read, and isOpen()
        // tells why.
        if (n <= 0)
            return false;
        buffer.append(chunk, int(n));
        return true;
    }
    // False also once the simulator has hung the terminal up.
    bool isOpen() const override
    {
        // Asks without waiting. poll() reports POLLHUP without being asked for it, and may do so
        // while unread bytes are still there, so a closed terminal can still give data to fill().
        pollfd entry{m_fd, POLLIN, 0};
        return m_fd >= 0 && !(::poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP));
    }

private:
    bool poll(short events, int ms)
    {
        pollfd entry{m_fd, events, 0};
        // Counts just the events asked for: with a hang-up alone fill() gives false without a
        // read.
        return ::poll(&entry, 1, ms) > 0 && (entry.revents & events);
    }
    int m_fd = -1;
};

QString uniqueName()
{
    return QStringLiteral("tarvosim-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// The arguments that open one link of the kind ("tcp", "local" or "pty", in the folder).
QStringList linkArguments(const QString& link, const QTemporaryDir& folder)
{
    // Port 0 leaves the choice to the system. A kind that is neither tcp nor local is taken as
    // pty. The folder has to outlast the simulator, so the tests declare it first.
    if (link == QLatin1String("tcp"))
        return {"--tcp", "0"};
    if (link == QLatin1String("local"))
        return {"--local", uniqueName()};
    return {"--pty", folder.filePath("tty")};
}

std::unique_ptr<Client> connectTo(const QString& link, const Simulator& simulator)
{
    if (link == QLatin1String("tcp"))
        return tcpClient(simulator.port);
    if (link == QLatin1String("local"))
        return localClient(simulator.localName);
    auto pty = std::make_unique<PtyClient>(simulator.ptyPath);
    return pty->isOpen() ? std::move(pty) : nullptr;
}

// The P7 timestamp of a record that begins with the blocks of "*tst? 21;*tst? 20".
int64_t p7Timestamp(const QList<QByteArray>& record)
{
    // The low half comes first. Both pass through uint32_t, since a low half of 2^31 or more
    // arrives as a negative number and would fill the upper 32 bits with ones. With 1000 and 5 the
    // result is 5 * 2^32 + 1000 = 21474837480.
    return int64_t(uint64_t(uint32_t(i32(record.at(0)))) | (uint64_t(uint32_t(i32(record.at(1)))) << 32));
}

// The values of a P7 record by symbol; "huam" holds the orders 0 to 13.
using Values = QMap<QString, QVector<float>>;
// In the order of kValueQuery, since valuesOf() pairs names and blocks by position; a change to
// one needs the same change in the other.
const QStringList kValueSymbols{"utrms", "freq", "flcn", "flcx", "huam", "p", "s", "q", "pf", "itrms", "ovru", "ovri", "urng", "irng", "cycr"};
const QByteArray kValueQuery = "utrms?;freq?;flcn?;flcx?;huam? (0:13);p?;s?;q?;pf?;itrms?;ovru?;ovri?;urng?;irng?;cycr?\n";

Values valuesOf(const QList<QByteArray>& record)
{
    Values values;
    // A block of four bytes gives one value, the harmonics give 14. Missing blocks leave their
    // symbols out of the map, which the caller notices by its size.
    for (int index = 0; index < record.size() && index < kValueSymbols.size(); ++index)
        for (int offset = 0; offset + 4 <= record.at(index).size(); offset += 4)
            values[kValueSymbols.at(index)] << f32(record.at(index), offset);
    return values;
}

bool sameFloat(float a, float b)
{
    // NaN is unequal to itself, so it needs its own case; infinities compare as usual.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// The voltage distortion of the orders 2 to 13, in single precision as the application judges it.
float distortion(const QVector<float>& huam)
{
    double sum = 0;
    for (int order = 2; order <= 13; ++order) {
        // huam has to start at order 0, so that index 1 is the fundamental. With 230 there and a
        // single 4.6 among the higher orders, q is 0.02 and the result 2 %.
        const float q = huam.at(order) / huam.at(1);
        sum += double(q * q);
    }
    return float(std::sqrt(sum));
}

// A profile file in the folder.
QString writeProfile(const QTemporaryDir& folder, const QByteArray& text)
{
    const QString path = folder.filePath(QStringLiteral("profile-%1.csv").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return path;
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
    void faultDisconnect_data();
    void faultDisconnect();
    void dropOnRequest_data();
    void dropOnRequest();
    void faultReadbackMismatch();
    void rangeUsage_data();
    void rangeUsage();
    void measuringTime();
    void optionsChangeOnlyTheirValues_data();
    void optionsChangeOnlyTheirValues();
    void timePatterns_data();
    void timePatterns();
    void noiseIsSeeded();
    void profilePlaysAsWritten_data();
    void profilePlaysAsWritten();
    void profileOfFortyMinutes();
    void badProfiles_data();
    void badProfiles();
    void recordFaults_data();
    void recordFaults();
    void faultIdnNoNewline();
    void overlongLine_data();
    void overlongLine();
    void clientGoneEndsTheSession_data();
    void clientGoneEndsTheSession();
    void clockStartsAtTheWallClock_data();
    void clockStartsAtTheWallClock();
    void profileRepeatsUpToTheLargestTimestamp();
    void profileAfterByteOrderMark();
    void interruptedAfterAConnection();

private:
    // One simulator for all rows of rangeUsage, the values without options for all rows of
    // optionsChangeOnlyTheirValues: a process start is slow under the sanitizers.
    std::unique_ptr<Simulator> m_rangeSimulator;
    Values m_defaults;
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
                               "sequence", "magic", "garbage", "disconnect", "readback-mismatch", "cycr",
                               "--voltage", "--frequency", "--crest-factor", "--thd", "--drift", "--noise", "--seed",
                               "--cycle", "--limited-duration", "--voltage-range", "--current-range", "--range-change",
                               "--profile", "--profile-end", "repeat", "stop", "idn-no-newline", "backward-timestamp",
                               "duplicate-record", "NAME[:N]", "simcount", "Profile format", "\"ts\"", "huam13",
                               "--clock-zero", "1 MiB", "simstart", "SIGUSR1"};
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
    QTest::newRow("voltage 0") << QStringList{"--tcp", "0", "--voltage", "0"};
    QTest::newRow("frequency text") << QStringList{"--tcp", "0", "--frequency", "fifty"};
    // One number without a comma is refused; 1.3 followed by an open comma sets the minimum alone.
    QTest::newRow("one crest factor") << QStringList{"--tcp", "0", "--crest-factor", "1.3"};
    QTest::newRow("negative thd") << QStringList{"--tcp", "0", "--thd", "-1"};
    QTest::newRow("noise above 1") << QStringList{"--tcp", "0", "--noise", "2"};
    QTest::newRow("cycle without period") << QStringList{"--tcp", "0", "--cycle", "0.2,0.9"};
    QTest::newRow("cycle period 0") << QStringList{"--tcp", "0", "--cycle", "0.2,0.9,0"};
    QTest::newRow("range change without current") << QStringList{"--tcp", "0", "--range-change", "5:600"};
    QTest::newRow("profile end loop") << QStringList{"--tcp", "0", "--profile-end", "loop"};
    QTest::newRow("count on a fault without") << QStringList{"--tcp", "0", "--fault", "silent:3"};
    QTest::newRow("count not a number") << QStringList{"--tcp", "0", "--fault", "disconnect:x"};
    QTest::newRow("rate of 1e-9: a record every 31 years") << QStringList{"--tcp", "0", "--rate", "1e-9"};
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
    // A text 1 as the first reply proves two things: p? was not answered, and frmt 1 was ignored,
    // or the reply would be #111.
    QCOMPARE(client->line(), QByteArray("1\n"));
    QVERIFY(client->write(":syst:lang qvn\nP?\n"));
    QCOMPARE(client->line(), QByteArray("0.5\n"));
    QVERIFY(client->write("frmt 1\n*OPC?\n"));
    QCOMPARE(client->line(), QByteArray("#111\n"));
    QVERIFY(client->write("p?\n"));
    const QList<QByteArray> blocks = client->blocks();
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(f32(blocks.first()), 0.5f);
    // P? and p? made the first two records; *opc? makes none and does not count.
    QVERIFY(client->write("frmt 0\nsimcount?;p?\n"));
    QCOMPARE(client->line(), QByteArray("3;0.5\n")); // the third record of the connection
}

void TestTarvosim::recordPerQuery()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "100"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());

    // inim and, further down, copy stand in front of the values and give no block of their own:
    // eight parts, seven blocks.
    QVERIFY(client->write("inim;*tst? 21;*tst? 20;p?;huam? (0:13);uils?;mode?;simcount?\n"));
    const QList<QByteArray> record = client->blocks();
    QCOMPARE(record.size(), 7);
    QCOMPARE(record.at(0).size(), 4);
    QCOMPARE(record.at(1).size(), 4);
    QCOMPARE(f32(record.at(2)), 0.5f);
    QCOMPARE(record.at(3).size(), 14 * 4);
    QVERIFY(std::abs(f32(record.at(3), 4) - 230.0f) < 0.1f);
    const int ranges = int(f32(record.at(4)));
    QCOMPARE(ranges, 6);
    // The list leads with its count, so six ranges take 4 + 4 * 6 = 28 bytes; huam with a range
    // has no count.
    QCOMPARE(record.at(4).size(), 4 + 4 * ranges);
    QCOMPARE(record.at(5).size(), 4);
    QCOMPARE(f32(record.at(6)), 1.0f);
    const int64_t first = p7Timestamp(record);

    QVERIFY(client->write("copy;*tst? 21;*tst? 20;simcount?\n*opc?\n"));
    const QList<QByteArray> copy = client->blocks();
    QCOMPARE(copy.size(), 3);
    QCOMPARE(f32(copy.at(2)), 2.0f);
    const int64_t second = p7Timestamp(copy);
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
        // QCOMPARE allows floats a tolerance of about one part in 100000, so 0.10001 is still told
        // from 0.1, which is one part in 10000 away.
        QCOMPARE(f32(values.at(5)), 0.10001f);
        QCOMPARE(f32(values.at(6)), 60.0f);
        QCOMPARE(f32(values.at(7)), 0.5f); // read-only: the set was refused
        QCOMPARE(f32(values.at(8)), float(100.0 * 230.0 / 150.0));
    }
    // The settings outlive the connection, like the instrument's own.
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // Two reply lines come back: the first shows the range kept from the earlier connection, the
    // second the default that *rst restored.
    QVERIFY(client->write("urng?\n*rst\nurng?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 150.0f);
    QCOMPARE(f32(client->blocks().value(0)), 300.0f);
}

void TestTarvosim::streamingStartAndStop()
{
    Simulator simulator;
    // Ten records per second of instrument time at 50 times the speed: one record every 2 ms of
    // real time, with timestamps 100 ms apart.
    QVERIFY(simulator.start({"--tcp", "0", "--speed", "50", "--rate", "10"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("simcount?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);

    // actn gives the list of values for the stream and cont on starts it; neither is answered
    // itself.
    QVERIFY(client->write("actn;*tst? 21;*tst? 20;simcount?;p?\ncont on\n"));
    int64_t previous = -1;
    for (int record = 0; record < 6; ++record) {
        const QList<QByteArray> values = client->blocks();
        QCOMPARE(values.size(), 4);
        QCOMPARE(f32(values.at(2)), float(record + 2)); // the counter goes on over queries and records
        const int64_t timestamp = p7Timestamp(values);
        if (previous >= 0)
            QCOMPARE(timestamp - previous, int64_t(100000)); // 10 records per second of instrument time
        previous = timestamp;
    }
    QVERIFY(client->write("cont off\n*opc?\n"));
    // Records sent before cont off took effect may come first, so the reply is searched for rather
    // than read as the next line. After it the stream has stopped, and the buffer can be dropped.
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
    // The last line switches the link to full packets, so it still goes out plain and everything
    // after it goes through sendFull(). multi le 0 in another test chooses the light packets.
    QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 1\n"));

    // Requests travel on stream 1; @> 5 names the stream on which the reply has to come.
    QVERIFY(client->sendFull(1, "*opc? @> 5\n"));
    Packet packet;
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.sequence, uint16_t(0));
    QCOMPARE(packet.stream, uint16_t(5));
    QCOMPARE(packet.data, QByteArray("#111\n"));

    QVERIFY(client->sendFull(1, "inim;tsus?;simcount? @> 3\n"));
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
    for (const QByteArray& line : {QByteArray("actn;tsus?;simcount? @> 4\n"), QByteArray("actnam P4P @> 4\n"),
                                   QByteArray("actstr 4 @> 4\n"), QByteArray("cont P4P on  @> 4\n")})
        QVERIFY(client->sendFull(1, line));
    int64_t previous = -1;
    for (int record = 1; record <= 4; ++record) {
        QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
        QCOMPARE(packet.stream, uint16_t(4));
        // Numbers 0 and 1 went to the two replies above, and the four lines that set up the stream
        // made no packet: record 1 has number 2. simcount starts at 1 again, although stream 3 has
        // counted one record already.
        QCOMPARE(packet.sequence, uint16_t(record + 1));
        QCOMPARE(BlockReader::take(packet.data, blocks, used), BlockReader::Line);
        QCOMPARE(f32(blocks.at(1)), float(record));
        if (previous >= 0)
            QCOMPARE(i64(blocks.at(0)) - previous, int64_t(100000));
        previous = i64(blocks.at(0));
    }
    QVERIFY(client->sendFull(1, "cont P4P off @> 4\n"));
    QVERIFY(client->sendFull(1, "*opc? @> 4\n"));
    // Reads away the records sent before the stop. They are still packets of the one run of
    // numbers, so each has to be taken and found in order. QCOMPARE leaves the function when it
    // fails, so a timeout cannot keep the loop going.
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
    // The first framed request thus does not have the number the simulator expects. It has to end
    // the connection without a reply and say why on its standard error.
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
    QVERIFY(client->write(lightFrame(1, "simcount? @") + lightFrame(1, "> 3\n")));
    QVERIFY(client->lightPacket(packet));
    QCOMPARE(packet.stream, uint16_t(3));
    // 1.0 as a float is 00 00 80 3f, low byte first, and #14 says that four bytes follow.
    QCOMPARE(packet.data, QByteArray("#14") + QByteArray::fromHex("0000803f") + "\n");
    QVERIFY(client->write(lightFrame(1, "simcount? @> 3\n*opc? @> 3\n")));
    QVERIFY(client->lightPacket(packet));
    // The offset 3 skips the block's #14. Two requests in one packet give two reply packets, in
    // the order asked.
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
    QVERIFY(client->sendFull(1, "actn;simcount? @> 3\n"));
    QVERIFY(client->sendFull(1, "cont on @> 3\n"));
    Packet packet;
    // One record is awaited so that gtl really meets a running stream.
    QCOMPARE(client->fullPacket(packet), FullDeframer::Ok);
    QCOMPARE(packet.stream, uint16_t(3));

    // The closing sequence sends "gtl" unframed.
    QVERIFY(client->write("gtl\n"));
    QTest::qWait(100);
    // Picks up what was still sent before gtl took effect. Those packets are thrown away unread,
    // or they would stand in front of the plain reply that line() looks for.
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
        // The client goes at the end of this block with the simulator still set to packets;
        // hanging up has to undo that.
        QVERIFY(client.open());
        QVERIFY(client.write("*QMSD lineterm LF\n*QMSD multi le 1\n"));
        QVERIFY(client.sendFull(1, "*opc? @> 3\n"));
        Packet packet;
        QCOMPARE(client.fullPacket(packet), FullDeframer::Ok);
        QCOMPARE(packet.data, QByteArray("#111\n"));
    }
    // The reconnect probe on a new opening of the port finds an unframed instrument again.
    QTest::qWait(50);
    // A plain request and a plain reply: had the framing outlived the terminal, these bytes would
    // be read as a broken packet.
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
    // The second client can connect and send, but its request has to stay unanswered while the
    // first is there, and is answered without being sent again once the first has gone.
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
    // The request lies in the terminal while the TCP client is served; its reply comes after that
    // client has gone, without a second request.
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

    // Comparing a limit check with the scenario's name tests both ways: the limit is broken in
    // that scenario and kept in the other rows. The bounds are 1 % around 230, so 2.3 either side:
    // 227.7 to 232.3.
    QCOMPARE(u > 232.3f, scenario == "voltage-high");
    QVERIFY(u > 227.7f);
    QCOMPARE(std::isnan(f), scenario == "frequency-nan");
    if (!std::isnan(f))
        QCOMPARE(f, 50.0f);
    QCOMPARE(flcn < 1.34f && flcx > 1.49f, scenario == "crest-factor");
    QCOMPARE(thd > 0.02, scenario == "thd");
    // This scenario reads 2.3 for the 0.3 of its row, while the others give back the --power value
    // unchanged.
    if (scenario == "over-limit")
        QCOMPARE(p, 2.3f);
    else
        QCOMPARE(p, power.toFloat());
    // Whatever the scenario does, the ranges have to stay fitting: between 2 and 100 % of use.
    QVERIFY2(ovru > 2 && ovru < 100 && ovri > 2 && ovri < 100, qPrintable(QStringLiteral("%1 %2").arg(ovru).arg(ovri)));
    QVERIFY(std::abs(f32(v.at(8)) * f32(v.at(9)) - p) < 1e-5f);
}

void TestTarvosim::powerPatterns()
{
    // Records of one stream carry exact instrument times, so the power can be checked against them.
    const auto streamPower = [](const QString& scenario, double speed, double rate, int count, QList<QPair<double, float>>& samples) {
        // A QVERIFY or QCOMPARE that fails in here leaves just the lambda, with the samples so far
        // in the list. The callers compare the size of the list to notice it.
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
    // 40 records at 10 per second span 3.9 s of instrument time, about 0.00108 hours. The power
    // rises by some 0.000135 in that time, which a float near 0.5 still resolves well enough for
    // the tolerance of 0.005.
    const double hours = (drift.last().first - drift.first().first) / 3600.0;
    const double slope = (double(drift.last().second) - double(drift.first().second)) / hours;
    QVERIFY2(std::abs(slope - 0.125) < 0.005, qPrintable(QString::number(slope))); // 0.1 W/h + 5 % of 0.5 W per hour

    QList<QPair<double, float>> cyclic;
    streamPower("cyclic", 1000, 1, 150, cyclic);
    QCOMPARE(cyclic.size(), 150);
    int high = 0;
    double sum = 0;
    // 120 records one second apart cover a whole period wherever the first one falls. High is 1.5
    // times the 0.5 given, low 5/6 of it: 30 * 0.75 + 90 * 0.41667 = 60, and 60 / 120 = 0.5, so
    // the mean keeps the power asked for.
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
    // The reply to this request is packet 0 and the first streamed record packet 1. --fault-after
    // 2 lets these two pass, so the next packet is the one with the fault.
    QVERIFY(client->sendFull(1, "simcount? @> 3\n"));
    QVERIFY(client->sendFull(1, "actn;simcount? @> 3\n"));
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
    QVERIFY(client->write("actn;simcount?\ncont on\n"));
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    QCOMPARE(f32(client->blocks().value(0)), 2.0f);
    // Something other than a block has to follow the two good records. blocks() meets an Error at
    // the first byte and gives an empty list without waiting.
    QVERIFY(client->waitFor([&] { return !client->buffer.isEmpty(); }));
    QCOMPARE(client->buffer.at(0), '!');
    QVERIFY(client->blocks().isEmpty());
}

void TestTarvosim::faultDisconnect_data()
{
    // A client that reads late still gets the records sent before the link closed.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("readsLate");
    QTest::newRow("tcp, fault-after") << "tcp" << QStringList{"--fault", "disconnect", "--fault-after", "2"} << false;
    QTest::newRow("tcp, disconnect:2") << "tcp" << QStringList{"--fault", "disconnect:2"} << false;
    QTest::newRow("tcp, read late") << "tcp" << QStringList{"--fault", "disconnect:2"} << true;
    QTest::newRow("pty hangs up") << "pty" << QStringList{"--fault", "disconnect:2"} << false;
    QTest::newRow("pty, read late") << "pty" << QStringList{"--fault", "disconnect:2"} << true;
}

void TestTarvosim::faultDisconnect()
{
    QFETCH(QString, link);
    QFETCH(QStringList, fault);
    QFETCH(bool, readsLate);
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder) + QStringList{"--speed", "50"} + fault));
    auto client = connectTo(link, simulator);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;simcount?\ncont on\n"));
    // The two records come within 2 ms; a client busy elsewhere may see the hang-up first.
    if (readsLate)
        (void)QTest::qWaitFor([&] { return !client->isOpen(); }, 300);
    // Both records have to be readable even when the hang-up was noticed first; the closing ends
    // the data, it does not discard it.
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    QCOMPARE(f32(client->blocks().value(0)), 2.0f);
    QVERIFY(client->waitFor([&] { return !client->isOpen(); }));
    QVERIFY(client->buffer.isEmpty());
    // The next connection is served.
    auto next = connectTo(link, simulator);
    QVERIFY(next);
    QVERIFY(next->open());
}

void TestTarvosim::dropOnRequest_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("local") << "local";
    QTest::newRow("pty") << "pty";
}

// SIGUSR1 breaks the link while the instrument streams; the instrument keeps the settings it was
// given for the next connection, as one that stays switched on does.
void TestTarvosim::dropOnRequest()
{
    QFETCH(QString, link);
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder) + QStringList{"--speed", "50"}));
    auto client = connectTo(link, simulator);
    QVERIFY(client);
    QVERIFY(client->open());
    // mode is set ahead of the stream, so that the next connection can tell a kept setting from
    // the default 0.
    QVERIFY(client->write("mode 1\nactn;simcount?\ncont on\n"));
    QCOMPARE(f32(client->blocks().value(0)), 1.0f);
    // One record has come, so the signal meets a running stream.
    QVERIFY(simulator.signal(SIGUSR1));
    QVERIFY(client->waitFor([&] { return !client->isOpen(); }));
    client.reset();
    auto next = connectTo(link, simulator);
    QVERIFY(next);
    QVERIFY(next->open());
    QVERIFY(next->write("mode?\n"));
    QCOMPARE(i32(next->blocks().value(0)), 1);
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
    // The fault changes how mode reads back; the two settings after it come back as sent.
    QVERIFY(i32(values.at(0)) != 1);
    QCOMPARE(i32(values.at(1)), 3);
    QCOMPARE(f32(values.at(2)), 0.5f);
}

void TestTarvosim::rangeUsage_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<float>("range");
    for (const char* range : {"15", "30", "60", "150", "300", "600"})
        QTest::newRow(qPrintable(QStringLiteral("urng %1").arg(range))) << QByteArray("urng ") + range << QByteArray(range).toFloat();
    for (const char* range : {"0.005", "0.01", "0.02", "0.05", "0.1", "0.2", "0.5", "1", "2", "5", "10", "20"})
        QTest::newRow(qPrintable(QStringLiteral("irng %1").arg(range))) << QByteArray("irng ") + range << QByteArray(range).toFloat();
    // Values off the list select the smallest range at or above them, the largest above all.
    QTest::newRow("urng 0") << QByteArray("urng 0") << 15.0f;
    QTest::newRow("urng 100") << QByteArray("urng 100") << 150.0f;
    QTest::newRow("urng 1000") << QByteArray("urng 1000") << 600.0f;
    QTest::newRow("irng 0.03") << QByteArray("irng 0.03") << 0.05f;
    QTest::newRow("irng 7") << QByteArray("irng 7") << 10.0f;
    // Read as a double this is slightly more than 0.05, so a plain search for the smallest range
    // at or above it would land on 0.1. 0.05 stored as a float has about this value, and has to
    // select its own range again.
    QTest::newRow("irng as a float reads back") << QByteArray("irng 0.0500000007") << 0.05f;
}

// Every range set and read back measures the usage of that range, also when it is set again.
void TestTarvosim::rangeUsage()
{
    QFETCH(QByteArray, command);
    QFETCH(float, range);
    // Started by whichever row comes first and kept for the rest. Settings outlast a connection,
    // so a row cannot count on a default range; it sets its own before it reads.
    if (!m_rangeSimulator) {
        m_rangeSimulator = std::make_unique<Simulator>();
        QVERIFY(m_rangeSimulator->start({"--tcp", "0"}));
    }
    auto client = tcpClient(m_rangeSimulator->port);
    QVERIFY(client);
    QVERIFY(client->open());
    const bool voltage = command.startsWith('u');
    const QByteArray query = voltage ? "urng?;ovru?;utrms?\n" : "irng?;ovri?;itrms?\n";
    for (int time = 0; time < 2; ++time) {
        QVERIFY(client->write(command + "\n" + query));
        const QList<QByteArray> values = client->blocks();
        QCOMPARE(values.size(), 3);
        QCOMPARE(f32(values.at(0)), range);
        // Calculated from the value the same record gave, in double and then rounded to float: 230
        // in the range 150 is 153.33 %, so usage may exceed 100.
        QCOMPARE(f32(values.at(1)), float(100.0 * double(f32(values.at(2))) / double(range)));
    }
    QVERIFY(client->write(voltage ? "uils?\n" : "iils?\n"));
    const QByteArray list = client->blocks().value(0);
    QList<float> ranges;
    for (int offset = 4; offset + 4 <= list.size(); offset += 4)
        ranges << f32(list, offset);
    QVERIFY(ranges.contains(range));
}

void TestTarvosim::measuringTime()
{
    // "cycr" is the measuring time: the interval of the records, whichever record asks.
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--rate", "4", "--speed", "40"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    // The first line is a record on request, the stream follows. At --rate 4 both have to give 1 /
    // 4 = 0.25 s, and the counter runs on from one to the other.
    QVERIFY(client->write("cycr?;simcount?\nactn;*tst? 21;*tst? 20;cycr?;simcount?\ncont on\n"));
    const QList<QByteArray> queried = client->blocks();
    QCOMPARE(f32(queried.value(0)), 0.25f);
    QCOMPARE(f32(queried.value(1)), 1.0f);
    int64_t previous = -1;
    for (int record = 2; record <= 4; ++record) {
        const QList<QByteArray> streamed = client->blocks();
        QCOMPARE(streamed.size(), 4);
        QCOMPARE(f32(streamed.at(2)), 0.25f);
        QCOMPARE(f32(streamed.at(3)), float(record));
        if (previous >= 0)
            QCOMPARE(p7Timestamp(streamed) - previous, int64_t(250000));
        previous = p7Timestamp(streamed);
    }
}

void TestTarvosim::optionsChangeOnlyTheirValues_data()
{
    // "sym=v": the value (every element of a list), "sym~": differs from the default, "thd=v":
    // the distortion of huam in %; every symbol not named reads as without the options.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("changes");
    QTest::newRow("defaults") << QStringList{} << "utrms=230 freq=50 flcn=1.4 flcx=1.42 p=0.5 pf=0.6 urng=300 irng=0.05 cycr=0.1";
    // 240 in the range 300 is 80 %. The power is kept, so the current falls with the higher
    // voltage, and its usage with it.
    QTest::newRow("voltage") << QStringList{"--voltage", "240"} << "utrms=240 ovru=80 itrms~ ovri~ huam~";
    QTest::newRow("voltage over the scenario") << QStringList{"--scenario", "voltage-high", "--voltage", "240"} << "utrms=240 ovru=80 itrms~ ovri~ huam~";
    QTest::newRow("frequency") << QStringList{"--frequency", "50.6"} << "freq=50.6";
    QTest::newRow("frequency nan") << QStringList{"--frequency", "nan"} << "freq=nan";
    QTest::newRow("minimum crest factor only") << QStringList{"--crest-factor", "1.3,"} << "flcn=1.3";
    QTest::newRow("both crest factors") << QStringList{"--crest-factor", "1.34,1.49"} << "flcn=1.34 flcx=1.49";
    QTest::newRow("maximum crest factor nan") << QStringList{"--crest-factor", ",nan"} << "flcx=nan";
    QTest::newRow("thd 2 %") << QStringList{"--thd", "2"} << "thd=2 huam~";
    QTest::newRow("thd 0") << QStringList{"--thd", "0"} << "thd=0 huam~";
    QTest::newRow("thd over the scenario") << QStringList{"--scenario", "thd", "--thd", "1.5"} << "thd=1.5 huam~";
    QTest::newRow("power") << QStringList{"--power", "0.8"} << "p=0.8 s~ q~ itrms~ ovri~";
    // With a duration of 0 the time is over at once, and the power is a tenth of 0.5.
    QTest::newRow("limited duration over") << QStringList{"--limited-duration", "0"} << "p=0.05 s~ q~ itrms~ ovri~";
    QTest::newRow("cycle starts high") << QStringList{"--cycle", "0.2,0.9,60"} << "p=0.9 s~ q~ itrms~ ovri~";
    QTest::newRow("noise") << QStringList{"--noise", "0.05"} << "p~ s~ q~ itrms~ ovri~";
    QTest::newRow("seed without noise") << QStringList{"--seed", "9"} << "";
    QTest::newRow("voltage range") << QStringList{"--voltage-range", "150"} << "urng=150 ovru~";
    QTest::newRow("current range") << QStringList{"--current-range", "0.01"} << "irng=0.01 ovri~";
    QTest::newRow("current range selected") << QStringList{"--current-range", "7"} << "irng=10 ovri~";
    QTest::newRow("voltage usage 100 %") << QStringList{"--voltage", "300"} << "utrms=300 ovru=100 itrms~ ovri~ huam~";
    // The current follows from power, power factor and voltage: 0.0138 / (0.6 * 230) = 0.0001 A,
    // which is 2 % of the range 0.005.
    QTest::newRow("current usage 2 %") << QStringList{"--power", "0.0138", "--current-range", "0.005"} << "p=0.0138 irng=0.005 ovri=2 s~ q~ itrms~";
    QTest::newRow("range change at once") << QStringList{"--range-change", "0:600,2"} << "urng=600 irng=2 ovru~ ovri~";
    QTest::newRow("rate") << QStringList{"--rate", "20"} << "cycr=0.05";
}

void TestTarvosim::optionsChangeOnlyTheirValues()
{
    QFETCH(QStringList, options);
    QFETCH(QString, changes);
    // The checks return without a value, which a lambda giving back the values could not do, so
    // the values go out by reference.
    const auto read = [](const QStringList& arguments, Values& values) {
        Simulator simulator;
        QVERIFY(simulator.start(QStringList{"--tcp", "0"} + arguments));
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write(kValueQuery));
        values = valuesOf(client->blocks());
        QCOMPARE(values.size(), kValueSymbols.size());
    };
    // Read in the first row that runs; later rows reuse it, and a row picked alone still finds its
    // defaults.
    if (m_defaults.isEmpty())
        read({}, m_defaults);
    const Values defaults = m_defaults;
    Values values;
    read(options, values);
    // A failed check in read() left only that lambda, so the test has to leave by itself here.
    if (QTest::currentTestFailed())
        return;

    QStringList named;
    for (const QString& token : changes.split(' ', Qt::SkipEmptyParts)) {
        if (token.endsWith('~')) {
            const QString symbol = token.chopped(1);
            named << symbol;
            QVERIFY2(values.value(symbol) != defaults.value(symbol), qPrintable(symbol));
            continue;
        }
        const QString symbol = token.section('=', 0, 0);
        const float expected = token.section('=', 1).toFloat();
        // thd is no symbol of its own but worked out from huam, and is not entered in named. Rows
        // with thd=v list huam~ too; without it the last loop would demand unchanged harmonics.
        if (symbol == QLatin1String("thd")) {
            QVERIFY2(std::abs(distortion(values.value("huam")) - expected / 100.0f) < 1e-6f, qPrintable(QString::number(distortion(values.value("huam")))));
            continue;
        }
        named << symbol;
        for (float value : values.value(symbol))
            QVERIFY2(sameFloat(value, expected), qPrintable(QStringLiteral("%1 = %2").arg(symbol).arg(value)));
    }
    // What a row does not name has to equal the defaults, element by element, with NaN equal to
    // NaN. An option with an unexpected side effect fails here.
    for (const QString& symbol : kValueSymbols) {
        if (named.contains(symbol))
            continue;
        const QVector<float> a = values.value(symbol);
        const QVector<float> b = defaults.value(symbol);
        QVERIFY2(a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameFloat), qPrintable(symbol));
    }
}

void TestTarvosim::timePatterns_data()
{
    // "sym@t=v": the record that comes t to t+1 seconds into the connection reads v (within 0.01).
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("checks");
    // 3600 per hour is 0.001 per second: 0.5 + 20 * 0.001 = 0.52. A record up to a second later is
    // off by at most 0.001, well within 0.01.
    QTest::newRow("drift up") << QStringList{"--drift", "3600"} << "p@20=0.52 p@60=0.56";
    QTest::newRow("drift down") << QStringList{"--drift", "-3600"} << "p@20=0.48 p@60=0.44";
    QTest::newRow("no drift in the drift scenario") << QStringList{"--scenario", "drift", "--drift", "0"} << "p@20=0.5 p@60=0.5";
    // Period 60: second 65 is 5 s into the second period and high again, second 80 is 20 s into it
    // and low.
    QTest::newRow("cycle") << QStringList{"--cycle", "0.2,0.9,60"} << "p@20=0.2 p@65=0.9 p@80=0.2";
    // Period 120, with 0.6 * 1.5 = 0.9 high and 0.6 * 5 / 6 = 0.5 low; second 125 is 5 s into the
    // second period.
    QTest::newRow("cyclic scenario") << QStringList{"--scenario", "cyclic", "--power", "0.6"} << "p@20=0.9 p@60=0.5 p@125=0.9";
    QTest::newRow("limited duration") << QStringList{"--limited-duration", "30", "--power", "0.4"} << "p@20=0.4 p@40=0.04";
    QTest::newRow("range change") << QStringList{"--range-change", "30:600,2"}
                                  << "urng@20=300 irng@20=0.05 ovru@20=76.6667 urng@40=600 irng@40=2 ovru@40=38.3333";
}

// A record's time in the connection is its timestamp less the connection's start, however late
// the machine let it come.
void TestTarvosim::timePatterns()
{
    QFETCH(QStringList, options);
    QFETCH(QString, checks);
    // In the order of the values after the timestamp in the request below; the position here plus
    // one is the block.
    const QStringList symbols{"p", "urng", "irng", "ovru"};
    int first = std::numeric_limits<int>::max();
    int last = 0;
    // first is the earliest second that a check reads and last the latest; for p@20=0.52 the part
    // after the @ is cut at the = to 20.
    for (const QString& check : checks.split(' ')) {
        first = std::min(first, check.section('@', 1).section('=', 0, 0).toInt());
        last = std::max(last, check.section('@', 1).section('=', 0, 0).toInt());
    }
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments("pty", folder) + QStringList{"--model", "TarvoP9", "--rate", "1", "--speed", "50"} + options));

    // On a pty the connection begins with the first bytes, so written at once the records stream
    // from the simulator's first look at them. Where a busy machine let that come only after the
    // first check, the stream is stopped and the connection ended: the pattern starts again with
    // the next one.
    QMap<int64_t, QList<QByteArray>> bySecond;
    int64_t late = -1;
    for (int connection = 0; connection < 10 && bySecond.isEmpty(); ++connection) {
        // Declared inside the loop, so the connection ends before the next attempt opens the
        // terminal again.
        auto client = connectTo("pty", simulator);
        QVERIFY(client);
        // "*rst": a range the instrument selected in an earlier connection is set back.
        QVERIFY(client->write("*rst\n:syst:lang qvn\nfrmt 1\nsimstart?\nactn;tsus?;p?;urng?;irng?;ovru?\ncont on\n"));
        const QList<QByteArray> start = client->blocks();
        QCOMPARE(start.size(), 1);
        // The time at which the instrument began this connection, from its own clock; seconds are
        // counted from it, so delays on the test's side do not matter.
        const int64_t startUs = i64(start.first());
        int64_t previous = -1;
        for (;;) {
            const QList<QByteArray> record = client->blocks();
            QCOMPARE(record.size(), 5);
            const int64_t timestamp = i64(record.at(0));
            QVERIFY2(timestamp >= startUs, qPrintable(QStringLiteral("%1 before %2").arg(timestamp).arg(startUs)));
            if (previous >= 0)
                QCOMPARE(timestamp - previous, int64_t(1000000));
            previous = timestamp;
            const int64_t second = (timestamp - startUs) / 1000000;
            // Just the first record of a connection can be late, since later ones are a second
            // apart without gaps. With first 20, a stream that begins at second 21 has missed the
            // check; one that begins at 20 will do.
            if (bySecond.isEmpty() && second > first) {
                late = second;
                // Read up to the reply after the stream, so that no record waits for the next client.
                QVERIFY(client->write("cont off\n*opc?\n"));
                // Streamed records have five blocks and the reply to *opc? has one, so the size
                // tells when the stream has been read to its end.
                for (QList<QByteArray> reply; reply.size() != 1;) {
                    reply = client->blocks();
                    QVERIFY(!reply.isEmpty());
                }
                break;
            }
            bySecond.insert(second, record);
            if (second >= last)
                break;
        }
    }
    QVERIFY2(!bySecond.isEmpty(), qPrintable(QStringLiteral("ten connections streamed only from %1 s on").arg(late)));
    if (late >= 0)
        qInfo("a connection streamed only from %lld s on", static_cast<long long>(late));
    for (const QString& check : checks.split(' ')) {
        const int index = int(symbols.indexOf(check.section('@', 0, 0))) + 1;
        const int second = check.section('@', 1).section('=', 0, 0).toInt();
        const float expected = check.section('=', 1).toFloat();
        // A missing second would give an empty record and break the access below.
        QVERIFY2(bySecond.contains(second), qPrintable(check));
        const float value = f32(bySecond.value(second).at(index));
        QVERIFY2(std::abs(value - expected) <= 0.01f, qPrintable(QStringLiteral("%1 reads %2").arg(check).arg(value)));
    }
}

void TestTarvosim::noiseIsSeeded()
{
    const auto powers = [](const QStringList& options, QList<float>& read) {
        Simulator simulator;
        QVERIFY(simulator.start(QStringList{"--tcp", "0", "--speed", "100", "--noise", "0.1"} + options));
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write("actn;p?\ncont on\n"));
        for (int record = 0; record < 20; ++record)
            read << f32(client->blocks().value(0));
    };
    QList<float> first, again, other;
    powers({"--seed", "7"}, first);
    powers({"--seed", "7"}, again);
    powers({"--seed", "8"}, other);
    QCOMPARE(first.size(), 20);
    // Equal lists from two runs that started at different times show that the noise hangs on the
    // seed and the place in the stream, not on the clock.
    QCOMPARE(again, first);
    QVERIFY(other != first);
    // --noise 0.1 allows 10 % either way: 0.45 to 0.55. Exactly 0.5 would mean that a record was
    // left without noise.
    for (float p : first + other)
        QVERIFY2(p >= 0.45f && p <= 0.55f && p != 0.5f, qPrintable(QString::number(p)));
}

namespace {

// Twenty records with NaN and infinities, a backward and a repeated timestamp.
const QByteArray kProfile = "ts,p,freq,ovri,huam3,urng\n"
                            "1000,0.5,50,40,0.5,300\n"
                            "2000,0.51,50,40,0.5,300\n"
                            "3000,0.52,nan,41,0.5,300\n"
                            "4000,0.53,50,42,0.6,300\n"
                            "5000,inf,50,43,0.6,300\n"
                            "6000,-inf,50,44,0.7,150\n"
                            "7000,0.56,50,45,0.7,150\n"
                            "3500,0.57,50,46,0.7,150\n"
                            "9000,0.58,49.5,47,0.8,150\n"
                            "10000,0.59,49.5,48,0.8,150\n"
                            "10000,0.6,49.5,nan,0.8,150\n"
                            "12000,0.61,49.5,49,0.9,150\n"
                            "13000,0.62,50,50,0.9,150\n"
                            "\n"
                            "14000,0.63,50,1.5,0.9,60\n"
                            "15000,0.64,50,2,1,60\n"
                            "16000,0.65,50,100,1,60\n"
                            "17000,0.66,50,101,1,60\n"
                            "18000,0.67,50,99.9,1.1,60\n"
                            "19000,0.68,50,50,1.1,60\n"
                            "-20000,0.69,50.5,50,1.2,600\n";

} // namespace

void TestTarvosim::profilePlaysAsWritten_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("end");
    QTest::newRow("tcp P9 repeats") << "tcp" << "TarvoP9" << "repeat";
    QTest::newRow("pty P7 stops") << "pty" << "TarvoP7" << "stop";
}

void TestTarvosim::profilePlaysAsWritten()
{
    QFETCH(QString, link);
    QFETCH(QString, model);
    QFETCH(QString, end);
    QTemporaryDir folder;
    const QString path = writeProfile(folder, kProfile);
    QVERIFY(!path.isEmpty());
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder)
                            + QStringList{"--model", model, "--speed", "50", "--profile", path, "--profile-end", end}));
    auto client = connectTo(link, simulator);
    QVERIFY(client);
    QVERIFY(client->open());
    const bool p9 = model == QLatin1String("TarvoP9");
    const QByteArray stamp = p9 ? "tsus?" : "*tst? 21;*tst? 20";
    // Index of the first value after the timestamp, which is one block of 8 bytes on a P9 and two
    // of 4 on a P7.
    const int first = p9 ? 1 : 2;
    const auto timestamp = [&](const QList<QByteArray>& record) { return p9 ? i64(record.at(0)) : p7Timestamp(record); };

    // Before the first record streamed, a request reads the first row.
    QVERIFY(client->write("inim;" + stamp + ";p?;utrms?\n"));
    QList<QByteArray> record = client->blocks();
    QCOMPARE(record.size(), first + 2);
    // The file gives milliseconds, the instrument microseconds: 1000 becomes 1000000. This request
    // does not use the row up; the stream below starts with it again.
    QCOMPARE(timestamp(record), int64_t(1000000));
    QCOMPARE(f32(record.at(first)), 0.5f);

    QVERIFY(client->write("actn;" + stamp + ";p?;freq?;ovri?;huam? (3:3);urng?;utrms?\ncont on\n"));
    // The expectations are read from the same text. Empty lines go, both the one in the middle,
    // which the simulator has to skip too, and the one after the last line feed; then the header.
    QList<QByteArray> rows = kProfile.split('\n');
    rows.removeAll(QByteArray());
    rows.removeFirst();
    QCOMPARE(rows.size(), 20);
    for (const QByteArray& row : rows) {
        const QList<QByteArray> fields = row.split(',');
        record = client->blocks();
        QCOMPARE(record.size(), first + 6);
        // Taken as written, also where the time goes back, repeats or is negative.
        QCOMPARE(timestamp(record), fields.at(0).toLongLong() * 1000);
        for (int column = 1; column < fields.size(); ++column) {
            const float written = fields.at(column) == "nan" ? NAN : fields.at(column) == "inf" ? INFINITY : fields.at(column) == "-inf" ? -INFINITY : fields.at(column).toFloat();
            // Column 1 of the file is the block at first. For huam3, column 4, on a P7 that is
            // block 2 + 4 - 1 = 5.
            QVERIFY2(sameFloat(f32(record.at(first + column - 1)), written), row.constData());
        }
        QCOMPARE(f32(record.at(first + 5)), 230.0f); // not in the file: the scenario's
    }
    if (end == QLatin1String("stop")) {
        QVERIFY(!client->fill(200)); // 10 s of instrument time
        return;
    }
    // The last row goes on, one measuring interval later each time.
    for (int more = 1; more <= 2; ++more) {
        record = client->blocks();
        // The last row is at -20000 ms, so its repeats come at -19.9 s and -19.8 s; the values
        // stay those of the row.
        QCOMPARE(timestamp(record), int64_t(-20000000 + more * 100000));
        QCOMPARE(f32(record.at(first)), 0.69f);
    }
}

void TestTarvosim::profileOfFortyMinutes()
{
    QTemporaryDir folder;
    QByteArray text = "ts,p\n";
    // The power of each row is its own number, so a lost, doubled or swapped row shows in the
    // value as well as in the timestamp.
    for (int second = 0; second < 2400; ++second)
        text += QByteArray::number(int64_t(second) * 1000) + ',' + QByteArray::number(second) + '\n';
    const QString path = writeProfile(folder, text);
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--rate", "1", "--speed", "600", "--profile", path, "--profile-end", "stop"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
    for (int second = 0; second < 2400; ++second) {
        const QList<QByteArray> record = client->blocks();
        QCOMPARE(record.size(), 2);
        QCOMPARE(i64(record.at(0)), int64_t(second) * 1000000);
        QCOMPARE(f32(record.at(1)), float(second));
    }
}

void TestTarvosim::badProfiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "no header row";
    QTest::newRow("no rows") << QByteArray("ts,p\n") << "no rows";
    QTest::newRow("ts not first") << QByteArray("p,ts\n1,0\n") << "line 1: the first column must be \"ts\"";
    QTest::newRow("unknown symbol") << QByteArray("ts,watts\n0,1\n") << "line 1: unknown symbol 'watts'";
    QTest::newRow("symbol twice") << QByteArray("ts,p,P\n0,1,1\n") << "line 1: symbol 'p' given twice";
    QTest::newRow("field missing") << QByteArray("ts,p,freq\n0,1,50\n1000,1\n") << "line 3: 2 fields, the header has 3";
    QTest::newRow("bad number") << QByteArray("ts,p\n0,0.5W\n") << "line 2: bad number '0.5W' for 'p'";
    QTest::newRow("fractional timestamp") << QByteArray("ts,p\n0.5,1\n") << "line 2: bad timestamp '0.5'";
    // 5 << 20 is 5242880 digits, and the W makes 5242881. The message has to quote 80 of them and
    // give the length instead of repeating the whole field.
    QTest::newRow("field of 5 MB") << QByteArray("ts,p\n0," + QByteArray(5 << 20, '9') + "W\n")
                                   << "line 2: bad number '" + QString(80, '9') + "...' (5242881 characters) for 'p'";
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFEt\0s\0") << "line 1: a UTF-16 byte order mark";
}

void TestTarvosim::badProfiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QTemporaryDir folder;
    const QString path = writeProfile(folder, text);
    QProcess process;
    process.start(QStringLiteral(TARVOSIM_PATH), {"--tcp", "0", "--profile", path});
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 2);
    const QString message = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(message.contains(path) && message.contains(error), qPrintable(message.left(1000)));
    QVERIFY2(message.size() < path.size() + 400, qPrintable(message.left(1000)));
}

void TestTarvosim::recordFaults_data()
{
    // Per record: its timestamp in 100 ms after the first one, then its "simcount".
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("records");
    // The third record would stand at 2; it comes 50 steps, 5 s, too early: 2 - 50 = -48. The
    // counter and the records after it go on as if nothing had happened.
    QTest::newRow("backward-timestamp:3") << "backward-timestamp:3" << "0:1 1:2 -48:3 3:4 4:5";
    QTest::newRow("duplicate-record:3") << "duplicate-record:3" << "0:1 1:2 2:3 2:3 3:4 4:5";
    QTest::newRow("duplicate-record after --fault-after") << "duplicate-record" << "0:1 1:2 2:3 2:3 3:4";
}

void TestTarvosim::recordFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, records);
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--speed", "50", "--fault", fault}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;tsus?;simcount?;p?\ncont on\n"));
    int64_t start = 0;
    QList<QByteArray> previous;
    for (const QString& expected : records.split(' ')) {
        const QList<QByteArray> record = client->blocks();
        QCOMPARE(record.size(), 3);
        if (previous.isEmpty())
            start = i64(record.at(0));
        QCOMPARE(i64(record.at(0)) - start, expected.section(':', 0, 0).toLongLong() * 100000);
        QCOMPARE(f32(record.at(1)), expected.section(':', 1).toFloat());
        QCOMPARE(f32(record.at(2)), 0.5f);
        previous = record;
    }
}

void TestTarvosim::overlongLine_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("framed"); // the light framing of the P9 on a local socket
    QTest::addColumn<bool>("tailLater");
    QTest::newRow("one write") << "TarvoP7" << false << false;
    QTest::newRow("tail written later") << "TarvoP7" << false << true;
    QTest::newRow("light framing, tail written later") << "TarvoP9" << true << true;
}

// A line over the limit goes whole, up to its line feed; nothing of it is run, and no complaint
// quotes more than 80 characters of it.
void TestTarvosim::overlongLine()
{
    QFETCH(QString, model);
    QFETCH(bool, framed);
    QFETCH(bool, tailLater);
    Simulator simulator;
    QVERIFY(simulator.start({framed ? "--local" : "--tcp", framed ? uniqueName() : "0", "--model", model}));
    std::unique_ptr<SocketClient> client = framed ? localClient(simulator.localName) : tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    if (framed)
        QVERIFY(client->write("*QMSD lineterm LF\n*QMSD multi le 0\n"));
    const auto send = [&](const QByteArray& text) { return client->write(framed ? lightFrame(1, text) : text); };
    // Gives the mode setting from the next reply, or -1 when none came or it was no single block;
    // the test expects 0 and 3, so -1 cannot be mistaken. The P9 sends it in 8 bytes, the P7 in 4.
    const auto mode = [&]() -> int64_t {
        QList<QByteArray> blocks;
        if (framed) {
            Packet packet;
            int used = 0;
            if (!client->lightPacket(packet) || BlockReader::take(packet.data, blocks, used) != BlockReader::Line)
                return -1;
        } else {
            blocks = client->blocks();
        }
        if (blocks.size() != 1)
            return -1;
        return blocks.first().size() == 8 ? i64(blocks.first()) : i32(blocks.first());
    };

    // 2^20 + 1 bytes, one over the limit of 1 MiB, and blanks, so that ;mode 7 would be a proper
    // command if the line were cut there.
    const QByteArray blanks((1 << 20) + 1, ' ');
    if (tailLater) {
        QVERIFY(send(blanks));
        // The complaint shows that the start has been dropped already; the tail then arrives on
        // its own and must still count as part of the same line, not as a new one.
        QVERIFY(simulator.errorsContain("line too long"));
        QVERIFY(send(";mode 7\nmode?\n"));
    } else {
        QVERIFY(send(blanks + ";mode 7\nmode?\n"));
    }
    QCOMPARE(mode(), int64_t(0));
    QVERIFY(simulator.errorsContain("tarvosim: line too long, dropped: '" + QByteArray(77, ' ') + "...'\n"));

    // A long line within the limit is run, and quoted shortened.
    const QByteArray symbol(100000, 'x');
    // The unknown symbol costs the first line its reply, mode? included, so the one reply that
    // comes is from the last line, after mode 3.
    QVERIFY(send(symbol + "?;mode?\nmode 3\nmode?\n"));
    QCOMPARE(mode(), int64_t(3));
    const QByteArray shown = QByteArray(77, 'x') + "...";
    QVERIFY(simulator.errorsContain("tarvosim: '" + shown + "' ignored: unknown symbol '" + shown + "'\n"));
    // The longest line due here has 199 characters: 11 in front, two quotes of 80 and 28 around
    // them.
    for (const QByteArray& line : simulator.errors().split('\n'))
        QVERIFY2(line.size() < 200, line.left(200).constData());
}

void TestTarvosim::faultIdnNoNewline()
{
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--fault", "idn-no-newline"}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->write("*idn?\n"));
    // line() would wait for a line feed that does not come, so the buffer is compared as a whole.
    QVERIFY(client->waitFor([&] { return client->buffer == "QVN,TarvoP7,000123,4.160"; }));
    QVERIFY(!client->fill(200));
    // The instrument goes on answering.
    QVERIFY(client->write("*opc?\n"));
    // The identification is still in the buffer, so the 1 of *opc? is joined to its end: 4.160 and
    // 1 read 4.1601.
    QCOMPARE(client->line(), QByteArray("QVN,TarvoP7,000123,4.1601\n"));
}

void TestTarvosim::clientGoneEndsTheSession_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("local") << "local";
    QTest::newRow("pty reopened at once") << "pty";
}

// A client that goes while records stream takes its session along: the next one (on a pty, the
// next opening, however soon) finds the instrument unframed, in text format and silent. Held
// meanwhile, the simulator learns of the going and the coming together.
void TestTarvosim::clientGoneEndsTheSession()
{
    QFETCH(QString, link);
    QTemporaryDir folder;
    Simulator simulator;
    QVERIFY(simulator.start(linkArguments(link, folder) + QStringList{"--speed", "50"}));
    auto first = connectTo(link, simulator);
    QVERIFY(first);
    QVERIFY(first->open());
    QVERIFY(first->write("actn;simcount?\ncont on\n"));
    QCOMPARE(f32(first->blocks().value(0)), 1.0f);
    QCOMPARE(f32(first->blocks().value(0)), 2.0f);
    // Stopped, the program cannot react to either event below, so it meets both when it goes on.
    // Connecting works meanwhile, since the system itself accepts the connection for a listening
    // socket.
    QVERIFY(simulator.signal(SIGSTOP));
    first.reset();
    auto next = connectTo(link, simulator);
    // Comes before the check of next: a test that left here with the program stopped would leave
    // it unable to act on terminate().
    QVERIFY(simulator.signal(SIGCONT));
    QVERIFY(next);
    // Plain text both ways: a 1 instead of #111 shows that the format was reset as well.
    QVERIFY(next->write("*idn?\n*opc?\n"));
    // Records the gone client left unread may precede, as on a real line.
    QVERIFY(next->waitFor([&] { return next->buffer.endsWith("QVN,TarvoP7,000123,4.160\n1\n"); }));
    next->buffer.clear();
    QVERIFY(!next->fill(200)); // 10 s of instrument time: 100 records, had the stream gone on
}

void TestTarvosim::clockStartsAtTheWallClock_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("fromZero");
    QTest::newRow("P7") << QStringList{} << false;
    QTest::newRow("P9") << QStringList{"--model", "TarvoP9"} << false;
    QTest::newRow("P7 --clock-zero") << QStringList{"--clock-zero"} << true;
    QTest::newRow("P9 --clock-zero") << QStringList{"--model", "TarvoP9", "--clock-zero"} << true;
}

// The instrument clock reads the wall-clock time at the start of every connection and runs 100
// times faster from there; with --clock-zero it runs on from 0 at the program's start.
void TestTarvosim::clockStartsAtTheWallClock()
{
    QFETCH(QStringList, options);
    QFETCH(bool, fromZero);
    constexpr int64_t speed = 100;
    Simulator simulator;
    QVERIFY(simulator.start(QStringList{"--tcp", "0", "--speed", QString::number(speed)} + options));
    const bool p9 = options.contains("TarvoP9");
    // The wall clock gives whole milliseconds, here as microseconds, so a reading may be up to 1
    // ms early.
    const auto wallUs = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
    int64_t previous = -1;
    for (int connection = 1; connection <= 2; ++connection) {
        const int64_t before = wallUs();
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write(p9 ? "tsus?\n" : "*tst? 21;*tst? 20\n"));
        const QList<QByteArray> record = client->blocks();
        // Milliseconds of the wall clock, so 1 ms either way.
        const int64_t after = wallUs() + 1000;
        QCOMPARE(record.size(), p9 ? 1 : 2);
        const int64_t clock = p9 ? i64(record.at(0)) : p7Timestamp(record);
        if (fromZero) {
            // Counting from the program's start, the second connection has to read more than the
            // first one reached. The bound of 24 hours tells such a count from the wall clock,
            // which counts from 1970.
            QVERIFY2(clock > previous && clock < int64_t(24) * 3600 * 1000000, qPrintable(QString::number(clock)));
        } else {
            // The clock was set at some moment between before and after and has run 100 times as
            // fast since. If the exchange took 20 ms, it may be up to 2 s ahead of after; the 1000
            // on the low side is the millisecond lost to rounding.
            QVERIFY2(clock >= before - 1000 && clock <= after + (after - before) * speed,
                     qPrintable(QStringLiteral("%1 not in [%2, %3]").arg(clock).arg(before).arg(after)));
        }
        // 200 records: 19.9 s of instrument time pass in this connection at least.
        QVERIFY(client->write(p9 ? "actn;tsus?\ncont on\n" : "actn;*tst? 21;*tst? 20\ncont on\n"));
        for (int record = 0; record < 200; ++record)
            QCOMPARE(client->blocks().size(), p9 ? 1 : 2);
        // 200 records have 199 intervals of 100 ms between them, 19.9 s, so the clock stands at
        // least there when the next connection comes.
        previous = clock + 19900000;
    }
}

// Each timestamp after the last row is one measuring interval later, while it fits 64 bits.
void TestTarvosim::profileRepeatsUpToTheLargestTimestamp()
{
    QTemporaryDir folder;
    const QString path = writeProfile(folder, "ts,p\n9223372036854774,0.5\n9223372036854775,0.6\n");
    Simulator simulator;
    // --rate 10000 makes the interval 100 microseconds. From the last row, which ends in 775000,
    // the repeats reach 775800; the next, 775900, would pass 2^63 - 1, so the stream has to end
    // after ten records.
    QVERIFY(simulator.start({"--tcp", "0", "--model", "TarvoP9", "--rate", "10000", "--profile", path}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
    // 2^63 - 1 is 9223372036854775807.
    const QList<int64_t> expected{9223372036854774000, 9223372036854775000, 9223372036854775100, 9223372036854775200,
                                  9223372036854775300, 9223372036854775400, 9223372036854775500, 9223372036854775600,
                                  9223372036854775700, 9223372036854775800};
    for (const int64_t timestamp : expected) {
        const QList<QByteArray> record = client->blocks();
        QCOMPARE(record.size(), 2);
        QCOMPARE(i64(record.at(0)), timestamp);
    }
    QVERIFY(simulator.errorsContain("after the largest timestamp"));
    QVERIFY(client->write("*opc?\n"));
    QCOMPARE(client->line(), QByteArray("#111\n"));
    QVERIFY(client->buffer.isEmpty());
}

void TestTarvosim::profileAfterByteOrderMark()
{
    QTemporaryDir folder;
    // The three bytes in front are the UTF-8 mark. They must not become part of the first column's
    // name, which has to be ts.
    const QString path = writeProfile(folder, "\xEF\xBB\xBFts,p\n0,0.25\n");
    Simulator simulator;
    QVERIFY(simulator.start({"--tcp", "0", "--profile", path}));
    auto client = tcpClient(simulator.port);
    QVERIFY(client);
    QVERIFY(client->open());
    QVERIFY(client->write("p?\n"));
    QCOMPARE(f32(client->blocks().value(0)), 0.25f);
}

// Ended after a connection, the program closes its links and removes the pty's link; in a sanitizer
// build nothing it allocated is left unreleased.
void TestTarvosim::interruptedAfterAConnection()
{
    QTemporaryDir folder;
    Simulator simulator;
    simulator.leakCheck = true;
    QVERIFY(simulator.start(linkArguments("pty", folder) + QStringList{"--tcp", "0", "--model", "TarvoP9", "--speed", "50"}));
    {
        // The client leaves in the middle of the stream, so the program has records to send at the
        // moment the connection goes.
        auto client = tcpClient(simulator.port);
        QVERIFY(client);
        QVERIFY(client->open());
        QVERIFY(client->write("actn;tsus?;p?\ncont on\n"));
        for (int record = 0; record < 3; ++record)
            QCOMPARE(client->blocks().size(), 2);
    }
    // Without this the check at the end could pass for a link that never was there. Each check
    // makes a new QFileInfo, since one object may keep an old answer.
    QVERIFY(QFileInfo(simulator.ptyPath).isSymLink());
    QCOMPARE(simulator.interrupt(), 0);
    QVERIFY2(simulator.errors().isEmpty(), simulator.errors().left(2000).constData());
    QVERIFY(!QFileInfo(simulator.ptyPath).isSymLink());
}

// Processes, sockets and qWait() need an application object and its event loop, but no display.
QTEST_GUILESS_MAIN(TestTarvosim)
#include "test_tarvosim.moc"
