/*
 * Checks how the connection parameter classes read themselves from XML, write themselves back,
 * compare, describe and get copied, and how createComHAL() picks a link class for them. The
 * helpers turn a tag into a default object, text into an element and an object back into an
 * element, so tests can compare attribute maps instead of raw text. Refusals are expected as
 * errors whose wording is compared in full. Two subclasses with a false connection type provoke
 * the refusals of the copy and factory functions. Links are created but not connected, so no
 * device is needed.
 */
#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/com/hal/src/connectionparametersusbtmc.h"
#include "gui/com/hal/src/icomhal.h"
#include "gui/common/src/logger.h"
#include "gui/common/tests/errorcheck.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace gui::com;

namespace {

// The object has its default values and belongs to the caller. An unknown tag gives null, which
// roundTrip() checks because its tag comes from the row text.
std::unique_ptr<IConnectionParameters> createByTag(const QString& tag)
{
    if (tag == QLatin1String("connectionParametersRS232"))
        return std::make_unique<ConnectionParametersRS232>();
    if (tag == QLatin1String("connectionParametersGPIB"))
        return std::make_unique<ConnectionParametersGPIB>();
    if (tag == QLatin1String("connectionParametersUSBTMC"))
        return std::make_unique<ConnectionParametersUSBTMC>();
    if (tag == QLatin1String("connectionParametersTCP"))
        return std::make_unique<ConnectionParametersTCP>();
    if (tag == QLatin1String("connectionParametersUnix"))
        return std::make_unique<ConnectionParametersUnix>();
    return nullptr;
}

// The element may outlive the local document because a QDomElement holds its own reference to the
// node. Malformed text is a mistake in the test itself, so it ends the program instead of failing
// one row.
QDomElement parseElement(const QString& xml)
{
    QDomDocument document;
    if (!document.setContent(xml))
        qFatal("bad test xml: %s", qPrintable(xml));
    return document.documentElement();
}

// The caller of serializeChecked() supplies the element, so the tag is set here from tagName(). An
// error raised for an unwritable value passes through to the test.
QDomElement write(const IConnectionParameters& parameters)
{
    QDomDocument document;
    QDomElement element = document.createElement(parameters.tagName());
    document.appendChild(element);
    parameters.serializeChecked(element);
    return element;
}

// The map is sorted by name, so the order in which attributes were written does not matter. The
// tag is left out, which lets expected text use a dummy tag.
QMap<QString, QString> attributes(const QDomElement& element)
{
    QMap<QString, QString> result;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        result.insert(map.item(i).nodeName(), map.item(i).nodeValue());
    return result;
}

// A parameter object that claims to be serial without being one.
class ImpostorParameters : public ConnectionParametersUSBTMC
{
public:
    // The number says RS232 while the object derives from the USBTMC class, so a copy that went by
    // the number alone would cast to the wrong class.
    int connectionType() const override { return ConnectionTypeRS232; }
    // Shows up in the refusal, which proves that the message is built from describe().
    QString describe() const override { return QStringLiteral("impostor"); }
};

// Reports whatever number it is given, for values outside the 1 to 5 that the real classes use.
class OddTypeParameters : public ConnectionParametersUSBTMC
{
public:
    explicit OddTypeParameters(int type) : m_type(type) {}
    int connectionType() const override { return m_type; }

private:
    int m_type;
};

} // namespace

class TestParameters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void defaultsAreWritten_data();
    void defaultsAreWritten();
    void tcpHostAddress_data();
    void tcpHostAddress();
    void tcpBadPort_data();
    void tcpBadPort();
    void localSocketName_data();
    void localSocketName();
    void unreadableText_data();
    void unreadableText();
    void unwritableValues();
    void partialReadKeepsLaterFields();
    void equality();
    void enumerationTables();
    void cloneAndFactory();
    void metaTypesRegistered();

private:
    QTemporaryDir m_logDir;
};

void TestParameters::initTestCase()
{
    // Stops early if the temporary directory could not be created.
    QVERIFY(m_logDir.isValid());
    gui::common::Logger::setLogDirectory(m_logDir.path());
}

