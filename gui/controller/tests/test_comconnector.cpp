// The connector against the simulator on real links, with the settings of a private home.
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/common/tests/logcheck.h"
#include "gui/searchcom/tests/scriptedsearch.h"
#include "gui/uitools/tests/guitestmain.h"

#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/guiapplication.h"

#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

using gui::com::ConnectableDevice;
using gui::com::PConnectionParameters;
using gui::controller::ComConnector;
using gui::controller::ComController;
using gui::controller::GuiApplication;
using gui::searchcom::Search;

namespace {

// The settings helpers below go through the one application object of the test program, so a test
// reads what the connector stored and the connector reads what a test stored. The object must
// exist before the first call, because instance() is followed without a check.
GuiApplication* app()
{
    return GuiApplication::instance();
}

// Sets both settings. With the default identification it empties that one too, so
// remember(QString()) leaves nothing remembered of an earlier device. The two values are set in
// separate calls, so a test that counts writes must call this before it starts counting.
void remember(const QString& device, const QString& idn = QString())
{
    app()->setSettingValue(QStringLiteral("lastUsedDevice"), device);
    app()->setSettingValue(QStringLiteral("lastUsedDeviceIdn"), idn);
}

QString rememberedDevice()
{
    return app()->settingValue(QStringLiteral("lastUsedDevice")).toString();
}

QString rememberedIdn()
{
    return app()->settingValue(QStringLiteral("lastUsedDeviceIdn")).toString();
}

// The setting as the program writes it, around one parameters element.
QString deviceSetting(const QString& element)
{
    return QStringLiteral("<!DOCTYPE device>\n<connectionParameters>\n %1\n</connectionParameters>\n").arg(element);
}

// The setting with the attributes of its element in name order (the order written varies from
// run to run), or what is wrong with its layout.
QString withSortedAttributes(const QString& setting)
{
    // Static, so that the pattern is compiled once. The first capture is the tag name, the second
    // all attributes, each with one space before it. Just one self-closing element without
    // children matches.
    static const QRegularExpression layout(
        QStringLiteral("^<!DOCTYPE device>\n<connectionParameters>\n <(\\w+)((?: \\w+=\"[^\"]*\")*)/>\n</connectionParameters>\n$"));
    const QRegularExpressionMatch match = layout.match(setting);
    // The complaint is returned as the result, so the caller's QCOMPARE fails and prints the
    // setting that did not match.
    if (!match.hasMatch())
        return QStringLiteral("unexpected layout: ") + setting;
    // The captured attributes begin with a space, which would give an empty first part;
    // SkipEmptyParts drops it. The split is at each space, so a value that holds a space would be
    // torn apart: the tests compare values without spaces.
    QStringList attributes = match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    attributes.sort();
    attributes.prepend(match.captured(1));
    return deviceSetting(QStringLiteral("<%1/>").arg(attributes.join(QLatin1Char(' '))));
}

// Listening without a port number lets the system choose a free one. The server is destroyed on
// return, after the number was read, so nobody listens there any more and a connection attempt is
// refused.
quint16 closedTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

using testsupport::loggedMessages;

// A connector with its own controller and a spy on each of four signals. The order of the members
// matters: they are initialised as declared, the connector needs the controller, and the spies
// need the connector. As the spies exist before a test makes its first call, no signal of that
// test is missed.
struct Connector
{
    QSharedPointer<ComController> controller = QSharedPointer<ComController>::create();
    ComConnector connector{controller};
    QSignalSpy connected{&connector, &ComConnector::deviceConnected};
    QSignalSpy disconnected{&connector, &ComConnector::deviceDisconnected};
    QSignalSpy failed{&connector, &ComConnector::deviceConnectionError};
    QSignalSpy finished{&connector, &ComConnector::searchFinished};

    // Takes the device out of the first argument of the signal at `index`. It fits `connected` and
    // `disconnected`; `failed` carries connection parameters instead, which failure() reads.
    ConnectableDevice device(const QSignalSpy& spy, int index = 0) const
    {
        return spy.at(index).first().value<ConnectableDevice>();
    }
    PConnectionParameters failure(int index = 0) const
    {
        return failed.at(index).first().value<PConnectionParameters>();
    }
    // The sum over all four spies. Checked beside the size of one spy, it proves that no other
    // signal came: connected.size() == 1 with signalCount() == 1 means one deviceConnected and
    // nothing else.
    int signalCount() const
    {
        return int(connected.size() + disconnected.size() + failed.size() + finished.size());
    }
};

} // namespace

