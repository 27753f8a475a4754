// Serial ports: the list a search probes, and probes against the instrument simulator on
// pseudo-terminals.
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/src/logger.h"
#include "gui/searchcom/src/idevicedetector.h"
#include "gui/searchcom/src/rs232interfacedetector.h"
#include "gui/searchcom/src/serialports.h"
#include "gui/searchcom/tests/recordedsearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using gui::com::ConnectableDevice;
using gui::com::ConnectionParametersRS232;
using gui::com::PConnectionParameters;
using namespace gui::searchcom;

namespace {

// A sysfs tree from tokens "name", "name:device" (a device link) and "name:device:T" (also a
// "type" file reading T).
void makeSysfs(const QString& root, const QString& entries)
{
    // All device links point to this one folder, since the rows differ only in whether a link
    // exists, not in where it leads.
    QDir(root).mkpath(QStringLiteral("devices/port"));
    for (const QString& entry : entries.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        const QString folder = QStringLiteral("%1/class/tty/%2").arg(root, parts.at(0));
        QDir(root).mkpath(folder);
        if (parts.size() > 1)
            QFile::link(root + QStringLiteral("/devices/port"), folder + QStringLiteral("/device"));
        if (parts.size() > 2) {
            QFile type(folder + QStringLiteral("/type"));
            QVERIFY(type.open(QIODevice::WriteOnly));
            type.write(parts.at(2).toLatin1() + '\n');
        }
    }
}

// Restores QVN_SERIAL_PORTS as it was, set or not.
class SerialPortsSetting
{
public:
    // Whether the variable was set is kept apart from its value, because qgetenv() returns an
    // empty array both for an unset variable and for an empty one.
    SerialPortsSetting() : m_wasSet(qEnvironmentVariableIsSet("QVN_SERIAL_PORTS")), m_value(qgetenv("QVN_SERIAL_PORTS")) {}
    // Restoring in the destructor also covers a test that returns early at a failed check.
    ~SerialPortsSetting()
    {
        if (m_wasSet)
            qputenv("QVN_SERIAL_PORTS", m_value);
        else
            qunsetenv("QVN_SERIAL_PORTS");
    }
    // A null string unsets the variable and an empty one sets it to nothing. The two differ: unset
    // means that sysfs is read, empty means that there are no ports.
    void set(const QString& value)
    {
        if (value.isNull())
            qunsetenv("QVN_SERIAL_PORTS");
        else
            qputenv("QVN_SERIAL_PORTS", value.toLocal8Bit());
    }

private:
    bool m_wasSet;
    QByteArray m_value;
};

} // namespace

class TestSerial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void portList_data();
    void portList();
    void portsAndParameterSets();
    void probe_data();
    void probe();
    void searchFindsTheAnsweringPort();

private:
    QTemporaryDir m_logDir;
};

void TestSerial::initTestCase()
{
    gui::common::Logger::setLogDirectory(m_logDir.path());
    // Whatever runs this test, no port of the machine is probed.
    qputenv("QVN_SERIAL_PORTS", "");
}