// The rows hold the text exactly as it must be written again, so they use the canonical spelling.
// The word "invalid" stands for a number: 0 for the baud rate, -1 for board and address, as the
// descriptions show.
void TestParameters::roundTrip_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("description");

    QTest::newRow("rs232 default")
        << R"(<connectionParametersRS232 interface="" baudrate="invalid" flowControl="No flow control"/>)"
        << 1 << "RS232 connection, , 0 baud, No flow control";
    QTest::newRow("rs232 rts/cts")
        << R"(<connectionParametersRS232 interface="ttyUSB0" baudrate="115200" flowControl="RTS/CTS"/>)"
        << 1 << "RS232 connection, ttyUSB0, 115200 baud, RTS/CTS";
    QTest::newRow("rs232 xon/xoff")
        << R"(<connectionParametersRS232 interface="/dev/ttyS1" baudrate="921600" flowControl="Xon/Xoff"/>)"
        << 1 << "RS232 connection, /dev/ttyS1, 921600 baud, Xon/Xoff";
    QTest::newRow("gpib default") << R"(<connectionParametersGPIB board="invalid" primaryAddress="invalid"/>)"
                                  << 2 << "GPIB connection, board -1 primary address -1";
    QTest::newRow("gpib1 31") << R"(<connectionParametersGPIB board="gpib1" primaryAddress="31"/>)" << 2
                              << "GPIB connection, board 1 primary address 31";
    // This kind has no attributes, so its description ends after the comma and the space.
    QTest::newRow("usbtmc") << R"(<connectionParametersUSBTMC/>)" << 3 << "USBTMC connection, ";
    QTest::newRow("tcp") << R"(<connectionParametersTCP hostAddress="192.168.10.20" port="5025"/>)" << 4
                         << "TCP connection, 192.168.10.20:5025";
    // 65535 is the largest value a 16-bit port can hold.
    QTest::newRow("tcp port limits") << R"(<connectionParametersTCP hostAddress="0.0.0.0" port="65535"/>)" << 4
                                     << "TCP connection, 0.0.0.0:65535";
    QTest::newRow("unix") << R"(<connectionParametersUnix serverName="tarvo sim"/>)" << 5
                          << "Unix connection, server 'tarvo sim'";
}

// Goes from text to object to text to a second object, then makes a copy. The first comparison
// catches attributes that are lost or changed, the second catches fields that equals() sees
// differently after rereading.
void TestParameters::roundTrip()
{
    QFETCH(QString, xml);
    QFETCH(int, type);
    QFETCH(QString, description);

    const QDomElement original = parseElement(xml);
    auto parameters = createByTag(original.tagName());
    QVERIFY(parameters);
    parameters->deserializeChecked(original);
    QCOMPARE(parameters->connectionType(), type);
    QCOMPARE(parameters->describe(), description);

    const QDomElement written = write(*parameters);
    QCOMPARE(written.tagName(), original.tagName());
    QCOMPARE(attributes(written), attributes(original));
    // The values must be held in attributes alone.
    QVERIFY(!written.hasChildNodes());

    auto reread = createByTag(original.tagName());
    reread->deserializeChecked(written);
    // Compared from both sides so that a one-sided equals() would show.
    QVERIFY(reread->equals(*parameters));
    QVERIFY(parameters->equals(*reread));

    // The copy is handed over as a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<IConnectionParameters> copy(cloneConnectionParameters(*parameters));
    QVERIFY(copy->equals(*parameters));
    QCOMPARE(copy->describe(), description);
}

// The tag x in the expected text is a dummy, as only attributes are compared.
void TestParameters::defaultsAreWritten_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expectedXml");

    QTest::newRow("rs232") << "connectionParametersRS232"
                           << R"(<x interface="" baudrate="invalid" flowControl="No flow control"/>)";
    QTest::newRow("gpib") << "connectionParametersGPIB" << R"(<x board="invalid" primaryAddress="invalid"/>)";
    QTest::newRow("tcp") << "connectionParametersTCP" << R"(<x hostAddress="0.0.0.0" port="5025"/>)";
    QTest::newRow("usbtmc") << "connectionParametersUSBTMC" << R"(<x/>)";
    // An unset name can be written although reading an empty name is refused, so this default does
    // not survive a round trip.
    QTest::newRow("unix") << "connectionParametersUnix" << R"(<x serverName=""/>)";
}

void TestParameters::defaultsAreWritten()
{
    QFETCH(QString, tag);
    QFETCH(QString, expectedXml);
    auto parameters = createByTag(tag);
    QCOMPARE(attributes(write(*parameters)), attributes(parseElement(expectedXml)));
}