class TestComConnector : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsAndRemembers_data();
    void connectsAndRemembers();
    void remembersInOneWrite_data();
    void remembersInOneWrite();
    void failedConnection_data();
    void failedConnection();
    void nothingToConnect_data();
    void nothingToConnect();
    void reconnect_data();
    void reconnect();
    void reconnectWhileConnected_data();
    void reconnectWhileConnected();
    void switchGuard_data();
    void switchGuard();
    void damagedSetting_data();
    void damagedSetting();
    void rememberedNameXmlCannotHold();
    void rememberedIdentification_data();
    void rememberedIdentification();
    void disconnect_data();
    // The name hides QObject's own disconnect() functions within this class. A test here that
    // wants to cut a signal connection has to write QObject::disconnect.
    void disconnect();

    void searchFillsTheList();
    void nothingToSearchFillsTheBar();
    void abortedSearchIsNotRelayed();
    void newSearchTakesTheList();

private:
    // Made anew by init() for each test function and each data row, because several tests compare
    // the whole list of warnings or errors and would trip over those of an earlier row.
    std::unique_ptr<testsupport::LogLines> m_log;
};

// Runs before each data row. The settings outlive a test, so a device remembered by the previous
// row would otherwise be loaded by the next one. They are emptied before the log lines are taken
// up.
void TestComConnector::init()
{
    remember(QString());
    m_log = std::make_unique<testsupport::LogLines>();
}

// Undoes the Debug level that disconnect() sets. It stands here and not at the end of that test
// because a failed check returns from the test early, while cleanup() still runs.
void TestComConnector::cleanup()
{
    gui::common::Logger::instance()->setLogLevel(gui::common::Info);
}

void TestComConnector::connectsAndRemembers_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("model");
    QTest::newRow("tcp") << "tcp" << "TarvoP7";
    QTest::newRow("local socket") << "local" << "TarvoP9";
}

void TestComConnector::connectsAndRemembers()
{
    QFETCH(QString, link);
    QFETCH(QString, model);
    SimulatorProcess simulator;
    QVERIFY(simulator.start(link, {"--model", model, "--idn", "QVN," + model + ",4711,4.2"}));
    const auto parameters = simulator.parameters();
    Connector c;
    QString deviceAtSignal, idnAtSignal;
    // Reads the settings inside the signal, not after connectDevice() has returned: whoever
    // handles deviceConnected must already find the new device and its identification stored.
    connect(&c.connector, &ComConnector::deviceConnected, this, [&] {
        deviceAtSignal = rememberedDevice();
        idnAtSignal = rememberedIdn();
    });

    c.connector.connectDevice(*parameters);
    QCOMPARE(c.connected.size(), 1);
    QCOMPARE(c.signalCount(), 1);
    QVERIFY(c.controller->isConnected());
    // The casts to the concrete parameter types hold because the link the simulator was started
    // with decides which type it returns.
    const QString element = link == QLatin1String("tcp")
        ? QStringLiteral("<connectionParametersTCP hostAddress=\"127.0.0.1\" port=\"%1\"/>")
              .arg(static_cast<const gui::com::ConnectionParametersTCP&>(*parameters).port())
        : QStringLiteral("<connectionParametersUnix serverName=\"%1\"/>")
              .arg(static_cast<const gui::com::ConnectionParametersUnix&>(*parameters).serverName());
    QCOMPARE(withSortedAttributes(deviceAtSignal), deviceSetting(element));
    // The identification is stored as the instrument answered it, with the line feed that ends the
    // reply. The simulator was given the text without one.
    QCOMPARE(idnAtSignal, "QVN," + model + ",4711,4.2\n");
    QCOMPARE(c.connector.lastUsedDeviceIdn().serialNumber(), QStringLiteral("4711"));

    const ConnectableDevice device = c.device(c.connected);
    QCOMPARE(device.idn().serialNumber(), QStringLiteral("4711"));
    QVERIFY(device.connectionParameters()->equals(c.controller->connectionParameters()));
    // The reported parameters equal the controller's in value but are another object, so a
    // receiver that keeps the device does not hold on to the controller's own.
    QVERIFY(device.connectionParameters().data() != &c.controller->connectionParameters());

    // The same device again: not reopened, remembered and reported again.
    const auto adapter = c.controller->comAdapter();
    // Emptied first, as the setting still holds this very device: without that, the check below
    // would pass even if the second connection stored nothing. The same is done before
    // saveCurrentDevice() further down.
    remember(QString());
    c.connector.connectDevice(device.connectionParameters());
    QCOMPARE(c.connected.size(), 2);
    QCOMPARE(c.signalCount(), 2);
    // The same adapter as before shows that the open connection was kept, although deviceConnected
    // came a second time.
    QCOMPARE(c.controller->comAdapter(), adapter);
    QCOMPARE(withSortedAttributes(rememberedDevice()), deviceSetting(element));
    QVERIFY(c.device(c.connected, 1).connectionParameters()->equals(*parameters));

    remember(QString());
    c.connector.saveCurrentDevice();
    QCOMPARE(withSortedAttributes(rememberedDevice()), deviceSetting(element));
    QCOMPARE(c.signalCount(), 2);
    // With no device connected, saveCurrentDevice() has nothing to save and must leave the setting
    // alone: it stays empty here instead of getting the last device back.
    c.connector.disconnectDevice();
    remember(QString());
    c.connector.saveCurrentDevice();
    QCOMPARE(rememberedDevice(), QString());
}

