/*
 * Limits how often an action runs: a request on an idle timer runs it and starts the interval,
 * later ones set a flag that the timeout turns into one run.
 */
#include "gui/view/model/src/refreshthrottle.h"

namespace gui::view {

RefreshThrottle::RefreshThrottle(std::function<void()> action)
    : m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (!m_pending)
            return;
        m_pending = false;
        // Started before the action, so that a request made by the action itself waits for the
        // next interval.
        m_timer.start();
        m_action();
    });
}

void RefreshThrottle::request()
{
    if (m_timer.isActive()) {
        m_pending = true;
        return;
    }
    m_timer.start();
    m_action();
}

void RefreshThrottle::cancel()
{
    m_pending = false;
    m_timer.stop();
}

} // namespace gui::view
