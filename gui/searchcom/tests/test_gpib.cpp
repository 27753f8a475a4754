// The GPIB search against the test driver library, which the binding loads like the real driver.
#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/tests/fakegpib.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/src/logger.h"
#include "gui/searchcom/src/gpibinterfacedetector.h"
#include "gui/searchcom/tests/recordedsearch.h"

#include <QTemporaryDir>
#include <QTest>


using gui::com::ConnectableDevice;
using gui::com::ConnectionParametersGPIB;
using gui::com::PConnectionParameters;
using namespace gui::searchcom;

namespace {

// Gives "board:address" pairs in the order listed, such as "0:5 0:12". The cast is unchecked, so
// the list may hold nothing but GPIB parameters.
QString listed(const QList<PConnectionParameters>& interfaces)
{
    QStringList text;
    for (const PConnectionParameters& interface : interfaces) {
        const auto& gpib = static_cast<const ConnectionParametersGPIB&>(*interface);
        text << QStringLiteral("%1:%2").arg(gpib.board()).arg(gpib.primaryAddress());
    }
    return text.join(QLatin1Char(' '));
}

// Tokens: "B:A" a listener at address A on board B; "B:works", "B:fails" at SendIFC;
// "B:#N=hhhh,hhhh" FindLstn on board B reports count N and these entries (hexadecimal).
void setUpDriver(const QString& setup)
{
    // Each setup starts from the driver's reset state. The rows expect board 0 to work in that
    // state and board 1 to fail at SendIFC until "1:works" is given.
    fake_reset(0);
    for (const QString& token : setup.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int board = token.section(QLatin1Char(':'), 0, 0).toInt();
        const QString what = token.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("works") || what == QLatin1String("fails")) {
            fake_failSendIFC(board, what == QLatin1String("fails"));
        } else if (what.startsWith(QLatin1Char('#'))) {
            // The count N and the number of entries are independent, so a row can report a count
            // that its entries do not match. "0:#31=0007" gives board 0, count 31 and the single
            // entry 0x0007.
            std::vector<unsigned short> entries;
            for (const QString& entry : what.section(QLatin1Char('='), 1).split(QLatin1Char(',')))
                entries.push_back(static_cast<unsigned short>(entry.toUInt(nullptr, 16)));
            fake_forceFindLstn(board, what.mid(1).section(QLatin1Char('='), 0, 0).toInt(), entries.data(), int(entries.size()));
        } else {
            fake_addListener(board, what.toInt(), nullptr);
        }
    }
}

} // namespace

class TestGpibSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs first: the binding has not found a library yet.
    void withoutDriver();
    void listeners_data();
    void listeners();
    void searchProbesEveryListener();
    void searchReachesTheSimulator();

private:
    QTemporaryDir m_logDir;
};

void TestGpibSearch::initTestCase()
{
    gui::common::Logger::setLogDirectory(m_logDir.path());
    // An empty setting lists no serial port, so the interface counts in the searches below come
    // from GPIB alone.
    qputenv("QVN_SERIAL_PORTS", "");
    // The path lies in the fresh temporary directory, where no such file exists, so loading the
    // library has to fail.
    qputenv("QVN_GPIB_LIBRARY", QByteArray(m_logDir.filePath("libqvn-no-such-gpib.so").toLocal8Bit()));
}

void TestGpibSearch::withoutDriver()
{
    GPIBInterfaceDetector detector;
    QVERIFY(detector.enumerateInterfaces().isEmpty());
    QVERIFY(fakeGpibJournal().isEmpty());
    // The later tests need the binding to look at this variable again after the failed attempt, so
    // a failure must not be remembered for the rest of the process.
    qputenv("QVN_GPIB_LIBRARY", FAKE_GPIB_LIBRARY);
}

