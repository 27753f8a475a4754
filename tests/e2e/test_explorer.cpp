// The road explorer: random sequences of what an operator does in the real main window and of what
// two instruments do meanwhile, seeded so that a sequence can be walked again. The operator starts
// and stops tests (also with double clicks), tests again, opens the measuring ranges, answers the
// shunt question Yes or No and changes the ranges, edits the test information, connects the other
// instrument (search list, connection label, reconnection), disconnects, works with files (new,
// open, save, save as, export), closes the program (and starts it again) and asks for certificates;
// it types and pastes characters XML cannot hold into the test information. The session ends at any
// moment, through the program's own handling of the requests: SIGTERM; SIGTERM and SIGHUP at once,
// as a stopping session sends them; SIGHUP twice, as a closed terminal may; or SIGTERM and, once
// the window has taken it and still closes, SIGTERM again, which ends the program at once (its walk
// then goes on in a new process, as a program started again); also with a window of the measuring
// ranges left open: the shunt question, the test information its Yes opens, or the ranges dialog.
// Once its window has closed, the program must end: it leaves the application's event loop, as it
// does when its last window has closed, with no window left on screen. An instrument hangs for a
// while (shorter and longer than every time limit of the program), goes away and comes back, breaks
// its link while it keeps power and settings, or answers slowly. Some walks run in German. After
// every step and at the end the explorer checks what must hold on every road: the program is alive,
// and what the judge (explorerjudge.h), the answers to its boxes (exploreranswers.h) and the end of
// a session (explorersessionend.h) look for; at the end, with the instruments answering again, a
// test runs. The plan of a walk is in explorerplan.h, the walk itself in explorer.h.
//
// Each walk runs in a child process of this test, so that a program that ends on the way is seen
// as such: "explore" walks one child per seed (and one more for the steps after a program that
// ended at once) and reports a failing walk with its seed and steps.
// The seed alone decides the steps, their durations and the answers to the boxes, so a walk can
// be walked again by hand (the program's own timing may differ from run to run):
//     DIDARAD_EXPLORER_SEED=7 DIDARAD_EXPLORER_STEPS=40 build/ci/bin/test_e2e_explorer explore
// Several seeds: DIDARAD_EXPLORER_SEED=1,2,3; without DIDARAD_EXPLORER_SEED the seeds of CI are
// walked, for DIDARAD_EXPLORER_STEPS steps each when it is set. "roads" counts in how many walks
// of 50 steps each road appears.
#include "gui/common/tests/helperprocess.h"
#include "gui/uitools/tests/guitestmain.h"
#include "tests/e2e/explorer.h"
#include "tests/e2e/lab.h"

#include "didarad/src/buildinfo.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <limits>

using namespace explorer;

