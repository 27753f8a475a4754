// The session ends (SIGTERM and at once SIGHUP) while a window of the program is open: each
// dialog and box the main window shows, also one a dialog opened, and what happens as the window
// closes. Each road runs the program's own code in a process of its own (sessionroad.h).
#include "didarad/tests/instrumentprobe.h"
#include "tests/e2e/lab.h"
#include "tests/e2e/sessionroad.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"

#include <QProcess>
#include <QtTest>

using e2e::comesWithinMs;
using e2e::road::lastLines;
using e2e::road::restoreFailed;
using e2e::road::restoreLimitMs;

class TestSessionWindows : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // The session ends (SIGTERM and at once SIGHUP) while a window of the program is open, each
    // dialog and box the main window shows, also one a dialog opened. The program ends by its own
    // close with exit code 0, whatever the window was and whatever happens as it closes (Road),
    // and the instrument has its own settings back. Each road runs the program's own code in a
    // process of its own (Road); the instrument's settings are those of the lab. `logged` is in
    // the log, or, after a "!", is not.
    void everyWindowAtTheEnd_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("instrument");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("atTheEnd");
        const auto row = [](const char* name, const char* steps, const QString& window, const char* answers = "",
                            const QStringList& instrument = {}, const char* logged = "", const char* atTheEnd = "") {
            QTest::newRow(name) << QString::fromLatin1(steps) << window << QString::fromLatin1(answers) << instrument
                                << QString::fromLatin1(logged) << QString::fromLatin1(atTheEnd);
        };
        for (const char* tab : {"testParametersForm", "applianceDetailsForm", "productModeDetailsForm", "laboratoryDetailsForm",
                                "instrumentationDetailsForm", "testEquipmentForm", "testDetailsForm"})
            row(qPrintable(QStringLiteral("test information, %1").arg(QLatin1String(tab))), "connected actionEnterTestInformation",
                QStringLiteral("Test information > %1").arg(QLatin1String(tab)));
        row("preferences", "connected actionPreferences", "Preferences");
        row("measuring ranges", "connected actionConfigure", "Configure measuring ranges", "Please configure shunt=No");
        row("a range chosen as the window closes", "connected actionConfigure", "Configure measuring ranges",
            "Please configure shunt=No", {}, "!nobody is there to answer the box 'Configure measuring ranges'", "range");
        row("a window shown once the window has closed", "connected", "", "", {}, "", "window");
        row("the shunt question", "connected actionConfigure", "Please configure shunt");
        row("the shunt asked for", "connected actionConfigure", "Test information > testEquipmentForm",
            "Please configure shunt=Yes");
        row("device search", "connected findable actionSearchDevices", "Searching for Tarvos...");
        row("no instrument found", "connected actionSearchDevices", "No instrument found");
        row("log", "connected actionShowLog", "Log messages");
        row("the log's own save dialog", "connected actionShowLog logsave", "Select/input file to save to", "", {},
            "nobody is there to answer the dialog 'Select/input file to save to'");
        row("about", "connected actionAbout", "About");
        row("open", "connected actionLoad", "Select file to load");
        row("save", "connected actionSave", "Select/input file to save to");
        row("save as", "connected test stop actionSaveAs", "Select/input file to save to");
        row("export", "connected test stop actionExport", "Select/input file to export to");
        row("certificate", "connected details test stop actionGenerateProtocol", "Select/input file to save protocol to");
        row("certificate being typeset", "connected details test stop actionGenerateProtocol", "creating protocol...",
            "Select/input file to save protocol to={data}/typeset.pdf", {}, "typeset.pdf' was given up");
        row("Device connection required", "connected disconnect actionConfigure", "Device connection required");
        row("Test again or new recording", "connected test stop actionTest", "Test again or new recording");
        row("Test running", "connected test actionQuit", "Test running");
        row("Test information changed", "connected test stop change actionNew", "Test information changed");
        row("Device configuration error", "connected actionTest", "Device configuration error", "",
            {"--fault", "readback-mismatch"});
        row("Nothing to export", "connected actionExport", "Nothing to export");
        row("No completed test", "connected actionGenerateProtocol", "No completed test");
    }

    void everyWindowAtTheEnd()
    {
        QFETCH(QString, steps);
        QFETCH(QString, window);
        QFETCH(QString, answers);
        QFETCH(QStringList, instrument);
        QFETCH(QString, logged);
        QFETCH(QString, atTheEnd);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), QStringList{"--model", "TarvoP7", "--speed", "600", "--rate", "1"}
                                                             + instrument));
        {
            // An instrument that stores the first setting of a connection wrongly has it right
            // when asked again.
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings) || probe.write(e2e::ownSettings));
        }
        // The search looks at the serial port of another instrument, or at none.
        SimulatorProcess findable;
        QString ports;
        if (steps.contains(QLatin1String("findable"))) {
            QVERIFY(findable.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
            ports = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*findable.parameters()).interface();
        }
        e2e::UserProgram program(simulator);
        QProcessEnvironment road;
        road.insert(QString::fromLatin1(e2e::road::steps), steps);
        road.insert(QString::fromLatin1(e2e::road::window), window);
        road.insert(QString::fromLatin1(e2e::road::answers), answers);
        road.insert(QString::fromLatin1(e2e::road::atTheEnd), atTheEnd);
        road.insert(QStringLiteral("QVN_SERIAL_PORTS"), ports);
        program.runInstead(road);
        QVERIFY(program.start());
        QVERIFY2(QTest::qWaitFor([&program] { return program.log().contains(e2e::road::taken); }, 3 * comesWithinMs),
                 qPrintable(lastLines(program.log())));

        ::kill(pid_t(program.process.processId()), SIGTERM);
        ::kill(pid_t(program.process.processId()), SIGHUP);
        const bool ended = program.process.waitForFinished(restoreLimitMs + comesWithinMs);
        const QString log = program.log();
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + lastLines(log)));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(lastLines(log)));
        // The restore found a stream free for it.
        QVERIFY2(!log.contains(QStringLiteral("] [Fatal] ")) && !log.contains(restoreFailed)
                     && !log.contains(QStringLiteral("could not retrieve unused stream id")),
                 qPrintable(lastLines(log)));
        if (logged.startsWith(QLatin1Char('!')))
            QVERIFY2(!log.contains(logged.mid(1)), qPrintable(lastLines(log)));
        else
            QVERIFY2(log.contains(logged), qPrintable(lastLines(log)));
        if (atTheEnd == QLatin1String("range"))
            QVERIFY2(log.contains(QStringLiteral("road: a range chosen as the window closes")), qPrintable(lastLines(log)));
        testsupport::Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(e2e::road::steps))
        return e2e::road::run(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runGuiTest<TestSessionWindows>(argc, argv, didarad::applicationInfo());
}
#include "test_sessionwindows.moc"
