#include "tests/e2e/explorersessionend.h"

#include "tests/e2e/lab.h"

#include "didarad/src/program.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace explorer {

namespace {

// What an end of session may take beyond the restore's own limit: the test's end, the link's.
int sessionEndSlackMs()
{
    return 5000 * timeFactor();
}

// The program logs these as it takes a request, a signal as part of it, and once the moment has
// passed.
const QString requestTaken = QStringLiteral("] [Info] termination requested (");
const QString requestPart = QStringLiteral(" taken as part of the termination request");
const QString momentPassed = QStringLiteral("a further SIGTERM or SIGINT ends the program at once");

// The walk leaves the event loop with this where the program did not.
constexpr int notEnded = 77;

QString described(const QWidget* window)
{
    return QStringLiteral("'%1' (%2)").arg(window->windowTitle(), QString::fromLatin1(window->metaObject()->className()));
}

QStringList onScreen()
{
    QStringList windows;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            windows << described(widget);
    return windows;
}

// What the application's event loop shows of the program's end: its last window closed, the quit
// that follows at once, and windows shown once the main window had closed, which take that quit
// back.
class EndWatch : public QObject
{
public:
    explicit EndWatch(QWidget* window) : m_window(window)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::lastWindowClosed, this, [this] { lastWindowClosed = true; });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Quit && watched == qApp)
            quitAsked = true;
        else if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()
                 && m_window && !m_window->isVisible())
            shownAfter << described(static_cast<QWidget*>(watched));
        return false;
    }

    bool lastWindowClosed = false;
    bool quitAsked = false;
    QStringList shownAfter;

private:
    QPointer<QWidget> m_window;
};

} // namespace

void SessionEnd::arm(const Step& step)
{
    m_state = State();
    m_state.armed = true;
    m_state.requests = Requests(step.requests);
}

void SessionEnd::requestIn(int delayMs)
{
    if (m_state.sent)
        return;
    m_state.sent = true;
    QTimer::singleShot(delayMs, this, [this] { sendRequests(m_state.requests); });
}

// A window that closes is not yet a program that ends: one left on screen keeps it running, and so
// does one shown once the last had closed, where the program left it to Qt's own quit, which such
// a window takes back. The road runs in the program's own event loop, as main() runs the window.
bool SessionEnd::endsTheProgram(const Step& step, const std::function<void()>& road)
{
    if (QThread::currentThread()->loopLevel() > 0) {
        m_lab.fail(QStringLiteral("the end of a session was walked inside an event loop"));
        return false;
    }
    const QPointer<didarad::MainWindow> window = m_lab.window();
    const QString asked = QLatin1String(requestsNames[step.requests]);
    EndWatch watch(window);
    bool walked = false;
    bool closed = false;
    bool gaveUp = false;
    qint64 hiddenAt = -1;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, this, [&] {
        if (hiddenAt < 0 && m_state.requested && window && !window->isVisible())
            hiddenAt = m_lab.now();
        // The quit follows the last window at once; the walk's own checks may take a while after.
        if (gaveUp || hiddenAt < 0 || m_lab.now() - hiddenAt < sessionEndSlackMs() || (watch.quitAsked && !walked))
            return;
        gaveUp = true;
        QStringList why;
        if (const QStringList left = onScreen(); !left.isEmpty())
            why << QStringLiteral("on screen: %1").arg(left.join(QStringLiteral(", ")));
        if (!watch.shownAfter.isEmpty())
            why << QStringLiteral("shown after its window had closed: %1").arg(watch.shownAfter.join(QStringLiteral(", ")));
        why << (!watch.lastWindowClosed ? QStringLiteral("Qt never saw its last window close")
                : !watch.quitAsked      ? QStringLiteral("its last window closed, but the quit that follows was taken back")
                                        : QStringLiteral("it was asked to quit, but did not"));
        m_lab.fail(QStringLiteral("the program did not end after the end of the session (%1): its window closed %2 ms before; %3")
                       .arg(asked)
                       .arg(m_lab.now() - hiddenAt)
                       .arg(why.join(QStringLiteral("; "))));
        // Every event loop of the program ends with this one.
        QCoreApplication::exit(notEnded);
    });
    look.start();
    QObject walking;
    QTimer::singleShot(0, &walking, [&] {
        road();
        closed = closes(step);
        walked = true;
        if (!closed)
            QCoreApplication::exit(notEnded);
    });
    const int code = didarad::runEventLoop(*window);
    look.stop();
    if (!closed || gaveUp)
        return false;
    if (code != 0) {
        m_lab.fail(QStringLiteral("the program left its event loop with %1 after the end of the session (%2)").arg(code).arg(asked));
        return false;
    }
    if (const QStringList left = onScreen(); !left.isEmpty()) {
        m_lab.fail(QStringLiteral("the program ended after the end of the session (%1) with windows on screen: %2")
                       .arg(asked, left.join(QStringLiteral(", "))));
        return false;
    }
    return true;
}

// The program's handler has taken the request and closes the window unattended.
void SessionEnd::requestHeard()
{
    if (!m_state.armed) {
        m_lab.fail(QStringLiteral("the program took a termination request that nobody sent"));
        return;
    }
    m_state.requested = true;
    m_state.requestedAt = m_lab.now();
    // Boxes the request finds open are put away; they were not shown by it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            m_state.openAtRequest << box->windowTitle();
    qInfo().noquote() << QStringLiteral("  termination requested in '%1'").arg(m_lab.state());
    // The kernel merges a signal into the same one still pending: the second SIGHUP comes
    // once the first has been taken.
    if (m_state.requests == Requests::HupTwice)
        QTimer::singleShot(0, this, [] { ::kill(::getpid(), SIGHUP); });
}