namespace {

const char* const walkVariable = "DIDARAD_EXPLORER_WALK";

// The walks of CI. Seed 1221 breaks the link of a test twice and retries (the instrument must
// keep its own settings), opens a recording, ends the session as another instrument is connected
// at step 10, saves and asks for a certificate; seed 5689, without save and restore,
// double-clicks "Start testing", breaks the link and reconnects at step 7, opens a recording,
// changes both ranges and ends the session after connecting the other instrument at step 15;
// seed 12049, in German, double-clicks "Start testing", changes a range, exports, ends the
// session at step 13 and breaks the link of an instrument the window connected instead, then
// retries, at step 16. Each of these ends its session with SIGTERM and SIGHUP at once. Seed 1525
// pastes characters XML cannot hold into the test information, ends the session (SIGTERM and
// SIGHUP) at step 2 while the instrument hangs for 12 s, so that the restore gives up without a
// box, connects the other instrument after a search and tests, and at step 9 ends the session
// during a Disconnect whose instrument hangs, asks again a second later and goes on in a new
// program, which must have ended at once. Seed 177769 types characters XML cannot hold into the
// test information, then ends the session three times with a window of the measuring ranges left
// open: the shunt question (SIGTERM, step 2), the ranges dialog (SIGTERM and SIGHUP, step 3) and,
// after a certificate, the test information that Yes to the question opened (SIGTERM and SIGHUP,
// step 5).
struct Walk
{
    quint64 seed;
    int steps;
    // A walk goes on from here in a new process after its program ended at once.
    int from = 0;
};
const Walk ciWalks[] = {{1221, 16}, {5689, 15}, {12049, 16}, {1525, 10}, {177769, 5}};
// Of a seed given by hand.
constexpr int defaultSteps = 50;

// Far more than a walk takes on a busy machine, and less than CI gives the test; for each time its
// program starts again in a new process, as much again as a start takes.
qint64 walkLimitMs(int steps, int restarts = 0)
{
    return (60000 * qint64(1 + restarts) + qint64(steps) * 15000) * timeFactor();
}

// The log of a walk that did not end itself: its fatal lines, or its last ones when it was cut
// short at its limit.
QString programLog(const QString& folder, bool cutShort)
{
    QStringList lines;
    QDirIterator logs(folder, {QStringLiteral("qvn.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (!log.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> all = log.readAll().split('\n');
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).contains("[Fatal]") || (cutShort && i >= all.size() - 31 && !all.at(i).isEmpty()))
                lines << QString::fromUtf8(all.at(i));
    }
    return lines.join(QStringLiteral("\n    "));
}

// The walks this run of the program takes: a walk's process takes its own.
QList<Walk> walksOfThisRun()
{
    const QString walk = qEnvironmentVariable(walkVariable);
    if (!walk.isEmpty())
        return {{walk.section(QLatin1Char(':'), 0, 0).toULongLong(), walk.section(QLatin1Char(':'), 1, 1).toInt(),
                 walk.section(QLatin1Char(':'), 2, 2).toInt()}};
    bool stepsGiven = false;
    const int steps = qEnvironmentVariableIntValue("DIDARAD_EXPLORER_STEPS", &stepsGiven);
    stepsGiven = stepsGiven && steps > 0;
    QList<Walk> walks;
    if (!qEnvironmentVariableIsSet("DIDARAD_EXPLORER_SEED")) {
        for (const Walk& ci : ciWalks)
            walks.append({ci.seed, stepsGiven ? steps : ci.steps});
        return walks;
    }
    for (const QString& seed : qEnvironmentVariable("DIDARAD_EXPLORER_SEED").split(QLatin1Char(','), Qt::SkipEmptyParts))
        walks.append({seed.trimmed().toULongLong(), stepsGiven ? steps : defaultSteps});
    return walks;
}

// Qt Test reads its limit for one test function once, as it starts, and it holds for all of the
// function's rows together; a run cut short there would take the whole process, and the report of
// its walks, with it. The walks' own limits come first, and a report after them.
void allowWalksTheirTime()
{
    qint64 wanted = 120000;
    for (const Walk& walk : walksOfThisRun()) {
        const Plan planned = plan(walk.seed, walk.steps);
        const auto restarts = std::count_if(planned.steps.begin() + walk.from, planned.steps.end(), [](const Step& step) {
            return endsSession(step) && Requests(step.requests) == Requests::AgainLater;
        });
        wanted += walkLimitMs(walk.steps - walk.from, int(restarts));
    }
    wanted = qMin<qint64>(wanted, std::numeric_limits<int>::max());
    bool set = false;
    const int limit = qEnvironmentVariableIntValue("QTEST_FUNCTION_TIMEOUT", &set);
    if (!set || limit < wanted)
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(wanted));
}

} // namespace