// A null error text marks a row that must be accepted.
void TestParameters::tcpHostAddress_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("error");

    // A host that is no IPv4 address is refused: read as another address, it would reach
    // another device.
    const QString refused = QStringLiteral("TCP host address '%1' is not an IPv4 address");
    // The first part of the address lands in the highest byte: 10, 1, 2, 3 become 0A, 01, 02, 03.
    QTest::newRow("dotted") << "10.1.2.3" << 0x0A010203u << QString();
    QTest::newRow("loopback") << "127.0.0.1" << 0x7F000001u << QString();
    QTest::newRow("zero") << "0.0.0.0" << 0u << QString();
    QTest::newRow("host name") << "analyzer.lab" << 0u << refused.arg("analyzer.lab");
    QTest::newRow("ipv6") << "::1" << 0u << refused.arg("::1");
    // 300 does not fit into one byte of an address.
    QTest::newRow("malformed") << "192.168.1.300" << 0u << refused.arg("192.168.1.300");
    QTest::newRow("empty") << "" << 0u << refused.arg("");
    // Shortened to 200 characters.
    QTest::newRow("10 MB") << QString(10 * 1024 * 1024, QLatin1Char('x')) << 0u
                           << refused.arg(QString(197, QLatin1Char('x')) + QStringLiteral("..."));
}

void TestParameters::tcpHostAddress()
{
    QFETCH(QString, host);
    QFETCH(uint, value);
    QFETCH(QString, error);

    // A refused host must be reported by the error alone; the spy proves that nothing is logged on
    // top of it.
    QSignalSpy logSpy(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    ConnectionParametersTCP parameters;
    QDomElement element = parseElement(QStringLiteral("<connectionParametersTCP port=\"1\"/>"));
    // Set on the element instead of being pasted into the XML text, so the host needs no escaping.
    // The port is already valid, which leaves the host as the one possible cause of an error.
    element.setAttribute(QStringLiteral("hostAddress"), host);
    QCOMPARE(testsupport::errorOf([&] { parameters.deserializeChecked(element); }), error);
    QCOMPARE(logSpy.count(), 0);
    // The fields are checked after a successful read; for a refused host the test makes no claim
    // about them.
    if (error.isNull()) {
        QCOMPARE(parameters.hostAddress(), value);
        QCOMPARE(parameters.port(), uint16_t(1));
        QCOMPARE(write(parameters).attribute(QStringLiteral("hostAddress")), host);
    }
}

// 65536 is one above the 16-bit range. An absent attribute reads as empty text, so it gives the
// same message as an empty one. For "50x" the whole text is refused instead of 50 being taken from
// its start.
void TestParameters::tcpBadPort_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("portText");

    QTest::newRow("too big") << R"(<connectionParametersTCP hostAddress="1.2.3.4" port="65536"/>)" << "65536";
    QTest::newRow("negative") << R"(<connectionParametersTCP hostAddress="1.2.3.4" port="-1"/>)" << "-1";
    QTest::newRow("empty") << R"(<connectionParametersTCP hostAddress="1.2.3.4" port=""/>)" << "";
    QTest::newRow("absent") << R"(<connectionParametersTCP hostAddress="1.2.3.4"/>)" << "";
    QTest::newRow("not decimal") << R"(<connectionParametersTCP hostAddress="1.2.3.4" port="50x"/>)" << "50x";
}

void TestParameters::tcpBadPort()
{
    QFETCH(QString, xml);
    QFETCH(QString, portText);
    ConnectionParametersTCP parameters;
    QVERIFY_ERROR_MESSAGE(parameters.deserializeChecked(parseElement(xml)),
                          QStringLiteral("error parsing xml text to uint16_t: '%1'").arg(portText));
}

