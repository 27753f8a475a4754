/*
 * Turns the first of several competing signals into one outcome: the connected signals and the
 * timer all call end(), which keeps the first outcome and quits the loop, and wait() runs that
 * loop only while none has come.
 */
#include "gui/common/src/signalwait.h"

namespace gui::common {

SignalWait::SignalWait(int limitMs)
    : m_limitMs(limitMs)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] {
        // A limit of 2500 ms reads as 2.5 s.
        end(TimedOut, tr("no answer within %1 s").arg(m_limitMs / 1000.0, 0, 'g', 3));
    });
}

bool SignalWait::wait()
{
    if (m_outcome == Waiting) {
        m_timer.start(m_limitMs);
        m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Nothing of its own ended it: the thread's event loops were told to end.
        if (m_outcome == Waiting)
            end(Ended, tr("the program ends"));
    }
    return m_outcome == Signalled;
}

void SignalWait::end(Outcome outcome, const QString& reason)
{
    if (m_outcome != Waiting)
        return;
    m_outcome = outcome;
    m_reason = reason;
    m_timer.stop();
    m_loop.quit();
}

} // namespace gui::common