class TestExplorer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator tarvosim is not built");
    }

    // In how many of 100 walks of 50 steps each road appears, from the walks' plans alone.
    void roads_data()
    {
        QTest::addColumn<int>("road"); // -1: a German walk
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        for (int road = 0; road < int(std::size(roadNames)); ++road)
            QTest::addRow("%s", roadNames[road]) << road << 51 << 100;
        QTest::newRow("German") << -1 << 10 << 50;
    }

    void roads()
    {
        QFETCH(int, road);
        QFETCH(int, least);
        QFETCH(int, most);
        int walks = 0;
        for (quint64 seed = 1; seed <= 100; ++seed) {
            const Plan walk = plan(seed, 50);
            bool taken = road < 0 && walk.german;
            for (const Step& step : walk.steps)
                taken = taken || (road >= 0 && roadOf(step) == road);
            walks += taken ? 1 : 0;
        }
        qInfo().noquote() << QStringLiteral("%1: %2 of 100 walks").arg(QString::fromLatin1(QTest::currentDataTag())).arg(walks);
        QVERIFY2(walks >= least && walks <= most, qPrintable(QString::number(walks)));
    }

    void explore_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        for (const Walk& walk : walksOfThisRun())
            QTest::addRow("seed %llu", walk.seed) << walk.seed << walk.steps;
    }

    // One walk in a child process, which ends with the program's own exit code.
    void explore()
    {
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        // A walk whose program ended at once, as it must when asked again, goes on from the next
        // step in a new process, as the program started again.
        QStringList before;
        for (int from = 0;;) {
            QTemporaryDir folder;
            QProcess walk;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(walkVariable), QStringLiteral("%1:%2:%3").arg(seed).arg(steps).arg(from));
            // The walk's home, log and sockets, kept for the report after it has ended.
            environment.insert(QStringLiteral("TMPDIR"), folder.path());
            walk.setProcessEnvironment(environment);
            walk.setProcessChannelMode(QProcess::MergedChannels);
            // In a process group of its own: simulators it leaves behind when it ends abruptly go
            // with it, and it does not outlive this test.
            testsupport::startTree(walk, QCoreApplication::applicationFilePath(), {QStringLiteral("walk")});
            QVERIFY(walk.waitForStarted(30000));
            const qint64 limit = walkLimitMs(steps - from);
            const bool ended = walk.waitForFinished(int(qMin<qint64>(limit, std::numeric_limits<int>::max())));
            testsupport::endTree(walk);
            const QString output = QString::fromLocal8Bit(walk.readAll());
            // The shell around it passes a signal that ended it on as 128 and the signal's number.
            const bool crashed = walk.exitStatus() != QProcess::NormalExit || walk.exitCode() > 128;
            const bool passed = ended && !crashed && walk.exitCode() == 0;

            QStringList lines;
            int lastStep = from;
            QString lastWalkLine;
            // The walk's own lines: its steps, the boxes it answered and the window's state after each.
            const QString walkLine = QStringLiteral("TestExplorer::walk() ");
            for (const QString& line : output.split(QLatin1Char('\n'))) {
                const qsizetype at = line.indexOf(walkLine);
                if (line.startsWith(QLatin1String("QINFO")) && at >= 0) {
                    lastWalkLine = line.mid(at + walkLine.size());
                    lines << QStringLiteral("  ") + lastWalkLine;
                    if (lastWalkLine.startsWith(QLatin1String("step ")))
                        lastStep = qMax(lastStep, lastWalkLine.mid(5).section(QLatin1Char(':'), 0, 0).toInt());
                } else if (line.contains(QLatin1String("FAIL!")) || line.contains(QLatin1String("  Loc:"))
                           || line.contains(QLatin1String("ERROR: ")) || line.contains(QLatin1String("SUMMARY: "))
                           || line.contains(QLatin1String("runtime error: "))) {
                    lines << QStringLiteral("  ") + line.trimmed();
                }
            }
            const bool endedAtOnce = ended && walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 128 + SIGTERM
                && lastWalkLine.startsWith(askingAgain) && output.contains(QLatin1String("second termination request: ending at once"))
                && lastStep > from;
            if (endedAtOnce) {
                qInfo().noquote() << QStringLiteral("seed %1: asked again at step %2, the program ended at once; on from step %3")
                                         .arg(seed)
                                         .arg(lastStep)
                                         .arg(lastStep + 1);
                before << QStringLiteral("  steps %1 to %2: the program ended at once when asked again").arg(from + 1).arg(lastStep);
                from = lastStep;
                continue;
            }
            if (passed)
                return;

            QStringList report;
            report << QStringLiteral("the walk of seed %1 failed: %2")
                          .arg(seed)
                          .arg(!ended ? QStringLiteral("it did not end within its limit of %1 s").arg(limit / 1000)
                               : crashed ? QStringLiteral("the program crashed (signal %1)").arg(walk.exitCode() - 128)
                                         : QStringLiteral("exit code %1").arg(walk.exitCode()));
            report << before << lines;
            const QString log = programLog(folder.path(), !ended);
            if (!log.isEmpty())
                report << QStringLiteral("  the program's log:\n    ") + log;
            report << QStringLiteral("replay: DIDARAD_EXPLORER_SEED=%1 DIDARAD_EXPLORER_STEPS=%2 %3 explore")
                          .arg(seed)
                          .arg(qMax(lastStep, 1))
                          .arg(QCoreApplication::applicationFilePath());
            QFAIL(qPrintable(report.join(QLatin1Char('\n'))));
        }
    }

    // Qt Test's limit for one test function, read once as it starts, is far shorter than a long
    // walk on a busy machine: a run by hand must end with its walks' verdicts, not with an abort.
    // Here a limit of a second stands for it, which a walk of one step outlasts.
    void byHandRunOutlastsTheFunctionLimit()
    {
        if (qEnvironmentVariableIsSet(walkVariable) || qEnvironmentVariableIsSet("DIDARAD_EXPLORER_SEED"))
            QSKIP("only in the run of CI");
        QTemporaryDir folder;
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QStringLiteral("1000"));
        // Its first step waits 200 ms.
        environment.insert(QStringLiteral("DIDARAD_EXPLORER_SEED"), QStringLiteral("31"));
        environment.insert(QStringLiteral("DIDARAD_EXPLORER_STEPS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::startTree(run, QCoreApplication::applicationFilePath(), {QStringLiteral("explore")});
        QVERIFY(run.waitForStarted(30000));
        const bool ended = run.waitForFinished(int(walkLimitMs(1)) + e2e::comesWithinMs);
        testsupport::endTree(run);
        const QString output = QString::fromLocal8Bit(run.readAll());
        QVERIFY2(ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QLatin1String("PASS   : TestExplorer::explore(seed 31)")), qPrintable(output));
    }

    // The walk itself, in the child process that "explore" starts.
    void walk()
    {
        const QString walk = qEnvironmentVariable(walkVariable);
        if (walk.isEmpty())
            QSKIP("walked in a child process of 'explore'");
        Explorer explorer(walk.section(QLatin1Char(':'), 0, 0).toULongLong(), walk.section(QLatin1Char(':'), 1, 1).toInt(),
                          walk.section(QLatin1Char(':'), 2, 2).toInt());
        const QString failure = explorer.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

int main(int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    allowWalksTheirTime();
    return testsupport::runGuiTest<TestExplorer>(argc, argv, didarad::applicationInfo());
}

#include "test_explorer.moc"
