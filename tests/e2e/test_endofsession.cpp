// The session ends (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown, Ctrl+C) while the instrument
// hangs, at the program's start and as it ends, in windows one after another: the program closes
// unattended, asks nobody, lets the instrument go once within the restore's own limit and ends; a
// second request ends it at once. Every road runs in a process of its own: the program itself, or
// a child of this test that drives the window as an operator does until the session ends, with
// the program's own handling of the requests. (The windows open then: test_sessionwindows.cpp;
// long work: test_sessionlongwork.cpp.)
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "tests/e2e/sessionroad.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/common/tests/logcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "didarad/src/terminationrequests.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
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
using e2e::road::lastLines;
using e2e::road::restoreFailed;
using e2e::road::restoreLimitMs;
using e2e::Lab;

namespace {

const char* const roadVariable = "DIDARAD_SESSION_ROAD";

// What the program logs for a box nobody is there to answer.
const QString boxUnanswered = QStringLiteral("nobody is there to answer");
const QString notShown = QStringLiteral("closing unattended, not shown");
// Logged once the moment in which further signals are part of the first request has passed.
const QString momentPassed = QStringLiteral("a further SIGTERM or SIGINT ends the program at once");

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

    // The link to the instrument broke in a test, so its own settings are owed to it, and the
    // session ends while the window waits for another instrument it connects: the window closes
    // without a box, and the instrument whose connection ends after that is not taken.
    void anotherInstrumentConnecting()
    {
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60", "--fault", "disconnect:25"}));
        QCOMPARE(e2e::giveOwnSettings(lab), testsupport::Probe::texts(e2e::ownSettings));
        QVERIFY(lab.openWindow());
        {
            testsupport::ModalAnswer lost(QStringLiteral("Close"));
            lab.trigger("actionTest");
            QVERIFY(lost.wait(comesWithinMs));
        }
        SimulatorProcess other;
        QVERIFY(other.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        const QString otherLink = other.parameters()->describe();
        QVERIFY(other.freeze());
        const auto thaw = qScopeGuard([&other] { other.thaw(); });
        // Its identification comes once the session has ended.
        QObject hand;
        QObject::connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, &hand,
                         [&lab, &other, &otherLink](const QString& line) {
                             if (line.contains(QLatin1String("comthread opening: ") + otherLink) && lab->isVisible()) {
                                 lab->closeUnattended();
                                 other.thaw();
                             }
                         });
        gui::controller::ComConnector* connector = lab->comConnector();
        QSignalSpy ended(connector, &gui::controller::ComConnector::deviceConnected);
        QSignalSpy failed(connector, &gui::controller::ComConnector::deviceConnectionError);
        emit lab->connectDevice(gui::com::PConnectionParameters(other.parameters().release()));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || !failed.isEmpty(), comesWithinMs);
        QVERIFY(!lab->isVisible());
        QCOMPARE(lab.logged(boxUnanswered), 0);
        QCOMPARE(lab.logged(QStringLiteral("Connected device:")), 1);
        QVERIFY(!lab->comController()->isConnected());
    }

    // The program as a user starts it, connected, when the session ends. Signals that arrive
    // together ("+") are one request: a stopping session sends SIGTERM and at once SIGHUP, a
    // closed terminal hangs up twice. The program closes unattended without a box and ends with
    // exit code 0, its instrument given its own settings back, or, when it hangs, once the restore
    // has given up. A request that comes "later", once the moment of the first has passed, adds
    // to it if it is a SIGHUP; a SIGTERM then ends the program at once, by the request, before the
    // restore has ended.
    void program_data()
    {
        QTest::addColumn<QString>("requests");
        QTest::addColumn<bool>("hangs");
        QTest::newRow("TERM, hung") << "TERM" << true;
        QTest::newRow("TERM+HUP") << "TERM+HUP" << false;
        QTest::newRow("HUP+HUP") << "HUP+HUP" << false;
        QTest::newRow("TERM+INT") << "TERM+INT" << false;
        QTest::newRow("TERM later HUP, hung") << "TERM later HUP" << true;
        QTest::newRow("HUP later HUP, hung") << "HUP later HUP" << true;
        QTest::newRow("INT+HUP later HUP, hung") << "INT+HUP later HUP" << true;
        QTest::newRow("TERM later TERM, hung") << "TERM later TERM" << true;
        QTest::newRow("HUP later TERM, hung") << "HUP later TERM" << true;
        QTest::newRow("TERM later INT, hung") << "TERM later INT" << true;
    }

    void program()
    {
        QFETCH(QString, requests);
        QFETCH(bool, hangs);
        const QHash<QString, int> numbers{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        {
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings));
        }
        e2e::UserProgram program(simulator);
        QVERIFY(program.start());
        if (hangs)
            QVERIFY(simulator.freeze());

        const QStringList groups = requests.split(QStringLiteral(" later "));
        int endingSignal = 0;
        int sent = 0;
        for (qsizetype group = 0; group < groups.size(); ++group) {
            if (group > 0) {
                QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(momentPassed), comesWithinMs);
                QVERIFY2(program.process.state() == QProcess::Running, "the program ended before it was asked again");
            }
            QList<int> together;
            for (const QString& name : groups.at(group).split(QLatin1Char('+'))) {
                const int number = numbers.value(name);
                // The kernel merges a signal into the same one still pending: the second of two
                // alike comes as soon as the program has taken the first.
                if (together.contains(number))
                    QTRY_VERIFY_WITH_TIMEOUT(program.log().count(QStringLiteral("termination request")) >= sent, comesWithinMs);
                together << number;
                ::kill(pid_t(program.process.processId()), number);
                ++sent;
                if (group > 0 && number != SIGHUP && !endingSignal)
                    endingSignal = number;
            }
        }
        QVERIFY(program.process.waitForFinished(restoreLimitMs + comesWithinMs));
        const QString log = program.log();
        if (endingSignal) {
            // Ended by the request itself: Qt gives the signal's number as the exit code.
            QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(program.process.exitCode(), endingSignal);
            QVERIFY2(!log.contains(QStringLiteral("shutdown application")), qPrintable(log));
            QCOMPARE(log.count(QStringLiteral("] [Info] termination requested (SIG")), 1);
            QVERIFY2(log.contains(QStringLiteral("] [Warning] termination requested again (%1): the program ends at once")
                                      .arg(numbers.key(endingSignal).prepend(QStringLiteral("SIG")))),
                     qPrintable(log));
            return;
        }
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        // One request; every further signal is named in the log as part of it (the kernel hands
        // over signals that wait together by their numbers, SIGHUP first).
        QCOMPARE(log.count(QStringLiteral("] [Info] termination requested (SIG")), 1);
        QCOMPARE(log.count(QStringLiteral(" taken as part of the termination request")), sent - 1);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(log));
        QVERIFY2(!log.contains(boxUnanswered) && !log.contains(notShown) && !log.contains(QStringLiteral("] [Fatal] ")),
                 qPrintable(log));
        if (!hangs) {
            QVERIFY2(!log.contains(QStringLiteral("] [Error] ")), qPrintable(log));
            testsupport::Probe probe(*simulator.parameters());
            QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
            return;
        }
        QCOMPARE(log.count(restoreFailed), 1);
        qInfo().noquote() << QStringLiteral("ended %1 ms after the request (the restore's limit: %2 ms)")
                                 .arg(e2e::loggedAt(log, QStringLiteral("termination requested"))
                                          .msecsTo(e2e::loggedAt(log, QStringLiteral("shutdown application"))))
                                 .arg(restoreLimitMs);
    }

    // The session ends as the program starts, at its first log line and 100 ms and 500 ms after it
    // (the instrument is reconnected, then set up): it ends in order, by its own close with exit
    // code 0, and the instrument has its own settings back.
    void startAtTheEnd_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<QString>("requests");
        QTest::newRow("0 ms, TERM+HUP") << 0 << "TERM+HUP";
        QTest::newRow("0 ms, INT") << 0 << "INT";
        QTest::newRow("100 ms, TERM") << 100 << "TERM";
        QTest::newRow("500 ms, TERM+HUP") << 500 << "TERM+HUP";
    }

    void startAtTheEnd()
    {
        QFETCH(int, afterMs);
        QFETCH(QString, requests);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        {
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings) || probe.write(e2e::ownSettings));
        }
        e2e::UserProgram program(simulator);
        QVERIFY(program.launch());
        QVERIFY(QTest::qWaitFor([&program] { return program.log().contains(QStringLiteral("] [Info] started application")); },
                                comesWithinMs));
        // The moment is a time of the start, whatever the start has come to by then.
        if (afterMs > 0)
            QTest::qWait(afterMs);
        const QHash<QString, int> numbers{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};
        for (const QString& name : requests.split(QLatin1Char('+')))
            ::kill(pid_t(program.process.processId()), numbers.value(name));
        const bool ended = program.process.waitForFinished(restoreLimitMs + comesWithinMs);
        const QString log = program.log();
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + lastLines(log)));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(lastLines(log)));
        QVERIFY2(log.contains(QStringLiteral("] [Info] termination requested (SIG")), qPrintable(lastLines(log)));
        QVERIFY2(!log.contains(QStringLiteral("] [Fatal] ")) && !log.contains(restoreFailed), qPrintable(lastLines(log)));
        testsupport::Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
    }

    // The other signal of the end of a session (SIGTERM and at once SIGHUP) may come once the
    // program has closed its window and is ending: it is part of the request there too, and the
    // program ends as it does, with exit code 0. The program stops itself there until the test
    // has sent the signal.
    void signalAsTheProgramEnds()
    {
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        e2e::UserProgram program(simulator);
        QProcessEnvironment road;
        road.insert(QString::fromLatin1(e2e::road::steps), QStringLiteral("connected held"));
        program.runInstead(road);
        QVERIFY(program.start());
        QVERIFY(QTest::qWaitFor([&program] { return program.log().contains(e2e::road::taken); }, comesWithinMs));
        const pid_t pid = pid_t(program.process.processId());
        ::kill(pid, SIGTERM);
        const auto stopped = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            return text.mid(text.lastIndexOf(')') + 2, 1) == "T";
        };
        QVERIFY2(QTest::qWaitFor(stopped, restoreLimitMs + comesWithinMs), qPrintable(lastLines(program.log())));
        ::kill(pid, SIGHUP);
        ::kill(pid, SIGCONT);
        QVERIFY(program.process.waitForFinished(comesWithinMs));
        const QString log = program.log();
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] SIGHUP taken as part of the termination request"))
                     && log.contains(QStringLiteral("] [Info] shutdown application")),
                 qPrintable(lastLines(log)));
    }

    // Programs the window starts (pdflatex, the PDF viewer, which may outlive it) are started as
    // the certificate starts pdflatex and get none of the sockets that carry termination requests.
    void childrenGetNoRequestSocket()
    {
        testsupport::ShownWindow window;
        // "socket:[inode]", the same in every process that holds it.
        const auto socketsOf = [](qint64 pid) {
            QStringList sockets;
            for (const QString& file : testsupport::openFiles(pid))
                if (const QString name = file.section(QLatin1Char('/'), -1); name.startsWith(QLatin1String("socket:")))
                    sockets << name;
            return sockets;
        };
        didarad::closeOnTerminationRequests(*window);
        // The pair is made once per process, perhaps by an earlier test: no socket of this one
        // may reach the child.
        const QStringList sockets = socketsOf(::getpid());
        QProcess child;
        child.start(QStringLiteral("cat"), {});
        const bool started = child.waitForStarted();
        const QStringList inherited = socketsOf(child.processId());
        child.closeWriteChannel();
        child.waitForFinished();
        didarad::endTerminationRequests();
        QVERIFY(started);
        QVERIFY(sockets.size() >= 2);
        for (const QString& socket : std::as_const(sockets))
            QVERIFY2(!inherited.contains(socket), qPrintable(inherited.join(QLatin1Char(' '))));
    }

    // Windows one after another in one process, as the explorer starts the program again: the
    // requests reach each through the same handler. A signal that comes after the first window's
    // end is part of its request when that window took one, and is not lost when it took none:
    // the next window takes it. Either way a later request of the next window is one of its own,
    // not a second one that ends the program at once.
    void windowsOneAfterAnother_data()
    {
        QTest::addColumn<bool>("firstRequested");
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("nextTakesIt");
        QTest::newRow("none, then TERM") << false << "SIGTERM" << true;
        QTest::newRow("none, then HUP") << false << "SIGHUP" << true;
        QTest::newRow("TERM, then HUP") << true << "SIGHUP" << false;
        QTest::newRow("TERM, then none") << true << "" << false;
    }

    void windowsOneAfterAnother()
    {
        QFETCH(bool, firstRequested);
        QFETCH(QString, between);
        QFETCH(bool, nextTakesIt);
        const auto endRequests = qScopeGuard([] { didarad::endTerminationRequests(); });
        const testsupport::LogLines log;
        const auto heard = [&log](const QString& part) { return log.count(part); };
        const auto written = [](const QString& part) {
            return gui::common::Logger::logFileLines().filter(part).size();
        };
        const QString requested = QStringLiteral("] [Info] termination requested (");
        const QString part = QStringLiteral(" taken as part of the termination request");
        // The handler's line for the signal between the windows.
        const QString line = firstRequested ? between + part : requested + between;
        const int writtenBefore = written(line);
        {
            testsupport::ShownWindow first;
            didarad::closeOnTerminationRequests(*first);
            if (firstRequested) {
                ::kill(::getpid(), SIGTERM);
                QTRY_VERIFY_WITH_TIMEOUT(!first->isVisible(), comesWithinMs);
                // Past the moment of the request: a TERM now would ask again.
                QTRY_COMPARE_WITH_TIMEOUT(heard(momentPassed), 1, comesWithinMs);
            }
        }
        if (!between.isEmpty()) {
            ::kill(::getpid(), between == QLatin1String("SIGHUP") ? SIGHUP : SIGTERM);
            // Logged as it comes, by whichever thread took it; no window reads it meanwhile.
            QTRY_COMPARE_WITH_TIMEOUT(written(line), writtenBefore + 1, comesWithinMs);
        }
        testsupport::ShownWindow next;
        didarad::closeOnTerminationRequests(*next);
        if (nextTakesIt) {
            QTRY_VERIFY_WITH_TIMEOUT(!next->isVisible(), comesWithinMs);
            QCOMPARE(heard(requested + between), 1);
            return;
        }
        // What came after the first window's request was told as part of it.
        QCOMPARE(heard(part), between.isEmpty() ? 0 : 1);
        QCoreApplication::processEvents();
        QVERIFY(next->isVisible());
        ::kill(::getpid(), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!next->isVisible(), comesWithinMs);
        QCOMPARE(heard(requested + QStringLiteral("SIGTERM")), 2);
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(e2e::road::steps))
        return e2e::road::run(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runGuiTest<TestEndOfSession>(argc, argv, didarad::applicationInfo());
}
#include "test_endofsession.moc"