// setting: QVN_SERIAL_PORTS ("unset" for none); sysfs: tokens as in makeSysfs.
void TestSerial::portList_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("sysfs");
    QTest::addColumn<QString>("ports");

    // The list expected when sysfs yields no port: /dev/ttyS0 to /dev/ttyS255.
    const QString fallback = [] {
        QStringList names;
        for (int i = 0; i < 256; ++i)
            names << QStringLiteral("/dev/ttyS%1").arg(i);
        return names.join(QLatin1Char(' '));
    }();
    // tty0 and ptmx have no device link and ttyS1 has type 0, so these three are left out. The
    // rest is sorted by name and then by number, which puts ttyS2 before ttyS10.
    QTest::newRow("sysfs") << "unset" << "ttyS0:device:4 ttyS1:device:0 ttyUSB0:device tty0 ttyS10:device:4 ttyS2:device:4 ttyACM0:device ptmx"
                           << "/dev/ttyACM0 /dev/ttyS0 /dev/ttyS2 /dev/ttyS10 /dev/ttyUSB0";
    // A missing type file does not rule a port out; only a type that reads 0 does.
    QTest::newRow("ttyS without type file") << "unset" << "ttyS3:device" << "/dev/ttyS3";
    QTest::newRow("type 0 only on ttyS") << "unset" << "ttyS0:device:0 ttyUSB1:device:0" << "/dev/ttyUSB1";
    // Both entries are filtered out, one for its missing link and one for its type. The fallback
    // thus depends on the filtered list being empty, not on the folder being empty.
    QTest::newRow("nothing in sysfs") << "unset" << "tty0 ttyS0:device:0" << fallback;
    // The setting is split at colons and taken in its own order; sysfs adds nothing to it,
    // although ttyS0 would qualify.
    QTest::newRow("setting wins") << "/tmp/a:/dev/ttyUSB3" << "ttyS0:device:4" << "/tmp/a /dev/ttyUSB3";
    QTest::newRow("empty setting: no port") << "" << "" << "";
}

void TestSerial::portList()
{
    QFETCH(QString, setting);
    QFETCH(QString, sysfs);
    QFETCH(QString, ports);
    QTemporaryDir root;
    makeSysfs(root.path(), sysfs);
    SerialPortsSetting environment;
    // The row's "" is empty but not null, so it reaches set() as an empty setting, while "unset"
    // is turned into a null string.
    environment.set(setting == QLatin1String("unset") ? QString() : setting);
    QCOMPARE(serialPorts(root.path()).join(QLatin1Char(' ')), ports);
}

void TestSerial::portsAndParameterSets()
{
    SerialPortsSetting environment;
    environment.set(QStringLiteral("/dev/ttyS3:/dev/ttyS4"));
    RS232InterfaceDetector detector;
    const QList<PConnectionParameters> interfaces = detector.enumerateInterfaces();
    QStringList described;
    for (const PConnectionParameters& interface : interfaces)
        described << interface->describe();
    QCOMPARE(described, (QStringList{"RS232 connection, /dev/ttyS3, 115200 baud, No flow control",
                                     "RS232 connection, /dev/ttyS4, 115200 baud, No flow control"}));

    // Flow control is changed on the listed interface to show that the sets do not inherit it:
    // they all state no flow control.
    interfaces.first().staticCast<ConnectionParametersRS232>()->setFlowControl(gui::com::RS232RtsCts);
    described.clear();
    for (const PConnectionParameters& set : detector.makeParameterSets(interfaces.first())) {
        // Every set is an object of its own, so changing one during a probe leaves the listed
        // interface as it was.
        QVERIFY(set != interfaces.first());
        described << set->describe();
    }
    // The order matters, as the sets are tried in turn: the listed default of 115200 baud comes
    // first, then the other rates in ascending order.
    QCOMPARE(described, (QStringList{"RS232 connection, /dev/ttyS3, 115200 baud, No flow control",
                                     "RS232 connection, /dev/ttyS3, 38400 baud, No flow control",
                                     "RS232 connection, /dev/ttyS3, 57600 baud, No flow control",
                                     "RS232 connection, /dev/ttyS3, 230400 baud, No flow control"}));
}

// One probe of one parameter set; %1 in a warning stands for the port.
void TestSerial::probe_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("found");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("firstWarning");

    QTest::newRow("answering") << "" << "QVN,TarvoP7,000123,4.160\n" << 0 << "";
    // An answer that is read but rejected is logged each time. The three warnings mean three
    // attempts with the same parameter set.
    QTest::newRow("three fields") << "bad-idn" << "" << 3
                                  << "read invalid idn from RS232 connection, %1, 115200 baud, No flow control: 'QVN,TarvoP7,000123\\n'";
    QTest::newRow("unknown model") << "unknown-model" << "" << 3
                                   << "read invalid idn from RS232 connection, %1, 115200 baud, No flow control: 'QVN,TarvoX9,000123,4.160\\n'";
    // Without an answer there is nothing to reject, so a silent port leaves no warning.
    QTest::newRow("silent") << "silent" << "" << 0 << "";
    // An answer that comes too late counts like silence: no device and no warning.
    QTest::newRow("answers after the read's 2000 ms") << "slow-idn" << "" << 0 << "";
}

