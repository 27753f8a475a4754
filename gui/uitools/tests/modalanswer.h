#pragma once

// Answering the modal windows a test makes the code open (message boxes, file dialogs, loaded
// dialogs run with exec()). Arm an answer before the call that opens the window; the answer
// waits for QApplication::activeModalWidget(), records what the window showed and answers it.
//
//     testsupport::ModalAnswer box(QMessageBox::Ok);        // presses Ok
//     window.startTest();                                    // blocks in the box until answered
//     QVERIFY(box.answered());
//     QCOMPARE(box.title(), "Device connection required");
//
// Several armed answers serve the windows in the order they were armed, nested ones included:
//     ModalAnswer file(testsupport::chooseFile(path));      // the file dialog
//     ModalAnswer replace(QMessageBox::Yes);                 // its "already exists" question
// Kinds of answer:
//     ModalAnswer(QMessageBox::StandardButton)  presses that standard button (of a QMessageBox or
//         of the window's QDialogButtonBox); a dialog without one is accepted for Ok, Yes, Save,
//         Open and Apply and rejected otherwise;
//     ModalAnswer(QString text)                 clicks the button with that text ("&" ignored),
//         e.g. ModalAnswer(QStringLiteral("Test again"));
//     ModalAnswer(std::function<void(QWidget*)>) hands the window to the action, which must close
//         it: fill fields through FormProxy, then accept(); chooseFile(path) is one such action.
// After the answer: answered(), title(), text() (a message box's text, an input dialog's label),
// className() ("QMessageBox", "QFileDialog", "QDialog", ...), buttonTexts(). wait() waits for
// windows opened later from the event loop (queued calls, timers). An answer that finds no such
// button fails the running test and rejects the window.
//
// Busy notices (gui::view::BusyInfo) and progress dialogs are never answered: they close by
// themselves. A modal window left open for 10 s with no answer armed fails the running test and is
// rejected, so a forgotten answer shows up as a failure, not as a hanging test (see guitestmain.h).
// Likewise a window that its answer left open for a minute. Once the running test has failed (a
// check inside an answer, or one in a slot while a window waits), every modal window is rejected
// as it shows: the test ends with its failure, not at the time limit of CI.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

namespace testsupport {

namespace modaldetail {

struct State
{
    std::function<void(QWidget*)> action;
    bool answered = false;
    QString className;
    QString title;
    QString text;
    QStringList buttonTexts;
};

inline QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

inline QList<QAbstractButton*> buttonsOf(QWidget* window)
{
    if (auto* box = qobject_cast<QMessageBox*>(window))
        return box->buttons();
    QList<QAbstractButton*> buttons;
    for (QDialogButtonBox* box : window->findChildren<QDialogButtonBox*>())
        buttons += box->buttons();
    return buttons;
}

inline void fail(QWidget* window, const QString& message)
{
    QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

inline void click(QWidget* window, QAbstractButton* button, const QString& what)
{
    if (!button || !button->isEnabled()) {
        fail(window, QStringLiteral("modal window '%1' has no enabled button %2").arg(window->windowTitle(), what));
        return;
    }
    button->click();
}

inline void pressStandardButton(QWidget* window, QMessageBox::StandardButton which)
{
    const QString what = QStringLiteral("0x%1").arg(uint(which), 0, 16);
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        click(window, box->button(which), what);
        return;
    }
    const QList<QDialogButtonBox*> boxes = window->findChildren<QDialogButtonBox*>();
    for (QDialogButtonBox* box : boxes) {
        if (QPushButton* button = box->button(QDialogButtonBox::StandardButton(int(which)))) {
            click(window, button, what);
            return;
        }
    }
    auto* dialog = qobject_cast<QDialog*>(window);
    if (!dialog) {
        fail(window, QStringLiteral("modal window '%1' is no dialog").arg(window->windowTitle()));
        return;
    }
    const bool accepting = which == QMessageBox::Ok || which == QMessageBox::Yes || which == QMessageBox::Save
        || which == QMessageBox::Open || which == QMessageBox::Apply;
    if (accepting)
        dialog->accept();
    else
        dialog->reject();
}

inline void clickButtonText(QWidget* window, const QString& text)
{
    QAbstractButton* found = nullptr;
    for (QAbstractButton* button : buttonsOf(window) + window->findChildren<QAbstractButton*>()) {
        if (withoutMnemonic(button->text()) == withoutMnemonic(text)) {
            found = button;
            break;
        }
    }
    click(window, found, QStringLiteral("'%1'").arg(text));
}

inline bool answerable(QWidget* window)
{
    return !window->inherits("gui::view::BusyInfo") && !qobject_cast<QProgressDialog*>(window);
}

// One per process: serves the armed answers in order and watches for forgotten ones.
class Dispatcher : public QObject
{
public:
    static Dispatcher* instance()
    {
        static QPointer<Dispatcher> dispatcher;
        if (!dispatcher)
            dispatcher = new Dispatcher(qApp);
        return dispatcher;
    }

    void arm(const std::shared_ptr<State>& state) { queue.push_back(state); }

    void disarm(const std::shared_ptr<State>& state)
    {
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (*it == state) {
                queue.erase(it);
                return;
            }
        }
    }

