// The session ends (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown, Ctrl+C) while the instrument
// hangs: the program closes unattended, asks nobody, lets the instrument go once within the
// restore's own limit and ends; a second request ends it at once. Every road runs in a process of
// its own: the program itself, or a child of this test that drives the window as an operator does
// until the session ends, with the program's own handling of the requests.
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "didarad/src/terminationrequests.h"
#include "gui/controller/src/comcontroller.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <functional>
#include <unistd.h>
#include <utility>

using e2e::comesWithinMs;
using e2e::Lab;

namespace {

const char* const roadVariable = "DIDARAD_SESSION_ROAD";
constexpr int restoreLimitMs = didarad::MainWindow::configurationWaitMs;

// What the program logs when the restore gives up, and for a box nobody is there to answer.
const QString restoreFailed = QStringLiteral("restoring the instrument configuration failed");
const QString boxUnanswered = QStringLiteral("nobody is there to answer");

// Calls the function when the notice of a restore shows.
class RestoreWatch : public QObject
{
public:
    explicit RestoreWatch(std::function<void()> onRestore) : m_onRestore(std::move(onRestore))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("gui::view::BusyInfo")) {
            const auto* label = watched->findChild<QLabel*>();
            if (label && label->text() == QLatin1String("Restoring configuration...") && m_onRestore)
                std::exchange(m_onRestore, nullptr)();
        }
        return false;
    }

private:
    std::function<void()> m_onRestore;
};

// When the program logged the first line that holds the text.
QDateTime loggedAt(const QString& log, const QString& text)
{
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(text))
            return QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return QDateTime();
}

} // namespace

class TestEndOfSession : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // With save and restore on, a test has run and the instrument hangs when the session ends:
    // after the test, during the restore of a Disconnect, during the restore before another
    // instrument is connected. The road runs in a child ("session"), which ends with the program's
    // exit code.
    void hungInstrument_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("after a test") << "after a test";
        QTest::newRow("during a Disconnect's restore") << "disconnect";
        QTest::newRow("during a replacement's restore") << "replacement";
    }

    void hungInstrument()
    {
        QFETCH(QString, road);
        QProcess session;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(roadVariable), road);
        session.setProcessEnvironment(environment);
        session.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::endWithTest(session);
        session.start(QCoreApplication::applicationFilePath(), {QStringLiteral("session")});
        QVERIFY(session.waitForStarted(30000));
        // A test and the restore's limit, however busy the machine.
        const bool ended = session.waitForFinished(restoreLimitMs + 3 * comesWithinMs);
        const QString output = QString::fromLocal8Bit(session.readAll());
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + output));
        QVERIFY2(session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0, qPrintable(output));
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("closed unattended")))
                qInfo().noquote() << line.section(QStringLiteral("session() "), 1);
    }

    // The road of hungInstrument, in the child that it starts.
    void session()
    {
        const QString road = qEnvironmentVariable(roadVariable);
        if (road.isEmpty())
            QSKIP("run in a child process of 'hungInstrument'");
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60"}));
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
        QVERIFY(lab.openWindow());
        didarad::closeOnTerminationRequests(*lab);
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        lab.trigger("actionTest");
        QVERIFY(!lab->comController()->containsModel(QStringLiteral("didaradTest")));
        SimulatorProcess other;
        if (road == QLatin1String("replacement"))
            QVERIFY(other.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        QVERIFY(lab.simulator().freeze());

        QElapsedTimer requested;
        const auto request = [&requested] {
            requested.start();
            ::kill(::getpid(), SIGTERM);
        };
        RestoreWatch watch(road == QLatin1String("after a test") ? std::function<void()>() : request);
        if (road == QLatin1String("after a test"))
            request();
        else if (road == QLatin1String("disconnect"))
            lab.trigger("actionDisconnect");
        else
            emit lab->connectDevice(gui::com::PConnectionParameters(other.parameters().release()));
        QVERIFY(QTest::qWaitFor([&lab] { return !lab->isVisible(); }, restoreLimitMs + comesWithinMs));
        QVERIFY(requested.isValid());
        qInfo().noquote() << QStringLiteral("%1: closed unattended %2 ms after the request (the restore's limit: %3 ms)")
                                 .arg(road)
                                 .arg(requested.elapsed())
                                 .arg(restoreLimitMs);
        QCOMPARE(lab.logged(boxUnanswered), 0);
        QCOMPARE(lab.logged(restoreFailed), 1);
        QCOMPARE(lab.logged(QStringLiteral("[Fatal]")), 0);
        QVERIFY(!lab->comController()->isConnected());
    }

    // The program as a user starts it, connected, its instrument hanging when the session ends:
    // it ends once the restore has given up, without a box, with exit code 0. Asked a second
    // time, it ends at once, by the request, before the restore has ended.
    void program_data()
    {
        QTest::addColumn<int>("requests");
        QTest::newRow("one request") << 1;
        QTest::newRow("two requests") << 2;
    }

    void program()
    {
        QFETCH(int, requests);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        e2e::UserProgram program(simulator);
        QVERIFY(program.start());
        QVERIFY(simulator.freeze());

        program.process.terminate();
        if (requests == 2) {
            QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(QStringLiteral("termination requested")), comesWithinMs);
            program.process.terminate();
        }
        QVERIFY(program.process.waitForFinished(restoreLimitMs + comesWithinMs));
        const QString log = program.log();
        if (requests == 2) {
            // Ended by the request itself: Qt gives the signal's number as the exit code.
            QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(program.process.exitCode(), SIGTERM);
            QVERIFY2(!log.contains(QStringLiteral("shutdown application")), qPrintable(log));
            return;
        }
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(log));
        QCOMPARE(log.count(restoreFailed), 1);
        QVERIFY2(!log.contains(boxUnanswered) && !log.contains(QStringLiteral("] [Fatal] ")), qPrintable(log));
        qInfo().noquote() << QStringLiteral("ended %1 ms after the request (the restore's limit: %2 ms)")
                                 .arg(loggedAt(log, QStringLiteral("termination requested"))
                                          .msecsTo(loggedAt(log, QStringLiteral("shutdown application"))))
                                 .arg(restoreLimitMs);
    }
};

QVN_GUITEST_MAIN_AS(TestEndOfSession, didarad::applicationInfo())
#include "test_endofsession.moc"
