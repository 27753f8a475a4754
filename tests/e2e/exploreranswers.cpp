/*
 * Stands in for the operator at the windows the program opens: an armed answer catches a window,
 * arms its successor, and answer() passes the window to the handler for its kind. Handlers choose
 * partly from the current step's kind, option and variant, and partly from random draws that
 * beginStep() seeds afresh from the walk's seed and the step's index. arm() has to run once before
 * the first window, and beginStep() before the windows of each step. Some answers come later, from
 * timers tied to the window, so a handler may return while its window is still open. What a box or
 * field shows wrongly is reported through the shared lab, and the walk goes on.
 */
#include "tests/e2e/exploreranswers.h"

#include "tests/e2e/lab.h"

#include "didarad/model/src/testdetails.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <array>
#include <utility>

using testsupport::ModalAnswer;

namespace explorer {

namespace {

// What a box must never show the operator, beyond what every end-to-end test looks for.
const QRegularExpression& moreInternals()
{
    static const QRegularExpression pattern(QStringLiteral(R"(non-default state|unknown model|!\?)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Each alone, a control character, a vertical tab and a noncharacter among them.
QString withCharactersXmlCannotHold(const QString& text)
{
    QString mixed;
    const char16_t forbidden[] = {0x1, 0xB, 0xFFFE, 0x1B, 0xFFFF, 0x8};
    // A forbidden character follows each even position, so none stands first and no two touch.
    // "Kettle K7" has nine characters and takes five, from 0x1 to 0xFFFF; only a text of eleven or
    // more reaches 0x8.
    for (qsizetype i = 0; i < text.size(); ++i) {
        mixed += text.at(i);
        if (i % 2 == 0)
            mixed += QChar(forbidden[(i / 2) % std::size(forbidden)]);
    }
    return mixed;
}

// Characters below U+0020 and above U+FFFD by their numbers, as C++ writes them.
QString escaped(const QString& text)
{
    QString shown;
    for (const QChar c : text)
        shown += c.unicode() < 0x20 || c.unicode() > 0xFFFD ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                                            : QString(c);
    return shown;
}

} // namespace

void Answers::arm()
{
    // The successor is armed before this window is answered, because answering can open another
    // window before it returns, as a file dialog does when it asks about replacing a file.
    m_answers.push_back(std::make_unique<ModalAnswer>([this](QWidget* box) {
        arm();
        answer(box);
    }));
    // Trimmed from the front and only above eight, so the answer whose callback is running now,
    // second from the end, is not destroyed while it still executes.
    while (m_answers.size() > 8 && m_answers.front()->answered())
        m_answers.erase(m_answers.begin());
}

void Answers::answer(QWidget* box)
{
    ++m_windowsAnswered;
    const QString title = box->windowTitle();
    m_sessionEnd.boxShown(box);
    // A window left open gets no button press here. Only the ranges window goes on to its handler,
    // which then leaves out the timer that would close it.
    if (leavesOpen(box)) {
        qInfo().noquote() << QStringLiteral("  left open: '%1'").arg(title);
        m_sessionEnd.requestIn(m_lab.step().durationMs);
        // The ranges may still be changed meanwhile.
        if (!box->findChild<QWidget*>(QStringLiteral("rangesForm")))
            return;
    }
    // Message boxes and file dialogs are QDialogs too, so they have to be recognised before the
    // general cast further down.
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        answerMessage(message);
        return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(box)) {
        answerFileDialog(files);
        return;
    }
    // Null for a window that is no QDialog. The program's own dialogs are told apart by the object
    // name of a child widget, not by their title.
    auto* dialog = qobject_cast<QDialog*>(box);
    if (dialog && box->findChild<QTabWidget*>(QStringLiteral("testDetailsTabs"))) {
        answerTestInformation(dialog);
        return;
    }
    if (dialog && box->findChild<QWidget*>(QStringLiteral("rangesForm"))) {
        answerRanges(dialog);
        return;
    }
    // The window is closed even after the failure, since a modal window left standing would hold
    // up the rest of the walk.
    m_lab.fail(QStringLiteral("an unexpected window '%1' (%2)").arg(title, QString::fromLatin1(box->metaObject()->className())));
    if (dialog)
        dialog->reject();
    else
        box->close();
}

// The window of the measuring ranges that the step leaves open until the session ends.
bool Answers::leavesOpen(const QWidget* window) const
{
    const Step& step = m_lab.step();
    if (step.kind != Kind::Ranges)
        return false;
    // For ShuntTestInformation the shunt question itself does not match here; answerMessage() says
    // Yes to it, and the test information that appears is the window left open.
    switch (LeftOpen(step.leftOpen)) {
    case LeftOpen::None:
        break;
    case LeftOpen::ShuntQuestion:
        return qobject_cast<const QMessageBox*>(window) && window->windowTitle() == windowText("Please configure shunt");
    case LeftOpen::ShuntTestInformation:
        return window->findChild<QTabWidget*>(QStringLiteral("testDetailsTabs")) != nullptr;
    case LeftOpen::RangesDialog:
        return window->findChild<QWidget*>(QStringLiteral("rangesForm")) != nullptr;
    }
    return false;
}

void Answers::answerMessage(QMessageBox* box)
{
    const QString title = box->windowTitle();
    const QString text = box->text();
    m_boxes << QStringLiteral("%1: %2").arg(title, text.simplified());
    qInfo().noquote() << QStringLiteral("  box '%1': %2").arg(title, text.simplified().left(200));
    // The question of a file dialog, Qt's own words, begins with the file name the operator chose.
    const bool fileDialogs = qobject_cast<QFileDialog*>(box->parentWidget()) != nullptr;
    for (const QString& shown : {text, box->informativeText()})
        if ((!fileDialogs && !e2e::internalText(shown).isEmpty()) || moreInternals().match(shown).hasMatch())
            m_lab.fail(QStringLiteral("a box shows internals: '%1': '%2'").arg(title, text));
    // An empty name put between single quotes leaves two quotes side by side.
    if (text.contains(QLatin1String("''")))
        m_lab.fail(QStringLiteral("a box names nothing: '%1': '%2'").arg(title, text));
    m_judge.noteWhatTheOperatorIsTold(title, text);

    const Step& step = m_lab.step();
    // Button texts may carry a mnemonic mark, so "&Abort" has to match "Abort". Null when no
    // button fits, which leads to the fallback at the end.
    const auto byText = [box](const QString& wanted) -> QAbstractButton* {
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == wanted)
                return button;
        return nullptr;
    };
    // The order of the branches matters: questions known by their title come before the general
    // ones known by their buttons, or a "Test running" box would be answered as an ordinary Yes or
    // No.
    QAbstractButton* choice = nullptr;
    if (title == windowText("Test again or new recording")) {
        if (step.kind == Kind::TestAgain)
            choice = byText(windowText("Test again"));
        else if (step.variant % 100 < 15)
            choice = byText(windowText("Abort"));
        else
            choice = byText(windowText("New recording"));
    } else if (title == windowText("Test running")) {
        // Thought over for a while, as an operator does: the test goes on meanwhile, but
        // nothing new may start.
        const bool yes = step.kind == Kind::CloseYes || (step.kind != Kind::CloseNo && m_boxRandom.chance(60));
        // CloseYes always agrees and CloseNo never does; other steps draw. The guarded pointer
        // turns null should the button be gone when the timer fires.
        QPointer<QAbstractButton> button = box->button(yes ? QMessageBox::Yes : QMessageBox::No);
        m_lab.questionOpen = true;
        QTimer::singleShot(m_boxRandom.pick(std::array<int, 3>{0, 400, 1500}), box, [this, button, yes] {
            m_lab.questionOpen = false;
            // Set before the click, because the click may bring up the question about saving,
            // which reads this flag to rule out Cancel.
            m_lab.closing = yes && m_lab.step().kind == Kind::CloseYes;
            if (button)
                button->click();
        });
        // Without this return the choice would still be null, and the fallback below would press a
        // button at once instead of after the pause.
        return;
    } else if (title == windowText("Connection to the instrument lost") && m_lossAnswer) {
        ++m_lossBoxes;
        choice = box->button(*m_lossAnswer == AfterLoss::Retry ? QMessageBox::Retry : QMessageBox::Close);
        // The prepared answer serves one box. A further lost link in the same step falls to the
        // drawn Retry branch below.
        m_lossAnswer.reset();
    } else if (box->button(QMessageBox::Save) && box->button(QMessageBox::Discard)) {
        // Changed test information before the recording goes: an operator who closes the
        // program, or starts the walk's last test, means it.
        const bool closing = step.kind == Kind::CloseYes || m_lab.closing || m_lab.finishing;
        // With two outcomes the pick is 0 or 1, Save or Discard; Cancel needs a 2, possible only
        // when nothing is closing.
        const int pick = m_boxRandom.below(closing ? 2 : 3);
        choice = box->button(pick == 0 ? QMessageBox::Save : pick == 1 ? QMessageBox::Discard : QMessageBox::Cancel);
    } else if (box->button(QMessageBox::Retry)) {
        if (title == windowText("Connection to the instrument lost"))
            ++m_lossBoxes;
        // Not for ever: an instrument that stays away is given up.
        const bool retry = m_retries < 2 && m_boxRandom.chance(35);
        m_retries = retry ? m_retries + 1 : 0;
        if (retry)
            choice = box->button(QMessageBox::Retry);
        else
            choice = box->button(QMessageBox::Abort) ? box->button(QMessageBox::Abort) : box->button(QMessageBox::Close);
    } else if (title == windowText("Please configure shunt") && LeftOpen(step.leftOpen) == LeftOpen::ShuntTestInformation) {
        choice = box->button(QMessageBox::Yes);
    } else if (box->button(QMessageBox::Yes) && box->button(QMessageBox::No)) {
        // A file dialog asks whether to replace the file the operator chose: mostly meant.
        const int yes = qobject_cast<QFileDialog*>(box->parentWidget()) ? 70 : 30;
        choice = box->button(m_boxRandom.chance(yes) ? QMessageBox::Yes : QMessageBox::No);
    }
    // The escape button comes first, being the way out of a box that no branch above has an answer
    // for.
    if (!choice)
        choice = box->escapeButton() ? box->escapeButton() : box->defaultButton();
    if (!choice && !box->buttons().isEmpty())
        choice = box->buttons().constFirst();
    if (!choice) {
        m_lab.fail(QStringLiteral("a box without a button: '%1'").arg(title));
        // With nothing to click, rejecting is what ends the box.
        box->reject();
        return;
    }
    choice->click();
}

void Answers::answerTestInformation(QDialog* dialog)
{
    e2e::DialogHand hand(dialog);
    const Step& step = m_lab.step();
    // 0 switches the power limit, 1 enters a model, 2 cancels: variant 7 gives 1. When the dialog
    // appears in another kind of step, it is cancelled.
    const int change = step.kind == Kind::TestInformation ? step.variant % 3 : 2;
    if (change == 0) {
        // Picks the limit that is not set now, so that pressing OK really changes the test
        // information.
        const QString limit = m_lab.window()->testDetails().testParameters.regulationLimit == didarad::common::EuP2013
            ? QStringLiteral("EuP 2010")
            : QStringLiteral("EuP 2013");
        if (!hand.choose(QStringLiteral("powerLimitComboBox"), limit))
            m_lab.fail(QStringLiteral("the test information offers no power limit '%1'").arg(limit));
    } else if (change == 1) {
        const QString model = QStringLiteral("Kettle K%1").arg(m_lab.stepIndex);
        // Holds each field with the text it should show in the end, without the forbidden
        // characters; the check below runs over this list however the text was entered.
        QList<std::pair<QString, QString>> meant{{QStringLiteral("modelEdit"), model}};
        switch (xmlCharacters(step)) {
        case XmlCharacters::None:
            hand.type(QStringLiteral("modelEdit"), model);
            break;
        case XmlCharacters::Typed:
            // Key by key, each character as the keyboard or an input method gives it.
            hand.type(QStringLiteral("modelEdit"), QString());
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("modelEdit")))
                for (const QChar c : withCharactersXmlCannotHold(model))
                    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
            break;
        case XmlCharacters::Pasted:
            // The description has a line break, which must survive while the forbidden characters
            // around it are dropped.
            meant.append({QStringLiteral("productDescriptionEdit"), QStringLiteral("Kettle, 1.7 l\nwith a lid")});
            for (const auto& [field, text] : std::as_const(meant))
                hand.paste(field, withCharactersXmlCannotHold(text));
            break;
        }
        for (const auto& [field, text] : std::as_const(meant))
            if (hand.shown(field) != text)
                m_lab.fail(QStringLiteral("the test information dialog shows '%1' in %2, where '%3' was typed among "
                                          "characters XML cannot hold")
                               .arg(escaped(hand.shown(field)), field, text));
    }
    // Pressed last, since the fields have to be read while the dialog is still open.
    hand.press(change == 2 ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
}

// The ranges follow the instrument; the operator picks others once or twice, then closes.
void Answers::answerRanges(QDialog* dialog)
{
    const Step& step = m_lab.step();
    const int changes = step.kind == Kind::Ranges ? step.option : 0;
    const int openMs = step.kind == Kind::Ranges ? step.durationMs : 300;
    const int firstMs = 400;
    // Copied, because the timers fire later, when another step may be current.
    const int variant = step.variant;
    if (changes >= 1)
        QTimer::singleShot(firstMs, dialog, [this, dialog, variant] { changeRange(dialog, variant); });
    // Dividing by 7 gives the second change a choice of its own: variant 15 changes a current
    // range first, then 15 / 7 = 2 a voltage range.
    if (changes >= 2)
        QTimer::singleShot(firstMs + step.delayMs, dialog, [this, dialog, variant] { changeRange(dialog, variant / 7); });
    // One the step leaves open goes with the end of the session.
    if (LeftOpen(step.leftOpen) == LeftOpen::RangesDialog)
        return;
    const int lastChangeMs = changes == 0 ? 0 : changes == 1 ? firstMs : firstMs + step.delayMs;
    // Stays open at least 600 ms after the last change: two changes with a delay of 500 put the
    // last at 900 ms and the closing at 1500 ms or later. The dialog as context drops the timer if
    // it goes earlier.
    QTimer::singleShot(qMax(openMs, lastChangeMs + 600), dialog, [dialog] { dialog->reject(); });
}

// Only ranges that the appliance uses between 2 and 100 %, as a test demands: the two largest
// of voltage, the four smallest of current. In any other every later test fails at once.
void Answers::changeRange(QDialog* dialog, int choice)
{
    const bool current = choice % 2 == 1;
    auto* combo = dialog->findChild<QComboBox*>(current ? QStringLiteral("iRangeComboBox") : QStringLiteral("uRangeComboBox"));
    // Four entries are the least that keep both selections below within the list.
    if (!combo || combo->count() < 4) {
        qInfo().noquote() << QStringLiteral("  no ranges to choose from yet");
        return;
    }
    const int first = current ? 0 : combo->count() - 2;
    const int span = current ? 4 : 2;
    // Choice 15 is odd, so current: 7 % 4 gives index 3. If that is already selected, the next
    // line wraps round to 0, so the range always changes.
    int index = first + (choice / 2) % span;
    if (index == combo->currentIndex())
        index = first + (index - first + 1) % span;
    qInfo().noquote() << QStringLiteral("  %1 range: %2 instead of %3")
                             .arg(current ? QStringLiteral("current") : QStringLiteral("voltage"), combo->itemText(index),
                                  combo->currentText());
    combo->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), which Qt keeps for the user's own
    // choice, so it is sent by hand once the new index is in place.
    emit combo->activated(index);
}

