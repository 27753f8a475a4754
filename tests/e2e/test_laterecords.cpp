// An instrument whose records trail its answers (the simulator's --stream-delay): each recording
// holds its own test's records and no other's, however long the test ran and whatever the lag, and
// no configuration takes one of them for its answer. While the next step waits for them the window
// says so; beyond the longest lag the program waits for, its boxes say that the instrument still
// sends them; and the end of the session during the wait ends the program without waiting for them.
#include "tests/e2e/lab.h"

#include "didarad/src/program.h"
#include "didarad/view/src/rangesformhandler.h"
#include "gui/file/src/recordfile.h"
#include "gui/model/src/configurationmodel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using e2e::comesWithinMs;
using e2e::Lab;
using testsupport::ModalAnswer;

namespace {

// What the window says while the next step waits for the last records of the one stopped.
const QString waitShown = QStringLiteral("Waiting for the last values the instrument measured before the stop...");
const QString stillSends = QStringLiteral("The instrument still sends the values of the measurement stopped before, longer "
                                          "than the program waits for them: its output lags too far behind its answers.");
// The hold for the last records has ended, having dropped some.
const QString holdEnded = QStringLiteral("records that came after the stop were dropped");

// Set for this test's program when it runs the program's own code on the road of HeldStreamRoad.
const char* const heldStreamRoad = "DIDARAD_HELD_STREAM_ROAD";
const QString roadEnds = QStringLiteral("road: the session ends");
const QString statusSays = QStringLiteral("road: the status bar says '");

// In the program's own process, from its start: once the instrument is connected a test runs
// until its records show, is stopped, and a new recording is started at once; half a second
// after that the session ends (SIGTERM), while the new test's configuration waits for the stopped
// one's last records. The log names each step, and what the status bar says as the session ends.
class HeldStreamRoad : public QObject
{
public:
    explicit HeldStreamRoad(didarad::MainWindow& window)
        : QObject(&window), m_window(window)
    {
        connect(&m_ticker, &QTimer::timeout, this, &HeldStreamRoad::tick);
        m_ticker.start(20);
    }

private:
    enum Step { Connecting, Recording, Answering, Waiting, Done };

    // Also while the window waits in a loop of its own.
    void tick()
    {
        switch (m_step) {
        case Connecting:
            if (!m_window.isConnected())
                return;
            log(QStringLiteral("road: a test"));
            QTimer::singleShot(0, &m_window, [this] { testAction()->trigger(); });
            m_since.start();
            m_step = Recording;
            return;
        case Recording: {
            const auto* table = m_window.findChild<QTableView*>(QStringLiteral("tableValueView"));
            // Past the double click that started it, or the stop would be taken for its end.
            if (!table || !table->model() || table->model()->rowCount() < 3
                || m_since.elapsed() <= QApplication::doubleClickInterval() + 100)
                return;
            log(QStringLiteral("road: stopped, and at once a new recording"));
            QTimer::singleShot(0, &m_window, [this] {
                testAction()->trigger();
                testAction()->trigger();
            });
            m_step = Answering;
            return;
        }
        case Answering:
            if (QWidget* modal = QApplication::activeModalWidget();
                modal && modal->windowTitle() == QLatin1String("Test again or new recording")) {
                for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
                    if (button->text().remove(QLatin1Char('&')) == QLatin1String("New recording"))
                        button->click();
                m_since.start();
                m_step = Waiting;
            }
            return;
        case Waiting:
            if (m_since.elapsed() < 500)
                return;
            if (const auto* bar = m_window.findChild<QStatusBar*>(QStringLiteral("statusBar")))
                log(statusSays + bar->currentMessage() + QLatin1Char('\''));
            log(roadEnds);
            m_step = Done;
            ::kill(::getpid(), SIGTERM);
            return;
        case Done:
            return;
        }
    }

    QAction* testAction() const { return m_window.findChild<QAction*>(QStringLiteral("actionTest")); }
    static void log(const QString& line) { gui::common::Logger::instance()->log(gui::common::Info, line); }

