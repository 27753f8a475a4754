/*
 * Drives the two simulated instruments by a common clock and answers questions about the window
 * that the other parts of a walk share. tick, which has to be called repeatedly, turns the times
 * stored in each instrument into freezing, thawing and restarting, and also ends modal windows
 * that stay too long. Which instrument is connected is derived from the window's link, with the
 * held flags as a fallback while a link breaks down. The text returned by state is built from the
 * actions, the test button and the registered test model together, so a disagreement among them
 * shows.
 */
#include "tests/e2e/explorerlab.h"

#include "tests/e2e/lab.h"

#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/controller/src/comcontroller.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>

namespace explorer {

namespace {

// Enabled exactly while no test runs or is being configured.
const char* const idleActions[] = {"actionEnterTestInformation", "actionConfigure", "actionGenerateProtocol",
                                   "actionReconnect", "actionDisconnect", "actionSearchDevices",
                                   "actionNew", "actionLoad", "actionSave", "actionSaveAs"};

} // namespace

// A variable that is unset or not a number reads as 0, and qMax turns this and negative values
// into 1; 3 stays 3.
int timeFactor()
{
    return qMax(1, qEnvironmentVariableIntValue("QVN_TEST_TIMEOUT_FACTOR"));
}

bool saysNotRestored(const QString& text)
{
    static const QRegularExpression words(
        QStringLiteral("not (be )?restored|could not be restored|restoring the instrument configuration failed|"
                       "nicht wiederhergestellt"),
        QRegularExpression::CaseInsensitiveOption);
    return words.match(text).hasMatch();
}

QString windowText(const char* text)
{
    // Drops the mnemonic marks, so "&Stop test" is compared as "Stop test" before translation into
    // the walk's language is taken into account.
    return QCoreApplication::translate("didarad::MainWindow", text).remove(QLatin1Char('&'));
}

// steps is a changeable copy of the constant plan's steps, so plan must stay declared before it.
// The qualified name is needed because the member plan hides the function.
Lab::Lab(quint64 seed, int count) : seed(seed), plan(explorer::plan(seed, count)), steps(plan.steps) {}

void Lab::fail(const QString& message)
{
    // Later failures are often consequences of the first, so they do not replace it.
    if (m_failure.isEmpty())
        m_failure = message;
}

void Lab::keepLogLine(const QString& line)
{
    m_logTail << line.trimmed();
    while (m_logTail.size() > 30)
        m_logTail.removeFirst();
}

void Lab::trigger(const char* name)
{
    if (QAction* found = action(name))
        found->trigger();
    else
        fail(QStringLiteral("the main window has no action %1").arg(QLatin1String(name)));
    // Objects given to deleteLater would otherwise wait until control returns to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int Lab::instrumentOn(const gui::com::IConnectionParameters* parameters) const
{
    // Null and parameters of another connection type both give a null pointer here, and the result
    // is -1.
    const auto* serial = dynamic_cast<const gui::com::ConnectionParametersRS232*>(parameters);
    for (int i = 0; i < 2; ++i)
        if (serial && serial->interface() == instruments[i].path)
            return i;
    return -1;
}

int Lab::heldInstrument() const
{
    gui::controller::ComController* controller = window() ? window()->comController() : nullptr;
    if (!controller || !controller->isConnected())
        return -1;
    try {
        return instrumentOn(&controller->connectionParameters());
    } catch (const std::exception&) {
        // The link's parameters may be unavailable while it is being given up, so the instrument
        // last reported as held is the answer.
        for (int i = 0; i < 2; ++i)
            if (instruments[i].held)
                return i;
    }
    return -1;
}

Instrument& Lab::target(const Step& step)
{
    const int held = heldInstrument();
    // With instrument 1 on the link, which 0 means 1 and which 1 means 0. With none on the link,
    // instrument 0 stands in for the connected one.
    const int connected = held < 0 ? 0 : held;
    return instruments[step.which == 0 ? connected : 1 - connected];
}

bool Lab::quiet(const Instrument& instrument) const
{
    return instrument.alive && now() >= instrument.frozenUntil && now() >= instrument.slowUntil;
}

// A window that nobody can close keeps the operator out for good: one that stays over a minute is
// closed, after its name has been noted.
void Lab::watchModalWindow()
{
    QWidget* modal = QApplication::activeModalWidget();
    // A different window, or none, restarts the time measurement.
    if (modal != m_modal) {
        m_modal = modal;
        m_modalSince = now();
        return;
    }
    if (!modal || now() - m_modalSince < e2e::comesWithinMs)
        return;
    fail(QStringLiteral("a window stays open for over a minute: '%1' (%2)")
             .arg(modal->windowTitle(), QString::fromLatin1(modal->metaObject()->className())));
    // Forgetting the window gives it a full new period if it survives the attempt to close it.
    m_modal = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

void Lab::tick()
{
    watchModalWindow();
    for (Instrument& instrument : instruments) {
        if (!instrument.alive) {
            if (now() < instrument.restartAt)
                continue;
            // Switched on again: a fresh instrument with the simulator's own settings.
            instrument.alive = instrument.simulator.restart();
            // The new process has not been frozen. If the restart failed, alive stays false and
            // the next tick tries again.
            instrument.stopped = false;
            if (!instrument.alive)
                fail(QStringLiteral("simulator %1 did not start again").arg(instrument.name));
            continue;
        }
        // Slowness is made of alternating stretches of 150 ms: at 300 ms the quotient is 2 and the
        // process stops, at 450 ms it is 3 and it runs.
        const bool slowPhase = now() < instrument.slowUntil && (now() / 150) % 2 == 0;
        const bool stop = now() < instrument.frozenUntil || slowPhase;
        // Signals the process only on a change, not on each tick.
        if (stop != instrument.stopped) {
            if (stop)
                instrument.simulator.freeze();
            else
                instrument.simulator.thaw();
            instrument.stopped = stop;
        }
    }
}

void Lab::hangHeldInstrument(int durationMs)
{
    if (const int held = heldInstrument(); held >= 0) {
        // A longer hang already set is not shortened: with an end at 9000, a call at 2000 for 3000
        // ms leaves 9000. The tick then applies it at once.
        instruments[held].frozenUntil = qMax(instruments[held].frozenUntil, now() + durationMs);
        tick();
    }
}

QString Lab::state() const
{
    const bool testing = window()->comController()->containsModel(e2e::testModel);
    const QString text = action("actionTest")->text().remove(QLatin1Char('&'));
    const auto* button = window()->findChild<QPushButton*>(QStringLiteral("testButton"));
    int enabled = 0;
    for (const char* name : idleActions)
        enabled += action(name)->isEnabled() ? 1 : 0;
    const int all = int(std::size(idleActions));
    // Both texts are compared unstripped, before the action's text alone is used to tell the
    // state.
    if (button && button->text() != action("actionTest")->text())
        return QStringLiteral("button '%1' but action '%2'").arg(button->text(), action("actionTest")->text());
    if (text == windowText("&Start testing") && enabled == all && !testing)
        return QStringLiteral("idle");
    // The controls look alike while configuring and testing; the registered test model tells them
    // apart.
    if (text == windowText("&Stop test") && enabled == 0)
        return testing ? QStringLiteral("testing") : QStringLiteral("configuring");
    return QStringLiteral("mixed: action '%1', %2 of %3 idle actions enabled, %4")
        .arg(text)
        .arg(enabled)
        .arg(all)
        .arg(testing ? QStringLiteral("test model registered") : QStringLiteral("no test model"));
}

} // namespace explorer