void TestParameters::localSocketName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");

    // Only a name that can reach a socket: a socket path holds at most 107 bytes.
    const QString tooLong = QStringLiteral("local socket name '%1' is too long: %2 bytes, at most 107");
    QTest::newRow("name") << "tarvo sim" << QString();
    QTest::newRow("path") << "/run/tarvo/sim" << QString();
    QTest::newRow("107 bytes") << QString(107, QLatin1Char('n')) << QString();
    // One byte over the limit; together with the row above it pins the boundary from both sides.
    QTest::newRow("108 bytes") << QString(108, QLatin1Char('n')) << tooLong.arg(QString(108, QLatin1Char('n'))).arg(108);
    // This character takes two bytes in UTF-8, so 54 of them make 108 bytes: the limit counts
    // encoded bytes, not characters.
    QTest::newRow("54 characters of 108 bytes") << QString(54, QChar(0xE4)) << tooLong.arg(QString(54, QChar(0xE4))).arg(108);
    QTest::newRow("empty") << "" << "local socket name is empty";
    // Joined from parts because a plain C string would end at the zero. The message shows the
    // character as a backslash and a 0, so it stays readable.
    QTest::newRow("zero character") << QStringLiteral("tarvo") + QChar(0) + QStringLiteral("sim")
                                    << "local socket name 'tarvo\\0sim' holds a zero character";
    // Shortened to 200 characters.
    QTest::newRow("10 MB") << QString(10 * 1024 * 1024, QLatin1Char('x'))
                           << tooLong.arg(QString(197, QLatin1Char('x')) + QStringLiteral("...")).arg(10 * 1024 * 1024);
}

void TestParameters::localSocketName()
{
    QFETCH(QString, name);
    QFETCH(QString, error);

    ConnectionParametersUnix parameters;
    QDomElement element = parseElement(QStringLiteral("<connectionParametersUnix/>"));
    // XML text cannot hold a zero character, so the name is put straight into the element.
    element.setAttribute(QStringLiteral("serverName"), name);
    QCOMPARE(testsupport::errorOf([&] { parameters.deserializeChecked(element); }), error);
    // A refused name must not be stored: the object keeps its empty default.
    QCOMPARE(parameters.serverName(), error.isNull() ? name : QString());
}

// The messages name the enumeration and quote the text. For an absent attribute the quoted text is
// empty, so the message ends after the colon and the space.
void TestParameters::unreadableText_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("message");

    QTest::newRow("board gpib2") << R"(<connectionParametersGPIB board="gpib2" primaryAddress="1"/>)"
                                 << "invalid gui::com::GPIBBoard string value: gpib2";
    QTest::newRow("board absent") << R"(<connectionParametersGPIB primaryAddress="1"/>)"
                                  << "invalid gui::com::GPIBBoard string value: ";
    // Readable addresses are "invalid" and 1 to 31, so 0 is refused.
    QTest::newRow("address 0") << R"(<connectionParametersGPIB board="gpib0" primaryAddress="0"/>)"
                               << "invalid gui::com::GPIBPrimaryAddress string value: 0";
    QTest::newRow("baud 4800")
        << R"(<connectionParametersRS232 interface="a" baudrate="4800" flowControl="RTS/CTS"/>)"
        << "invalid gui::com::RS232Baudrate string value: 4800";
    QTest::newRow("baud absent") << R"(<connectionParametersRS232 interface="a" flowControl="RTS/CTS"/>)"
                                 << "invalid gui::com::RS232Baudrate string value: ";
    // The look-up is case-sensitive: "RTS/CTS" is known, "rts/cts" is not.
    QTest::newRow("flow case")
        << R"(<connectionParametersRS232 interface="a" baudrate="9600" flowControl="rts/cts"/>)"
        << "invalid gui::com::RS232FlowProtocol string value: rts/cts";
    QTest::newRow("wrong tag") << R"(<connectionParametersTCP hostAddress="1.2.3.4" port="1"/>)"
                               << "deserialization error: wrong tag name: connectionParametersTCP "
                                  "(expected: connectionParametersGPIB)";
}

void TestParameters::unreadableText()
{
    QFETCH(QString, xml);
    QFETCH(QString, message);
    const QDomElement element = parseElement(xml);
    // The wrong-tag row reads TCP text into a GPIB object.
    auto parameters = createByTag(element.tagName() == QLatin1String("connectionParametersTCP")
                                      ? QStringLiteral("connectionParametersGPIB")
                                      : element.tagName());
    QVERIFY_ERROR_MESSAGE(parameters->deserializeChecked(element), message);
}

