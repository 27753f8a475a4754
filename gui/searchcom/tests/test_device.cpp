// Found devices as values that cross threads, and link parameters read back from their element.
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/searchcom/src/connectabledevice.h"
#include "gui/searchcom/src/connectionparameterfactory.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

using namespace gui::com;

namespace {

// Emits a device from whatever thread calls send().
class Sender : public QObject
{
    Q_OBJECT
public:
    // The signal is emitted on the calling thread; a receiver living in another thread then gets
    // it through that thread's event queue.
    void send(const ConnectableDevice& device) { emit sent(device); }
signals:
    // The device is passed by value: a queued delivery keeps a copy of the argument in an event,
    // so the type must be copyable and known to the meta-type system.
    void sent(gui::com::ConnectableDevice device);
};

// A null or unparsable text leaves the document without a root, and documentElement() then returns
// a null element. The "null element" row relies on this, so the result of setContent() is not
// checked here.
QDomElement element(QDomDocument& document, const QString& xml)
{
    document.setContent(xml);
    return document.documentElement();
}

} // namespace

class TestDevice : public QObject
{
    Q_OBJECT

private slots:
    void factoryCreates_data();
    void factoryCreates();
    void factoryRefuses_data();
    void factoryRefuses();
    void devicesShareTheirParameters();
    void deviceWithoutParametersTravelsQueued();
};

void TestDevice::factoryCreates_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("description");
    QTest::newRow("GPIB") << R"(<connectionParametersGPIB board="gpib1" primaryAddress="12"/>)" << 2
                          << "GPIB connection, board 1 primary address 12";
    QTest::newRow("RS232") << R"(<connectionParametersRS232 interface="/dev/ttyUSB0" baudrate="57600" flowControl="RTS/CTS"/>)"
                           << 1 << "RS232 connection, /dev/ttyUSB0, 57600 baud, RTS/CTS";
    QTest::newRow("TCP") << R"(<connectionParametersTCP hostAddress="127.0.0.1" port="5025"/>)" << 4
                         << "TCP connection, 127.0.0.1:5025";
    // An element without attributes is accepted too; its description just ends after the
    // separator.
    QTest::newRow("USBTMC") << "<connectionParametersUSBTMC/>" << 3 << "USBTMC connection, ";
    QTest::newRow("Unix") << R"(<connectionParametersUnix serverName="tarvosim"/>)" << 5
                          << "Unix connection, server 'tarvosim'";
}

void TestDevice::factoryCreates()
{
    QFETCH(QString, xml);
    QFETCH(int, type);
    QFETCH(QString, description);
    QDomDocument document;
    // create() hands over a raw pointer that the caller owns, hence the unique_ptr.
    const std::unique_ptr<IConnectionParameters> parameters(connectionParameterFactory().create(element(document, xml)));
    QCOMPARE(parameters->connectionType(), type);
    QCOMPARE(parameters->tagName(), document.documentElement().tagName());
    QCOMPARE(parameters->describe(), description);
}

void TestDevice::factoryRefuses_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("error");
    // Tags are matched case-sensitively: the same letters in lower case name no registered type.
    QTest::newRow("other case") << "<connectionparametersrs232/>" << "unregistered type: connectionparametersrs232";
    QTest::newRow("unknown tag") << "<connectionParametersUSB/>" << "unregistered type: connectionParametersUSB";
    // A null element has an empty tag name, so nothing follows the colon in the message.
    QTest::newRow("null element") << QString() << "unregistered type: ";
    // The tag is registered here, so the error comes from converting the attribute: "gpib7" names
    // no board, whereas "gpib1" in factoryCreates_data() becomes board 1.
    QTest::newRow("bad attribute") << R"(<connectionParametersGPIB board="gpib7" primaryAddress="5"/>)"
                                   << "invalid gui::com::GPIBBoard string value: gpib7";
}

void TestDevice::factoryRefuses()
{
    QFETCH(QString, xml);
    QFETCH(QString, error);
    QDomDocument document;
    // The error must be thrown before delete is reached; delete only releases the object if the
    // factory returns one after all.
    QVERIFY_ERROR_MESSAGE(delete connectionParameterFactory().create(element(document, xml)), error);
}

void TestDevice::devicesShareTheirParameters()
{
    auto parameters = QSharedPointer<ConnectionParametersRS232>::create();
    parameters->setInterface(QStringLiteral("/dev/ttyS3"));
    const ConnectableDevice device(parameters, gui::common::ScpiIdn("QVN,TarvoP9,17,1.0"));
    ConnectableDevice copy;
    QVERIFY(copy.connectionParameters().isNull());
    QVERIFY(!copy.idn().isValid());
    copy = device;
    // The rate is changed after the copy was made. Reading 38400 through the copy proves that both
    // devices point to one parameter object and that copying a device does not clone it.
    parameters->setBaudrate(38400);
    QCOMPARE(copy.connectionParameters().staticCast<ConnectionParametersRS232>()->baudrate(), 38400);
    QCOMPARE(copy.idn().serialNumber(), QStringLiteral("17"));
}

void TestDevice::deviceWithoutParametersTravelsQueued()
{
    // The type must be found under its fully qualified name, the spelling used in the signal's
    // declaration.
    QCOMPARE(QMetaType::fromName("gui::com::ConnectableDevice"), QMetaType::fromType<ConnectableDevice>());
    const QVariant stored = QVariant::fromValue(ConnectableDevice());
    QVERIFY(stored.value<ConnectableDevice>().connectionParameters().isNull());

    Sender sender;
    QThread thread;
    sender.moveToThread(&thread);
    QObject receiver;
    QList<ConnectableDevice> received;
    // The receiver stays in the test's thread, so the lambda runs there and the list needs no
    // lock.
    connect(&sender, &Sender::sent, &receiver, [&](const ConnectableDevice& device) { received << device; });
    thread.start();
    // The call is queued to the sender's thread. It captures local variables by reference, which
    // is valid because the thread is stopped before they go out of scope.
    QMetaObject::invokeMethod(&sender, [&] { sender.send(stored.value<ConnectableDevice>()); });
    // The delivery needs this thread's event loop, which the macro keeps running while it waits.
    QTRY_COMPARE(received.size(), 1);
    QVERIFY(received.first().connectionParameters().isNull());
    QVERIFY(!received.first().idn().isValid());
    // The thread must have ended before its QThread object is destroyed; destroying a running one
    // aborts the program.
    thread.quit();
    thread.wait();
}

QTEST_GUILESS_MAIN(TestDevice)
#include "test_device.moc"
