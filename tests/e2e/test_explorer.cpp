// The road explorer: random sequences of what an operator does in the real main window and of
// what two instruments do meanwhile, seeded so that a sequence can be walked again. The operator
// starts and stops tests (also with double clicks), tests again, opens the measuring ranges and
// changes them, edits the test information, connects the other instrument (search list,
// connection label, reconnection), disconnects, works with files (new, open, save, save as,
// export), closes the program (and starts it again) and asks for certificates; it types and pastes
// characters XML cannot hold into the test information. The session ends at any moment, through
// the program's own handling of the requests: SIGTERM; SIGTERM and SIGHUP at once, as a stopping
// session sends them; SIGHUP twice, as a closed terminal may; or SIGTERM and, once the window has
// taken it and still closes, SIGTERM again, which ends the program at once (its walk then goes on
// in a new process, as a program started again). An instrument hangs for a while (shorter and
// longer than every time limit of the program), goes away and comes back, breaks its link while
// it keeps power and settings, or answers slowly. Some walks run in German. After every step and
// at the end the explorer checks what must hold on every road:
// - the program is alive;
// - no box shows internals (source positions, streams, models, exceptions);
// - the controls match one of idle, configuring and testing;
// - every recording on disk (kept copies of test information among them) is read whole: its test
//   information, whole rows with rising timestamps, and none gains a row after its Stop;
// - the test information dialog drops characters XML cannot hold as they are typed or pasted;
// - an end of session closes the window within the restore's own limit and a few seconds, and
//   shows no box; signals that come with it are taken as part of it; asked again later, the
//   program ends at once;
// - with save and restore on, an instrument the window let go of holds the settings the window
//   found in it, or the operator was told that they could not be restored; one whose link broke
//   gets them back when the window takes it again, and when another instrument is connected
//   instead the operator is told that they were not restored;
// - a certificate goes ahead only for the tree shown, built from the current parameters;
// - at the end, with the instruments answering again, a test runs.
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
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/modalanswer.h"
#include "tests/e2e/lab.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "didarad/src/terminationrequests.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/file/src/recordfile.h"
#include "gui/model/src/configurationmodel.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>
#include <QtTest>

#include <array>
#include <csignal>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>
#include <utility>

using testsupport::ModalAnswer;
using testsupport::Probe;