void Answers::answerFileDialog(QFileDialog* dialog)
{
    const Step& step = m_lab.step();
    if (step.kind != Kind::Files) {
        if (step.kind == Kind::Certificate)
            m_judge.checkCertificateGoesAhead();
        dialog->reject();
        return;
    }
    // The last digit of the variant decides: 0 and 1 cancel; when saving, 2 to 5 take a new file
    // and 6 to 9 keep the proposed one if it is a .tvr.
    const bool cancel = step.variant % 10 < 2;
    QString chosen;
    switch (FileAction(step.option)) {
    case FileAction::Open: {
        const QStringList recordings = e2e::recordingsIn(m_lab.data.path());
        // Without recordings the name stays empty and the dialog is cancelled below; the check
        // also keeps the remainder from dividing by zero.
        if (!recordings.isEmpty())
            chosen = m_lab.data.filePath(recordings.at(step.variant % recordings.size()));
        break;
    }
    case FileAction::Save:
    case FileAction::SaveAs: {
        // The recording shown (saved where it is, the test information rewritten) or a new file.
        const QString proposed = dialog->selectedFiles().value(0);
        chosen = step.variant % 10 >= 6 && proposed.endsWith(QLatin1String(".tvr"))
            ? proposed
            : m_lab.data.filePath(QStringLiteral("saved-%1.tvr").arg(m_lab.stepIndex + 1));
        break;
    }
    case FileAction::Export:
        chosen = m_lab.data.filePath(QStringLiteral("export-%1.csv").arg(m_lab.stepIndex + 1));
        break;
    case FileAction::New:
        break;
    }
    if (cancel || chosen.isEmpty()) {
        dialog->reject();
        return;
    }
    qInfo().noquote() << QStringLiteral("  file '%1'").arg(QFileInfo(chosen).fileName());
    // A question about replacing the file comes up during this call and is handled by the answer
    // armed next, so its outcome is known when the call returns.
    testsupport::chooseFile(chosen)(dialog);
    // Asked whether to replace the file and answered No, the operator gives up.
    if (dialog->isVisible())
        dialog->reject();
}

} // namespace explorer

