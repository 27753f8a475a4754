#include "gui/com/hal/src/timeoutthread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

namespace gui::com {

TimeoutThread::TimeoutThread(unsigned long timeoutMs, std::atomic<bool>* flag)
    : m_timeoutMs(timeoutMs), m_flag(flag)
{
    m_flag->store(false);
}

void TimeoutThread::run()
{
    QMutexLocker locker(&m_mutex);
    const QDeadlineTimer deadline(static_cast<qint64>(m_timeoutMs));
    // Loop against spurious wake-ups; finish() raises the flag before it wakes us.
    while (!m_flag->load() && !deadline.hasExpired())
        m_condition.wait(&m_mutex, deadline);
    m_flag->store(true);
}

void TimeoutThread::finish()
{
    QMutexLocker locker(&m_mutex);
    m_flag->store(true);
    m_condition.wakeAll();
}

} // namespace gui::com