// The device and its identification reach the file in one write: a program ended between two
// would leave one device with another's identification.
void TestComConnector::remembersInOneWrite_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("connected") << "connect";
    QTest::newRow("connected again") << "connect again";
    QTest::newRow("saved as it is") << "save";
}

void TestComConnector::remembersInOneWrite()
{
    QFETCH(QString, how);
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,4711,4.2"}));
    Connector c;
    // The rows "connect again" and "save" need an open connection first. Connecting stores the
    // device, so the settings are emptied again afterwards; otherwise the call under test would
    // have no change to write. All of this is over before the writes are watched.
    if (how != QLatin1String("connect")) {
        c.connector.connectDevice(*simulator.parameters());
        QVERIFY(c.controller->isConnected());
        remember(QString());
    }
    // This temporary object serves just to learn the path of the settings file from the format,
    // scope and names of the application.
    const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                                   QCoreApplication::applicationName())
                             .fileName();
    testsupport::FileWrites writes(file);
    // Checked on its own, so that a watcher that could not be set up is told apart from a
    // connector that wrote nothing.
    QVERIFY(writes.watching());

    if (how == QLatin1String("save"))
        c.connector.saveCurrentDevice();
    else
        c.connector.connectDevice(*simulator.parameters());
    // Two would mean that the device and its identification were written one after the other, none
    // that nothing was stored. The values are then read by the file's path, so both must have come
    // with that one write.
    QCOMPARE(writes.count(), 1);
    const QSettings written(file, QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("lastUsedDeviceIdn")).toString(), QStringLiteral("QVN,TarvoP7,4711,4.2\n"));
    QCOMPARE(withSortedAttributes(written.value(QStringLiteral("lastUsedDevice")).toString()),
             deviceSetting(QStringLiteral("<connectionParametersUnix serverName=\"%1\"/>")
                               .arg(static_cast<const gui::com::ConnectionParametersUnix&>(*simulator.parameters()).serverName())));
}

void TestComConnector::failedConnection_data()
{
    QTest::addColumn<QString>("element");
    QTest::newRow("tcp, closed port")
        << QStringLiteral("<connectionParametersTCP hostAddress=\"127.0.0.1\" port=\"%1\"/>").arg(closedTcpPort());
    // The process number in the name keeps it apart from the names of other test runs on the same
    // machine.
    QTest::newRow("local socket, nobody listening")
        << QStringLiteral("<connectionParametersUnix serverName=\"no-such-tarvo-%1\"/>").arg(QCoreApplication::applicationPid());
}

// A failed attempt must report the parameters it tried and leave what is remembered as it was, so
// that the device can be tried again later. The identification is set here without a line feed,
// and has to come back exactly so.
void TestComConnector::failedConnection()
{
    QFETCH(QString, element);
    remember(deviceSetting(element), QStringLiteral("QVN,TarvoP7,1,4.2"));
    Connector c;
    const PConnectionParameters parameters = c.connector.loadLastUsedDevice();
    QVERIFY(parameters);

    c.connector.connectDevice(parameters);
    QCOMPARE(c.failed.size(), 1);
    QCOMPARE(c.signalCount(), 1);
    QVERIFY(!c.controller->isConnected());
    QVERIFY(c.failure()->equals(*parameters));
    // This compares the pointers, where the line before compares the values: the signal carries a
    // copy, not the object that was passed in.
    QVERIFY(c.failure() != parameters);
    QCOMPARE(rememberedDevice(), deviceSetting(element));
    QCOMPARE(rememberedIdn(), QStringLiteral("QVN,TarvoP7,1,4.2"));
}

void TestComConnector::nothingToConnect_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("warning");
    // A default QModelIndex has row -1, and that is the number the warning shows.
    QTest::newRow("invalid index") << "index" << "no device to connect in row -1";
    QTest::newRow("row without device") << "empty row" << "no device to connect in row 0";
    QTest::newRow("null parameters") << "null" << "no connection parameters to connect";
}