void TestGpibSearch::listeners_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("interfaces");
    QTest::addColumn<QString>("calls");

    // The full sequence for one board: addresses 1 to 30 are asked, with room for 31 results, and
    // the board is taken offline at the end.
    const QString board0 = QStringLiteral("ibrsc(0,1);ibsic(0);SendIFC(0);FindLstn(0,1..30,31);ibonl(0,0);");
    const QString board1 = QStringLiteral("ibrsc(1,1);ibsic(1);SendIFC(1);FindLstn(1,1..30,31);ibonl(1,0);");
    // After a failed SendIFC no listeners are looked for, but the board is still taken offline.
    const QString board1Fails = QStringLiteral("ibrsc(1,1);ibsic(1);SendIFC(1);ibonl(1,0);");
    QTest::newRow("5 and 12, board 1 fails") << "0:5 0:12" << "0:5 0:12" << board0 + board1Fails;
    QTest::newRow("no listener") << "" << "" << board0 + board1Fails;
    QTest::newRow("both boards") << "0:5 1:works 1:7" << "0:5 1:7" << board0 + board1;
    QTest::newRow("board 0 fails") << "0:fails 0:5 1:works 1:7" << "1:7"
                                   << "ibrsc(0,1);ibsic(0);SendIFC(0);ibonl(0,0);" + board1;
    // Only the low byte is the primary address: 0x6005 gives 5 and 0x000c gives 12.
    QTest::newRow("secondary address in the high byte") << "0:#2=6005,000c" << "0:5 0:12" << board0 + board1Fails;
    // The low bytes are 0, 31, 255, 5, 5 and 30. Those outside 1 to 30 are dropped and the second
    // 5 is a repetition, which leaves 5 and 30.
    QTest::newRow("out of range and repeated") << "0:#6=0000,001f,ffff,0005,6005,001e" << "0:5 0:30"
                                               << board0 + board1Fails;
    // A count of 31 equals the limit passed to FindLstn and is still accepted.
    QTest::newRow("count 31") << "0:#31=0007" << "0:7" << board0 + board1Fails;
    // A count above the limit, or a negative one as in the next row, discards the board's whole
    // result, even the valid entry 5.
    QTest::newRow("count 40") << "0:#40=0005" << "" << board0 + board1Fails;
    QTest::newRow("count -1") << "0:#-1=0005" << "" << board0 + board1Fails;
}

void TestGpibSearch::listeners()
{
    QFETCH(QString, setup);
    QFETCH(QString, interfaces);
    QFETCH(QString, calls);
    setUpDriver(setup);
    GPIBInterfaceDetector detector;
    const QList<PConnectionParameters> found = detector.enumerateInterfaces();
    QCOMPARE(listed(found), interfaces);
    QCOMPARE(fakeGpibJournal(), calls);
    // A GPIB interface has no variants to try: its only parameter set is the very object that was
    // listed, as shared pointers compare by address.
    for (const PConnectionParameters& interface : found)
        QCOMPARE(detector.makeParameterSets(interface), QList<PConnectionParameters>{interface});
}

void TestGpibSearch::searchProbesEveryListener()
{
    // Four listeners cover the outcomes of a probe: a valid identification, one with a field
    // missing, one with an unknown model and an empty one.
    setUpDriver(QString());
    fake_addListener(0, 5, "QVN,TarvoP9,555,1.0");
    fake_addListener(0, 7, "QVN,TarvoP9,777");
    fake_addListener(0, 9, "QVN,TarvoX9,999,1.0");
    fake_addListener(0, 11, "");
    QStringList warnings;
    QObject receiver;
    // The receiver belongs to this thread, so lines logged by other threads arrive through its
    // event loop and the list is changed only here.
    connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, &receiver, [&](const QString& line) {
        if (line.contains(QLatin1String("[Warning]")))
            warnings << line;
    });

    RecordedSearch search;
    QVERIFY(search.run(30000));
    QCOMPARE(search.found.size(), 1);
    QCOMPARE(search.device(0).connectionParameters()->describe(), QStringLiteral("GPIB connection, board 0 primary address 5"));
    QCOMPARE(search.device(0).idn().serialNumber(), QStringLiteral("555"));
    QCOMPARE(search.finishedInterfaces.last().first().toInt(), 4);
    // One signal for each of the four interfaces, and a last one that repeats the total.
    QCOMPARE(search.finishedInterfaces.size(), 5);
    // The listeners at 7 and 9 cause three warnings each; the one at 11 causes none. The check
    // waits because log lines may still be queued when the search ends.
    QTRY_COMPARE(warnings.size(), 6);
    QCOMPARE(warnings.filter(QStringLiteral("primary address 7: 'QVN,TarvoP9,777\\n'")).size(), 3);
    QCOMPARE(warnings.filter(QStringLiteral("primary address 9: 'QVN,TarvoX9,999,1.0\\n'")).size(), 3);
}

void TestGpibSearch::searchReachesTheSimulator()
{
    if (!SimulatorProcess::available())
        QSKIP("the instrument simulator has not been built");
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("gpib"), {"--model", "TarvoP9"}));
    // The driver is reset after the simulator has started, and only address 5 is added. The device
    // expected at address 9 is therefore the simulator, not a listener of the test driver.
    setUpDriver(QStringLiteral("0:5"));

    RecordedSearch search;
    QVERIFY(search.run(30000));
    // The echoing listener at 5 answers no identification.
    QCOMPARE(search.found.size(), 1);
    QCOMPARE(search.device(0).connectionParameters()->describe(), QStringLiteral("GPIB connection, board 0 primary address 9"));
    QCOMPARE(search.device(0).idn().model(), QStringLiteral("TarvoP9"));
}

QTEST_GUILESS_MAIN(TestGpibSearch)
#include "test_gpib.moc"