// The setters take numbers that have no text; the refusal comes when such a value has to be turned
// into one. Address 31 still works, while 0 and 32 on either side of the range do not.
void TestParameters::unwritableValues()
{
    ConnectionParametersGPIB gpib;
    gpib.setBoard(0);
    gpib.setPrimaryAddress(31);
    QCOMPARE(write(gpib).attribute(QStringLiteral("primaryAddress")), QStringLiteral("31"));
    gpib.setPrimaryAddress(0);
    QVERIFY_ERROR_MESSAGE(write(gpib), QStringLiteral("invalid gui::com::GPIBPrimaryAddress enum value: 0"));
    gpib.setPrimaryAddress(32);
    QVERIFY_ERROR_MESSAGE(write(gpib), QStringLiteral("invalid gui::com::GPIBPrimaryAddress enum value: 32"));
    // Describing prints the number as it is.
    QCOMPARE(gpib.describe(), QStringLiteral("GPIB connection, board 0 primary address 32"));

    ConnectionParametersRS232 rs232;
    rs232.setBaudrate(9600);
    rs232.setFlowControl(3);
    // Unlike the GPIB description, this one needs the name of the flow control, so it fails on an
    // unknown value just as writing does.
    QVERIFY_ERROR_MESSAGE(rs232.describe(), QStringLiteral("invalid gui::com::RS232FlowProtocol enum value: 3"));
    QVERIFY_ERROR_MESSAGE(write(rs232), QStringLiteral("invalid gui::com::RS232FlowProtocol enum value: 3"));
    // A valid flow control again, so that the baud rate is what the next write stumbles over.
    rs232.setFlowControl(0);
    rs232.setBaudrate(4800);
    QVERIFY_ERROR_MESSAGE(write(rs232), QStringLiteral("invalid gui::com::RS232Baudrate enum value: 4800"));
}

// Reading is not all or nothing: the interface is stored before the baud rate fails, and the two
// later fields keep their old values. A caller who must not end up with such a mix has to read
// into a fresh object.
void TestParameters::partialReadKeepsLaterFields()
{
    ConnectionParametersRS232 rs232;
    rs232.setInterface(QStringLiteral("old"));
    rs232.setBaudrate(9600);
    rs232.setFlowControl(RS232RtsCts);
    // The flow control is absent as well, but the error names the baud rate, so that attribute is
    // looked up first.
    QVERIFY_ERROR_MESSAGE(
        rs232.deserializeChecked(parseElement(R"(<connectionParametersRS232 interface="new" baudrate="bad"/>)")),
        QStringLiteral("invalid gui::com::RS232Baudrate string value: bad"));
    QCOMPARE(rs232.interface(), QStringLiteral("new"));
    QCOMPARE(rs232.baudrate(), 9600);
    QCOMPARE(rs232.flowControl(), int(RS232RtsCts));
}

// Objects of different classes are unequal whichever side is asked. Within a class, one field at a
// time is made to differ, so that a comparison which forgets a field is caught.
void TestParameters::equality()
{
    QVERIFY(!ConnectionParametersRS232().equals(ConnectionParametersGPIB()));
    QVERIFY(!ConnectionParametersGPIB().equals(ConnectionParametersRS232()));
    QVERIFY(ConnectionParametersUSBTMC().equals(ConnectionParametersUSBTMC()));
    QVERIFY(!ConnectionParametersUSBTMC().equals(ConnectionParametersUnix()));

    ConnectionParametersRS232 a, b;
    a.setInterface(QStringLiteral("ttyUSB0"));
    // Differs in case alone, which must be enough to make the interfaces unequal.
    b.setInterface(QStringLiteral("TTYUSB0"));
    QVERIFY(!a.equals(b));
    b.setInterface(QStringLiteral("ttyUSB0"));
    QVERIFY(a.equals(b));
    b.setBaudrate(19200);
    QVERIFY(!a.equals(b));
    // Back to 0, the default that a still has, so that just the flow control differs.
    b.setBaudrate(0);
    b.setFlowControl(RS232RtsCts);
    QVERIFY(!a.equals(b));

    ConnectionParametersGPIB g1, g2;
    g1.setBoard(0);
    // The addresses are still equal here, so the board decides; in the next check it is the other
    // way round.
    QVERIFY(!g1.equals(g2));
    g2.setBoard(0);
    g2.setPrimaryAddress(5);
    QVERIFY(!g1.equals(g2));
    g1.setPrimaryAddress(5);
    QVERIFY(g1.equals(g2));
}