void TestComConnector::nothingToConnect()
{
    QFETCH(QString, call);
    QFETCH(QString, warning);
    Connector c;
    if (call == QLatin1String("index")) {
        c.connector.connectDevice(QModelIndex());
    } else if (call == QLatin1String("empty row")) {
        // The inserted row exists and its index is valid, but no device was put into it. The
        // connector therefore has to look at the content of the row, not just at the validity of
        // the index.
        c.connector.deviceModel()->insertRows(0, 1);
        c.connector.connectDevice(c.connector.deviceModel()->index(0, 0));
    } else {
        c.connector.connectDevice(PConnectionParameters());
    }
    QCOMPARE(c.signalCount(), 0);
    QCOMPARE(loggedMessages(*m_log, QStringLiteral("Warning")), QStringList{warning});
}

// The remembered device: "answering" (a simulator), "silent" (a simulator that never answers) or
// "absent" (nothing there). Outcome: the one signal, or "nothing" (then a silent attempt has left
// an Info line).
void TestComConnector::reconnect_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("outcome");

    // Silence changes only how a failure is told: a device that answers gives deviceConnected
    // either way, while one that is absent gives deviceConnectionError when not silent and a log
    // line when silent. The flag `silent` is the argument of the reconnect; the instrument called
    // "silent" in the last row is one that never replies.
    for (const bool silent : {true, false}) {
        const char* quiet = silent ? " silent" : "";
        QTest::addRow("tcp answering%s", quiet) << "tcp" << "answering" << silent << "connected";
        QTest::addRow("tcp absent%s", quiet) << "tcp" << "absent" << silent << (silent ? "nothing" : "error");
        QTest::addRow("local answering%s", quiet) << "local" << "answering" << silent << "connected";
        QTest::addRow("local absent%s", quiet) << "local" << "absent" << silent << (silent ? "nothing" : "error");
        QTest::addRow("pty answering%s", quiet) << "pty" << "answering" << silent << "connected";
        QTest::addRow("pty absent%s", quiet) << "pty" << "absent" << silent << (silent ? "nothing" : "error");
        QTest::addRow("gpib without driver%s", quiet) << "gpib" << "absent" << silent << (silent ? "nothing" : "error");
    }
    // The probe waits 5 s for a reply.
    QTest::newRow("pty silent") << "pty" << "silent" << false << "error";
}

void TestComConnector::reconnect()
{
    QFETCH(QString, link);
    QFETCH(QString, instrument);
    QFETCH(bool, silent);
    QFETCH(QString, outcome);

    SimulatorProcess simulator;
    QTemporaryDir folder;
    QString element;
    if (instrument != QLatin1String("absent")) {
        QStringList options{"--model", "TarvoS1"};
        // The links are really opened in this row; what fails is the question for the
        // identification, which gets no reply.
        if (instrument == QLatin1String("silent"))
            options << "--fault" << "silent";
        QVERIFY(simulator.start(link, options));
        element = simulator.parametersElement();
    } else if (link == QLatin1String("tcp")) {
        element = QStringLiteral("<connectionParametersTCP hostAddress=\"127.0.0.1\" port=\"%1\"/>").arg(closedTcpPort());
    } else if (link == QLatin1String("local")) {
        element = QStringLiteral("<connectionParametersUnix serverName=\"no-such-tarvo-%1\"/>").arg(QCoreApplication::applicationPid());
    } else if (link == QLatin1String("gpib")) {
        element = QStringLiteral("<connectionParametersGPIB board=\"gpib0\" primaryAddress=\"9\"/>");
    }
    // Replaces the element of the simulator, and is the first to set one when the instrument is
    // absent: then the path names a file that was never made in the empty temporary folder.
    if (link == QLatin1String("pty")) {
        // The stored handshake is kept; only the probe goes without.
        const QString path = instrument == QLatin1String("absent") ? folder.filePath(QStringLiteral("tty"))
                                                                   : static_cast<const gui::com::ConnectionParametersRS232&>(
                                                                         *simulator.parameters()).interface();
        element = QStringLiteral("<connectionParametersRS232 interface=\"%1\" baudrate=\"115200\" flowControl=\"RTS/CTS\"/>")
                      .arg(path);
    }
    remember(deviceSetting(element));
    Connector c;
    // Loaded separately first, so that the outcome "nothing" below is known to come from the
    // failed connection and not from a setting that could not be read.
    const PConnectionParameters stored = c.connector.loadLastUsedDevice();
    QVERIFY(stored);

    c.connector.reconnectLastUsedDevice(silent);
    if (outcome == QLatin1String("nothing")) {
        QCOMPARE(c.signalCount(), 0);
        const QStringList info = loggedMessages(*m_log, QStringLiteral("Info")).filter(QStringLiteral("reconnecting the last used device failed"));
        QCOMPARE(info.size(), 1);
    } else {
        // The total and the size of the expected spy are both checked: one signal in all, and of
        // the right kind. The parameters it carries must equal the stored ones, including the
        // handshake of a serial line.
        QCOMPARE(c.signalCount(), 1);
        const QSignalSpy& spy = outcome == QLatin1String("connected") ? c.connected : c.failed;
        QCOMPARE(spy.size(), 1);
        const PConnectionParameters reported = outcome == QLatin1String("connected")
            ? c.device(c.connected).connectionParameters()
            : c.failure();
        QVERIFY(reported->equals(*stored));
    }
    QCOMPARE(c.controller->isConnected(), outcome == QLatin1String("connected"));
}