    static constexpr int watchdogMs = 10000;

private:
    explicit Dispatcher(QObject* parent)
        : QObject(parent)
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] { look(); });
        timer.start();
    }

    void look()
    {
        QWidget* window = QApplication::activeModalWidget();
        if (window && answerable(window) && QTest::currentTestFailed()) {
            closeAfterFailure(window);
            return;
        }
        if (window && answerable(window) && window->property(takenProperty).toBool()) {
            unanswered = nullptr;
            if (window->property(returnedProperty).toBool())
                watchLeftOpen(window);
            return;
        }
        leftOpen = nullptr;
        if (!window || !answerable(window)) {
            unanswered = nullptr;
            return;
        }
        if (queue.empty()) {
            watch(window);
            return;
        }
        unanswered = nullptr;
        std::shared_ptr<State> state = queue.front();
        queue.pop_front();
        window->setProperty(takenProperty, true);
        state->className = QString::fromLatin1(window->metaObject()->className());
        state->title = window->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(window))
            state->text = box->text();
        else if (auto* input = qobject_cast<QInputDialog*>(window))
            state->text = input->labelText();
        for (QAbstractButton* button : buttonsOf(window))
            state->buttonTexts.append(withoutMnemonic(button->text()));
        state->answered = true;
        // Answered from the event loop, not from this timer: a timer does not fire again while
        // its own handler runs, and the answer may open the next modal window.
        QPointer<QWidget> guarded(window);
        QMetaObject::invokeMethod(
            this,
            [guarded, state] {
                if (guarded)
                    state->action(guarded);
                if (guarded)
                    guarded->setProperty(returnedProperty, true);
            },
            Qt::QueuedConnection);
    }

    void watch(QWidget* window)
    {
        if (window != unanswered) {
            unanswered = window;
            openFor.start();
            return;
        }
        if (openFor.elapsed() < watchdogMs)
            return;
        unanswered = nullptr;
        window->setProperty(takenProperty, true);
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(window))
            text = box->text();
        fail(window, QStringLiteral("unanswered modal %1 '%2': '%3'")
                         .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle(), text));
    }

    // An answer may keep its window open a while (a dialog closed by a timer of its own), but
    // not for good.
    void watchLeftOpen(QWidget* window)
    {
        if (window != leftOpen) {
            leftOpen = window;
            leftOpenFor.start();
            return;
        }
        if (leftOpenFor.elapsed() < leftOpenMs)
            return;
        leftOpen = nullptr;
        fail(window, QStringLiteral("modal %1 '%2' stays open after its answer")
                         .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle()));
    }

    // Nothing answers the rest of a failed test: each window goes as Escape would close it.
    static void closeAfterFailure(QWidget* window)
    {
        qInfo().noquote() << QStringLiteral("closing modal %1 '%2' of a failed test")
                                 .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
        window->setProperty(takenProperty, true);
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }

    static constexpr const char* takenProperty = "_testsupport_answered";
    static constexpr const char* returnedProperty = "_testsupport_answer_returned";
    static constexpr int leftOpenMs = 60000;
    std::deque<std::shared_ptr<State>> queue;
    QTimer timer;
    QPointer<QWidget> unanswered;
    QElapsedTimer openFor;
    QPointer<QWidget> leftOpen;
    QElapsedTimer leftOpenFor;
};

} // namespace modaldetail

class ModalAnswer
{
public:
    explicit ModalAnswer(QMessageBox::StandardButton button)
        : ModalAnswer([button](QWidget* window) { modaldetail::pressStandardButton(window, button); })
    {
    }

    explicit ModalAnswer(const QString& buttonText)
        : ModalAnswer([buttonText](QWidget* window) { modaldetail::clickButtonText(window, buttonText); })
    {
    }

    explicit ModalAnswer(const char* buttonText)
        : ModalAnswer(QString::fromUtf8(buttonText))
    {
    }

    explicit ModalAnswer(std::function<void(QWidget*)> action)
        : state(std::make_shared<modaldetail::State>())
    {
        state->action = std::move(action);
        modaldetail::Dispatcher::instance()->arm(state);
    }

    ~ModalAnswer() { modaldetail::Dispatcher::instance()->disarm(state); }

    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool answered() const { return state->answered; }
    // Lets the event loop run until the window has come and been answered; the bound is for a
    // window that never comes, however busy the machine.
    bool wait(int timeoutMs = 60000) const
    {
        return QTest::qWaitFor([this] { return answered(); }, timeoutMs);
    }

    const QString& className() const { return state->className; }
    const QString& title() const { return state->title; }
    const QString& text() const { return state->text; }
    const QStringList& buttonTexts() const { return state->buttonTexts; }

private:
    std::shared_ptr<modaldetail::State> state;
};

// For a file dialog: chooses the path and accepts; an empty path cancels.
inline std::function<void(QWidget*)> chooseFile(const QString& path)
{
    return [path](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) {
            modaldetail::fail(window, QStringLiteral("expected a file dialog, got '%1'").arg(window->windowTitle()));
            return;
        }
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // selectFile() leaves the name field alone while it has the focus.
        if (QWidget* focus = dialog->focusWidget())
            focus->clearFocus();
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept() checks the name and may ask
    };
}

// Starts watching for modal windows that no answer was armed for.
inline void watchModalWindows()
{
    modaldetail::Dispatcher::instance();
}

} // namespace testsupport
