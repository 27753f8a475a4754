/*
 * Runs the same exchanges over a TCP link and a local socket link, each connected to a server in
 * the test process itself. The fixture listens, connects the link and keeps the accepted socket as
 * the instrument's end; the tests then drive both ends in turn from one thread. Rows named tcp and
 * local select the kind, and the other data functions reuse those of the exchange test. The last
 * three tests need no fixture: they cover refused parameters, absent servers and links that were
 * never opened.
 */
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/com/hal/src/socketcomhal.h"
#include "gui/common/src/logger.h"
#include "gui/common/tests/errorcheck.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

using namespace gui::com;

namespace {

// Sets the values by building an XML element and handing it to deserializeChecked; the port
// travels as decimal text, so 1 becomes "1".
ConnectionParametersTCP tcpParameters(const QString& host, quint16 port)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("connectionParametersTCP"));
    element.setAttribute(QStringLiteral("hostAddress"), host);
    element.setAttribute(QStringLiteral("port"), QString::number(port));
    ConnectionParametersTCP parameters;
    parameters.deserializeChecked(element);
    return parameters;
}

ConnectionParametersUnix unixParameters(const QString& name)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("connectionParametersUnix"));
    element.setAttribute(QStringLiteral("serverName"), name);
    ConnectionParametersUnix parameters;
    parameters.deserializeChecked(element);
    return parameters;
}

// The instrument's end of one connection, either a TCP or a local socket; driven by blocking waits
// because the link under test blocks the same thread.
struct Peer
{
    std::unique_ptr<QIODevice> socket;

    // Returns once count bytes are in, possibly with more, or with fewer after the timeout.
    // waitForReadyRead moves the socket along without an event loop; its result is not needed
    // because the loop checks size and time itself.
    QByteArray readAtLeast(int count, int timeoutMs = 3000)
    {
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        while (received.size() < count && timer.elapsed() < timeoutMs) {
            socket->waitForReadyRead(50);
            received += socket->readAll();
        }
        return received;
    }
    void send(const QByteArray& data)
    {
        // With no event loop running, written data could stay in Qt's buffer; the wait gets it
        // moving before the link tries to read.
        socket->write(data);
        socket->waitForBytesWritten(1000);
    }
};

// One server kind with a link kind connected to it.
struct Fixture
{
    // Members are destroyed in reverse order, so the peer and the link go before the servers they
    // were connected to.
    QTcpServer tcpServer;
    QLocalServer localServer;
    std::unique_ptr<IComHAL> link;
    std::unique_ptr<IConnectionParameters> parameters;
    Peer peer;

    bool start(bool tcp)
    {
        if (tcp) {
            // Port 0 lets the system pick a free port, which serverPort() then reports to the
            // link.
            if (!tcpServer.listen(QHostAddress::LocalHost, 0))
                return false;
            parameters = std::make_unique<ConnectionParametersTCP>(tcpParameters("127.0.0.1", tcpServer.serverPort()));
            link = std::make_unique<TCPComHAL>();
        } else {
            // A fresh UUID in the name keeps test runs on the same machine from colliding.
            const QString name = QStringLiteral("qvn-hal-test-") + QUuid::createUuid().toString(QUuid::Id128);
            if (!localServer.listen(name))
                return false;
            parameters = std::make_unique<ConnectionParametersUnix>(unixParameters(name));
            link = std::make_unique<UnixComHAL>();
        }
        // Connecting before accepting works on a single thread because the system completes a
        // connection to a listening socket by itself; the server collects it afterwards.
        if (!link->connect(*parameters))
            return false;
        if (tcp) {
            if (!tcpServer.waitForNewConnection(3000))
                return false;
            peer.socket.reset(tcpServer.nextPendingConnection());
        } else {
            if (!localServer.waitForNewConnection(3000))
                return false;
            peer.socket.reset(localServer.nextPendingConnection());
        }
        // An accepted socket is a child of its server. Clearing the parent leaves the unique_ptr
        // as its only owner.
        if (peer.socket)
            peer.socket->setParent(nullptr);
        return peer.socket != nullptr;
    }
    void closePeer()
    {
        // QIODevice has no call for disconnecting, so the cast finds the kind. The socket object
        // itself stays alive until the test resets it or the fixture ends.
        if (auto* tcp = qobject_cast<QTcpSocket*>(peer.socket.get())) {
            tcp->disconnectFromHost();
        } else if (auto* local = qobject_cast<QLocalSocket*>(peer.socket.get())) {
            local->disconnectFromServer();
        }
    }
};

} // namespace

class TestSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void exchange_data();
    void exchange();
    void disconnectSendsGoToLocal_data();
    void disconnectSendsGoToLocal();
    void lostPeerIsReported_data();
    void lostPeerIsReported();
    void repliesSurviveAWriteToAClosedPeer_data();
    void repliesSurviveAWriteToAClosedPeer();
    void openRefusesOtherParameters();
    void openFailsWhereNothingListens();
    void closedLinkReadsNothing();

private:
    QTemporaryDir m_logDir;
};

void TestSocket::initTestCase()
{
    gui::common::Logger::setLogDirectory(m_logDir.path());
}

void TestSocket::exchange_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::newRow("tcp") << true;
    QTest::newRow("local") << false;
}

void TestSocket::exchange()
{
    QFETCH(bool, tcp);
    Fixture f;
    QVERIFY(f.start(tcp));
    IComHAL& link = *f.link;
    QVERIFY(link.isOpen());
    QVERIFY(link.parameters().equals(*f.parameters));
    // Neither socket link supports clearing the device: the answer is false even while the link is
    // open.
    QVERIFY(!link.clearDevice());

    // Nothing received: a read gives 0 at once (TCP waits about 1 ms).
    char byte;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.read(&byte, 1), 0);
    QVERIFY(timer.elapsed() < 500);

    QCOMPARE(link.write(QByteArray("*idn?\n"), 1000), 6);
    QCOMPARE(f.peer.readAtLeast(6), QByteArray("*idn?\n"));

    // A reply in two pieces is read up to its terminator; the rest stays for the next read.
    f.peer.send("TARVO,Tar");
    f.peer.send("voP9,123,1.0\nextra");
    QByteArray line(64, '\0');
    const int count = link.readUntil(line, 2000, '\n');
    // The pieces contribute 9 and 13 bytes, 22 with the newline; "extra" lies behind the
    // terminator and is left for the next read.
    QCOMPARE(count, 22);
    QCOMPARE(line.left(count), QByteArray("TARVO,TarvoP9,123,1.0\n"));
    QByteArray rest(5, '\0');
    QCOMPARE(link.read(rest, 2000), 5);
    QCOMPARE(rest, QByteArray("extra"));

    // A timed read ends at the limit with what came.
    f.peer.send("ab");
    QByteArray buffer(10, '\0');
    timer.restart();
    QCOMPARE(link.read(buffer, 200), 2);
    QVERIFY(timer.elapsed() >= 190);
    QCOMPARE(buffer.left(2), QByteArray("ab"));

    // Larger transfers in both directions.
    const QByteArray block(200000, 'z');
    f.peer.send(block);
    QByteArray big(block.size(), '\0');
    QCOMPARE(link.read(big, 5000), block.size());
    QCOMPARE(big, block);
    // The peer starts to read only after this call returns, so the full count means the bytes were
    // accepted for sending, not that they were received.
    QCOMPARE(link.write(block, 5000), block.size());
    QCOMPARE(f.peer.readAtLeast(block.size()), block);
}

void TestSocket::disconnectSendsGoToLocal_data()
{
    exchange_data();
}

void TestSocket::disconnectSendsGoToLocal()
{
    QFETCH(bool, tcp);
    Fixture f;
    QVERIFY(f.start(tcp));
    f.peer.send("stale data");
    // Gives the stale bytes time to reach the link, so that disconnect meets unread input.
    QTest::qWait(20);
    QVERIFY(f.link->disconnect());
    QVERIFY(!f.link->isOpen());
    QCOMPARE(f.peer.readAtLeast(4), QByteArray("gtl\n"));
    // Closing a socket link that is already closed answers true, unlike the serial link. The plain
    // read and write below give 0 without raising an error.
    QVERIFY(f.link->close());

    char byte;
    QCOMPARE(f.link->read(&byte, 1), 0);
    QCOMPARE(f.link->write("x", 1), 0);
}

void TestSocket::lostPeerIsReported_data()
{
    exchange_data();
}