void TestComConnector::reconnectWhileConnected_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("silent") << true;
    QTest::newRow("not silent") << false;
}

void TestComConnector::reconnectWhileConnected()
{
    QFETCH(bool, silent);
    SimulatorProcess open, remembered;
    QVERIFY(open.start(QStringLiteral("local"), {}));
    QVERIFY(remembered.start(QStringLiteral("tcp"), {}));
    Connector c;
    c.connector.connectDevice(*open.parameters());
    QCOMPARE(c.connected.size(), 1);
    // Has to follow the connection, since connecting stores the open device as the remembered one.
    // The device named here is another simulator that runs and would answer, so a reconnect that
    // ignored the open connection would succeed and be seen.
    remember(deviceSetting(remembered.parametersElement()));

    c.connector.reconnectLastUsedDevice(silent);
    // The one signal is that of the first connection: the reconnect adds none, silent or not.
    QCOMPARE(c.signalCount(), 1);
    QVERIFY(c.controller->connectionParameters().equals(*open.parameters()));
}

// The guard is asked before another device replaces the open one, and only then.
void TestComConnector::switchGuard_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::newRow("allowed") << true;
    QTest::newRow("declined") << false;
}

void TestComConnector::switchGuard()
{
    QFETCH(bool, allowed);
    SimulatorProcess open, other;
    QVERIFY(open.start(QStringLiteral("local"), {}));
    QVERIFY(other.start(QStringLiteral("tcp"), {}));
    Connector c;
    QStringList asked;
    // Notes each question and answers as the row says. Both variables are captured by reference,
    // so what the guard was asked can be read after the calls.
    c.connector.setSwitchGuard([&](const gui::com::IConnectionParameters& next) {
        asked << next.describe();
        return allowed;
    });
    c.connector.connectDevice(*open.parameters());
    // The first connection replaces nothing and the second asks for the device that is already
    // open, so neither may reach the guard, though both are reported as connected.
    c.connector.connectDevice(*open.parameters());
    QCOMPARE(c.connected.size(), 2);
    QCOMPARE(asked, QStringList());
    remember(QString());

    c.connector.connectDevice(*other.parameters());
    QCOMPARE(asked, QStringList{other.parameters()->describe()});
    // An allowed switch adds one signal, deviceConnected, so 2 becomes 3: the device that was
    // replaced gives no deviceDisconnected. A declined switch adds nothing, not even an error.
    QCOMPARE(c.signalCount(), allowed ? 3 : 2);
    QCOMPARE(c.connected.size(), allowed ? 3 : 2);
    QVERIFY(c.controller->connectionParameters().equals(allowed ? *other.parameters() : *open.parameters()));
    // The setting was emptied after the first device, so it is filled again only if the switch
    // took place. Declined, the other device must not be remembered.
    QCOMPARE(rememberedDevice().isEmpty(), !allowed);
}

