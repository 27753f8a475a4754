// The road explorer: random sequences of what an operator does in the real main window and of
// what two instruments do meanwhile, seeded so that a sequence can be walked again. The operator
// starts and stops tests, tests again, opens the measuring ranges and the test information,
// connects the other instrument (search list, connection label, reconnection), disconnects,
// closes the program (and starts it again) and asks for certificates; an instrument hangs for a
// while (shorter and longer than every time limit of the program), goes away and comes back, or
// answers slowly. After every step and at the end the explorer checks what must hold on every
// road:
// - the program is alive;
// - no box shows internals (source positions, streams, models, exceptions);
// - the controls match one of idle, configuring and testing;
// - at most one recording grows, and none after its Stop;
// - with save and restore on, an instrument the window let go of holds the settings the window
//   found in it, or the operator was told that they could not be restored;
// - a certificate goes ahead only for the tree shown, built from the current parameters;
// - at the end, with the instruments answering again, a test runs.
//
// Each walk runs in a child process of this test, so that a program that ends on the way is seen
// as such: "explore" walks one child per seed and reports a failing walk with its seed and steps.
// The seed alone decides the steps, their durations and the answers to the boxes, so a walk can
// be walked again by hand (the program's own timing may differ from run to run):
//     DIDARAD_EXPLORER_SEED=7 DIDARAD_EXPLORER_STEPS=40 build/ci/bin/test_e2e_explorer explore
// Several seeds: DIDARAD_EXPLORER_SEED=1,2,3; without DIDARAD_EXPLORER_SEED the seeds of CI are
// walked, for DIDARAD_EXPLORER_STEPS steps each when it is set.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/modalanswer.h"
#include "tests/e2e/lab.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"

#include <QAction>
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
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

using testsupport::ModalAnswer;
using testsupport::Probe;

namespace {

const char* const walkVariable = "DIDARAD_EXPLORER_WALK";
const QString testModel = QStringLiteral("didaradTest");
const QString configModel = QStringLiteral("didaradConfig");

// The walks of CI. Seed 4 stops a test while the instrument hangs and starts the next one at
// step 31; seed 20 connects the other instrument after a test at step 7; seed 2 closes the
// program while the instrument hangs at step 17.
struct Walk
{
    quint64 seed;
    int steps;
};
const Walk ciWalks[] = {{4, 32}, {20, 12}, {2, 18}};
// Of a seed given by hand.
constexpr int defaultSteps = 40;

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

// What a box must never show the operator.
const QList<QRegularExpression>& internals()
{
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral(R"(\w\.(cpp|h)\(\d+\))")),
        QRegularExpression(QStringLiteral(R"(stream( id)? \d+|stream id|unused stream)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(com ?adapter|com controller|non-default state|unknown model)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(didaradTest|didaradConfig|rangesModel|exception|!\?)")),
    };
    return patterns;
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
    Ranges,
    TestInformation,
    Search,
    LabelLink,
    Reconnect,
    Disconnect,
    CloseYes,
    CloseNo,
    Certificate,
    Freeze,
    Drop,
    Slow,
    Wait,
};

struct Step
{
    Kind kind = Kind::Wait;
    int which = 0;       // the instrument: 0 the one connected, else the other
    int durationMs = 0;  // of a hang, an absence, slowness or a wait
    int variant = 0;     // what is chosen in the step's dialogs
    int pauseMs = 0;     // before the checks
};

// The walk a seed gives; nothing in it depends on what happens on the way.
QList<Step> plan(quint64 seed, int count)
{
    struct Weighted
    {
        Kind kind;
        int weight;
    };
    static const Weighted kinds[] = {
        {Kind::TestButton, 17}, {Kind::TestAgain, 4}, {Kind::Ranges, 4},   {Kind::TestInformation, 5},
        {Kind::Search, 9},      {Kind::LabelLink, 4}, {Kind::Reconnect, 4}, {Kind::Disconnect, 5},
        {Kind::CloseYes, 4},    {Kind::CloseNo, 3},   {Kind::Certificate, 5}, {Kind::Freeze, 16},
        {Kind::Drop, 4},        {Kind::Slow, 4},      {Kind::Wait, 15},
    };
    int total = 0;
    for (const Weighted& entry : kinds)
        total += entry.weight;
    Random random(seed);
    QList<Step> steps;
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
        default:
            break;
        }
        step.variant = random.below(1000);
        step.pauseMs = random.pick(std::array<int, 5>{0, 100, 400, 900, 1600});
        steps.append(step);
    }
    return steps;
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
    case Kind::Ranges:
        text = QStringLiteral("measuring ranges, dialog open %1 ms").arg(300 + step.variant % 2 * 1200);
        break;
    case Kind::TestInformation:
        text = QStringLiteral("test information: %1").arg(
            QStringList{"power limit changed", "appliance model changed", "cancelled"}.value(step.variant % 3));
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
    case Kind::CloseYes:
        text = QStringLiteral("close the program (Yes if asked), start it again");
        break;
    case Kind::CloseNo:
        text = QStringLiteral("close the program, No if asked");
        break;
    case Kind::Certificate:
        text = QStringLiteral("certificate");
        break;
    case Kind::Freeze:
        text = QStringLiteral("%1 hangs for %2 ms").arg(instrument).arg(step.durationMs);
        break;
    case Kind::Drop:
        text = QStringLiteral("%1 goes away for %2 ms").arg(instrument).arg(step.durationMs);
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
    // What the window saved when it took the instrument; empty when unknown.
    QStringList expected;
    bool held = false;
    // Let go of by the window and to be read back.
    bool pending = false;
    // The operator was told that its settings may not be restored.
    bool told = false;
};