namespace {

const char* const walkVariable = "DIDARAD_EXPLORER_WALK";
const QString testModel = QStringLiteral("didaradTest");
const QString configModel = QStringLiteral("didaradConfig");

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
// program, which must have ended at once.
struct Walk
{
    quint64 seed;
    int steps;
    // A walk goes on from here in a new process after its program ended at once.
    int from = 0;
};
const Walk ciWalks[] = {{1221, 16}, {5689, 15}, {12049, 16}, {1525, 10}};
// Of a seed given by hand.
constexpr int defaultSteps = 50;

// What the stress check multiplies every time limit by on a loaded machine.
int timeFactor()
{
    return qMax(1, qEnvironmentVariableIntValue("QVN_TEST_TIMEOUT_FACTOR"));
}

// Far more than a walk takes on a busy machine, and less than CI gives the test; for each time its
// program starts again in a new process, as much again as a start takes.
qint64 walkLimitMs(int steps, int restarts = 0)
{
    return (60000 * qint64(1 + restarts) + qint64(steps) * 15000) * timeFactor();
}

// What an end of session may take beyond the restore's own limit: the test's end, the link's.
int sessionEndSlackMs()
{
    return 5000 * timeFactor();
}

// Enabled exactly while no test runs or is being configured.
const char* const idleActions[] = {"actionEnterTestInformation", "actionConfigure", "actionGenerateProtocol",
                                   "actionReconnect", "actionDisconnect", "actionSearchDevices",
                                   "actionNew", "actionLoad", "actionSave", "actionSaveAs"};

// Settings of each instrument's own, unlike those of a test and unlike each other's.
using gui::common::ConfigVariant;
const QList<ConfigVariant> ownSettings[2] = {
    {ConfigVariant(int64_t(2)), ConfigVariant(int64_t(1)), ConfigVariant(int64_t(1)), ConfigVariant(2.5f)},
    {ConfigVariant(int64_t(0)), ConfigVariant(int64_t(2)), ConfigVariant(int64_t(1)), ConfigVariant(0.5f)},
};

// What a box must never show the operator, beyond what every end-to-end test looks for.
const QRegularExpression& moreInternals()
{
    static const QRegularExpression pattern(QStringLiteral(R"(non-default state|unknown model|!\?)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Words that tell the operator, in either language, that an instrument's own settings may not
// come back; in a box, or in the log of an unattended close.
bool saysNotRestored(const QString& text)
{
    static const QRegularExpression words(
        QStringLiteral("not (be )?restored|could not be restored|restoring the instrument configuration failed|"
                       "nicht wiederhergestellt"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(text).hasMatch();
}

// A text of the window as the operator reads it, in the language of the walk.
QString windowText(const char* text)
{
    return QCoreApplication::translate("didarad::MainWindow", text).remove(QLatin1Char('&'));
}

// A small, fully specified generator: the same seed gives the same walk on every machine.
class Random
{
public:
    // Neighbouring seeds give unrelated walks.
    explicit Random(quint64 seed) : m_state(mix(seed + 0x632BE59BD9B4E019ull)) {}

    // splitmix64
    quint64 next() { return mix(m_state += 0x9E3779B97F4A7C15ull); }
    int below(int n) { return int(next() % quint64(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, size_t N>
    T pick(const std::array<T, N>& values) { return values[size_t(below(int(N)))]; }

private:
    static quint64 mix(quint64 z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    quint64 m_state;
};

enum class Kind {
    TestButton,
    TestAgain,
    DoubleClick,
    Ranges,
    TestInformation,
    Search,
    LabelLink,
    Reconnect,
    Disconnect,
    Files,
    CloseYes,
    CloseNo,
    SessionEnd,
    Certificate,
    Freeze,
    Drop,
    LinkLost,
    Slow,
    Wait,
};

// The signals that end a session: one SIGTERM; SIGTERM and SIGHUP at once, as a session that
// stops sends them; SIGHUP twice, as a closed terminal may; SIGTERM and, once the moment in which
// signals are part of it has passed and the window still closes (its instrument hangs), SIGTERM
// again.
enum class Requests { Term, TermAndHup, HupTwice, AgainLater };
const char* const requestsNames[] = {"SIGTERM", "SIGTERM and SIGHUP at once", "SIGHUP twice",
                                     "SIGTERM, again later while the instrument hangs"};

// The program logs these as it takes a request, a signal as part of it, and once the moment has
// passed.
const QString requestTaken = QStringLiteral("] [Info] termination requested (");
const QString requestPart = QStringLiteral(" taken as part of the termination request");
const QString momentPassed = QStringLiteral("a further SIGTERM or SIGINT ends the program at once");
// What the walk prints as it asks again; the program must end at once by it.
const QString askingAgain = QStringLiteral("  asking again: SIGTERM");

// What the operator does after the link broke.
enum class AfterLoss { Retry, Reconnect, Nothing };
// Where the end of the session finds the program.
enum class SessionMoment { Now, Later, WhileHung, DuringDisconnect, DuringReplacement };
enum class FileAction { New, Open, Save, SaveAs, Export };

// Double clicks land on the test button more often than elsewhere.
const char* const doubleClickActions[] = {"actionTest", "actionTest", "actionTest", "actionDisconnect",
                                          "actionReconnect", "actionConfigure", "actionGenerateProtocol"};
const char* const fileActions[] = {"actionNew", "actionLoad", "actionSave", "actionSaveAs", "actionExport"};

struct Step
{
    Kind kind = Kind::Wait;
    int which = 0;       // the instrument: 0 the one connected, else the other
    int durationMs = 0;  // of a hang, an absence, slowness, a wait or an open dialog
    int option = 0;      // the step's own choice: AfterLoss, SessionMoment, FileAction, range changes...
    int delayMs = 0;     // between the two clicks, before the end of session, between range changes
    int variant = 0;     // what is chosen in the step's dialogs
    int pauseMs = 0;     // before the checks
    int requests = 0;    // Requests: the signals of an end of session
};

// What a seed decides before the first step.
struct Plan
{
    bool saveAndRestore = true;
    bool german = false;
    QList<Step> steps;
};

// How the appliance model of changed test information comes into the dialog: typed, or typed or
// pasted with characters XML cannot hold among its own, which the dialog drops.
enum class XmlCharacters { None, Typed, Pasted };

XmlCharacters xmlCharacters(const Step& step)
{
    return XmlCharacters(step.variant / 3 % 3);
}

// Each alone, a control character, a vertical tab and a noncharacter among them.
QString withCharactersXmlCannotHold(const QString& text)
{
    QString mixed;
    const char16_t forbidden[] = {0x1, 0xB, 0xFFFE, 0x1B, 0xFFFF, 0x8};
    for (qsizetype i = 0; i < text.size(); ++i) {
        mixed += text.at(i);
        if (i % 2 == 0)
            mixed += QChar(forbidden[(i / 2) % std::size(forbidden)]);
    }
    return mixed;
}

// Characters below U+0020 and above U+FFFD by their numbers, as C++ writes them.
QString escaped(const QString& text)
{
    QString shown;
    for (const QChar c : text)
        shown += c.unicode() < 0x20 || c.unicode() > 0xFFFD ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                                            : QString(c);
    return shown;
}

// The walk a seed gives; nothing in it depends on what happens on the way.
Plan plan(quint64 seed, int count)
{
    struct Weighted
    {
        Kind kind;
        int weight;
    };
    // Each road family takes some 4 % of the steps or more, so that most walks of 50 steps take
    // every one ("roads").
    static const Weighted kinds[] = {
        {Kind::TestButton, 14},     {Kind::TestAgain, 4}, {Kind::DoubleClick, 6}, {Kind::Ranges, 7},
        {Kind::TestInformation, 5}, {Kind::Search, 7},    {Kind::LabelLink, 3},   {Kind::Reconnect, 4},
        {Kind::Disconnect, 5},      {Kind::Files, 8},     {Kind::CloseYes, 3},    {Kind::CloseNo, 3},
        {Kind::SessionEnd, 5},      {Kind::Certificate, 5}, {Kind::Freeze, 14},   {Kind::Drop, 3},
        {Kind::LinkLost, 7},        {Kind::Slow, 3},      {Kind::Wait, 10},
    };
    int total = 0;
    for (const Weighted& entry : kinds)
        total += entry.weight;
    Plan walk;
    walk.saveAndRestore = Random(seed ^ 0x5A5A).chance(80);
    walk.german = Random(seed ^ 0x6C616E67).chance(30);
    // Drawn apart, so that the other choices of a seed stay as they were.
    Random asking(seed ^ 0x5349474E414Cull);
    Random random(seed);
    for (int i = 0; i < count; ++i) {
        Step step;
        int roll = random.below(total);
        for (const Weighted& entry : kinds) {
            if (roll < entry.weight) {
                step.kind = entry.kind;
                break;
            }
            roll -= entry.weight;
        }
        step.which = random.chance(80) ? 0 : 1;
        switch (step.kind) {
        case Kind::Freeze:
            // Below and above the 5 s a stream may take to come back and the 10 s of a restore.
            step.durationMs = random.pick(std::array<int, 6>{300, 1000, 1500, 3000, 6500, 12000});
            break;
        case Kind::Drop:
            step.durationMs = random.pick(std::array<int, 3>{500, 2000, 5000});
            break;
        case Kind::Slow:
            step.durationMs = random.pick(std::array<int, 2>{2000, 6000});
            break;
        case Kind::Wait:
            step.durationMs = random.pick(std::array<int, 4>{200, 1000, 2500, 6000});
            break;
        case Kind::DoubleClick:
            step.option = random.below(int(std::size(doubleClickActions)));
            // Within the 400 ms that make a double click.
            step.delayMs = random.pick(std::array<int, 4>{0, 60, 150, 350});
            break;
        case Kind::Ranges:
            // Changes: none, one, or a second one soon after or once the first has timed out.
            step.option = random.pick(std::array<int, 5>{0, 1, 1, 2, 2});
            step.delayMs = random.pick(std::array<int, 3>{150, 1500, 11000});
            step.durationMs = random.pick(std::array<int, 3>{300, 1500, 4000});
            break;
        case Kind::Files:
            step.option = random.below(int(std::size(fileActions)));
            break;
        case Kind::SessionEnd:
            step.option = random.below(5);
            step.delayMs = random.pick(std::array<int, 5>{0, 100, 500, 2000, 6000});
            step.durationMs = random.pick(std::array<int, 2>{3000, 12000});
            step.requests = asking.pick(std::array<int, 10>{0, 0, 0, 1, 1, 1, 2, 2, 3, 3});
            break;
        case Kind::LinkLost:
            step.option = random.pick(std::array<int, 4>{int(AfterLoss::Retry), int(AfterLoss::Retry),
                                                         int(AfterLoss::Reconnect), int(AfterLoss::Nothing)});
            break;
        default:
            break;
        }
        step.variant = random.below(1000);
        step.pauseMs = random.pick(std::array<int, 5>{0, 100, 400, 900, 1600});
        walk.steps.append(step);
    }
    return walk;
}

// The families of roads a walk should take.
enum class Road {
    Test,
    DoubleClick,
    RangeChange,
    TestInformation,
    Connection,
    Files,
    Close,
    SessionEnd,
    Certificate,
    InstrumentHangsOrGoes,
    LinkLost,
};
const char* const roadNames[] = {"test",       "double click", "range change", "test information",
                                 "connection", "files",        "close",        "end of session",
                                 "certificate", "instrument hangs or goes", "lost link"};

// The road a step takes; -1 for a plain wait.
int roadOf(const Step& step)
{
    switch (step.kind) {
    case Kind::TestButton:
    case Kind::TestAgain:
        return int(Road::Test);
    case Kind::DoubleClick:
        return int(Road::DoubleClick);
    case Kind::Ranges:
        return step.option > 0 ? int(Road::RangeChange) : -1;
    case Kind::TestInformation:
        return int(Road::TestInformation);
    case Kind::Search:
    case Kind::LabelLink:
    case Kind::Reconnect:
    case Kind::Disconnect:
        return int(Road::Connection);
    case Kind::Files:
        return int(Road::Files);
    case Kind::CloseYes:
    case Kind::CloseNo:
        return int(Road::Close);
    case Kind::SessionEnd:
        return int(Road::SessionEnd);
    case Kind::Certificate:
        return int(Road::Certificate);
    case Kind::Freeze:
    case Kind::Drop:
    case Kind::Slow:
        return int(Road::InstrumentHangsOrGoes);
    case Kind::LinkLost:
        return int(Road::LinkLost);
    case Kind::Wait:
        break;
    }
    return -1;
}

QString describe(const Step& step)
{
    const QString instrument = step.which == 0 ? QStringLiteral("the connected instrument") : QStringLiteral("the other instrument");
    QString text;
    switch (step.kind) {
    case Kind::TestButton:
        text = QStringLiteral("test button%1").arg(step.variant % 100 < 15 ? QStringLiteral(" (Abort if asked)") : QString());
        break;
    case Kind::TestAgain:
        text = QStringLiteral("test button, \"Test again\" if asked");
        break;
    case Kind::DoubleClick:
        text = QStringLiteral("double click on %1, %2 ms apart")
                   .arg(QLatin1String(doubleClickActions[step.option]))
                   .arg(step.delayMs);
        break;
    case Kind::Ranges:
        text = QStringLiteral("measuring ranges, %1, dialog open %2 ms")
                   .arg(step.option == 0   ? QStringLiteral("no change")
                        : step.option == 1 ? QStringLiteral("one change")
                                           : QStringLiteral("two changes %1 ms apart").arg(step.delayMs))
                   .arg(step.durationMs);
        break;
    case Kind::TestInformation:
        text = QStringLiteral("test information: %1").arg(
            QStringList{"power limit changed", "appliance model changed", "cancelled"}.value(step.variant % 3));
        if (step.variant % 3 == 1 && xmlCharacters(step) != XmlCharacters::None)
            text += xmlCharacters(step) == XmlCharacters::Typed
                ? QStringLiteral(", typed with characters XML cannot hold")
                : QStringLiteral(", pasted with characters XML cannot hold, and the description too");
        break;
    case Kind::Search:
        text = QStringLiteral("search, then %1").arg(step.variant % 10 < 7 ? QStringLiteral("Connect") : QStringLiteral("Abort"));
        break;
    case Kind::LabelLink:
        text = QStringLiteral("link of the connection label");
        break;
    case Kind::Reconnect:
        text = QStringLiteral("reconnect");
        break;
    case Kind::Disconnect:
        text = QStringLiteral("disconnect");
        break;
    case Kind::Files:
        text = QStringLiteral("file: %1 when idle")
                   .arg(QStringList{"new", "open", "save", "save as", "export"}.value(step.option));
        break;
    case Kind::CloseYes:
        text = QStringLiteral("close the program (Yes if asked), start it again");
        break;
    case Kind::CloseNo:
        text = QStringLiteral("close the program, No if asked");
        break;
    case Kind::SessionEnd: {
        const QString asked = QLatin1String(requestsNames[step.requests]);
        switch (SessionMoment(step.option)) {
        case SessionMoment::Now:
            text = QStringLiteral("end of session (%1) at once").arg(asked);
            break;
        case SessionMoment::Later:
            text = QStringLiteral("end of session (%1) in %2 ms").arg(asked).arg(step.delayMs);
            break;
        case SessionMoment::WhileHung:
            text = QStringLiteral("the connected instrument hangs for %1 ms, end of session (%2) in %3 ms")
                       .arg(step.durationMs)
                       .arg(asked)
                       .arg(step.delayMs);
            break;
        case SessionMoment::DuringDisconnect:
            text = QStringLiteral("disconnect, end of session (%1) %2 ms after").arg(asked).arg(step.delayMs);
            break;
        case SessionMoment::DuringReplacement:
            text = QStringLiteral("search, connect, end of session (%1) %2 ms after").arg(asked).arg(step.delayMs);
            break;
        }
        text += QStringLiteral("; start it again");
        break;
    }
    case Kind::Certificate:
        text = QStringLiteral("certificate");
        break;
    case Kind::Freeze:
        text = QStringLiteral("%1 hangs for %2 ms").arg(instrument).arg(step.durationMs);
        break;
    case Kind::Drop:
        text = QStringLiteral("%1 goes away for %2 ms").arg(instrument).arg(step.durationMs);
        break;
    case Kind::LinkLost:
        text = QStringLiteral("the connected instrument's link breaks, its settings kept; then %1")
                   .arg(QStringList{"Retry", "Close and reconnect", "Close"}.value(step.option));
        break;
    case Kind::Slow:
        text = QStringLiteral("%1 answers slowly for %2 ms").arg(instrument).arg(step.durationMs);
        break;
    case Kind::Wait:
        text = QStringLiteral("wait %1 ms").arg(step.durationMs);
        break;
    }
    return QStringLiteral("%1; pause %2 ms").arg(text).arg(step.pauseMs);
}

// The parameters a tree is built from: the test parameters less the ambient conditions, which a
// lab may enter after the test.
QString treeParameters(const didarad::model::TestDetails& details)
{
    didarad::model::TestParameters parameters = details.testParameters;
    parameters.ambientTemperature = 0;
    parameters.airspeed = 0;
    QDomDocument document;
    QDomElement element = document.createElement(parameters.tagName());
    parameters.serialize(element);
    document.appendChild(element);
    return document.toString(-1);
}

struct Instrument
{
    QString name;
    SimulatorProcess simulator;
    QString path;
    bool alive = true;
    bool stopped = false; // by SIGSTOP, as the explorer last left it
    qint64 frozenUntil = 0;
    qint64 slowUntil = 0;
    qint64 restartAt = 0;
    // What the window found in it when it took it, its own settings; empty when unknown.
    QStringList expected;
    // On the window's link.
    bool held = false;
    // Let go of by the window and to be read back.
    bool pending = false;
    // Its link broke while it kept power and settings: the window owes it its own settings.
    bool lost = false;
    // The operator was told that its settings may not come back; while the window took it.
    bool told = false;
    bool toldWhileTaken = false;
};

// What a recording on disk held when last read.
struct RecordingSeen
{
    qint64 size = -1;
    uint rows = 0;
    qint64 lastTimestamp = std::numeric_limits<qint64>::min();
    // Stopped (or never live): no row may come any more.
    bool closed = false;
};

// One walk in this process.
class Explorer : public QObject
{
public:
    Explorer(quint64 seed, int count, int from)
        : m_seed(seed), m_plan(plan(seed, count)), m_steps(m_plan.steps), m_from(from), m_boxRandom(seed)
    {
    }

    // Empty when every check held.
    QString run()
    {
        m_clock.start();
        connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, this,
                [this](const QString& line) { onLog(line); });
        m_ticker.setInterval(20);
        connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
        m_ticker.start();
        answerBoxes();
        if (m_from > 0)
            qInfo().noquote() << QStringLiteral("the program ended at once at step %1; started again").arg(m_from);
        if (!setUp())
            return m_failure.isEmpty() ? QStringLiteral("the lab could not be set up") : m_failure;

        for (int i = m_from; i < m_steps.size() && m_failure.isEmpty(); ++i) {
            m_stepIndex = i;
            m_boxRandom = Random(m_seed * 1000003ull + quint64(i));
            const Step& step = m_steps.at(i);
            qInfo().noquote() << QStringLiteral("step %1: %2").arg(i + 1).arg(describe(step));
            try {
                perform(step);
                QTest::qWait(step.pauseMs);
                if (m_failure.isEmpty())
                    checkAfterStep();
                if (window()) {
                    const int held = heldInstrument();
                    const QString instrument = held < 0 ? QStringLiteral("no instrument")
                                                        : QStringLiteral("instrument %1").arg(m_instruments[held].name);
                    qInfo().noquote() << QStringLiteral("  now %1, %2").arg(state(), instrument);
                }
            } catch (const std::exception& e) {
                fail(QStringLiteral("the explorer failed: %1").arg(QString::fromUtf8(e.what()).trimmed()));
            }
        }
        if (m_failure.isEmpty()) {
            qInfo().noquote() << QStringLiteral("end: the instruments answer again; a test must run");
            try {
                finish();
            } catch (const std::exception& e) {
                fail(QStringLiteral("the explorer failed: %1").arg(QString::fromUtf8(e.what()).trimmed()));
            }
        }
        m_ticker.stop();
        for (Instrument& instrument : m_instruments)
            instrument.simulator.thaw();
        if (!m_failure.isEmpty()) {
            qInfo().noquote() << QStringLiteral("the program's last log lines:");
            for (const QString& line : std::as_const(m_logTail))
                qInfo().noquote() << QStringLiteral("  ") + line;
        }
        m_window.reset();
        didarad::endTerminationRequests();
        return m_failure;
    }

private:
    qint64 now() const { return m_clock.elapsed(); }

    void fail(const QString& message)
    {
        if (m_failure.isEmpty())
            m_failure = message;
    }

    // ---------------------------------------------------------------------------------------
    // The lab

    bool setUp()
    {
        m_saveAndRestore = m_plan.saveAndRestore;
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), m_saveAndRestore);
        testsupport::setSetting(QStringLiteral("settings/user/stoponfail"), true);
        testsupport::setSetting(QStringLiteral("paths/datadir"), m_data.path());
        QStringList ports;
        for (int i = 0; i < 2; ++i) {
            Instrument& instrument = m_instruments[i];
            instrument.name = i == 0 ? QStringLiteral("A") : QStringLiteral("B");
            const QString serial = i == 0 ? QStringLiteral("41001") : QStringLiteral("41002");
            if (!instrument.simulator.start(QStringLiteral("pty"),
                                            {"--model", "TarvoP7", "--speed", "60", "--rate", "1", "--power", "0.3",
                                             "--idn", QStringLiteral("QVN,TarvoP7,%1,4.2").arg(serial)})) {
                fail(QStringLiteral("simulator %1 did not start").arg(instrument.name));
                return false;
            }
            instrument.path = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*instrument.simulator.parameters()).interface();
            ports << instrument.path;
            bool written = false;
            try {
                Probe probe(*instrument.simulator.parameters());
                written = probe.write(ownSettings[i]);
            } catch (const std::exception& e) {
                qInfo().noquote() << QString::fromUtf8(e.what()).trimmed();
            }
            if (!written) {
                fail(QStringLiteral("instrument %1 did not take its own settings").arg(instrument.name));
                return false;
            }
        }
        // The search finds both, the one in use excepted.
        qputenv("QVN_SERIAL_PORTS", QFile::encodeName(ports.join(QLatin1Char(':'))));
        testsupport::rememberDevice(m_instruments[0].simulator.parametersElement());
        // As "-lang de" on the command line does.
        if (m_plan.german)
            testsupport::app()->applyLanguageOption({QStringLiteral("-lang"), QStringLiteral("de")});
        qInfo().noquote() << QStringLiteral("seed %1: save and restore %2, %3, instrument A on %4, B on %5")
                                 .arg(m_seed)
                                 .arg(m_saveAndRestore ? QStringLiteral("on") : QStringLiteral("off"),
                                      m_plan.german ? QStringLiteral("German") : QStringLiteral("English"),
                                      m_instruments[0].path, m_instruments[1].path);
        startProgram();
        if (!QTest::qWaitFor([this] { return m_window && (*m_window)->isConnected(); }, e2e::comesWithinMs)) {
            fail(QStringLiteral("the program did not connect instrument A at start"));
            return false;
        }
        observeInstruments();
        return m_failure.isEmpty();
    }

    // As the program starts: a new window that reconnects the last used device; the operator
    // enters the lab's test information.
    void startProgram()
    {
        m_window = std::make_unique<testsupport::ShownWindow>();
        // As main() does: the session's end reaches this window through the program's handler.
        didarad::closeOnTerminationRequests(**m_window);
        m_startAttemptOver = false;
        didarad::model::TestDetails details = e2e::shortTest((*m_window)->testDetails());
        details.testParameters.ambientTemperature = 23.5f;
        details.testParameters.airspeed = 0.2f;
        (*m_window)->setTestDetails(details);
        m_treeParameters.clear();
        m_treeModel = nullptr;
        m_retestPending = false;
        m_retestDone = false;
        m_stoppingLive = false;
        m_liveRecording.clear();
        // Heard after the window's own slots: the window has set the instrument up or let it go.
        gui::controller::ComConnector* connector = window()->comConnector();
        connect(connector, &gui::controller::ComConnector::deviceConnected, this, [this] {
            m_startAttemptOver = true;
            instrumentTaken();
        });
        connect(connector, &gui::controller::ComConnector::deviceDisconnected, this,
                [this](const gui::com::ConnectableDevice& device) { instrumentLetGo(instrumentOn(device.connectionParameters().data())); });
        connect(window()->comController(), &gui::controller::ComController::connectionLost, this, [this] { linkLost(); });
    }

    // The program has ended: what it still held it let go of without a restore.
    void programEnded()
    {
        for (int i = 0; i < 2; ++i) {
            Instrument& instrument = m_instruments[i];
            if (instrument.held)
                instrumentLetGo(i);
            // Their settings can no longer come back from this program.
            if (instrument.lost) {
                instrument.lost = false;
                instrument.expected.clear();
            }
        }
        m_window.reset();
    }

    didarad::MainWindow* window() const { return m_window ? m_window->window.get() : nullptr; }

    QAction* action(const char* name) const { return window()->findChild<QAction*>(QLatin1String(name)); }

    // As from the event loop: what the action left to be deleted goes before the next one.
    void trigger(const char* name)
    {
        if (QAction* found = action(name))
            found->trigger();
        else
            fail(QStringLiteral("the main window has no action %1").arg(QLatin1String(name)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    int instrumentOn(const gui::com::IConnectionParameters* parameters) const
    {
        const auto* serial = dynamic_cast<const gui::com::ConnectionParametersRS232*>(parameters);
        for (int i = 0; i < 2; ++i)
            if (serial && serial->interface() == m_instruments[i].path)
                return i;
        return -1;
    }

    // The instrument on the window's link; while a broken link is being given up (its worker has
    // ended, the window has not heard yet) the one it was.
    int heldInstrument() const
    {
        gui::controller::ComController* controller = window() ? window()->comController() : nullptr;
        if (!controller || !controller->isConnected())
            return -1;
        try {
            return instrumentOn(&controller->connectionParameters());
        } catch (const std::exception&) {
            for (int i = 0; i < 2; ++i)
                if (m_instruments[i].held)
                    return i;
        }
        return -1;
    }

    Instrument& target(const Step& step)
    {
        const int held = heldInstrument();
        const int connected = held < 0 ? 0 : held;
        return m_instruments[step.which == 0 ? connected : 1 - connected];
    }

    bool quiet(const Instrument& instrument) const
    {
        return instrument.alive && now() >= instrument.frozenUntil && now() >= instrument.slowUntil;
    }

    // A window that nobody can close keeps the operator out for good: one that stays over a
    // minute is closed, after its name has been noted.
    void watchModalWindow()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != m_modal) {
            m_modal = modal;
            m_modalSince = now();
            return;
        }
        if (!modal || now() - m_modalSince < e2e::comesWithinMs)
            return;
        fail(QStringLiteral("a window stays open for over a minute: '%1' (%2)")
                 .arg(modal->windowTitle(), QString::fromLatin1(modal->metaObject()->className())));
        m_modal = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    // The instruments' own behaviour, by the wall clock: hangs, slowness and comebacks.
    void tick()
    {
        watchModalWindow();
        for (Instrument& instrument : m_instruments) {
            if (!instrument.alive) {
                if (now() < instrument.restartAt)
                    continue;
                // Switched on again: a fresh instrument with the simulator's own settings.
                instrument.alive = instrument.simulator.restart();
                instrument.stopped = false;
                if (!instrument.alive)
                    fail(QStringLiteral("simulator %1 did not start again").arg(instrument.name));
                continue;
            }
            const bool slowPhase = now() < instrument.slowUntil && (now() / 150) % 2 == 0;
            const bool stop = now() < instrument.frozenUntil || slowPhase;
            if (stop != instrument.stopped) {
                if (stop)
                    instrument.simulator.freeze();
                else
                    instrument.simulator.thaw();
                instrument.stopped = stop;
            }
        }
    }

    // ---------------------------------------------------------------------------------------
    // The end of a session

    // The program's handler has taken the request and closes the window unattended.
    void requestHeard()
    {
        if (!m_sessionEnd.armed) {
            fail(QStringLiteral("the program took a termination request that nobody sent"));
            return;
        }
        m_sessionEnd.requested = true;
        m_sessionEnd.requestedAt = now();
        // Boxes the request finds open are put away; they were not shown by it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                m_sessionEnd.openAtRequest << box->windowTitle();
        qInfo().noquote() << QStringLiteral("  termination requested in '%1'").arg(state());
        // The kernel merges a signal into the same one still pending: the second SIGHUP comes
        // once the first has been taken.
        if (m_sessionEnd.requests == Requests::HupTwice)
            QTimer::singleShot(0, this, [] { ::kill(::getpid(), SIGHUP); });
    }

    // As the end of a session sends them, to the program (this process).
    void sendRequests(Requests requests)
    {
        switch (requests) {
        case Requests::Term:
            ::kill(::getpid(), SIGTERM);
            break;
        case Requests::TermAndHup:
            ::kill(::getpid(), SIGTERM);
            ::kill(::getpid(), SIGHUP);
            break;
        case Requests::HupTwice:
            ::kill(::getpid(), SIGHUP);
            break;
        case Requests::AgainLater:
            // The restore the window waits for keeps it closing past the moment.
            if (const int held = heldInstrument(); held >= 0) {
                m_instruments[held].frozenUntil = qMax(m_instruments[held].frozenUntil, now() + 12000);
                tick();
            }
            ::kill(::getpid(), SIGTERM);
            break;
        }
    }

    // Wherever the window waits as it closes (a restore's wait), the request is made again from
    // there.
    void momentHasPassed()
    {
        m_sessionEnd.momentPassed = true;
        if (m_sessionEnd.requests == Requests::AgainLater && !m_sessionEnd.askedAgain)
            QTimer::singleShot(0, this, [this] {
                if (!m_sessionEnd.askedAgain && window() && window()->isVisible())
                    askAgain();
            });
    }

    // The window still closes once the moment of the first request has passed: asked again, the
    // program ends at once, and this walk with it. Only a program that does not comes back here.
    void askAgain()
    {
        m_sessionEnd.askedAgain = true;
        qInfo().noquote() << askingAgain
                + QStringLiteral(" %1 ms after the first request, the window closing in '%2': the program must end at once")
                      .arg(now() - m_sessionEnd.requestedAt)
                      .arg(state());
        ::kill(::getpid(), SIGTERM);
        const bool closed = QTest::qWaitFor([this] { return !window()->isVisible(); },
                                            didarad::MainWindow::configurationWaitMs + sessionEndSlackMs());
        fail(QStringLiteral("asked again (SIGTERM) once the moment of the first request had passed, the program did not "
                            "end at once: %1")
                 .arg(closed ? QStringLiteral("its window closed unattended") : QStringLiteral("it still runs")));
    }

    bool closingUnattended() const { return m_sessionEnd.requested && !m_sessionEnd.closed; }

    void endSession(const Step& step)
    {
        m_sessionEnd = SessionEnd();
        m_sessionEnd.armed = true;
        m_sessionEnd.requests = Requests(step.requests);
        const auto request = [this](int delayMs) {
            QTimer::singleShot(delayMs, this, [this] { sendRequests(m_sessionEnd.requests); });
        };
        const bool blocked = QApplication::activeModalWidget() != nullptr;
        switch (SessionMoment(step.option)) {
        case SessionMoment::Now:
            request(0);
            break;
        case SessionMoment::Later:
            request(step.delayMs);
            break;
        case SessionMoment::WhileHung:
            if (const int held = heldInstrument(); held >= 0) {
                m_instruments[held].frozenUntil = qMax(m_instruments[held].frozenUntil, now() + step.durationMs);
                tick();
            }
            request(step.delayMs);
            break;
        case SessionMoment::DuringDisconnect:
            request(step.delayMs);
            if (!blocked)
                trigger("actionDisconnect");
            break;
        case SessionMoment::DuringReplacement:
            if (blocked) {
                request(step.delayMs);
                break;
            }
            {
                QSignalSpy ended(window()->comConnector(), &gui::controller::ComConnector::searchFinished);
                trigger("actionSearchDevices");
                m_requestBeforeConnect = step.delayMs;
                finishSearch(step, ended);
                if (m_requestBeforeConnect >= 0)
                    request(step.delayMs);
                m_requestBeforeConnect = -1;
            }
            break;
        }
        const int limit = didarad::MainWindow::configurationWaitMs + sessionEndSlackMs();
        const bool again = m_sessionEnd.requests == Requests::AgainLater;
        const auto closed = [this, again] {
            if (!m_sessionEnd.closed && m_sessionEnd.requested && !window()->isVisible()) {
                m_sessionEnd.closed = true;
                m_sessionEnd.closedAt = now();
            }
            return m_sessionEnd.closed || m_sessionEnd.askedAgain;
        };
        const QString asked = QLatin1String(requestsNames[step.requests]);
        if (!QTest::qWaitFor(closed, step.delayMs + limit + e2e::comesWithinMs)) {
            fail(QStringLiteral("the window did not close after the end of the session (%1)%2: '%3'")
                     .arg(asked, m_sessionEnd.requested ? QString() : QStringLiteral(", which it never heard of"), state()));
            return;
        }
        // Asked again, the program did not end at once; that has been told.
        if (m_sessionEnd.askedAgain)
            return;
        const qint64 took = m_sessionEnd.closedAt - m_sessionEnd.requestedAt;
        qInfo().noquote() << QStringLiteral("  the window closed %1 ms after the end of the session%2")
                                 .arg(took)
                                 .arg(again ? QStringLiteral(", before anybody asked again") : QString());
        // The other signal of the pair comes as part of the request, however soon the window closed.
        const int parts = m_sessionEnd.requests == Requests::TermAndHup || m_sessionEnd.requests == Requests::HupTwice ? 1 : 0;
        if (parts > 0 && !QTest::qWaitFor([this, parts] { return m_sessionEnd.parts >= parts; }, e2e::comesWithinMs))
            fail(QStringLiteral("the program did not take the second signal of the end of the session (%1) as part of it")
                     .arg(asked));
        else if (m_sessionEnd.parts > parts)
            fail(QStringLiteral("the program took %1 signals as part of the end of the session (%2)").arg(m_sessionEnd.parts).arg(asked));
        else if (!m_sessionEnd.boxes.isEmpty())
            fail(QStringLiteral("the end of the session (%1) showed a box, which nobody is there to answer: %2")
                     .arg(asked, m_sessionEnd.boxes.join(QStringLiteral(" | "))));
        else if (took > limit)
            fail(QStringLiteral("the window took %1 ms to close after the end of the session (%2), more than the "
                                "restore's %3 ms and %4 ms")
                     .arg(took)
                     .arg(asked)
                     .arg(didarad::MainWindow::configurationWaitMs)
                     .arg(sessionEndSlackMs()));
        m_sessionEnd.armed = false;
        checkRecordings();
        observeInstruments();
        programEnded();
        startProgram();
        waitForTheStartsConnection();
    }

    // The program started again reconnects the last used device, unless it hangs or has gone:
    // its attempt ends connected, or with the log line of a failed reconnection.
    void waitForTheStartsConnection()
    {
        if (!QTest::qWaitFor([this] { return m_startAttemptOver || !m_failure.isEmpty(); }, e2e::comesWithinMs))
            fail(QStringLiteral("the program started again neither connected the last used device nor gave up"));
        else if (!window()->isConnected())
            qInfo().noquote() << QStringLiteral("  started again without an instrument");
    }

    // ---------------------------------------------------------------------------------------
    // The boxes

    // One answer is always armed; each answered window arms the next.
    void answerBoxes()
    {
        m_answers.push_back(std::make_unique<ModalAnswer>([this](QWidget* box) {
            answerBoxes();
            answer(box);
        }));
        while (m_answers.size() > 8 && m_answers.front()->answered())
            m_answers.erase(m_answers.begin());
    }

    void answer(QWidget* box)
    {
        ++m_windowsAnswered;
        const QString title = box->windowTitle();
        if (closingUnattended())
            m_sessionEnd.boxes << QStringLiteral("'%1' (%2)").arg(title, QString::fromLatin1(box->metaObject()->className()));
        if (auto* message = qobject_cast<QMessageBox*>(box)) {
            answerMessage(message);
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(box)) {
            answerFileDialog(files);
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(box);
        if (dialog && box->findChild<QTabWidget*>(QStringLiteral("testDetailsTabs"))) {
            answerTestInformation(dialog);
            return;
        }
        if (dialog && box->findChild<QWidget*>(QStringLiteral("rangesForm"))) {
            answerRanges(dialog);
            return;
        }
        fail(QStringLiteral("an unexpected window '%1' (%2)").arg(title, QString::fromLatin1(box->metaObject()->className())));
        if (dialog)
            dialog->reject();
        else
            box->close();
    }

    void answerMessage(QMessageBox* box)
    {
        const QString title = box->windowTitle();
        const QString text = box->text();
        m_boxes << QStringLiteral("%1: %2").arg(title, text.simplified());
        qInfo().noquote() << QStringLiteral("  box '%1': %2").arg(title, text.simplified().left(200));
        // The question of a file dialog, Qt's own words, begins with the file name the operator chose.
        const bool fileDialogs = qobject_cast<QFileDialog*>(box->parentWidget()) != nullptr;
        for (const QString& shown : {text, box->informativeText()})
            if ((!fileDialogs && !e2e::internalText(shown).isEmpty()) || moreInternals().match(shown).hasMatch())
                fail(QStringLiteral("a box shows internals: '%1': '%2'").arg(title, text));
        if (text.contains(QLatin1String("''")))
            fail(QStringLiteral("a box names nothing: '%1': '%2'").arg(title, text));
        noteWhatTheOperatorIsTold(title, text);

        const Step& step = m_steps.value(m_stepIndex);
        const auto byText = [box](const QString& wanted) -> QAbstractButton* {
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove(QLatin1Char('&')) == wanted)
                    return button;
            return nullptr;
        };
        QAbstractButton* choice = nullptr;
        if (title == windowText("Test again or new recording")) {
            if (step.kind == Kind::TestAgain)
                choice = byText(windowText("Test again"));
            else if (step.variant % 100 < 15)
                choice = byText(windowText("Abort"));
            else
                choice = byText(windowText("New recording"));
        } else if (title == windowText("Test running")) {
            // Thought over for a while, as an operator does: the test goes on meanwhile, but
            // nothing new may start.
            const bool yes = step.kind == Kind::CloseYes || (step.kind != Kind::CloseNo && m_boxRandom.chance(60));
            QPointer<QAbstractButton> button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
            m_questionOpen = true;
            QTimer::singleShot(m_boxRandom.pick(std::array<int, 3>{0, 400, 1500}), box, [this, button, yes] {
                m_questionOpen = false;
                m_closing = yes && m_steps.value(m_stepIndex).kind == Kind::CloseYes;
                if (button)
                    button->click();
            });
            return;
        } else if (title == windowText("Connection to the instrument lost") && m_lossAnswer) {
            ++m_lossBoxes;
            choice = box->button(*m_lossAnswer == AfterLoss::Retry ? QMessageBox::Retry : QMessageBox::Close);
            m_lossAnswer.reset();
        } else if (box->button(QMessageBox::Save) && box->button(QMessageBox::Discard)) {
            // Changed test information before the recording goes: an operator who closes the
            // program, or starts the walk's last test, means it.
            const bool closing = step.kind == Kind::CloseYes || m_closing || m_finishing;
            const int pick = m_boxRandom.below(closing ? 2 : 3);
            choice = box->button(pick == 0 ? QMessageBox::Save : pick == 1 ? QMessageBox::Discard : QMessageBox::Cancel);
        } else if (box->button(QMessageBox::Retry)) {
            if (title == windowText("Connection to the instrument lost"))
                ++m_lossBoxes;
            // Not for ever: an instrument that stays away is given up.
            const bool retry = m_retries < 2 && m_boxRandom.chance(35);
            m_retries = retry ? m_retries + 1 : 0;
            if (retry)
                choice = box->button(QMessageBox::Retry);
            else
                choice = box->button(QMessageBox::Abort) ? box->button(QMessageBox::Abort) : box->button(QMessageBox::Close);
        } else if (box->button(QMessageBox::Yes) && box->button(QMessageBox::No)) {
            // A file dialog asks whether to replace the file the operator chose: mostly meant.
            const int yes = qobject_cast<QFileDialog*>(box->parentWidget()) ? 70 : 30;
            choice = box->button(m_boxRandom.chance(yes) ? QMessageBox::Yes : QMessageBox::No);
        }
        if (!choice)
            choice = box->escapeButton() ? box->escapeButton() : box->defaultButton();
        if (!choice && !box->buttons().isEmpty())
            choice = box->buttons().constFirst();
        if (!choice) {
            fail(QStringLiteral("a box without a button: '%1'").arg(title));
            box->reject();
            return;
        }
        choice->click();
    }

    // The instruments a word about settings that may not come back is about: the one the window
    // holds or is taking, those it let go of and has not given their settings back.
    void markTold()
    {
        const int held = heldInstrument();
        for (int i = 0; i < 2; ++i) {
            Instrument& instrument = m_instruments[i];
            if (!(instrument.held || instrument.pending || instrument.lost || held == i))
                continue;
            instrument.told = true;
            if (held == i && !instrument.held)
                instrument.toldWhileTaken = true;
        }
    }

    // Boxes that say an instrument's own settings may not come back.
    void noteWhatTheOperatorIsTold(const QString& title, const QString& text)
    {
        const bool notRestored = title == windowText("Restoring configuration failed")
            || title == windowText("Saving configuration failed") || saysNotRestored(text);
        if (title == windowText("Recording cannot be tested")) {
            m_retestPending = false;
            m_treeModel = nullptr;
        }
        if (notRestored)
            markTold();
    }

    void answerTestInformation(QDialog* dialog)
    {
        e2e::DialogHand hand(dialog);
        const Step& step = m_steps.value(m_stepIndex);
        const int change = step.kind == Kind::TestInformation ? step.variant % 3 : 2;
        if (change == 0) {
            const QString limit = window()->testDetails().testParameters.regulationLimit == didarad::common::EuP2013
                ? QStringLiteral("EuP 2010")
                : QStringLiteral("EuP 2013");
            if (!hand.choose(QStringLiteral("powerLimitComboBox"), limit))
                fail(QStringLiteral("the test information offers no power limit '%1'").arg(limit));
        } else if (change == 1) {
            const QString model = QStringLiteral("Kettle K%1").arg(m_stepIndex);
            QList<std::pair<QString, QString>> meant{{QStringLiteral("modelEdit"), model}};
            switch (xmlCharacters(step)) {
            case XmlCharacters::None:
                hand.type(QStringLiteral("modelEdit"), model);
                break;
            case XmlCharacters::Typed:
                // Key by key, each character as the keyboard or an input method gives it.
                hand.type(QStringLiteral("modelEdit"), QString());
                if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("modelEdit")))
                    for (const QChar c : withCharactersXmlCannotHold(model))
                        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
                break;
            case XmlCharacters::Pasted:
                meant.append({QStringLiteral("productDescriptionEdit"), QStringLiteral("Kettle, 1.7 l\nwith a lid")});
                for (const auto& [field, text] : std::as_const(meant))
                    hand.paste(field, withCharactersXmlCannotHold(text));
                break;
            }
            for (const auto& [field, text] : std::as_const(meant))
                if (hand.shown(field) != text)
                    fail(QStringLiteral("the test information dialog shows '%1' in %2, where '%3' was typed among characters "
                                        "XML cannot hold")
                             .arg(escaped(hand.shown(field)), field, text));
        }
        hand.press(change == 2 ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
    }

    // The ranges follow the instrument; the operator picks others once or twice, then closes.
    void answerRanges(QDialog* dialog)
    {
        const Step& step = m_steps.value(m_stepIndex);
        const int changes = step.kind == Kind::Ranges ? step.option : 0;
        const int openMs = step.kind == Kind::Ranges ? step.durationMs : 300;
        const int firstMs = 400;
        const int variant = step.variant;
        if (changes >= 1)
            QTimer::singleShot(firstMs, dialog, [this, dialog, variant] { changeRange(dialog, variant); });
        if (changes >= 2)
            QTimer::singleShot(firstMs + step.delayMs, dialog, [this, dialog, variant] { changeRange(dialog, variant / 7); });
        const int lastChangeMs = changes == 0 ? 0 : changes == 1 ? firstMs : firstMs + step.delayMs;
        QTimer::singleShot(qMax(openMs, lastChangeMs + 600), dialog, [dialog] { dialog->reject(); });
    }

    // Only ranges that the appliance uses between 2 and 100 %, as a test demands: the two largest
    // of voltage, the four smallest of current. In any other every later test fails at once.
    void changeRange(QDialog* dialog, int choice)
    {
        const bool current = choice % 2 == 1;
        auto* combo = dialog->findChild<QComboBox*>(current ? QStringLiteral("iRangeComboBox") : QStringLiteral("uRangeComboBox"));
        if (!combo || combo->count() < 4) {
            qInfo().noquote() << QStringLiteral("  no ranges to choose from yet");
            return;
        }
        const int first = current ? 0 : combo->count() - 2;
        const int span = current ? 4 : 2;
        int index = first + (choice / 2) % span;
        if (index == combo->currentIndex())
            index = first + (index - first + 1) % span;
        qInfo().noquote() << QStringLiteral("  %1 range: %2 instead of %3")
                                 .arg(current ? QStringLiteral("current") : QStringLiteral("voltage"), combo->itemText(index),
                                      combo->currentText());
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    void answerFileDialog(QFileDialog* dialog)
    {
        const Step& step = m_steps.value(m_stepIndex);
        if (step.kind != Kind::Files) {
            if (step.kind == Kind::Certificate)
                checkCertificateGoesAhead();
            dialog->reject();
            return;
        }
        const bool cancel = step.variant % 10 < 2;
        QString chosen;
        switch (FileAction(step.option)) {
        case FileAction::Open: {
            const QStringList recordings = e2e::recordingsIn(m_data.path());
            if (!recordings.isEmpty())
                chosen = m_data.filePath(recordings.at(step.variant % recordings.size()));
            break;
        }
        case FileAction::Save:
        case FileAction::SaveAs: {
            // The recording shown (saved where it is, the test information rewritten) or a new file.
            const QString proposed = dialog->selectedFiles().value(0);
            chosen = step.variant % 10 >= 6 && proposed.endsWith(QLatin1String(".tvr"))
                ? proposed
                : m_data.filePath(QStringLiteral("saved-%1.tvr").arg(m_stepIndex + 1));
            break;
        }
        case FileAction::Export:
            chosen = m_data.filePath(QStringLiteral("export-%1.csv").arg(m_stepIndex + 1));
            break;
        case FileAction::New:
            break;
        }
        if (cancel || chosen.isEmpty()) {
            dialog->reject();
            return;
        }
        qInfo().noquote() << QStringLiteral("  file '%1'").arg(QFileInfo(chosen).fileName());
        testsupport::chooseFile(chosen)(dialog);
        // Asked whether to replace the file and answered No, the operator gives up.
        if (dialog->isVisible())
            dialog->reject();
    }

    // The file dialog of a certificate is open: the window has found nothing to refuse.
    void checkCertificateGoesAhead()
    {
        // A recording just opened or saved is re-tested by the certificate itself.
        adoptRetestedTree();
        const QTreeView* tree = window()->findChild<QTreeView*>(QStringLiteral("treeView"));
        const QAbstractItemModel* shown = tree ? tree->model() : nullptr;
        if (!shown || shown->rowCount() == 0)
            fail(QStringLiteral("a certificate went ahead without a tree shown"));
        else if (!m_treeModel || shown != m_treeModel.data())
            fail(QStringLiteral("a certificate went ahead for a tree that is not the one the last test or re-test built"));
        else if (m_treeParameters != treeParameters(window()->testDetails()))
            fail(QStringLiteral("a certificate went ahead for a tree built from other test parameters than the current ones"));
    }

    void onLog(const QString& line)
    {
        m_logTail << line.trimmed();
        while (m_logTail.size() > 30)
            m_logTail.removeFirst();
        if (!window())
            return;
        if (line.contains(QLatin1String("[Fatal]")))
            fail(QStringLiteral("logged: %1").arg(line));
        if (line.contains(QLatin1String("reconnecting the last used device failed")) || line.contains(QLatin1String("not connecting '")))
            m_startAttemptOver = true;
        if (line.contains(requestTaken))
            requestHeard();
        else if (line.contains(requestPart))
            ++m_sessionEnd.parts;
        else if (line.contains(momentPassed))
            momentHasPassed();
        // A box the unattended close dismissed has been shown all the same, unless it was open
        // before.
        static const QRegularExpression dismissed(QStringLiteral("nobody is there to answer the box '(.*?)': "));
        if (const QRegularExpressionMatch box = dismissed.match(line); box.hasMatch() && closingUnattended()
            && !m_sessionEnd.openAtRequest.removeOne(box.captured(1)))
            m_sessionEnd.boxes << line.section(QLatin1String("] "), 2).trimmed();
        // Nobody reads a box of an unattended close; the log is where it says what it could not do.
        if (closingUnattended() && saysNotRestored(line))
            markTold();
        static const QString beginning = QStringLiteral("Recording (and testing) is beginning. File='");
        static const QString stopping = QStringLiteral("Stopping test/recording. File='");
        if (const qsizetype at = line.indexOf(beginning); at >= 0) {
            m_liveRecording = line.mid(at + beginning.size()).section(QLatin1Char('\''), 0, 0);
            m_treeParameters = treeParameters(window()->testDetails());
            const QTreeView* tree = window()->findChild<QTreeView*>(QStringLiteral("treeView"));
            m_treeModel = tree ? tree->model() : nullptr;
            m_retestPending = false;
            m_retestDone = false;
            if (m_closing)
                fail(QStringLiteral("a recording began after the operator chose to close"));
            if (m_questionOpen)
                fail(QStringLiteral("a recording began while the operator was asked whether to stop the test"));
            if (closingUnattended())
                fail(QStringLiteral("a recording began after the end of the session"));
        } else if (const qsizetype at = line.indexOf(stopping); at >= 0) {
            m_stoppingLive = true;
            // What it holds now is all it may ever hold.
            const QString file = line.mid(at + stopping.size()).section(QLatin1Char('\''), 0, 0);
            if (!file.isEmpty())
                readRecording(file, true);
        } else if (line.contains(QLatin1String("Retesting. File="))) {
            m_treeParameters = treeParameters(window()->testDetails());
            m_treeModel = nullptr;
            m_retestPending = true;
            m_retestDone = false;
        } else if (line.contains(QLatin1String("Test state='"))) {
            if (m_stoppingLive) {
                m_stoppingLive = false;
                return;
            }
            // A re-test's verdict, also of a recording without records, whose tree its load built;
            // the tree is shown right after.
            m_treeParameters = treeParameters(window()->testDetails());
            m_treeModel = nullptr;
            m_retestPending = true;
            m_retestDone = true;
        }
    }

    // ---------------------------------------------------------------------------------------
    // The steps

    static bool operatorStep(Kind kind)
    {
        return kind != Kind::Freeze && kind != Kind::Drop && kind != Kind::Slow && kind != Kind::Wait
            && kind != Kind::LinkLost && kind != Kind::SessionEnd;
    }

    void perform(const Step& step)
    {
        // A notice or box over the window keeps the operator's hands off it.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && operatorStep(step.kind)) {
            qInfo().noquote() << QStringLiteral("  the window is blocked by '%1'").arg(modal->windowTitle().isEmpty()
                                                                                      ? QString::fromLatin1(modal->metaObject()->className())
                                                                                      : modal->windowTitle());
            return;
        }
        switch (step.kind) {
        case Kind::TestButton:
        case Kind::TestAgain:
            trigger("actionTest");
            break;
        case Kind::DoubleClick:
            doubleClick(step);
            break;
        case Kind::Ranges:
            trigger("actionConfigure");
            break;
        case Kind::TestInformation:
            trigger("actionEnterTestInformation");
            break;
        case Kind::Search:
            search(step);
            break;
        case Kind::LabelLink:
            followLabelLink(step);
            break;
        case Kind::Reconnect:
            trigger("actionReconnect");
            break;
        case Kind::Disconnect:
            trigger("actionDisconnect");
            break;
        case Kind::Files:
            if (state() != QLatin1String("idle")) {
                qInfo().noquote() << QStringLiteral("  not idle: no file action");
                break;
            }
            trigger(fileActions[step.option]);
            break;
        case Kind::CloseYes:
        case Kind::CloseNo:
            closeProgram();
            break;
        case Kind::SessionEnd:
            endSession(step);
            break;
        case Kind::Certificate:
            trigger("actionGenerateProtocol");
            break;
        case Kind::Freeze:
            target(step).frozenUntil = now() + step.durationMs;
            tick();
            break;
        case Kind::Drop: {
            Instrument& instrument = target(step);
            if (!instrument.alive)
                break;
            instrument.simulator.stop();
            instrument.alive = false;
            instrument.stopped = false;
            instrument.restartAt = now() + step.durationMs;
            // It comes back with the simulator's own settings, whatever the window did.
            instrument.pending = false;
            instrument.lost = false;
            instrument.told = true;
            instrument.expected.clear();
            break;
        }
        case Kind::LinkLost:
            breakLink(step);
            break;
        case Kind::Slow:
            target(step).slowUntil = now() + step.durationMs;
            tick();
            break;
        case Kind::Wait:
            QTest::qWait(step.durationMs);
            break;
        }
    }

    // The second click of a double click waits for the slot of the first, as input does; a box
    // that the first opened takes it.
    void doubleClick(const Step& step)
    {
        const char* name = doubleClickActions[step.option];
        const int windows = m_windowsAnswered;
        QElapsedTimer between;
        between.start();
        trigger(name);
        if (m_windowsAnswered != windows || QApplication::activeModalWidget()) {
            qInfo().noquote() << QStringLiteral("  the second click went to a box");
            return;
        }
        if (const qint64 left = step.delayMs - between.elapsed(); left > 0)
            QTest::qWait(int(left));
        if (!window() || !action(name)->isEnabled() || QApplication::activeModalWidget())
            return;
        trigger(name);
    }

    // The link breaks as a pulled cable breaks it; the window says so, and the operator retries,
    // reconnects or leaves it.
    void breakLink(const Step& step)
    {
        const int held = heldInstrument();
        if (held < 0) {
            qInfo().noquote() << QStringLiteral("  no instrument is connected");
            return;
        }
        Instrument& instrument = m_instruments[held];
        if (!instrument.alive || now() < instrument.frozenUntil) {
            qInfo().noquote() << QStringLiteral("  instrument %1 hangs or has gone; its link stays").arg(instrument.name);
            return;
        }
        const int boxes = m_lossBoxes;
        m_lossAnswer = AfterLoss(step.option) == AfterLoss::Retry ? AfterLoss::Retry : AfterLoss::Nothing;
        if (!instrument.simulator.dropLink()) {
            m_lossAnswer.reset();
            fail(QStringLiteral("the link of simulator %1 could not be broken").arg(instrument.name));
            return;
        }
        if (!QTest::qWaitFor([&] { return m_lossBoxes != boxes; }, e2e::comesWithinMs)) {
            m_lossAnswer.reset();
            fail(QStringLiteral("the link to instrument %1 broke, but the window did not say so").arg(instrument.name));
            return;
        }
        if (AfterLoss(step.option) == AfterLoss::Reconnect && !QApplication::activeModalWidget())
            trigger("actionReconnect");
    }

    QDialog* searchDialog() const
    {
        for (QDialog* dialog : window()->findChildren<QDialog*>(QStringLiteral("TarvoSearchDialog")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    void search(const Step& step)
    {
        QSignalSpy ended(window()->comConnector(), &gui::controller::ComConnector::searchFinished);
        trigger("actionSearchDevices");
        finishSearch(step, ended);
    }

    // The list fills while the search runs; the operator waits for its end, then connects the
    // chosen row or aborts.
    void finishSearch(const Step& step, QSignalSpy& ended)
    {
        QDialog* dialog = searchDialog();
        if (!dialog)
            return;
        if (!QTest::qWaitFor([&] { return !ended.isEmpty() || !searchDialog(); }, e2e::comesWithinMs))
            qInfo().noquote() << QStringLiteral("  the search has not ended after a minute");
        dialog = searchDialog();
        if (!dialog)
            return;
        if (const auto* list = dialog->findChild<QListView*>(QStringLiteral("deviceListView")); list && list->model()) {
            QStringList found;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                found << list->model()->index(row, 0).data().toString().simplified();
            qInfo().noquote() << QStringLiteral("  found: %1")
                                     .arg(found.isEmpty() ? QStringLiteral("nothing") : found.join(QStringLiteral(", ")));
        }
        auto* connectButton = dialog->findChild<QPushButton*>(QStringLiteral("connectButton"));
        auto* abortButton = dialog->findChild<QPushButton*>(QStringLiteral("abortButton"));
        const bool connecting = step.kind == Kind::SessionEnd || step.variant % 10 < 7;
        if (connecting && connectButton && connectButton->isEnabled()) {
            // The end of the session comes while the former instrument is let go of.
            if (m_requestBeforeConnect >= 0) {
                const int delayMs = m_requestBeforeConnect;
                m_requestBeforeConnect = -1;
                QTimer::singleShot(delayMs, this, [this] { sendRequests(m_sessionEnd.requests); });
            }
            connectButton->click();
        } else if (abortButton) {
            abortButton->click();
        }
    }

    void followLabelLink(const Step& step)
    {
        auto* label = window()->findChild<QLabel*>(QStringLiteral("deviceConnectionLabel"));
        const QRegularExpressionMatch link = QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(label->text());
        if (!link.hasMatch())
            return;
        QSignalSpy ended(window()->comConnector(), &gui::controller::ComConnector::searchFinished);
        emit label->linkActivated(link.captured(1));
        finishSearch(step, ended);
    }

    void closeProgram()
    {
        m_closing = false;
        if (window()->close() || !window()->isVisible()) {
            // Nothing may be recorded once the operator has chosen to close.
            m_closing = true;
            const QMap<QString, qint64> sizes = recordingSizes();
            // Once the link is down nothing more comes; what it sent before is delivered now.
            if (!QTest::qWaitFor([this] { return !window()->comController()->isConnected(); }, e2e::comesWithinMs))
                fail(QStringLiteral("the window was closed, but its link stays"));
            QCoreApplication::processEvents();
            if (recordingSizes() != sizes)
                fail(QStringLiteral("recorded after the window was closed"));
            checkRecordings();
            observeInstruments();
            m_closing = false;
            programEnded();
            startProgram();
            waitForTheStartsConnection();
        }
        m_closing = false;
    }

    // ---------------------------------------------------------------------------------------
    // The checks

    QMap<QString, qint64> recordingSizes() const
    {
        QMap<QString, qint64> sizes;
        for (const QString& name : e2e::recordingsIn(m_data.path()))
            sizes.insert(m_data.filePath(name), QFileInfo(m_data.filePath(name)).size());
        return sizes;
    }

    void checkAfterStep()
    {
        if (!window())
            return;
        checkControls();
        checkRecordings();
        observeInstruments();
        adoptRetestedTree();
    }

    // A re-test has ended: the tree it shows is the one to certify.
    void adoptRetestedTree()
    {
        if (!m_retestPending || !m_retestDone)
            return;
        const QTreeView* tree = window()->findChild<QTreeView*>(QStringLiteral("treeView"));
        m_treeModel = tree ? tree->model() : nullptr;
        m_retestPending = false;
        m_retestDone = false;
    }

    QString state() const
    {
        const bool testing = window()->comController()->containsModel(testModel);
        const QString text = action("actionTest")->text().remove(QLatin1Char('&'));
        const auto* button = window()->findChild<QPushButton*>(QStringLiteral("testButton"));
        int enabled = 0;
        for (const char* name : idleActions)
            enabled += action(name)->isEnabled() ? 1 : 0;
        const int all = int(std::size(idleActions));
        if (button && button->text() != action("actionTest")->text())
            return QStringLiteral("button '%1' but action '%2'").arg(button->text(), action("actionTest")->text());
        if (text == windowText("&Start testing") && enabled == all && !testing)
            return QStringLiteral("idle");
        if (text == windowText("&Stop test") && enabled == 0)
            return testing ? QStringLiteral("testing") : QStringLiteral("configuring");
        return QStringLiteral("mixed: action '%1', %2 of %3 idle actions enabled, %4")
            .arg(text)
            .arg(enabled)
            .arg(all)
            .arg(testing ? QStringLiteral("test model registered") : QStringLiteral("no test model"));
    }

    void checkControls()
    {
        const QString now = state();
        if (now != QLatin1String("idle") && now != QLatin1String("configuring") && now != QLatin1String("testing"))
            fail(QStringLiteral("the controls match no state: %1").arg(now));
        // A link that broke is given up first and then told to the window, in turn.
        else if (!window()->comController()->isConnected() && now != QLatin1String("idle")
                 && !QTest::qWaitFor([this] { return window()->comController()->isConnected() || state() == QLatin1String("idle"); },
                                     e2e::comesWithinMs))
            fail(QStringLiteral("no instrument is connected, but the window is %1").arg(state()));
    }

    // Reads the recording whole: whole rows behind the header, as many as the header counts, each
    // stamped later than the one before; a closed one holds what it held when it closed.
    void readRecording(const QString& path, bool stopping)
    {
        RecordingSeen& seen = m_recordings[QFileInfo(path).absoluteFilePath()];
        const qint64 size = QFileInfo(path).size();
        if (size != seen.size) {
            const QString name = QFileInfo(path).fileName();
            uint rows = 0;
            qint64 last = std::numeric_limits<qint64>::min();
            try {
                const gui::file::RecordFile file(path);
                didarad::model::TestDetails details;
                details.deserializeChecked(file.header()->embeddedElement().firstChildElement(details.tagName()));
                const qint64 rowSize = qint64(file.header()->rowDataSize()) + 8;
                const qint64 data = file.rawData().size();
                if (data % rowSize != 0) {
                    fail(QStringLiteral("'%1' ends in a part of a row: %2 bytes behind its header, rows of %3 bytes")
                             .arg(name)
                             .arg(data)
                             .arg(rowSize));
                    return;
                }
                rows = uint(data / rowSize);
                if (file.numRows() != rows) {
                    fail(QStringLiteral("'%1' counts %2 rows in its header, but holds %3").arg(name).arg(file.numRows()).arg(rows));
                    return;
                }
                for (uint row = 0; row < rows; ++row) {
                    const qint64 timestamp = file.timestamp(row);
                    if (row > 0 && timestamp <= last) {
                        fail(QStringLiteral("'%1': row %2 is stamped %3, not later than row %4 (%5)")
                                 .arg(name)
                                 .arg(row + 1)
                                 .arg(timestamp)
                                 .arg(row)
                                 .arg(last));
                        return;
                    }
                    last = timestamp;
                }
            } catch (const std::exception& e) {
                fail(QStringLiteral("'%1' cannot be read: %2").arg(name, QString::fromUtf8(e.what()).trimmed()));
                return;
            }
            if (seen.closed && (rows != seen.rows || last != seen.lastTimestamp))
                fail(QStringLiteral("rows were added to '%1' after its Stop (%2 rows up to %3, then %4 rows up to %5)")
                         .arg(name)
                         .arg(seen.rows)
                         .arg(seen.lastTimestamp)
                         .arg(rows)
                         .arg(last));
            seen.size = size;
            seen.rows = rows;
            seen.lastTimestamp = last;
        }
        if (stopping)
            seen.closed = true;
    }

    void checkRecordings()
    {
        const bool testing = window() && window()->comController()->containsModel(testModel);
        for (const QString& name : e2e::recordingsIn(m_data.path())) {
            const QString file = m_data.filePath(name);
            const bool live = testing && QFileInfo(file) == QFileInfo(m_liveRecording);
            readRecording(file, !live);
        }
    }

    QStringList savedByWindow() const
    {
        gui::controller::ComController* controller = window()->comController();
        if (!controller->containsModel(configModel))
            return {};
        const auto model = qSharedPointerDynamicCast<gui::model::ConfigurationModel>(controller->model(configModel));
        return model ? Probe::texts(model->savedValues()) : QStringList();
    }

    // The window has set up the instrument on its link (or rejected it).
    void instrumentTaken()
    {
        const int taken = heldInstrument();
        if (taken < 0 || !window()->isConnected())
            return;
        for (int i = 0; i < 2; ++i) {
            if (i != taken && m_instruments[i].held)
                instrumentLetGo(i);
            // Connected instead: the operator must have heard that its settings are not back.
            if (i != taken && m_instruments[i].lost && !m_instruments[i].told)
                fail(QStringLiteral("the link to instrument %1 broke, instrument %2 was connected instead, and nobody said "
                                    "that %1's own settings %3 were not restored")
                         .arg(m_instruments[i].name, m_instruments[taken].name, m_instruments[i].expected.join(QLatin1Char(' '))));
        }
        Instrument& instrument = m_instruments[taken];
        if (instrument.held)
            return;
        const QStringList saved = m_saveAndRestore ? savedByWindow() : QStringList();
        if (instrument.lost && !instrument.told) {
            if (saved != instrument.expected)
                fail(QStringLiteral("the link to instrument %1 broke; taken again, the window keeps %2 as its own settings, "
                                    "not %3, and nobody said that they could not be restored")
                         .arg(instrument.name, saved.join(QLatin1Char(' ')), instrument.expected.join(QLatin1Char(' '))));
        } else {
            if (instrument.pending && !instrument.told && !saved.isEmpty() && saved != instrument.expected)
                fail(QStringLiteral("instrument %1 was taken again holding %2, not its own settings %3, and nobody "
                                    "said that they could not be restored")
                         .arg(instrument.name, saved.join(QLatin1Char(' ')), instrument.expected.join(QLatin1Char(' '))));
            instrument.expected = saved;
        }
        qInfo().noquote() << QStringLiteral("  the window took instrument %1, its own settings %2")
                                 .arg(instrument.name, instrument.expected.join(QLatin1Char(' ')));
        instrument.held = true;
        instrument.pending = false;
        instrument.lost = false;
        instrument.told = instrument.toldWhileTaken;
        instrument.toldWhileTaken = false;
    }

    // The window let go of the instrument as Disconnect does, its settings given back.
    void instrumentLetGo(int which)
    {
        if (which < 0 || !m_instruments[which].held)
            return;
        Instrument& instrument = m_instruments[which];
        instrument.held = false;
        instrument.pending = m_saveAndRestore && !instrument.expected.isEmpty() && !instrument.told && instrument.alive;
        instrument.told = false;
        instrument.toldWhileTaken = false;
    }

    // The link broke; the instrument may have kept its settings, which the window now owes it.
    void linkLost()
    {
        for (Instrument& instrument : m_instruments) {
            if (!instrument.held)
                continue;
            instrument.held = false;
            instrument.pending = false;
            instrument.lost = m_saveAndRestore && !instrument.expected.isEmpty() && !instrument.told && instrument.alive;
            instrument.told = false;
            instrument.toldWhileTaken = false;
            qInfo().noquote() << QStringLiteral("  the window lost its link to instrument %1").arg(instrument.name);
        }
    }

    // One the window let go of is read back as soon as it answers.
    void observeInstruments()
    {
        const int held = heldInstrument();
        for (int i = 0; i < 2; ++i) {
            Instrument& instrument = m_instruments[i];
            if (instrument.held != (held == i))
                qInfo().noquote() << QStringLiteral("  instrument %1 is %2 the window's link, but was not heard to be")
                                         .arg(instrument.name, held == i ? QStringLiteral("on") : QStringLiteral("off"));
            if (instrument.pending && !instrument.held && held != i && quiet(instrument))
                readBack(instrument);
        }
    }

    void readBack(Instrument& instrument)
    {
        QStringList settings;
        try {
            Probe probe(*instrument.simulator.parameters());
            settings = probe.read();
        } catch (const std::exception& e) {
            qInfo().noquote() << QStringLiteral("  instrument %1 cannot be read back yet: %2")
                                     .arg(instrument.name, QString::fromUtf8(e.what()).trimmed());
            return;
        }
        if (settings == QStringList{QStringLiteral("read failed")} || settings == QStringList{QStringLiteral("not connected")})
            return;
        instrument.pending = false;
        if (instrument.told)
            return;
        if (settings != instrument.expected)
            fail(QStringLiteral("instrument %1 holds %2 after the window let go of it, not its own settings %3, and nobody "
                                "said that they could not be restored")
                     .arg(instrument.name, settings.join(QLatin1Char(' ')), instrument.expected.join(QLatin1Char(' '))));
    }

    // The instruments answer again: nothing stays half done, a test runs, and closing gives every
    // instrument its own settings back.
    // With Reconnect, else through the search; false when no instrument can be connected.
    bool connectAtTheEnd()
    {
        if (!window()->isConnected()) {
            trigger("actionReconnect");
            (void)QTest::qWaitFor([this] { return window()->isConnected(); }, e2e::comesWithinMs);
        }
        if (!window()->isConnected()) {
            QSignalSpy ended(window()->comConnector(), &gui::controller::ComConnector::searchFinished);
            trigger("actionSearchDevices");
            Step connectStep;
            connectStep.variant = 0;
            finishSearch(connectStep, ended);
            (void)QTest::qWaitFor([this] { return window()->isConnected(); }, e2e::comesWithinMs);
        }
        if (!window()->isConnected()) {
            fail(QStringLiteral("no instrument can be connected at the end"));
            return false;
        }
        observeInstruments();
        return true;
    }

    void finish()
    {
        m_finishing = true;
        for (Instrument& instrument : m_instruments) {
            instrument.frozenUntil = 0;
            instrument.slowUntil = 0;
            instrument.restartAt = 0;
        }
        tick();
        // A link that broke is given up first and then told to the window, in turn.
        const auto settled = [this] {
            return !QApplication::activeModalWidget() && state() != QLatin1String("configuring")
                && window()->isConnected() == window()->comController()->isConnected();
        };
        if (!QTest::qWaitFor(settled, e2e::comesWithinMs)) {
            fail(QStringLiteral("the instrument answers again, but the window stays in '%1'").arg(state()));
            return;
        }
        checkAfterStep();
        if (state() == QLatin1String("testing")) {
            QTest::qWait(QApplication::doubleClickInterval() + 100);
            trigger("actionTest");
        }
        Step start;
        start.kind = Kind::TestButton;
        start.variant = 50; // "New recording" when asked
        m_steps.append(start);
        m_stepIndex = int(m_steps.size()) - 1;
        // A link that broke while the window was idle shows at the test's first command: the
        // operator connects again and starts once more.
        for (int attempt = 0;; ++attempt) {
            if (!connectAtTheEnd())
                return;
            const int losses = m_lossBoxes;
            const QString before = m_liveRecording;
            trigger("actionTest");
            if (QTest::qWaitFor([&] { return m_liveRecording != before && QFileInfo(m_liveRecording).size() > 0
                                             && window()->comController()->containsModel(testModel); },
                                e2e::comesWithinMs))
                break;
            if (attempt == 0 && m_lossBoxes != losses && QTest::qWaitFor(settled, e2e::comesWithinMs))
                continue;
            fail(QStringLiteral("the instrument answers again, but no test runs (window: %1; boxes: %2)")
                     .arg(state(), m_boxes.mid(qMax(0, int(m_boxes.size()) - 3)).join(QStringLiteral(" | "))));
            return;
        }
        const qint64 first = QFileInfo(m_liveRecording).size();
        if (!QTest::qWaitFor([&] { return QFileInfo(m_liveRecording).size() > first; }, e2e::comesWithinMs)) {
            fail(QStringLiteral("a test runs, but records nothing"));
            return;
        }
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        if (window()->comController()->containsModel(testModel))
            trigger("actionTest");
        checkAfterStep();
        Step close;
        close.kind = Kind::CloseYes;
        m_steps.append(close);
        m_stepIndex = int(m_steps.size()) - 1;
        window()->close();
        checkRecordings();
        // Each instrument let go of is read back as soon as its link is free.
        const auto readBackAll = [this] {
            observeInstruments();
            return std::none_of(std::begin(m_instruments), std::end(m_instruments), [](const Instrument& instrument) {
                return instrument.pending;
            });
        };
        if (!QTest::qWaitFor(readBackAll, e2e::comesWithinMs))
            for (const Instrument& instrument : m_instruments)
                if (instrument.pending)
                    fail(QStringLiteral("instrument %1 could not be read back after the program closed").arg(instrument.name));
    }

    struct SessionEnd
    {
        // This step ends the session, with these signals.
        bool armed = false;
        Requests requests = Requests::Term;
        // The program has taken the request; signals it took as part of it; the moment in which
        // they are has passed.
        bool requested = false;
        qint64 requestedAt = 0;
        int parts = 0;
        bool momentPassed = false;
        // Once it had passed, the walk asked again.
        bool askedAgain = false;
        // The titles of the boxes open as it came.
        QStringList openAtRequest;
        // Its window has closed: at once, or once the instrument being let go of has gone.
        bool closed = false;
        qint64 closedAt = 0;
        // Shown while it closed.
        QStringList boxes;
    };

    quint64 m_seed;
    Plan m_plan;
    QList<Step> m_steps;
    int m_from = 0;
    Random m_boxRandom;
    int m_stepIndex = 0;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    QTemporaryDir m_data;
    Instrument m_instruments[2];
    bool m_saveAndRestore = true;
    std::unique_ptr<testsupport::ShownWindow> m_window;
    std::vector<std::unique_ptr<ModalAnswer>> m_answers;
    int m_retries = 0;
    int m_windowsAnswered = 0;
    QStringList m_boxes;
    QStringList m_logTail;
    QString m_failure;

    QString m_liveRecording;
    QMap<QString, RecordingSeen> m_recordings;
    QString m_treeParameters;
    QPointer<QAbstractItemModel> m_treeModel;
    bool m_retestPending = false;
    bool m_retestDone = false;
    // A live test is stopping: its verdict comes next.
    bool m_stoppingLive = false;
    // The operator has chosen to close the program.
    bool m_closing = false;
    // The walk's steps are done: the instruments answer again, and a last test runs.
    bool m_finishing = false;
    // "Test running" asks whether to stop the test.
    bool m_questionOpen = false;

    // How the operator answers the box of a link the step broke; boxes of lost links so far.
    std::optional<AfterLoss> m_lossAnswer;
    int m_lossBoxes = 0;

    // The modal window on top, and since when.
    QPointer<QWidget> m_modal;
    qint64 m_modalSince = 0;

    SessionEnd m_sessionEnd;
    // The end of a session that comes this long after the search's Connect; -1 for none.
    int m_requestBeforeConnect = -1;
    // The program started (again) has connected the last used device or given up.
    bool m_startAttemptOver = false;
};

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
            return step.kind == Kind::SessionEnd && Requests(step.requests) == Requests::AgainLater;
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
