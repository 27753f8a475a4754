/*
 * Exercises the RS232 link against a pseudo-terminal, so no hardware is needed: a helper holds the
 * master end and plays the instrument while the link opens the other end by name. The parameter,
 * path and termios checks need no port at all; the other tests move bytes through the pair or
 * break it and check counts, elapsed times and raised errors. Both ends are mostly driven from one
 * thread, so the helper's descriptor is non-blocking and it waits with poll. Logs go to a
 * temporary directory chosen before the first test.
 */
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/rs232comhal.h"
#include "gui/com/hal/src/serialport.h"
#include "gui/common/src/logger.h"
#include "gui/common/tests/errorcheck.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace gui::com;

namespace {

// The instrument's end of a pseudo-terminal pair; the link opens the other end by its name.
class PtyInstrument
{
public:
    // A failing step returns early and leaves the port name empty, so isValid() answers false;
    // tests check it before they use the port. A descriptor opened before the failure is still
    // closed by the destructor.
    PtyInstrument()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const char* name = ptsname(m_master);
        if (name)
            m_portName = QString::fromLocal8Bit(name);
        // Without O_NONBLOCK a read on a silent line would block for good, because the link that
        // should answer usually runs on the same thread.
        const int flags = fcntl(m_master, F_GETFL);
        fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    }
    ~PtyInstrument() { closeMaster(); }

    bool isValid() const { return m_master >= 0 && !m_portName.isEmpty(); }
    const QString& portName() const { return m_portName; }

    // Partial writes move the offset forward, and a full buffer is waited on in 50 ms steps with
    // no overall limit. Data sent before the link reads must therefore fit in the terminal's
    // buffer. Any other error ends the send silently, and the test then notices the missing bytes.
    void send(const QByteArray& data)
    {
        qsizetype sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::write(m_master, data.constData() + sent, size_t(data.size() - sent));
            if (n > 0)
                sent += n;
            else if (errno == EAGAIN)
                waitFor(POLLOUT, 50);
            else
                return;
        }
    }

    // Returns as soon as atLeast bytes are in, or with fewer when the time is up. A chunk may
    // bring more than was asked for; the tests compare the whole result, so surplus bytes fail
    // them too.
    QByteArray receive(qsizetype atLeast, int timeoutMs = 3000)
    {
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        char chunk[4096];
        while (received.size() < atLeast && timer.elapsed() < timeoutMs) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n > 0)
                received.append(chunk, n);
            else
                waitFor(POLLIN, 20);
        }
        return received;
    }

    // Setting the descriptor to -1 lets a test close the instrument's end early without the
    // destructor closing the same number again.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    // The poll result is ignored because both callers loop and simply try their read or write
    // again.
    void waitFor(short events, int ms)
    {
        pollfd p{m_master, events, 0};
        ::poll(&p, 1, ms);
    }

    int m_master = -1;
    QString m_portName;
};

// Performs no checks, so a test can pass a bad value such as baudrate 0 and see how the link
// responds.
ConnectionParametersRS232 serialParameters(const QString& port, int baudrate = 115200, int flow = RS232NoFlowControl)
{
    ConnectionParametersRS232 parameters;
    parameters.setInterface(port);
    parameters.setBaudrate(baudrate);
    parameters.setFlowControl(flow);
    return parameters;
}

} // namespace

class TestSerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parameterChecks();
    void portPath_data();
    void portPath();
    void lineSettings_data();
    void lineSettings();
    void exchangeOverPty_data();
    void exchangeOverPty();
    void writeIsBoundedByLimit();
    void quietLineIsWaitedOn();
    void disconnectSendsGoToLocal();
    void portInUseOrMissing();
    void closedPortAnswersFalse();
    void failingPortIsRaised();

private:
    // Belongs to the test object, so the directory outlasts every test that logs into it.
    QTemporaryDir m_logDir;
};

void TestSerial::initTestCase()
{
    gui::common::Logger::setLogDirectory(m_logDir.path());
}