void TestParameters::enumerationTables()
{
    const QList<GPIBPrimaryAddress> addresses = gpibPrimaryAddressTable().values();
    // The value -1 for "invalid" plus the addresses 1 to 31 make 32 entries; 0 is not among them.
    QCOMPARE(addresses.size(), 32);
    QCOMPARE(int(addresses.first()), -1);
    // Because -1 takes index 0, the address i sits at index i.
    for (int i = 1; i <= 31; ++i)
        QCOMPARE(int(addresses.at(i)), i);
    QCOMPARE(gpibPrimaryAddressFromString(QStringLiteral("invalid")), -1);
    QCOMPARE(gpibBoardFromString(QStringLiteral("invalid")), -1);
    QCOMPARE(gpibBoardToString(1), QStringLiteral("gpib1"));
    QCOMPARE(rs232BaudrateFromString(QStringLiteral("invalid")), 0);
    QCOMPARE(rs232BaudrateFromString(QStringLiteral("460800")), 460800);
    // The order is compared too, with "invalid" first and the rates rising after it.
    QCOMPARE(rs232BaudrateTable().names(),
             QStringList({"invalid", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"}));
    QCOMPARE(rs232FlowProtocolTable().names(), QStringList({"No flow control", "RTS/CTS", "Xon/Xoff"}));
    // Boards 0 and 1 have names, so 2 is the first number past the end.
    QVERIFY_ERROR_MESSAGE(gpibBoardToString(2), QStringLiteral("invalid gui::com::GPIBBoard enum value: 2"));
}

void TestParameters::cloneAndFactory()
{
    // USBTMC parameters can be copied although no link exists for them.
    const std::unique_ptr<IConnectionParameters> usb(cloneConnectionParameters(ConnectionParametersUSBTMC()));
    QCOMPARE(usb->connectionType(), 3);
    // The refusal comes from the factory at creation, before there is a link to connect.
    QVERIFY_ERROR_MESSAGE(createComHAL(ConnectionParametersUSBTMC()),
                          QStringLiteral("USB connection type not implemented yet"));

    // The claimed type leads to the serial class, the object does not belong to it, and the copy
    // must be refused instead of being made from a wrong cast.
    QVERIFY_ERROR_MESSAGE(cloneConnectionParameters(ImpostorParameters()),
                          QStringLiteral("invalid connection parameters: impostor"));
    QVERIFY_ERROR_MESSAGE(cloneConnectionParameters(OddTypeParameters(0)), QStringLiteral("no connection type"));
    // The known types end at 5, so 6 is the first above them. The value 0 has a message of its
    // own, while 6 and -3 are reported with their number.
    QVERIFY_ERROR_MESSAGE(cloneConnectionParameters(OddTypeParameters(6)),
                          QStringLiteral("invalid connection type: 6"));
    QVERIFY_ERROR_MESSAGE(createComHAL(OddTypeParameters(0)), QStringLiteral("no connection type"));
    QVERIFY_ERROR_MESSAGE(createComHAL(OddTypeParameters(-3)), QStringLiteral("invalid connection type: -3"));

    const struct {
        std::shared_ptr<IConnectionParameters> parameters;
        const char* className;
    } kinds[] = {
        {std::make_shared<ConnectionParametersRS232>(), "gui::com::RS232ComHAL"},
        {std::make_shared<ConnectionParametersGPIB>(), "gui::com::GPIBComHAL"},
        {std::make_shared<ConnectionParametersTCP>(), "gui::com::TCPComHAL"},
        {std::make_shared<ConnectionParametersUnix>(), "gui::com::UnixComHAL"},
    };
    // Default parameters are enough here because creating a link does not open it.
    for (const auto& kind : kinds) {
        const std::unique_ptr<IComHAL> link(createComHAL(*kind.parameters));
        // metaObject() is virtual, so it names the class that was really created although the
        // pointer has the base type.
        QCOMPARE(link->metaObject()->className(), kind.className);
        QVERIFY(!link->isOpen());
    }
}

// A look-up by name succeeds once a type has been registered under that name. The test makes no
// registering call itself, so the names must already be known when it runs.
void TestParameters::metaTypesRegistered()
{
    QVERIFY(QMetaType::fromName("gui::com::PConnectionParameters").isValid());
    // A valid result could still belong to another type, so it is compared with the type itself.
    QCOMPARE(QMetaType::fromName("gui::com::PConnectionParameters"), QMetaType::fromType<PConnectionParameters>());
    QVERIFY(QMetaType::fromName("QAbstractSocket::SocketError").isValid());
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestParameters)
#include "test_parameters.moc"
