// The simulator a test starts ends with that test, however the test ends, and holds none of the
// test's open files: a copy of this program plays the test, holds a file open as a calling script
// would, starts a simulator and is killed.
#include "gui/common/tests/helperprocess.h"
#include "simulatorprocess.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// "--hold FILE LINK [frozen]": opens FILE without closing it on exec, starts the simulator on
// LINK, prints its process id and waits to be killed.
int holdSimulator(const QStringList& arguments)
{
    if (arguments.size() < 4)
        return 2;
    if (::open(QFile::encodeName(arguments.at(2)).constData(), O_RDONLY) < 0)
        return 3;
    SimulatorProcess simulator;
    if (!simulator.start(arguments.at(3), {}))
        return 4;
    if (arguments.value(4) == QLatin1String("frozen") && !simulator.freeze())
        return 5;
    std::printf("%lld\n", static_cast<long long>(simulator.process().processId()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

class TestSimulatorProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!SimulatorProcess::available())
            QSKIP("the instrument simulator has not been built");
    }

    void endsWithItsTest_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("frozen");
        QTest::newRow("tcp") << "tcp" << false;
        QTest::newRow("local socket") << "local" << false;
        QTest::newRow("pty") << "pty" << false;
        QTest::newRow("local socket, instrument hangs") << "local" << true;
    }

    void endsWithItsTest()
    {
        QFETCH(QString, link);
        QFETCH(bool, frozen);
        QTemporaryDir folder;
        const QString held = folder.filePath(QStringLiteral("script.lock"));
        QFile lock(held);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();

        QProcess test;
        testsupport::endWithTest(test);
        test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Its temporary files (the socket, the pty's link) in the folder, which goes in the end.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        test.setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral("--hold"), held, link};
        if (frozen)
            arguments << QStringLiteral("frozen");
        test.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(test.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(test.canReadLine() || test.state() == QProcess::NotRunning, 60000);
        bool ok = false;
        const qint64 simulator = test.readLine().trimmed().toLongLong(&ok);
        QVERIFY2(ok, qPrintable(QStringLiteral("the test ended with %1").arg(test.exitCode())));
        const auto cleanup = qScopeGuard([simulator] {
            if (!testsupport::ended(simulator))
                ::kill(pid_t(simulator), SIGKILL);
        });
        QCOMPARE(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(simulator))).fileName(),
                 QStringLiteral("tarvosim"));
        const QStringList files = testsupport::openFiles(simulator);
        QVERIFY(!files.isEmpty());

        ::kill(pid_t(test.processId()), SIGKILL);
        QVERIFY(test.waitForFinished(30000));
        const bool gone = QTest::qWaitFor([simulator] { return testsupport::ended(simulator); }, 30000);
        QVERIFY2(gone && !files.contains(held), qPrintable(QStringLiteral("the simulator %1; its open files: %2")
                                                                .arg(gone ? "ended" : "outlived its test", files.join(' '))));
    }

    void stoppedLeavesNoAddress_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("local socket") << "local";
        QTest::newRow("pty") << "pty";
    }

    // An instrument that has gone is reached nowhere: the terminal's number of a killed simulator
    // goes to the next one made on the machine, which a client of the old path would reach.
    void stoppedLeavesNoAddress()
    {
        QFETCH(QString, link);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(link, {}));
        const std::unique_ptr<gui::com::IConnectionParameters> parameters = simulator.parameters();
        const QString address = link == QLatin1String("pty")
            ? dynamic_cast<const gui::com::ConnectionParametersRS232&>(*parameters).interface()
            : QDir(QDir::tempPath()).filePath(dynamic_cast<const gui::com::ConnectionParametersUnix&>(*parameters).serverName());
        QVERIFY(QFileInfo(address).isSymLink() || QFileInfo::exists(address));
        simulator.stop();
        QVERIFY2(!QFileInfo(address).isSymLink() && !QFileInfo::exists(address), qPrintable(address));
        QVERIFY(simulator.restart());
        QVERIFY(QFileInfo::exists(address));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("--hold"))
        return holdSimulator(QCoreApplication::arguments());
    TestSimulatorProcess test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_simulatorprocess.moc"
