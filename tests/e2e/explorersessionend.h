#pragma once

// The end of a session, through the program's own handling of the requests: the signals as a
// stopping session or a closed terminal sends them, and what must hold then: the window closes
// within the restore's own limit and a few seconds and shows no box; the program ends, as it
// leaves the application's event loop once its last window has closed, with none left on screen;
// signals that come with the request are taken as part of it; asked again once the window still
// closes past that moment, the program ends at once.
#include "tests/e2e/explorerlab.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace explorer {

// What the walk prints as it asks again; the program must end at once by it.
inline const QString askingAgain = QStringLiteral("  asking again: SIGTERM");

class SessionEnd : public QObject
{
public:
    explicit SessionEnd(Lab& lab) : m_lab(lab) {}

    // The step ends the session, with its signals; nothing is sent yet.
    void arm(const Step& step);
    // The step's signals go to the program (this process) in `delayMs`, once a step.
    void requestIn(int delayMs);
    bool requestSent() const { return m_state.sent; }
    // Walks the road of the armed step, which ends the session, as the program runs: in the
    // application's event loop, which it must leave once its window has closed. False when the
    // walk cannot go on with a program started again; the reason has been told.
    bool endsTheProgram(const Step& step, const std::function<void()>& road);

    // The program has taken the request and its window closes, unattended.
    bool closingUnattended() const { return m_state.requested && !m_state.closed; }
    // A box the program showed; while it closes unattended, nobody is there to answer it.
    void boxShown(const QWidget* box);

    // The program's log line, while a window runs.
    void onLog(const QString& line);

private:
    // Waits for the window to close and judges how it closed. False when the walk cannot go on
    // with a program started again: the window stayed, or asked again, the program did not end at
    // once; either has been told.
    bool closes(const Step& step);
    void requestHeard();
    void sendRequests(Requests requests);
    void momentHasPassed();
    void askAgain();

    struct State
    {
        // This step ends the session, with these signals.
        bool armed = false;
        Requests requests = Requests::Term;
        bool sent = false;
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

    Lab& m_lab;
    State m_state;
};

} // namespace explorer
