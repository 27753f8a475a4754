#pragma once

#include <QTimer>
#include <functional>

namespace gui::view {

// Runs an action at most once per interval for a stream of requests: a request after a quiet
// interval runs it at once, the requests within an interval run it once when the interval ends.
// So a steady stream of records costs a view one refresh per interval, and the newest record
// shows within one interval. The action runs from the event loop and must not throw.
class RefreshThrottle
{
public:
    static constexpr int intervalMs = 100;

    explicit RefreshThrottle(std::function<void()> action);

    RefreshThrottle(const RefreshThrottle&) = delete;
    RefreshThrottle& operator=(const RefreshThrottle&) = delete;

    void request();
    // Drops a pending run; the next request runs at once.
    void cancel();

private:
    std::function<void()> m_action;
    QTimer m_timer;
    bool m_pending = false;
};

} // namespace gui::view