    didarad::MainWindow& m_window;
    QTimer m_ticker;
    QElapsedTimer m_since;
    Step m_step = Connecting;
};

// What the log says when a test or a configuration went wrong on the way.
const QStringList failures{QStringLiteral("configuration failed"), QStringLiteral("configuring the instrument failed"),
                           QStringLiteral("stream failed"), QStringLiteral("Connection to the instrument lost"),
                           QStringLiteral("parser error"), QStringLiteral("measuring ranges not changed")};
// What the recording says when it drops a row the instrument measured before its test began.
const QString earlierRows = QStringLiteral("for an earlier test");

QString failureIn(const Lab& lab)
{
    for (const QString& failure : failures)
        if (lab.logged(failure) > 0)
            return lab.loggedLine(failure);
    return QString();
}

// Starts a new recording as the operator does and stops it when `length` says: '0' before its
// first record came, 'L' once it came (just past the lag), 'E' once records of an earlier test came
// and were dropped. Empty when it ran so, else what went wrong.
QString runTest(Lab& lab, QChar length)
{
    const int begun = lab.logged(QStringLiteral("Recording (and testing) is beginning"));
    const int verdicts = int(lab.verdicts().size());
    // Ends early when the test went wrong or ended by itself.
    const auto until = [&lab, verdicts](const std::function<bool()>& reached) {
        const auto wrong = [&] { return !failureIn(lab).isEmpty() || int(lab.verdicts().size()) > verdicts; };
        return QTest::qWaitFor([&] { return reached() || wrong(); }, comesWithinMs) && reached();
    };
    {
        ModalAnswer fresh(QStringLiteral("New recording"));
        lab.trigger("actionTest");
        if (!until([&] { return lab.logged(QStringLiteral("Recording (and testing) is beginning")) > begun; }))
            return QStringLiteral("test %1 did not begin: %2").arg(verdicts + 1).arg(failureIn(lab));
        if (verdicts > 0 && !fresh.answered())
            return QStringLiteral("test %1: no choice of a new recording").arg(verdicts + 1);
    }
    e2e::waitPastTheStart();
    if (length == QLatin1Char('L') && !until([&] { return lab.shownRows() > 0; }))
        return QStringLiteral("test %1 got no record: %2").arg(verdicts + 1).arg(failureIn(lab));
    if (length == QLatin1Char('E') && !until([&] { return lab.logged(earlierRows) > 0; }))
        return QStringLiteral("test %1 was not offered records of an earlier one: %2").arg(verdicts + 1).arg(failureIn(lab));
    lab.trigger("actionTest");
    if (!QTest::qWaitFor([&] { return int(lab.verdicts().size()) > verdicts && e2e::idle(lab); }, comesWithinMs))
        return QStringLiteral("test %1 did not stop: %2").arg(verdicts + 1).arg(failureIn(lab));
    return QString();
}

// The recordings in the order the tests made them.
QStringList recordingsOf(const Lab& lab)
{
    QStringList paths;
    for (const QString& line : lab.loggedLines(QStringLiteral("Recording (and testing) is beginning. File='")))
        paths << line.section(QLatin1Char('\''), 1, 1);
    return paths;
}

} // namespace

