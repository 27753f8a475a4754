#pragma once

#include "gui/common/src/errormessage.h"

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
//
// Once the program's event loop has been told to end (QCoreApplication::exit), a wait ends as it
// is (Ended), and every later one at once: nothing it waits for can come any more, so whoever
// waits gives up instead of waiting again.
class SignalWait
{
    Q_DECLARE_TR_FUNCTIONS(gui::common::SignalWait)

public:
    enum Outcome { Waiting, Signalled, Aborted, TimedOut, Ended };

    explicit SignalWait(int limitMs);

    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;

    template <typename Sender, typename Signal>
    void succeedOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this] { end(Signalled, QString()); });
    }

    // The awaited signal counts only when the condition holds as it comes.
    template <typename Sender, typename Signal, typename Condition>
    void succeedOn(const Sender* sender, Signal signal, Condition condition)
    {
        QObject::connect(sender, signal, &m_context, [this, condition] {
            if (condition())
                end(Signalled, QString());
        });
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
    // Empty after the awaited signal; the abort's reason, "no answer within %1 s" or "the program
    // ends".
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

// Thrown where a wait was given up because the program ends (SignalWait::Ended): nothing failed,
// and the one that gave up has said so in the log; whoever catches it adds nothing.
class WaitGivenUp : public base::ErrorMessage
{
public:
    using base::ErrorMessage::ErrorMessage;
};

} // namespace gui::common

#define THROW_WAIT_GIVEN_UP(message)                                                                             \
    throw ::gui::common::WaitGivenUp(::base::shortFileName(__FILE__), __LINE__, ::base::messageText(message))