// Unusable parameters raise an error from both open and connect instead of giving false, and leave
// the link closed. Closing a serial link that was never opened answers false, whereas the socket
// links answer true.
void TestSerial::parameterChecks()
{
    RS232ComHAL link;
    QVERIFY_ERROR_MESSAGE(link.open(ConnectionParametersTCP()), QStringLiteral("inapplicable connection parameters"));
    QVERIFY_ERROR_MESSAGE(link.open(serialParameters(QStringLiteral("ttyS0"), 0)), QStringLiteral("invalid baudrate"));
    QVERIFY_ERROR_MESSAGE(link.connect(serialParameters(QStringLiteral("ttyS0"), 0)), QStringLiteral("invalid baudrate"));
    QVERIFY(!link.isOpen());
    QVERIFY(!link.close());
}

// Relative names get /dev/ in front, even with a slash inside, and absolute paths stay as they
// are. The pseudo-terminal tests rely on both forms.
void TestSerial::portPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("nested") << "pts/3" << "/dev/pts/3";
    QTest::newRow("absolute") << "/dev/serial/by-id/x" << "/dev/serial/by-id/x";
}

void TestSerial::portPath()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(SerialPort::devicePath(name), path);
}

// The speed column holds the termios constant, since that is what cfgetispeed returns. In the
// refused row it is 0 and never compared, as the test returns once the refusal is confirmed.
void TestSerial::lineSettings_data()
{
    QTest::addColumn<int>("baudrate");
    QTest::addColumn<bool>("rtsCts");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<uint>("speed");

    QTest::newRow("9600") << 9600 << false << true << uint(B9600);
    QTest::newRow("115200 rts/cts") << 115200 << true << true << uint(B115200);
    QTest::newRow("921600") << 921600 << false << true << uint(B921600);
    QTest::newRow("4800 not offered") << 4800 << false << false << 0u;
}

