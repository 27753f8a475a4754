#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>

namespace gui::common {

// Waits in a local event loop that holds back user input until the awaited signal comes, an
// abort signal comes or the time limit passes, and says which. Whatever comes first counts,
// also before wait() is called: connect the signals, then start the work, then wait.
//
//     SignalWait wait(10000);
//     wait.succeedOn(model, &ConfigurationModel::saveComplete);
//     wait.abortOn(controller, &ComController::connectionLost, tr("the connection was lost"));
//     model->saveConfiguration();
//     if (!wait.wait())
//         report(wait.reason());
class SignalWait
{
    Q_DECLARE_TR_FUNCTIONS(gui::common::SignalWait)

public:
    enum Outcome { Waiting, Signalled, Aborted, TimedOut };

    explicit SignalWait(int limitMs);

    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;

    template <typename Sender, typename Signal>
    void succeedOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this] { end(Signalled, QString()); });
    }

    // Also for QObject::destroyed: a sender that goes cannot send the awaited signal any more.
    template <typename Sender, typename Signal>
    void abortOn(const Sender* sender, Signal signal, const QString& reason)
    {
        QObject::connect(sender, signal, &m_context, [this, reason] { end(Aborted, reason); });
    }

    // True when the awaited signal came. Returns at once when the wait has ended already.
    bool wait();

    Outcome outcome() const { return m_outcome; }
    // Empty after the awaited signal; the abort's reason, or "no answer within %1 s".
    const QString& reason() const { return m_reason; }

private:
    void end(Outcome outcome, const QString& reason);

    QObject m_context;
    QEventLoop m_loop;
    QTimer m_timer;
    int m_limitMs;
    Outcome m_outcome = Waiting;
    QString m_reason;
};

} // namespace gui::common