void TestSocket::lostPeerIsReported()
{
    QFETCH(bool, tcp);
    Fixture f;
    QVERIFY(f.start(tcp));
    f.peer.send("last words\n");
    f.closePeer();

    // What came before the close is still delivered.
    QByteArray line(32, '\0');
    // "last words" and its newline make 11 bytes. The loss must stay hidden until they have been
    // delivered.
    QCOMPARE(f.link->readUntil(line, 2000, '\n'), 11);

    QByteArray buffer(8, '\0');
    // Nothing is left to deliver, so the timed read raises the loss instead of returning a short
    // count.
    QVERIFY_ERROR_MESSAGE(f.link->read(buffer, 2000),
                          QStringLiteral("connection lost: %1").arg(f.parameters->describe()));
    // Reported once; afterwards the link can be closed normally.
    QCOMPARE(f.link->read(buffer, 0), 0);
    QVERIFY(f.link->disconnect());
    QVERIFY(!f.link->isOpen());
}

void TestSocket::repliesSurviveAWriteToAClosedPeer_data()
{
    exchange_data();
}

// The instrument answers and closes while the next request is on its way: the failed write must
// not take the answers that had already arrived with it.
void TestSocket::repliesSurviveAWriteToAClosedPeer()
{
    QFETCH(bool, tcp);
    Fixture f;
    QVERIFY(f.start(tcp));
    f.peer.send("last words\n");
    f.closePeer();
    // Destroying the socket leaves nothing at the far end to take the requests that follow.
    f.peer.socket.reset();

    try {
        // On TCP the first write to a closed peer can still succeed and merely provoke a reset,
        // which the second write then meets. If the first one raises, the second is skipped;
        // either way the reply must remain readable.
        f.link->write(QByteArray("*opc?\n"), 500);
        f.link->write(QByteArray("*opc?\n"), 500);
    } catch (const base::ErrorMessage&) {
        // the lost peer may be noticed here already
    }
    QByteArray line(32, '\0');
    QCOMPARE(f.link->readUntil(line, 2000, '\n'), 11);
    QCOMPARE(line.left(11), QByteArray("last words\n"));
}

void TestSocket::openRefusesOtherParameters()
{
    ConnectionParametersRS232 serial;
    // A usable baudrate shows that the refusal comes from the parameter type. Socket links answer
    // false to a foreign type, where the serial link raises an error.
    serial.setBaudrate(9600);
    TCPComHAL tcp;
    QVERIFY(!tcp.open(serial));
    QVERIFY(!tcp.open(unixParameters("x")));
    UnixComHAL local;
    QVERIFY(!local.open(serial));
    QVERIFY(!local.open(tcpParameters("127.0.0.1", 1)));
    QVERIFY(!tcp.connect(serial));
    QVERIFY(!tcp.isOpen());
    // Never opened: close answers true.
    QVERIFY(tcp.close());
    QVERIFY(local.close());
}

void TestSocket::openFailsWhereNothingListens()
{
    // The server claims a free port and releases it at the end of the block, which yields a number
    // on which nothing should be listening.
    quint16 freePort;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        freePort = server.serverPort();
    }
    TCPComHAL tcp;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!tcp.connect(tcpParameters("127.0.0.1", freePort)));
    // A refused connection must come back quickly and not wait for a long timeout.
    QVERIFY(timer.elapsed() < 2500);
    QVERIFY(!tcp.isOpen());

    UnixComHAL local;
    QVERIFY(!local.connect(unixParameters(QStringLiteral("qvn-hal-nobody-") + QUuid::createUuid().toString(QUuid::Id128))));
    QVERIFY(!local.isOpen());
}

void TestSocket::closedLinkReadsNothing()
{
    TCPComHAL tcp;
    char byte;
    QCOMPARE(tcp.read(&byte, 1), 0);
    QCOMPARE(tcp.write(&byte, 1), 0);
    // The three-argument read raises an error on a link that was never opened, where the
    // two-argument read returns 0.
    QVERIFY_ERROR_MESSAGE(tcp.read(&byte, 1u, 0), QStringLiteral("Cannot read from device not opened"));
}

QTEST_GUILESS_MAIN(TestSocket)
#include "test_socket.moc"