// One walk in this process.
class Explorer : public QObject
{
public:
    Explorer(quint64 seed, int count) : m_seed(seed), m_steps(plan(seed, count)), m_boxRandom(seed) {}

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
        if (!setUp())
            return m_failure.isEmpty() ? QStringLiteral("the lab could not be set up") : m_failure;

        for (int i = 0; i < m_steps.size() && m_failure.isEmpty(); ++i) {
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
        m_window.reset();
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
        m_saveAndRestore = Random(m_seed ^ 0x5A5A).chance(80);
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
        qInfo().noquote() << QStringLiteral("seed %1: save and restore %2, instrument A on %3, B on %4")
                                 .arg(m_seed)
                                 .arg(m_saveAndRestore ? QStringLiteral("on") : QStringLiteral("off"), m_instruments[0].path,
                                      m_instruments[1].path);
        startProgram();
        if (!QTest::qWaitFor([this] { return m_window && (*m_window)->isConnected(); }, 30000)) {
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
        didarad::model::TestDetails details = e2e::shortTest((*m_window)->testDetails());
        details.testParameters.ambientTemperature = 23.5f;
        details.testParameters.airspeed = 0.2f;
        (*m_window)->setTestDetails(details);
        m_treeParameters.clear();
        m_treeModel = nullptr;
        m_retestPending = false;
        m_retestDone = false;
        m_liveRecording.clear();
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

    // The instrument on the window's link; while a broken link is being given up (its worker has
    // ended, the window has not heard yet) the one it was.
    int heldInstrument() const
    {
        gui::controller::ComController* controller = window() ? window()->comController() : nullptr;
        if (!controller || !controller->isConnected())
            return -1;
        try {
            const auto* serial = dynamic_cast<const gui::com::ConnectionParametersRS232*>(&controller->connectionParameters());
            for (int i = 0; i < 2; ++i)
                if (serial && serial->interface() == m_instruments[i].path)
                    return i;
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

    // The instruments' own behaviour, by the wall clock: hangs, slowness and comebacks.
    void tick()
    {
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
        const QString title = box->windowTitle();
        if (auto* message = qobject_cast<QMessageBox*>(box)) {
            answerMessage(message);
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(box)) {
            checkCertificateGoesAhead();
            files->reject();
            return;
        }
        auto* dialog = qobject_cast<QDialog*>(box);
        if (dialog && box->findChild<QTabWidget*>(QStringLiteral("testDetailsTabs"))) {
            answerTestInformation(dialog);
            return;
        }
        if (dialog && box->findChild<QWidget*>(QStringLiteral("rangesForm"))) {
            const int openMs = 300 + m_steps.value(m_stepIndex).variant % 2 * 1200;
            QTimer::singleShot(openMs, dialog, [dialog] { dialog->reject(); });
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
        for (const QRegularExpression& pattern : internals())
            if (pattern.match(text).hasMatch() || pattern.match(box->informativeText()).hasMatch())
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
        if (title == QLatin1String("Test again or new recording")) {
            if (step.kind == Kind::TestAgain)
                choice = byText(QStringLiteral("Test again"));
            else if (step.variant % 100 < 15)
                choice = byText(QStringLiteral("Abort"));
            else
                choice = byText(QStringLiteral("New recording"));
        } else if (title == QLatin1String("Test running")) {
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
        } else if (box->button(QMessageBox::Retry)) {
            // Not for ever: an instrument that stays away is given up.
            const bool retry = m_retries < 2 && m_boxRandom.chance(35);
            m_retries = retry ? m_retries + 1 : 0;
            if (retry)
                choice = box->button(QMessageBox::Retry);
            else
                choice = box->button(QMessageBox::Abort) ? box->button(QMessageBox::Abort) : box->button(QMessageBox::Close);
        } else if (box->button(QMessageBox::Yes) && box->button(QMessageBox::No)) {
            choice = box->button(m_boxRandom.chance(30) ? QMessageBox::Yes : QMessageBox::No);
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

    // Boxes that say an instrument's own settings may not come back.
    void noteWhatTheOperatorIsTold(const QString& title, const QString& text)
    {
        const bool notRestored = title == QLatin1String("Restoring configuration failed")
            || title == QLatin1String("Saving configuration failed") || title == QLatin1String("Connection to the instrument lost")
            || text.contains(QLatin1String("not restored")) || text.contains(QLatin1String("could not be restored"))
            || text.contains(QLatin1String("will not be restored"));
        if (title == QLatin1String("Recording cannot be tested")) {
            m_retestPending = false;
            m_treeModel = nullptr;
        }
        if (!notRestored)
            return;
        const int held = heldInstrument();
        for (int i = 0; i < 2; ++i)
            if (m_instruments[i].held || m_instruments[i].pending || held == i)
                m_instruments[i].told = true;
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
            hand.type(QStringLiteral("modelEdit"), QStringLiteral("Kettle K%1").arg(m_stepIndex));
        }
        hand.press(change == 2 ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
    }

    // The file dialog of a certificate is open: the window has found nothing to refuse.
    void checkCertificateGoesAhead()
    {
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
        if (!window())
            return;
        if (line.contains(QLatin1String("[Fatal]")))
            fail(QStringLiteral("logged: %1").arg(line));
        static const QString beginning = QStringLiteral("Recording (and testing) is beginning. File='");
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
        } else if (line.contains(QLatin1String("Retesting. File="))) {
            m_treeParameters = treeParameters(window()->testDetails());
            m_treeModel = nullptr;
            m_retestPending = true;
            m_retestDone = false;
        } else if (m_retestPending && line.contains(QLatin1String("Test state='"))) {
            // The tree is shown right after.
            m_retestDone = true;
        }
    }

    // ---------------------------------------------------------------------------------------
    // The steps

    static bool operatorStep(Kind kind)
    {
        return kind != Kind::Freeze && kind != Kind::Drop && kind != Kind::Slow && kind != Kind::Wait;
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
        case Kind::CloseYes:
        case Kind::CloseNo:
            closeProgram();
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
            instrument.told = true;
            instrument.expected.clear();
            break;
        }
        case Kind::Slow:
            target(step).slowUntil = now() + step.durationMs;
            tick();
            break;
        case Kind::Wait:
            QTest::qWait(step.durationMs);
            break;
        }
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
        if (!QTest::qWaitFor([&] { return !ended.isEmpty() || !searchDialog(); }, 20000))
            qInfo().noquote() << QStringLiteral("  the search has not ended after 20 s");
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
        if (step.variant % 10 < 7 && connectButton && connectButton->isEnabled())
            connectButton->click();
        else if (abortButton)
            abortButton->click();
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
            QTest::qWait(400);
            if (recordingSizes() != sizes)
                fail(QStringLiteral("recorded after the window was closed"));
            observeInstruments();
            m_closing = false;
            m_window.reset();
            startProgram();
            // The last used device comes back, unless it hangs or has gone.
            if (!QTest::qWaitFor([this] { return window()->isConnected(); }, 3000))
                qInfo().noquote() << QStringLiteral("  started again without an instrument");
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
        if (m_retestPending && m_retestDone) {
            const QTreeView* tree = window()->findChild<QTreeView*>(QStringLiteral("treeView"));
            m_treeModel = tree ? tree->model() : nullptr;
            m_retestPending = false;
            m_retestDone = false;
        }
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
        if (text == QLatin1String("Start testing") && enabled == all && !testing)
            return QStringLiteral("idle");
        if (text == QLatin1String("Stop test") && enabled == 0)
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
                                     5000))
            fail(QStringLiteral("no instrument is connected, but the window is %1").arg(state()));
    }

    void checkRecordings()
    {
        const QMap<QString, qint64> sizes = recordingSizes();
        const bool testing = window()->comController()->containsModel(testModel);
        for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it) {
            const QString& file = it.key();
            const bool live = testing && QFileInfo(file) == QFileInfo(m_liveRecording);
            if (m_closedSizes.contains(file) && it.value() != m_closedSizes.value(file))
                fail(QStringLiteral("rows were added to '%1' after its Stop (%2 bytes, then %3)")
                         .arg(file)
                         .arg(m_closedSizes.value(file))
                         .arg(it.value()));
            if (!live && !m_closedSizes.contains(file))
                m_closedSizes.insert(file, it.value());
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

    // Which instrument the window holds now; one it let go of is read back as soon as it answers.
    void observeInstruments()
    {
        const int held = heldInstrument();
        for (int i = 0; i < 2; ++i) {
            Instrument& instrument = m_instruments[i];
            const bool nowHeld = held == i;
            if (nowHeld && !instrument.held) {
                const QStringList saved = m_saveAndRestore ? savedByWindow() : QStringList();
                if (instrument.pending && !instrument.told && !saved.isEmpty() && saved != instrument.expected)
                    fail(QStringLiteral("instrument %1 was taken again holding %2, not its own settings %3, and nobody "
                                        "said that they could not be restored")
                             .arg(instrument.name, saved.join(QLatin1Char(' ')), instrument.expected.join(QLatin1Char(' '))));
                instrument.pending = false;
                instrument.told = false;
                instrument.expected = saved;
            } else if (!nowHeld && instrument.held) {
                instrument.pending = m_saveAndRestore && !instrument.expected.isEmpty() && !instrument.told && instrument.alive;
            }
            instrument.held = nowHeld;
            if (instrument.pending && !instrument.held && quiet(instrument))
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
    void finish()
    {
        for (Instrument& instrument : m_instruments) {
            instrument.frozenUntil = 0;
            instrument.slowUntil = 0;
            instrument.restartAt = 0;
        }
        tick();
        if (!QTest::qWaitFor([this] { return !QApplication::activeModalWidget() && state() != QLatin1String("configuring"); },
                             30000)) {
            fail(QStringLiteral("the instrument answers again, but the window stays in '%1'").arg(state()));
            return;
        }
        checkAfterStep();
        if (state() == QLatin1String("testing")) {
            QTest::qWait(QApplication::doubleClickInterval() + 100);
            trigger("actionTest");
        }
        if (!window()->isConnected()) {
            trigger("actionReconnect");
            (void)QTest::qWaitFor([this] { return window()->isConnected(); }, 10000);
        }
        if (!window()->isConnected()) {
            QSignalSpy ended(window()->comConnector(), &gui::controller::ComConnector::searchFinished);
            trigger("actionSearchDevices");
            Step connectStep;
            connectStep.variant = 0;
            finishSearch(connectStep, ended);
            (void)QTest::qWaitFor([this] { return window()->isConnected(); }, 10000);
        }
        if (!window()->isConnected()) {
            fail(QStringLiteral("no instrument can be connected at the end"));
            return;
        }
        observeInstruments();
        Step start;
        start.kind = Kind::TestButton;
        start.variant = 50; // "New recording" when asked
        m_steps.append(start);
        m_stepIndex = int(m_steps.size()) - 1;
        const QString before = m_liveRecording;
        trigger("actionTest");
        if (!QTest::qWaitFor([&] { return m_liveRecording != before && QFileInfo(m_liveRecording).size() > 0
                                          && window()->comController()->containsModel(testModel); },
                             30000)) {
            fail(QStringLiteral("the instrument answers again, but no test runs (window: %1; boxes: %2)")
                     .arg(state(), m_boxes.mid(qMax(0, int(m_boxes.size()) - 3)).join(QStringLiteral(" | "))));
            return;
        }
        const qint64 first = QFileInfo(m_liveRecording).size();
        if (!QTest::qWaitFor([&] { return QFileInfo(m_liveRecording).size() > first; }, 20000)) {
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
        observeInstruments();
        QTest::qWait(300);
        observeInstruments();
        for (const Instrument& instrument : m_instruments)
            if (instrument.pending)
                fail(QStringLiteral("instrument %1 could not be read back after the program closed").arg(instrument.name));
    }

    quint64 m_seed;
    QList<Step> m_steps;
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
    QStringList m_boxes;
    QString m_failure;

    QString m_liveRecording;
    QMap<QString, qint64> m_closedSizes;
    QString m_treeParameters;
    QPointer<QAbstractItemModel> m_treeModel;
    bool m_retestPending = false;
    bool m_retestDone = false;
    // The operator has chosen to close the program.
    bool m_closing = false;
    // "Test running" asks whether to stop the test.
    bool m_questionOpen = false;
};

QString fatalLines(const QString& folder)
{
    QStringList lines;
    QDirIterator logs(folder, {QStringLiteral("qvn.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (!log.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains("[Fatal]"))
                lines << QString::fromUtf8(line);
    }
    return lines.join(QLatin1Char('\n'));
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

    void explore_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("steps");
        bool stepsGiven = false;
        const int steps = qEnvironmentVariableIntValue("DIDARAD_EXPLORER_STEPS", &stepsGiven);
        stepsGiven = stepsGiven && steps > 0;
        if (!qEnvironmentVariableIsSet("DIDARAD_EXPLORER_SEED")) {
            for (const Walk& walk : ciWalks)
                QTest::addRow("seed %llu", walk.seed) << walk.seed << (stepsGiven ? steps : walk.steps);
            return;
        }
        for (const QString& seed : qEnvironmentVariable("DIDARAD_EXPLORER_SEED").split(QLatin1Char(','), Qt::SkipEmptyParts))
            QTest::addRow("seed %s", qPrintable(seed.trimmed())) << seed.trimmed().toULongLong() << (stepsGiven ? steps : defaultSteps);
    }

    // One walk in a child process, which ends with the program's own exit code.
    void explore()
    {
        QFETCH(quint64, seed);
        QFETCH(int, steps);
        QTemporaryDir folder;
        QProcess walk;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(walkVariable), QStringLiteral("%1:%2").arg(seed).arg(steps));
        // The walk's home, log and sockets, kept for the report after it has ended.
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        walk.setProcessEnvironment(environment);
        walk.setProcessChannelMode(QProcess::MergedChannels);
        // Its own process group: simulators it leaves behind when it ends abruptly go with it. It
        // does not outlive this test either.
        walk.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        walk.start(QCoreApplication::applicationFilePath(), {QStringLiteral("walk")});
        QVERIFY(walk.waitForStarted(30000));
        const qint64 group = walk.processId();
        // Far more than a walk takes on a busy machine, and less than CI gives the test.
        const bool ended = walk.waitForFinished(60000 + steps * 15000);
        ::kill(pid_t(-group), SIGKILL);
        if (!ended)
            walk.waitForFinished(10000);
        const QString output = QString::fromLocal8Bit(walk.readAll());
        const bool passed = ended && walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 0;
        if (passed)
            return;

        QStringList report;
        report << QStringLiteral("the walk of seed %1 failed: %2")
                      .arg(seed)
                      .arg(!ended ? QStringLiteral("it did not end in time")
                           : walk.exitStatus() != QProcess::NormalExit ? QStringLiteral("the program crashed")
                                                                      : QStringLiteral("exit code %1").arg(walk.exitCode()));
        int lastStep = 0;
        // The walk's own lines: its steps, the boxes it answered and the window's state after each.
        const QString walkLine = QStringLiteral("TestExplorer::walk() ");
        for (const QString& line : output.split(QLatin1Char('\n'))) {
            const qsizetype at = line.indexOf(walkLine);
            if (line.startsWith(QLatin1String("QINFO")) && at >= 0) {
                const QString text = line.mid(at + walkLine.size());
                report << QStringLiteral("  ") + text;
                if (text.startsWith(QLatin1String("step ")))
                    lastStep = qMax(lastStep, text.mid(5).section(QLatin1Char(':'), 0, 0).toInt());
            } else if (line.contains(QLatin1String("FAIL!")) || line.contains(QLatin1String("  Loc:"))
                       || line.contains(QLatin1String("ERROR: ")) || line.contains(QLatin1String("SUMMARY: "))) {
                report << QStringLiteral("  ") + line.trimmed();
            }
        }
        const QString fatal = fatalLines(folder.path());
        if (!fatal.isEmpty())
            report << QStringLiteral("  the program's log: ") + fatal;
        report << QStringLiteral("replay: DIDARAD_EXPLORER_SEED=%1 DIDARAD_EXPLORER_STEPS=%2 %3 explore")
                      .arg(seed)
                      .arg(qMax(lastStep, 1))
                      .arg(QCoreApplication::applicationFilePath());
        QFAIL(qPrintable(report.join(QLatin1Char('\n'))));
    }

    // The walk itself, in the child process that "explore" starts.
    void walk()
    {
        const QString walk = qEnvironmentVariable(walkVariable);
        if (walk.isEmpty())
            QSKIP("walked in a child process of 'explore'");
        Explorer explorer(walk.section(QLatin1Char(':'), 0, 0).toULongLong(), walk.section(QLatin1Char(':'), 1, 1).toInt());
        const QString failure = explorer.run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QVN_GUITEST_MAIN_AS(TestExplorer, didarad::applicationInfo())
#include "test_explorer.moc"