void TestSerial::probe()
{
    QFETCH(QString, fault);
    QFETCH(QString, found);
    QFETCH(int, warnings);
    QFETCH(QString, firstWarning);
    if (!SimulatorProcess::available())
        QSKIP("the instrument simulator has not been built");

    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("pty"), fault.isEmpty() ? QStringList() : QStringList{"--fault", fault}));
    // release() passes the ownership on to the shared pointer, so the parameters can be compared
    // by address below.
    const PConnectionParameters parameters(simulator.parameters().release());
    QStringList lines;
    QObject receiver;
    // The direct connection runs the lambda at the moment a line is logged. No event loop runs
    // between the probe and the checks, so a queued line would be missed.
    connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, &receiver,
            [&](const QString& line) { lines << line; }, Qt::DirectConnection);
    IDeviceDetector detector;
    QList<ConnectableDevice> devices;
    connect(&detector, &IDeviceDetector::deviceFound, &receiver, [&](const ConnectableDevice& device) { devices << device; });

    // detect() runs in this thread and returns whether a device was found; the signal has been
    // delivered by the time it returns.
    QCOMPARE(detector.detect(parameters), !found.isEmpty());
    QCOMPARE(devices.size(), found.isEmpty() ? 0 : 1);
    if (!found.isEmpty()) {
        QCOMPARE(devices.first().idn().idn(), found);
        // The reported device carries the probed parameter object itself, not an equal copy.
        QCOMPARE(devices.first().connectionParameters(), parameters);
    }
    QCOMPARE(lines.size(), warnings);
    for (const QString& line : lines)
        QVERIFY2(line.contains(QLatin1String("[Warning] read invalid idn from ")), qPrintable(line));
    // Only the end of the line is compared, which leaves out what the log puts in front of the
    // message. The port's name changes from run to run and is filled in for %1.
    if (warnings > 0)
        QVERIFY2(lines.first().endsWith(firstWarning.arg(static_cast<ConnectionParametersRS232&>(*parameters).interface())),
                 qPrintable(lines.first()));
}

void TestSerial::searchFindsTheAnsweringPort()
{
    if (!SimulatorProcess::available())
        QSKIP("the instrument simulator has not been built");
    // The silent port is listed first, so the search has to report the answering one although
    // another port gives no result.
    SimulatorProcess silent;
    SimulatorProcess answering;
    QVERIFY(silent.start(QStringLiteral("pty"), {"--fault", "silent"}));
    QVERIFY(answering.start(QStringLiteral("pty"), {"--model", "TarvoP9"}));
    // parameters() is called anew for each use, so the port name is taken out within the same
    // statement.
    const QString silentPort = static_cast<ConnectionParametersRS232&>(*silent.parameters()).interface();
    const QString answeringPort = static_cast<ConnectionParametersRS232&>(*answering.parameters()).interface();
    SerialPortsSetting environment;
    // The setting takes several ports separated by colons and replaces the machine's own list for
    // this test.
    environment.set(silentPort + QLatin1Char(':') + answeringPort);

    RecordedSearch search;
    QVERIFY(search.run(60000));
    QCOMPARE(search.found.size(), 1);
    QCOMPARE(search.device(0).idn().model(), QStringLiteral("TarvoP9"));
    // Found at the first set, reported with its rate and the handshake a connection uses.
    QCOMPARE(search.device(0).connectionParameters()->describe(),
             QStringLiteral("RS232 connection, %1, 115200 baud, RTS/CTS").arg(answeringPort));
    QCOMPARE(search.finishedInterfaces.last().first().toInt(), 2);
    // One signal for each of the two ports, and a last one that repeats the total.
    QCOMPARE(search.finishedInterfaces.size(), 3);
}

QTEST_GUILESS_MAIN(TestSerial)
#include "test_serial.moc"
