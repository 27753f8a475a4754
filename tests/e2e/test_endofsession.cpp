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
using e2e::Lab;

namespace {

const char* const roadVariable = "DIDARAD_SESSION_ROAD";
constexpr int restoreLimitMs = didarad::MainWindow::configurationWaitMs;

// What the program logs when the restore gives up, and for a box nobody is there to answer.
const QString restoreFailed = QStringLiteral("restoring the instrument configuration failed");
const QString boxUnanswered = QStringLiteral("nobody is there to answer");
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
        QTest::newRow("TERM later TERM, hung") << "TERM later TERM" << true;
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
            return;
        }
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        // One request; every further signal is named in the log as part of it (the kernel hands
        // over signals that wait together by their numbers, SIGHUP first).
        QCOMPARE(log.count(QStringLiteral("] [Info] termination requested (SIG")), 1);
        QCOMPARE(log.count(QStringLiteral(" taken as part of the termination request")), sent - 1);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(log));
        QVERIFY2(!log.contains(boxUnanswered) && !log.contains(QStringLiteral("] [Fatal] ")), qPrintable(log));
        if (!hangs) {
            QVERIFY2(!log.contains(QStringLiteral("] [Error] ")), qPrintable(log));
            testsupport::Probe probe(*simulator.parameters());
            QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
            return;
        }
        QCOMPARE(log.count(restoreFailed), 1);
        qInfo().noquote() << QStringLiteral("ended %1 ms after the request (the restore's limit: %2 ms)")
                                 .arg(loggedAt(log, QStringLiteral("termination requested"))
                                          .msecsTo(loggedAt(log, QStringLiteral("shutdown application"))))
                                 .arg(restoreLimitMs);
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
        const QStringList before = socketsOf(::getpid());
        didarad::closeOnTerminationRequests(*window);
        QStringList sockets;
        for (const QString& socket : socketsOf(::getpid()))
            if (!before.contains(socket))
                sockets << socket;
        QProcess child;
        child.start(QStringLiteral("cat"), {});
        const bool started = child.waitForStarted();
        const QStringList inherited = socketsOf(child.processId());
        child.closeWriteChannel();
        child.waitForFinished();
        didarad::endTerminationRequests();
        QVERIFY(started);
        QCOMPARE(sockets.size(), 2);
        for (const QString& socket : std::as_const(sockets))
            QVERIFY2(!inherited.contains(socket), qPrintable(inherited.join(QLatin1Char(' '))));
    }
};

QVN_GUITEST_MAIN_AS(TestEndOfSession, didarad::applicationInfo())
#include "test_endofsession.moc"