// Each error is the end of the expected log line. In the nested row the first <a> starts at column
// 2 and each takes three characters, so the 64th starts at 2 + 63 * 3 = 191. The surrounding
// connectionParameters is level 1, which makes that <a> level 65, the first beyond the limit of
// 64.
void TestComConnector::damagedSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "" << "error loading from setting (last used device): empty";
    QTest::newRow("no XML") << "x" << "error parsing XML from setting (last used device): line 1, column 1: Start tag expected.";
    // Read in moments, not in minutes, and never given to the DOM parser.
    QTest::newRow("nested 200,000 levels deep")
        << deviceSetting(QStringLiteral("<a>").repeated(200000) + QStringLiteral("</a>").repeated(200000))
        << "error parsing XML from setting (last used device): line 3, column 191: elements nested deeper than 64 levels";
    // The backquote differs from 'a' in a single bit. The column is where the attribute name
    // begins, not where the bad character stands: one space, '<' and the 24 letters of the tag
    // fill columns 1 to 26, a space is column 27, and the name starts at 28.
    QTest::newRow("attribute name with a flipped bit")
        << deviceSetting(QStringLiteral("<connectionParametersUnix serverN`me=\"tarvosim\"/>"))
        << "error parsing XML from setting (last used device): line 3, column 28: invalid attribute name";
    // Tag names are compared with their case: the same name spelled connectionParametersRS232 is
    // known.
    QTest::newRow("unknown tag") << deviceSetting(QStringLiteral("<connectionparametersrs232 interface=\"ttyS0\"/>"))
                                 << "unregistered type: connectionparametersrs232";
    // Without an element there is no tag name to put after the colon, so the message ends there.
    QTest::newRow("no element") << deviceSetting(QString()) << "unregistered type:";
    QTest::newRow("bad attribute")
        << deviceSetting(QStringLiteral("<connectionParametersRS232 interface=\"ttyS0\" baudrate=\"fast\" flowControl=\"RTS/CTS\"/>"))
        << "invalid gui::com::RS232Baudrate string value: fast";
    // Never another address instead, and never the whole text in the log.
    QTest::newRow("TCP host name")
        << deviceSetting(QStringLiteral("<connectionParametersTCP hostAddress=\"analyzer.lab\" port=\"5025\"/>"))
        << "TCP host address 'analyzer.lab' is not an IPv4 address";
    // Far longer than a log line; larger, it only takes longer to write and parse.
    QTest::newRow("TCP host of 100 kB")
        << deviceSetting(QStringLiteral("<connectionParametersTCP hostAddress=\"%1\" port=\"5025\"/>")
                             .arg(QString(100 * 1024, QLatin1Char('1'))))
        << QStringLiteral("TCP host address '%1...' is not an IPv4 address").arg(QString(197, QLatin1Char('1')));
    // The full length is told in bytes, 10 * 1024 * 1024 = 10485760, while the name itself is cut:
    // 197 characters and three dots make 200. This keeps the log line short however long the
    // setting is.
    QTest::newRow("local socket name of 10 MB")
        << deviceSetting(QStringLiteral("<connectionParametersUnix serverName=\"%1\"/>").arg(QString(10 * 1024 * 1024, QLatin1Char('s'))))
        << QStringLiteral("local socket name '%1...' is too long: 10485760 bytes, at most 107").arg(QString(197, QLatin1Char('s')));
}

// At every start: nothing remembered is read, nothing is connected, nothing is thrown.
void TestComConnector::damagedSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, error);
    remember(setting);
    Connector c;
    // Loading returns null for a damaged setting and logs why, instead of throwing.
    QVERIFY(!c.connector.loadLastUsedDevice());
    const QStringList errors = loggedMessages(*m_log, QStringLiteral("Error"));
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().endsWith(error), qPrintable(errors.first()));

    // Here even the reconnect that is not silent gives no signal, unlike one to an absent device:
    // without readable parameters there is nothing deviceConnectionError could carry.
    c.connector.reconnectLastUsedDevice(true);
    c.connector.reconnectLastUsedDevice(false);
    QCOMPARE(c.signalCount(), 0);
    QVERIFY(!c.controller->isConnected());
    // The same damage is reported once, however often the setting is read.
    QCOMPARE(loggedMessages(*m_log, QStringLiteral("Error")).size(), 1);
    for (const QString& line : m_log->lines())
        QVERIFY(line.size() < 1000);
}

// A device whose local socket name holds a character XML cannot hold is remembered with U+FFFD in
// its place, logged, and the setting reads back: the setting is XML.
void TestComConnector::rememberedNameXmlCannotHold()
{
    // The escape \x0b, a vertical tab, ends before the 'n' because that is no hexadecimal digit. A
    // letter from a to f right after it would be read as part of the escape and change the
    // character.
    const QString name = QStringLiteral("tarvosim-test-%1-tab\x0bname").arg(QCoreApplication::applicationPid());
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}, name));
    Connector c;
    c.connector.connectDevice(*simulator.parameters());
    QCOMPARE(c.connected.size(), 1);
    QString stored = name;
    // One character is replaced, which is the count the warning below gives. All comparisons from
    // here on use this changed name, since the setting cannot give the original back.
    stored.replace(QChar(0xB), QChar(QChar::ReplacementCharacter));
    QCOMPARE(withSortedAttributes(rememberedDevice()),
             deviceSetting(QStringLiteral("<connectionParametersUnix serverName=\"%1\"/>").arg(stored)));
    QCOMPARE(loggedMessages(*m_log, QStringLiteral("Warning")),
             QStringList{QStringLiteral("last used device: 1 characters that XML cannot hold stored as U+FFFD")});
    const PConnectionParameters remembered = c.connector.loadLastUsedDevice();
    QVERIFY(remembered);
    QCOMPARE(static_cast<const gui::com::ConnectionParametersUnix&>(*remembered).serverName(), stored);
}