void TestSerial::lineSettings()
{
    QFETCH(int, baudrate);
    QFETCH(bool, rtsCts);
    QFETCH(bool, accepted);
    QFETCH(uint, speed);

    termios settings{};
    // Start from a cooked, parity-checking, 7-bit, two-stop-bit line with software flow.
    settings.c_iflag = ICRNL | IXON | IXOFF | INPCK;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ICANON | ECHO | ISIG;
    // CRTSCTS starts as the opposite of what is requested, so the later check proves that the flag
    // is really set or cleared and not just left alone.
    settings.c_cflag = CS7 | PARENB | CSTOPB | (rtsCts ? 0 : CRTSCTS);
    QCOMPARE(SerialPort::applyLineSettings(settings, baudrate, rtsCts), accepted);
    if (!accepted)
        return;
    QCOMPARE(settings.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(settings.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
    // CREAD enables the receiver; CLOCAL ignores the modem lines, so a cable without carrier
    // detect still works.
    QVERIFY(settings.c_cflag & CREAD);
    QVERIFY(settings.c_cflag & CLOCAL);
    QCOMPARE(bool(settings.c_cflag & CRTSCTS), rtsCts);
    QCOMPARE(settings.c_iflag & (IXON | IXOFF | ICRNL | INPCK), tcflag_t(0));
    QCOMPARE(settings.c_oflag & OPOST, tcflag_t(0));
    QCOMPARE(settings.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    // With VMIN and VTIME both 0 a terminal read returns at once even when nothing has arrived, so
    // waiting for data has to happen outside that read.
    QCOMPARE(settings.c_cc[VMIN], cc_t(0));
    QCOMPARE(settings.c_cc[VTIME], cc_t(0));
    QCOMPARE(uint(cfgetispeed(&settings)), speed);
    QCOMPARE(uint(cfgetospeed(&settings)), speed);
}

void TestSerial::exchangeOverPty_data()
{
    QTest::addColumn<int>("flow");
    QTest::newRow("no flow control") << int(RS232NoFlowControl);
    QTest::newRow("rts/cts") << int(RS232RtsCts);
    QTest::newRow("xon/xoff") << int(RS232XonXoff);
}

void TestSerial::exchangeOverPty()
{
    QFETCH(int, flow);
    PtyInstrument instrument;
    QVERIFY(instrument.isValid());
    RS232ComHAL link;
    // The name as listed under /dev works as well as the full path.
    const QString name = instrument.portName().mid(int(qstrlen("/dev/")));
    QVERIFY(link.connect(serialParameters(name, 115200, flow)));
    QVERIFY(link.isOpen());

    // Nothing waiting: a read returns at once.
    char byte;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.read(&byte, 1), 0);
    QVERIFY(timer.elapsed() < 100);

    // Bytes pass unchanged (raw line: no CR/LF translation, no echo).
    QCOMPARE(link.write(QByteArray("*idn?\n\r\x11\x13"), 1000), 9);
    // The last two bytes are XON (0x11) and XOFF (0x13). They are payload here and must arrive in
    // the xon/xoff row as well.
    QCOMPARE(instrument.receive(9), QByteArray("*idn?\n\r\x11\x13"));

    // A reply in pieces is read up to its terminator.
    instrument.send("TARVO,Tarvo");
    instrument.send("P7,42,2.1\nrest");
    QByteArray line(64, '\0');
    // The two pieces join to 21 bytes including the newline. The four bytes of "rest" behind it
    // must stay unread, because the next step expects them.
    const int count = link.readUntil(line, 2000, '\n');
    QCOMPARE(line.left(count), QByteArray("TARVO,TarvoP7,42,2.1\n"));

    // A partial read returns what came when the limit is up.
    QByteArray buffer(10, '\0');
    timer.restart();
    QCOMPARE(link.read(buffer, 150), 4);
    // Ten bytes are wanted and four exist, so the read has to use its full 150 ms; the 10 ms of
    // slack allows for timer rounding.
    QVERIFY(timer.elapsed() >= 140);
    QCOMPARE(buffer.left(4), QByteArray("rest"));

    // Larger blocks in both directions.
    QByteArray block(30000, '\0');
    // Multiplying by 7 steps through all 256 byte values before repeating, for example i = 37
    // gives 259, stored as 3. A value that the line translates or swallows would show up.
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 7);
    QByteArray received;
    // The block can exceed what the terminal buffers, so a second thread drains it while the link
    // writes. The result is looked at only after join, which keeps the two threads apart.
    std::thread reader([&] { received = instrument.receive(block.size()); });
    const int written = link.write(block, 3000);
    reader.join();
    QCOMPARE(written, block.size());
    QCOMPARE(received, block);
    instrument.send(block.left(3000));
    QByteArray in(3000, '\0');
    QCOMPARE(link.read(in, 3000), 3000);
    QCOMPARE(in, block.left(3000));
}

void TestSerial::writeIsBoundedByLimit()
{
    PtyInstrument instrument;
    QVERIFY(instrument.isValid());
    RS232ComHAL link;
    QVERIFY(link.connect(serialParameters(instrument.portName())));

    // The instrument reads nothing: the write gives up at its limit with a short count.
    const QByteArray data(4 * 1024 * 1024, 'w');
    QElapsedTimer timer;
    timer.start();
    const int written = link.write(data, 200);
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(written > 0);
    QVERIFY(written < data.size());
    // The short count has to be exact: the instrument finds precisely that many bytes, so a caller
    // could continue from there.
    QCOMPARE(instrument.receive(written), data.left(written));
}

void TestSerial::quietLineIsWaitedOn()
{
    PtyInstrument instrument;
    QVERIFY(instrument.isValid());
    RS232ComHAL link;
    QVERIFY(link.connect(serialParameters(instrument.portName())));

    // A probe reads a silent port for seconds, side by side with many others: the thread
    // must sleep through it rather than keep a core busy.
    const auto threadCpuMs = [] {
        // This clock counts only the calling thread's processor time, so sleeping adds nothing and
        // other threads do not disturb the figure.
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    QByteArray line(64, '\0');
    const qint64 cpuBefore = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.readUntil(line, 400, '\n'), 0);
    const qint64 wall = timer.elapsed();
    const qint64 cpu = threadCpuMs() - cpuBefore;
    QVERIFY(wall >= 390);
    // For a wait of 400 ms this allows less than 100 ms of processor time, which a polling loop
    // without sleep would exceed.
    QVERIFY2(cpu < wall / 4, qPrintable(QStringLiteral("%1 ms CPU in %2 ms").arg(cpu).arg(wall)));
}

void TestSerial::disconnectSendsGoToLocal()
{
    PtyInstrument instrument;
    QVERIFY(instrument.isValid());
    {
        // The inner scope makes the link's destructor run before the last receive, which checks
        // what the destructor sent.
        RS232ComHAL link;
        QVERIFY(link.connect(serialParameters(instrument.portName(), 9600)));
        // Leaves a reply waiting in the link's input, so disconnect has something to drain.
        instrument.send("unread reply\n");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(link.disconnect());
        // The break holds the line for 250 ms, the drain waits for 100 ms of silence.
        QVERIFY(timer.elapsed() >= 340);
        QVERIFY(!link.isOpen());
        QCOMPARE(instrument.receive(4), QByteArray("gtl\n"));
        // disconnect has already closed the port, so a further close finds nothing to do and
        // answers false.
        QVERIFY(!link.close());

        // Connected again; destroying the open link closes it the same way.
        QVERIFY(link.connect(serialParameters(instrument.portName(), 9600)));
    }
    QCOMPARE(instrument.receive(4), QByteArray("gtl\n"));
}

void TestSerial::portInUseOrMissing()
{
    PtyInstrument instrument;
    QVERIFY(instrument.isValid());
    RS232ComHAL first;
    QVERIFY(first.connect(serialParameters(instrument.portName())));
    RS232ComHAL second;
    // A port held by another link gives false, not an error, and becomes available once the first
    // link disconnects.
    QVERIFY(!second.connect(serialParameters(instrument.portName())));
    QVERIFY(!second.isOpen());
    QVERIFY(first.disconnect());
    QVERIFY(second.connect(serialParameters(instrument.portName())));

    RS232ComHAL missing;
    QVERIFY(!missing.connect(serialParameters(QStringLiteral("qvn-no-such-port"))));
    // A file that is not a terminal is refused as well.
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("notaport"));
    QFile file(plainFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!missing.connect(serialParameters(plainFile)));
}