// As the end of a session sends them, to the program (this process).
void SessionEnd::sendRequests(Requests requests)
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
        m_lab.hangHeldInstrument(12000);
        ::kill(::getpid(), SIGTERM);
        break;
    }
}

// Wherever the window waits as it closes (a restore's wait), the request is made again from
// there.
void SessionEnd::momentHasPassed()
{
    m_state.momentPassed = true;
    if (m_state.requests == Requests::AgainLater && !m_state.askedAgain)
        QTimer::singleShot(0, this, [this] {
            if (!m_state.askedAgain && m_lab.window() && m_lab.window()->isVisible())
                askAgain();
        });
}

// The window still closes once the moment of the first request has passed: asked again, the
// program ends at once, and this walk with it. Only a program that does not comes back here.
void SessionEnd::askAgain()
{
    m_state.askedAgain = true;
    qInfo().noquote() << askingAgain
            + QStringLiteral(" %1 ms after the first request, the window closing in '%2': the program must end at once")
                  .arg(m_lab.now() - m_state.requestedAt)
                  .arg(m_lab.state());
    ::kill(::getpid(), SIGTERM);
    const bool closed = QTest::qWaitFor([this] { return !m_lab.window()->isVisible(); },
                                        didarad::MainWindow::configurationWaitMs + sessionEndSlackMs());
    m_lab.fail(QStringLiteral("asked again (SIGTERM) once the moment of the first request had passed, the program did not "
                              "end at once: %1")
                   .arg(closed ? QStringLiteral("its window closed unattended") : QStringLiteral("it still runs")));
}

bool SessionEnd::closes(const Step& step)
{
    const int limit = didarad::MainWindow::configurationWaitMs + sessionEndSlackMs();
    const bool again = m_state.requests == Requests::AgainLater;
    const auto closed = [this, again] {
        if (!m_state.closed && m_state.requested && !m_lab.window()->isVisible()) {
            m_state.closed = true;
            m_state.closedAt = m_lab.now();
        }
        return m_state.closed || m_state.askedAgain;
    };
    const QString asked = QLatin1String(requestsNames[step.requests]);
    if (!QTest::qWaitFor(closed, step.delayMs + limit + e2e::comesWithinMs)) {
        m_lab.fail(QStringLiteral("the window did not close after the end of the session (%1)%2: '%3'")
                       .arg(asked, m_state.requested ? QString() : QStringLiteral(", which it never heard of"), m_lab.state()));
        return false;
    }
    // Asked again, the program did not end at once; that has been told.
    if (m_state.askedAgain)
        return false;
    const qint64 took = m_state.closedAt - m_state.requestedAt;
    qInfo().noquote() << QStringLiteral("  the window closed %1 ms after the end of the session%2")
                             .arg(took)
                             .arg(again ? QStringLiteral(", before anybody asked again") : QString());
    // The other signal of the pair comes as part of the request, however soon the window closed.
    const int parts = m_state.requests == Requests::TermAndHup || m_state.requests == Requests::HupTwice ? 1 : 0;
    if (parts > 0 && !QTest::qWaitFor([this, parts] { return m_state.parts >= parts; }, e2e::comesWithinMs))
        m_lab.fail(QStringLiteral("the program did not take the second signal of the end of the session (%1) as part of it")
                       .arg(asked));
    else if (m_state.parts > parts)
        m_lab.fail(QStringLiteral("the program took %1 signals as part of the end of the session (%2)").arg(m_state.parts).arg(asked));
    else if (!m_state.boxes.isEmpty())
        m_lab.fail(QStringLiteral("the end of the session (%1) showed a box, which nobody is there to answer: %2")
                       .arg(asked, m_state.boxes.join(QStringLiteral(" | "))));
    else if (took > limit)
        m_lab.fail(QStringLiteral("the window took %1 ms to close after the end of the session (%2), more than the "
                                  "restore's %3 ms and %4 ms")
                       .arg(took)
                       .arg(asked)
                       .arg(didarad::MainWindow::configurationWaitMs)
                       .arg(sessionEndSlackMs()));
    m_state.armed = false;
    return true;
}

void SessionEnd::boxShown(const QWidget* box)
{
    if (closingUnattended())
        m_state.boxes << QStringLiteral("'%1' (%2)").arg(box->windowTitle(), QString::fromLatin1(box->metaObject()->className()));
}

void SessionEnd::onLog(const QString& line)
{
    if (line.contains(requestTaken))
        requestHeard();
    else if (line.contains(requestPart))
        ++m_state.parts;
    else if (line.contains(momentPassed))
        momentHasPassed();
    // A box the unattended close dismissed has been shown all the same, unless it was open
    // before.
    static const QRegularExpression dismissed(QStringLiteral("nobody is there to answer the box '(.*?)': "));
    if (const QRegularExpressionMatch box = dismissed.match(line); box.hasMatch() && closingUnattended()
        && !m_state.openAtRequest.removeOne(box.captured(1)))
        m_state.boxes << line.section(QLatin1String("] "), 2).trimmed();
}

} // namespace explorer
