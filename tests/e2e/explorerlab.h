#pragma once

// What every part of a walk shares: its plan and the step under way, the two instruments and
// what they do by themselves, the program's window, the recordings' folder and the first failure.
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/com/tests/simulatorprocess.h"
#include "tests/e2e/explorerplan.h"

#include "gui/com/hal/src/iconnectionparameters.h"

#include <QAction>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace explorer {

// What the stress check multiplies every time limit by on a loaded machine.
int timeFactor();

// Words that tell the operator, in either language, that an instrument's own settings may not
// come back; in a box, or in the log of an unattended close.
bool saysNotRestored(const QString& text);

// A text of the window as the operator reads it, in the language of the walk.
QString windowText(const char* text);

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

class Lab
{
public:
    Lab(quint64 seed, int count);

    // The clock of the instruments' own behaviour starts with the walk.
    void startClock() { m_clock.start(); }
    qint64 now() const { return m_clock.elapsed(); }

    // The first failure is the walk's verdict; empty while every check holds.
    void fail(const QString& message);
    const QString& failure() const { return m_failure; }

    // The step under way; a plain wait past the last one.
    Step step() const { return steps.value(stepIndex); }

    // The program's last log lines, for the report of a failed walk.
    void keepLogLine(const QString& line);
    const QStringList& logTail() const { return m_logTail; }

    didarad::MainWindow* window() const { return shown ? shown->window.get() : nullptr; }
    QAction* action(const char* name) const { return window()->findChild<QAction*>(QLatin1String(name)); }
    // As from the event loop: what the action left to be deleted goes before the next one.
    void trigger(const char* name);

    int instrumentOn(const gui::com::IConnectionParameters* parameters) const;
    // The instrument on the window's link; while a broken link is being given up (its worker has
    // ended, the window has not heard yet) the one it was.
    int heldInstrument() const;
    // The instrument a step of the plan is about.
    Instrument& target(const Step& step);
    // Answers at once: neither hangs, answers slowly nor has gone.
    bool quiet(const Instrument& instrument) const;

    // "idle", "configuring" or "testing" as the controls show it, else what they show.
    QString state() const;

    // The instruments' own behaviour, by the wall clock: hangs, slowness and comebacks.
    void tick();
    // The instrument on the window's link hangs for at least this long from now.
    void hangHeldInstrument(int durationMs);

    const quint64 seed;
    const Plan plan;
    // The plan's steps, and the last test and close the walk appends.
    QList<Step> steps;
    int stepIndex = 0;
    QTemporaryDir data;
    Instrument instruments[2];
    bool saveAndRestore = true;
    std::unique_ptr<testsupport::ShownWindow> shown;

    // The operator has chosen to close the program.
    bool closing = false;
    // The walk's steps are done: the instruments answer again, and a last test runs.
    bool finishing = false;
    // "Test running" asks whether to stop the test.
    bool questionOpen = false;

private:
    void watchModalWindow();

    QElapsedTimer m_clock;
    QString m_failure;
    QStringList m_logTail;
    // The modal window on top, and since when.
    QPointer<QWidget> m_modal;
    qint64 m_modalSince = 0;
};

} // namespace explorer