// On a link never opened, disconnect answers true while close and clearDevice answer false. After
// a plain open, the first close succeeds and the second answers false.
void TestSerial::closedPortAnswersFalse()
{
    RS232ComHAL link;
    QVERIFY(!link.clearDevice());
    QVERIFY(!link.close());
    QVERIFY(link.disconnect());

    PtyInstrument instrument;
    QVERIFY(instrument.isValid());
    QVERIFY(link.open(serialParameters(instrument.portName())));
    QVERIFY(link.close());
    QVERIFY(!link.close());
}

void TestSerial::failingPortIsRaised()
{
    PtyInstrument instrument;
    QVERIFY(instrument.isValid());
    RS232ComHAL link;
    QVERIFY(link.connect(serialParameters(instrument.portName())));
    // The far end disappears: the terminal reports an I/O error instead of silence.
    instrument.closeMaster();
    // The system's own words, as the operator is shown them.
    const QString ioError = QStringLiteral("error in rs232: Input/output error (system error %1)").arg(EIO);
    char byte;
    // EIO is 5 on Linux, so the expected text ends with "(system error 5)".
    QVERIFY_ERROR_MESSAGE(link.read(&byte, 1), ioError);
    QVERIFY_ERROR_MESSAGE(link.write("x", 1), ioError);
    QVERIFY(link.isOpen());
    // The failure also reaches whoever closes the link; it stays open for the caller to decide.
    QVERIFY_ERROR_MESSAGE(link.disconnect(), ioError);
    QVERIFY(link.isOpen());
}

QTEST_GUILESS_MAIN(TestSerial)
#include "test_serial.moc"