class TestLateRecords : public e2e::LabTests
{
    Q_OBJECT
private slots:
    void eachRecordingHoldsItsOwnTest_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("tests");  // one letter each, as runTest reads them
        QTest::addColumn<int>("periodMs");   // of the instrument clock
        QTest::addColumn<bool>("withinBound"); // the lag: the hold alone keeps earlier records out
        const QStringList fast{"--speed", "60", "--rate", "10"};
        QTest::newRow("P7 lag 3 s, stopped before its first record, then at once a new one")
            << fast + QStringList{"--stream-delay", "3000"} << "0L" << 100 << true;
        QTest::newRow("P7 lag 1 s, five just past the lag") << fast + QStringList{"--stream-delay", "1000"} << "LLLLL" << 100
                                                            << true;
        QTest::newRow("P7 lag 3 s, one record every 2 s")
            << QStringList{"--speed", "60", "--rate", "0.5", "--stream-delay", "3000"} << "0LL" << 2000 << true;
        QTest::newRow("S1 lag 3 s") << fast + QStringList{"--model", "TarvoS1", "--stream-delay", "3000"} << "0L" << 100
                                    << true;
        // Beyond the bound the stream goes back before the last records come: the next test's
        // recording drops them.
        QTest::newRow("P7 lag 9 s, beyond the bound") << fast + QStringList{"--stream-delay", "9000"} << "0E" << 100 << false;
    }

    void eachRecordingHoldsItsOwnTest()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, tests);
        QFETCH(int, periodMs);
        QFETCH(bool, withinBound);
        Lab lab;
        QVERIFY(lab.open(options));
        const e2e::ConfigurationTimes configured(lab);
        for (QChar length : tests) {
            const QString failed = runTest(lab, length);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        QCOMPARE(failureIn(lab), QString());
        QCOMPARE(lab.verdicts().size(), tests.size());
        QVERIFY(lab->comController()->isConnected());

        const QStringList paths = recordingsOf(lab);
        QCOMPARE(paths.size(), tests.size());
        QCOMPARE(configured.times.size(), tests.size());
        bool stoppedBeforeAnyRecord = false;
        for (qsizetype test = 0; test < paths.size(); ++test) {
            const gui::file::RecordFile file(paths.at(test));
            const uint rows = file.numRows();
            if (tests.at(test) == QLatin1Char('0'))
                stoppedBeforeAnyRecord = stoppedBeforeAnyRecord || rows == 0;
            if (tests.at(test) == QLatin1Char('L'))
                QVERIFY2(rows > 0, qPrintable(paths.at(test)));
            if (rows == 0)
                continue;
            // Measured after this test's configuration, and before the next one's.
            QVERIFY2(file.timestamp(0) > configured.times.at(test),
                     qPrintable(QStringLiteral("test %1 begins with a row stamped %2, before its configuration at %3")
                                    .arg(test + 1)
                                    .arg(file.timestamp(0))
                                    .arg(configured.times.at(test))));
            if (test + 1 < paths.size())
                QVERIFY(file.timestamp(rows - 1) < configured.times.at(test + 1));
            for (uint row = 1; row < rows; ++row)
                QVERIFY2(file.timestamp(row) - file.timestamp(row - 1) == periodMs,
                         qPrintable(QStringLiteral("test %1, row %2: a step of %3 ms")
                                        .arg(test + 1)
                                        .arg(row)
                                        .arg(file.timestamp(row) - file.timestamp(row - 1))));
        }
        // Said once; within the bound the stream was held until the last of them had come.
        QCOMPARE(lab.logged(earlierRows), withinBound ? 0 : 1);
        // A machine too busy to stop a test within its first seconds did not meet the road.
        if (tests.contains(QLatin1Char('0')) && !stoppedBeforeAnyRecord)
            QSKIP("no test was stopped before its first record on this busy machine");
    }

    // Right after a test, the measuring ranges: the dialog's own polled records trail too, and the
    // change reads back what the instrument took, not one of them.
    void rangesChangedAfterATest()
    {
        Lab lab;
        QVERIFY(lab.open({"--speed", "60", "--rate", "10", "--stream-delay", "3000"}));
        const QString failed = runTest(lab, QLatin1Char('L'));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        QSignalSpy finished(&*lab, &didarad::MainWindow::rangeConfigurationFinished);
        ModalAnswer shunt(QMessageBox::No);
        bool changed = false;
        ModalAnswer dialog([&lab, &changed](QWidget* window) {
            const auto model = lab->comController()->model(QStringLiteral("rangesModel")).objectCast<gui::model::ConfigurationModel>();
            auto* box = window->findChild<QComboBox*>(QStringLiteral("uRangeComboBox"));
            // The change goes out once the dialog's last polled records have come, which on a busy
            // machine can be later than the change's own limit; what is judged here is the answer.
            auto* handler = lab->findChild<didarad::view::RangesFormHandler*>();
            if (handler)
                handler->setChangeTimeLimit(comesWithinMs);
            if (model && handler && QTest::qWaitFor([box] { return box->count() > 1; }, comesWithinMs)) {
                QSignalSpy complete(model.data(), &gui::model::ConfigurationModel::configComplete);
                const int index = box->currentIndex() == 0 ? 1 : 0;
                box->setCurrentIndex(index);
                emit box->activated(index);
                changed = complete.wait(comesWithinMs) && !model->lastConfigFailed();
            }
            window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        ModalAnswer refused(QMessageBox::Ok);
        lab.trigger("actionConfigure");
        QVERIFY(shunt.wait());
        QVERIFY(dialog.wait(2 * comesWithinMs));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY2(!refused.answered(), qPrintable(refused.text()));
        QCOMPARE(failureIn(lab), QString());
        QVERIFY(changed);
    }

    // A test is stopped and a new one started at once: while its configuration waits for the
    // stopped test's last records, the status bar says so, and no longer once the test records.
    void theWaitIsShown()
    {
        Lab lab;
        QVERIFY(lab.open({"--speed", "60", "--rate", "10", "--stream-delay", "3000"}));
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 0, comesWithinMs);
        e2e::waitPastTheStart();

        auto* bar = lab->findChild<QStatusBar*>(QStringLiteral("statusBar"));
        QVERIFY(bar);
        const QString begins = QStringLiteral("Recording (and testing) is beginning");
        const int begun = lab.logged(begins);
        bool shownBeforeTheTest = false;
        QStringList messages;
        connect(bar, &QStatusBar::messageChanged, this, [&](const QString& message) {
            messages << message;
            if (message == waitShown)
                shownBeforeTheTest = lab.logged(begins) == begun;
        });
        ModalAnswer fresh(QStringLiteral("New recording"));
        lab.trigger("actionTest");
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.logged(begins) > begun, comesWithinMs);
        QVERIFY(fresh.answered());
        QVERIFY2(messages.contains(waitShown), qPrintable(messages.join(QStringLiteral(" | "))));
        QVERIFY(shownBeforeTheTest);
        QCOMPARE(messages.value(messages.lastIndexOf(waitShown) + 1), QString());
        QCOMPARE(bar->currentMessage(), QString());
        QCOMPARE(failureIn(lab), QString());
    }

    // Beyond the longest lag the program waits for (5 s), a new test's configuration right after a
    // stop meets the stopped test's records: they keep its stream held past the wait's limit, or one
    // comes in place of the configuration's answer. The box says that the instrument still sends
    // them, not that it does not answer or refused a setting.
    void boxesNameTheLateRecords_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("recorded");   // the first test is stopped once its records show
        QTest::addColumn<QString>("startWhen"); // the new test: "at once", or as its late records come
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("button");
        QTest::newRow("still held past the wait's limit")
            << QStringList{"--speed", "1", "--rate", "1", "--stream-delay", "9000"} << true << "at once"
            << "Configuration of Tarvo failed:\n" + stillSends + " Please wait until it has sent them, then try again."
            << int(QMessageBox::Ok);
        QTest::newRow("a late record in place of the answer")
            << QStringList{"--speed", "60", "--rate", "10", "--stream-delay", "12000"} << false << "as they come"
            << "Configuration of Tarvo failed:\n" + stillSends + " Please wait until it has sent them, then press Retry."
            << int(QMessageBox::Abort);
    }

    void boxesNameTheLateRecords()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, recorded);
        QFETCH(QString, startWhen);
        QFETCH(QString, text);
        QFETCH(int, button);
        Lab lab;
        QVERIFY(lab.open(options));
        // The program's own limit, not the lab's minute.
        lab->comController()->comAdapter()->setReleaseTimeout(gui::model::ComAdapter::defaultReleaseTimeoutMs);
        lab.trigger("actionTest");
        if (recorded)
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 0, comesWithinMs);
        e2e::waitPastTheStart();
        // A test of some seconds, stopped before its first record: its records come for as long
        // after the hold for them has ended (the lag is over twice the hold).
        if (!recorded)
            QTest::qWait(2000);
        const bool stoppedBeforeAnyRecord = lab.shownRows() <= 0;

        const QString begins = QStringLiteral("Recording (and testing) is beginning");
        const int begun = lab.logged(begins);
        ModalAnswer fresh(QStringLiteral("New recording"));
        ModalAnswer box{QMessageBox::StandardButton(button)};
        lab.trigger("actionTest");
        if (startWhen != QLatin1String("at once")) {
            QVERIFY(e2e::idle(lab));
            QTRY_VERIFY_WITH_TIMEOUT(lab.logged(QStringLiteral("dropping a late reply for stream 0")) > 0, comesWithinMs);
        }
        lab.trigger("actionTest");
        QVERIFY(fresh.wait());
        QTRY_VERIFY_WITH_TIMEOUT(box.answered() || lab.logged(begins) > begun, comesWithinMs);
        if (!box.answered()) {
            if (!recorded && !stoppedBeforeAnyRecord)
                QSKIP("no test was stopped before its first record on this busy machine");
            QSKIP("the configuration's answer came before the late records on this run");
        }
        QCOMPARE(box.title(), QStringLiteral("Device configuration error"));
        QCOMPARE(box.text(), text);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::idle(lab), comesWithinMs);
    }

    // The session ends while a new test started at once after a stop waits for the stopped test's
    // last records (the program's own code and handling of the request, in a child process). The
    // wait is given up, said once, and the program ends; no error that did not happen is logged,
    // no box is asked for. With the instrument's own settings to be given back the program waits
    // for the records (the stream is the one the settings go on) and gives the settings back;
    // without, it ends before the hold for them would have ended (the log never says that it did),
    // that is within the lag and a little more after the stop.
    void sessionEndsWhileANewTestWaits_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("nothing to restore") << false;
        QTest::newRow("the instrument's own settings restored") << true;
    }

    void sessionEndsWhileANewTestWaits()
    {
        QFETCH(bool, restore);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7", "--speed", "1", "--rate", "10", "--stream-delay",
                                                          "3000"}));
        if (restore) {
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings));
        }
        e2e::UserProgram program(simulator);
        QSettings(program.settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("settings/user/saveandrestoreconfig"), restore);
        QProcessEnvironment road;
        road.insert(QString::fromLatin1(heldStreamRoad), QStringLiteral("1"));
        program.runInstead(road);
        QVERIFY(program.launch());
        QVERIFY(program.process.waitForFinished(didarad::MainWindow::configurationWaitMs + 3 * comesWithinMs));
        const QString log = program.log();
        QVERIFY2(program.process.exitStatus() == QProcess::NormalExit && program.process.exitCode() == 0, qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("[Info] shutdown application")), qPrintable(log));
        QVERIFY2(log.contains(roadEnds), qPrintable(log));
        // A machine so busy that the hold ended before the session did has not met the road.
        const QString ended = log.section(roadEnds, 1);
        if (log.count(QStringLiteral("Recording (and testing) is beginning")) > 1 || log.section(roadEnds, 0, 0).contains(holdEnded))
            QSKIP("the stopped test's last records had come before the session ended on this busy machine");

        QVERIFY2(log.contains(statusSays + waitShown + QLatin1Char('\'')), qPrintable(log));
        for (const QString& wrong : {QStringLiteral("no stream was given back"), QStringLiteral("configuring the instrument failed"),
                                     QStringLiteral("nobody is there to answer"), QStringLiteral("closing unattended, not shown"),
                                     QStringLiteral("] [Error] "), QStringLiteral("] [Fatal] ")})
            QVERIFY2(!ended.contains(wrong), qPrintable(ended));
        QVERIFY2(ended.count(QStringLiteral("was given up: the program ends")) == 1, qPrintable(ended));
        if (restore) {
            QVERIFY2(ended.contains(holdEnded), qPrintable(ended));
            testsupport::Probe probe(*simulator.parameters());
            QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
        } else {
            QVERIFY2(!ended.contains(holdEnded), qPrintable(ended));
        }
        qInfo().noquote() << QStringLiteral("ended %1 ms after the request")
                                 .arg(e2e::loggedAt(log, roadEnds).msecsTo(e2e::loggedAt(log, QStringLiteral("shutdown application"))));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(heldStreamRoad))
        return didarad::runProgram(argc, argv, [](didarad::MainWindow& window) { new HeldStreamRoad(window); });
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runGuiTest<TestLateRecords>(argc, argv, didarad::applicationInfo());
}
#include "test_laterecords.moc"
