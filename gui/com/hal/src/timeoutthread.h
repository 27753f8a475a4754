#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

namespace gui::com {

// Raises the caller's flag when the time limit is up or finish() is called, whichever comes
// first. Always a local object of one timed operation, which calls finish() and joins it.
class TimeoutThread : public QThread
{
    Q_OBJECT

public:
    // Lowers the flag.
    TimeoutThread(unsigned long timeoutMs, std::atomic<bool>* flag);

    // Ends the wait at once (or makes a later run() end without waiting) and raises the flag.
    void finish();

protected:
    void run() override;

private:
    unsigned long m_timeoutMs;
    std::atomic<bool>* m_flag;
    QMutex m_mutex;
    QWaitCondition m_condition;
};

} // namespace gui::com