void TestComConnector::rememberedIdentification_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("serial"); // empty: invalid
    QTest::newRow("valid") << "QVN,TarvoP7,4711,4.2" << "4711";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("three fields") << "QVN,TarvoP7,4711" << "";
    // This one has its four fields like the valid row, so it is refused for the model alone.
    QTest::newRow("unknown model") << "QVN,TarvoX9,4711,4.2" << "";
}

void TestComConnector::rememberedIdentification()
{
    QFETCH(QString, setting);
    QFETCH(QString, serial);
    remember(QString(), setting);
    Connector c;
    const gui::common::ScpiIdn idn = c.connector.lastUsedDeviceIdn();
    QCOMPARE(idn.isValid(), !serial.isEmpty());
    if (idn.isValid())
        QCOMPARE(idn.serialNumber(), serial);
}

void TestComConnector::disconnect_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("nothing connected") << "";
    QTest::newRow("after a failed attempt") << "failed";
    QTest::newRow("connected") << "connected";
}

void TestComConnector::disconnect()
{
    QFETCH(QString, before);
    SimulatorProcess simulator;
    Connector c;
    if (before == QLatin1String("failed")) {
        // GPIB parameters as constructed, with no board or address set, are enough for an attempt
        // that fails at once and needs no simulator.
        c.connector.connectDevice(PConnectionParameters(new gui::com::ConnectionParametersGPIB));
        QCOMPARE(c.failed.size(), 1);
    } else if (before == QLatin1String("connected")) {
        QVERIFY(simulator.start(QStringLiteral("local"), {"--idn", "QVN,TarvoP7,12,4.2"}));
        c.connector.connectDevice(*simulator.parameters());
        QCOMPARE(c.connected.size(), 1);
    }
    // The count differs from row to row: none when nothing was tried, one after the failed attempt
    // or the connection. The checks below look at what disconnectDevice() adds to it.
    const int signalsBefore = c.signalCount();
    // The message looked for is written at Debug level. Other messages of that level may appear as
    // well, hence the filter on the text; cleanup() sets the level back.
    gui::common::Logger::instance()->setLogLevel(gui::common::Debug);

    c.connector.disconnectDevice();
    QVERIFY(!c.controller->isConnected());
    if (before != QLatin1String("connected")) {
        QCOMPARE(c.signalCount(), signalsBefore);
        QCOMPARE(loggedMessages(*m_log, QStringLiteral("Debug")).filter(QStringLiteral("disconnect")),
                 QStringList{QStringLiteral("disconnect: no device connected")});
        return;
    }
    QCOMPARE(c.disconnected.size(), 1);
    QCOMPARE(c.signalCount(), signalsBefore + 1);
    // The connection is gone by now, yet the signal still tells which device it was, with its
    // parameters and its identification.
    const ConnectableDevice device = c.device(c.disconnected);
    QVERIFY(device.connectionParameters()->equals(*simulator.parameters()));
    QCOMPARE(device.idn().idn(), QStringLiteral("QVN,TarvoP7,12,4.2\n"));
}

// The list is emptied at the start, fills in the order found, and the end is relayed once.
void TestComConnector::searchFillsTheList()
{
    testsupport::Script script;
    script.addKind(QStringLiteral("rs232"), QStringLiteral("a+1~ b+2"));
    Connector c;
    c.connector.setSearchDetectors(script.detectors());
    // An entry left from before, and a bar that is not at zero, so that the emptying of the list
    // and the reset of the bar can be seen at all.
    c.connector.deviceModel()->addDevice(ConnectableDevice());
    QProgressBar bar;
    bar.setValue(5);

    QPointer<Search> search = c.connector.startSearch(&bar);
    // Runs on each way out, also when a failed check returns early. Declared after the connector
    // and the script, it runs before they are destroyed, so no detector is still held at a gate by
    // then.
    const auto openGates = qScopeGuard([&] { script.openAllGates(); });
    // No events have been handled since startSearch(), so the list and the bar must have been
    // reset within that call.
    QCOMPARE(c.connector.deviceModel()->rowCount(), 0);
    QCOMPARE(bar.value(), 0);
    // While "a" is held at its gate, "b" can be found and becomes the one row. Opening the gate
    // lets "a" follow, so the order is b, a, although the script names "a" first: the list follows
    // the finding, not the order of the ports.
    QVERIFY(script.gate(QStringLiteral("a")).waitForArrival(10000));
    QTRY_COMPARE(c.connector.deviceModel()->rowCount(), 1);
    script.gate(QStringLiteral("a")).open();
    QVERIFY(c.finished.wait(60000));
    QCOMPARE(c.finished.size(), 1);

    auto serialOf = [&](int row) {
        return c.connector.deviceModel()->index(row, 0).data(Qt::UserRole).value<ConnectableDevice>().idn().serialNumber();
    };
    QCOMPARE(c.connector.deviceModel()->rowCount(), 2);
    QCOMPARE(serialOf(0), QStringLiteral("b"));
    QCOMPARE(serialOf(1), QStringLiteral("a"));
    // Waited for, because the last progress step may arrive after searchFinished.
    QTRY_COMPARE(bar.value(), 2);
    QCOMPARE(bar.maximum(), 2);
    QTRY_VERIFY(!search); // it deletes itself
    QCOMPARE(c.signalCount(), 1);
}

void TestComConnector::nothingToSearchFillsTheBar()
{
    testsupport::Script script;
    script.addKind(QStringLiteral("rs232"), QString());
    Connector c;
    c.connector.setSearchDetectors(script.detectors());
    QProgressBar bar;
    c.connector.startSearch(&bar);
    QVERIFY(c.finished.wait(60000));
    // A maximum of 0 would make QProgressBar show its endless busy indicator. With 1 of 1 the bar
    // stands full although there was nothing to search.
    QCOMPARE(bar.maximum(), 1);
    QCOMPARE(bar.value(), 1);
}

void TestComConnector::abortedSearchIsNotRelayed()
{
    testsupport::Script script;
    script.addKind(QStringLiteral("rs232"), QStringLiteral("a+1~"));
    Connector c;
    c.connector.setSearchDetectors(script.detectors());
    QPointer<Search> search = c.connector.startSearch();
    const auto openGates = qScopeGuard([&] { script.openAllGates(); });
    QVERIFY(script.gate(QStringLiteral("a")).waitForArrival(10000));
    // Aborted while the detector is held, so the search cannot have ended by itself before. The
    // gate is opened afterwards because the search can finish only when its detector returns.
    search->abort();
    script.gate(QStringLiteral("a")).open();
    QTRY_VERIFY(!search);
    // Delivers whatever is still queued for the connector, so that a count of 0 means nothing was
    // relayed and not that it is yet to come.
    QCoreApplication::processEvents();
    QCOMPARE(c.signalCount(), 0);
    QVERIFY(loggedMessages(*m_log, QStringLiteral("Info")).contains(QStringLiteral("device search aborted")));
}

// Devices and the end of an earlier search that are still on their way do not reach the list or
// the window.
void TestComConnector::newSearchTakesTheList()
{
    testsupport::Script first, second;
    first.addKind(QStringLiteral("rs232"), QStringLiteral("a+1"));
    second.addKind(QStringLiteral("rs232"), QStringLiteral("b+1~"));
    Connector c;
    c.connector.setSearchDetectors(first.detectors());
    QPointer<Search> old = c.connector.startSearch();
    // wait() blocks this thread without handling events, so the search is over while its results
    // still sit in the queue. That is the moment the next search is started in.
    QVERIFY(old->wait(10000)); // its device and end are queued, not delivered

    c.connector.setSearchDetectors(second.detectors());
    QPointer<Search> search = c.connector.startSearch();
    const auto openGates = qScopeGuard([&] { second.openAllGates(); });
    QVERIFY(second.gate(QStringLiteral("b")).waitForArrival(10000));
    // Waiting here handles events, which delivers the old search's device and end. The new search
    // is held at its gate and has found nothing, so any row or signal now could only be from the
    // old one.
    QTRY_VERIFY(!old);
    QCOMPARE(c.connector.deviceModel()->rowCount(), 0);
    QCOMPARE(c.signalCount(), 0);

    // A search still running is aborted by the next one.
    c.connector.setSearchDetectors(first.detectors());
    QPointer<Search> third = c.connector.startSearch();
    // Holds as soon as startSearch() has returned, while the aborted search is still held at its
    // gate; opening that gate next lets it come to its end.
    QVERIFY(search->isAborted());
    second.gate(QStringLiteral("b")).open();
    QVERIFY(c.finished.wait(60000));
    QTRY_VERIFY(!search && !third);
    // Three searches were started, but just the last one is relayed: one searchFinished, and one
    // row with its device "a". The "b" of the aborted search must not appear.
    QCOMPARE(c.signalCount(), 1);
    QCOMPARE(c.connector.deviceModel()->rowCount(), 1);
    QCOMPARE(c.connector.deviceModel()->index(0, 0).data(Qt::UserRole).value<ConnectableDevice>().idn().serialNumber(),
             QStringLiteral("a"));
}

QVN_GUITEST_MAIN(TestComConnector)
#include "test_comconnector.moc"
