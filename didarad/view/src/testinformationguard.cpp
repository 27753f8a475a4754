#include "didarad/view/src/testinformationguard.h"

#include "didarad/model/src/testdetails.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/uitools/src/dialogdoor.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

namespace didarad::view {

namespace {

// Longer runs without a space are wrapped anywhere (see wrapLongRunsAnywhere).
constexpr qsizetype longestWordWrapped = 1000;
const char* const watchedProperty = "qvnTestInformationGuarded";

void filterLineEdit(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString kept = text;
        if (gui::common::removeNonXmlCharacters(kept) == 0)
            return;
        QString beforeCursor = text.left(edit->cursorPosition());
        const qsizetype cursor = edit->cursorPosition() - gui::common::removeNonXmlCharacters(beforeCursor);
        edit->setText(kept);
        edit->setCursorPosition(int(cursor));
    });
}

// What came in by a road the guard does not take (typed, or the paste() of other code): only the
// changed part of the document is looked at, so that a keystroke costs no more in a long text.
void filterTextDocument(QObject* edit, QTextDocument* document)
{
    auto changed = std::make_shared<std::pair<int, int>>(-1, -1);
    QObject::connect(document, &QTextDocument::contentsChange, edit, [changed](int from, int, int added) {
        if (added > 0)
            *changed = changed->first < 0 ? std::make_pair(from, from + added)
                                          : std::make_pair(std::min(changed->first, from), std::max(changed->second, from + added));
    });
    QObject::connect(document, &QTextDocument::contentsChanged, edit, [changed, document] {
        const auto [from, to] = *changed;
        *changed = {-1, -1};
        if (from < 0)
            return;
        QTextCursor cursor(document);
        cursor.setPosition(from);
        cursor.setPosition(std::min(to, document->characterCount() - 1), QTextCursor::KeepAnchor);
        // A position of the document is a character of the selection's text.
        const QList<qsizetype> found = gui::common::nonXmlCharacters(cursor.selectedText());
        if (found.isEmpty())
            return;
        // One step with the edit that brought them, for undo. Each is removed alone: a combining
        // mark after it belongs to the text, not to it.
        cursor.joinPreviousEditBlock();
        for (auto it = found.crbegin(); it != found.crend(); ++it) {
            cursor.setPosition(from + int(*it));
            cursor.setPosition(from + int(*it) + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.endEditBlock();
    });
}

// The field a watched widget belongs to: a text field itself, or the viewport of a text edit;
// null for other widgets and for fields that take no input.
QWidget* fieldOf(QObject* watched)
{
    // An editable combo box hands its keys and input to its editor without a filter seeing them.
    if (auto* box = qobject_cast<QComboBox*>(watched))
        return box->isEditable() ? fieldOf(box->lineEdit()) : nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(watched)) {
        // A spin box's own edit holds numbers and times only.
        if (line->isReadOnly() || qobject_cast<QAbstractSpinBox*>(line->parentWidget()))
            return nullptr;
        return line;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return nullptr;
    // A text edit takes the pointer's events on its viewport.
    for (QWidget* edit : {widget, widget->parentWidget()}) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(edit); plain && (plain == widget || plain->viewport() == widget))
            return plain->isReadOnly() ? nullptr : plain;
        if (auto* rich = qobject_cast<QTextEdit*>(edit); rich && (rich == widget || rich->viewport() == widget))
            return rich->isReadOnly() ? nullptr : rich;
    }
    return nullptr;
}

// The text cursor where the pointer is, `at` in the field's coordinates.
void placeCursor(QWidget* field, QPoint at)
{
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setCursorPosition(line->cursorPositionAt(at));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        plain->setTextCursor(plain->cursorForPosition(plain->viewport()->mapFrom(field, at)));
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->setTextCursor(rich->cursorForPosition(rich->viewport()->mapFrom(field, at)));
}

// "15.0": megabytes with one decimal, rounded up or down.
QString megabytes(qint64 bytes, double (*round)(double))
{
    constexpr double mebibyte = 1024.0 * 1024.0;
    return QLocale().toString(round(double(bytes) * 10.0 / mebibyte) / 10.0, 'f', 1);
}

} // namespace

void wrapLongRunsAnywhere(QPlainTextEdit* edit, const QString& text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > longestWordWrapped) {
            edit->setWordWrapMode(QTextOption::WrapAnywhere);
            return;
        }
    }
}

void tellTestInformationTooLong(gui::uitools::IDialogDoor& door, QWidget* parent, qint64 size)
{
    const qint64 most = didarad::model::TestDetails::maxStoredTextSize;
    gui::common::Logger::instance()->log(
        gui::common::Error,
        QStringLiteral("the test information is too long to be recorded: its texts take %1 bytes, at most %2").arg(size).arg(most));
    gui::uitools::showBox(door, parent, QMessageBox::Critical, TestInformationGuard::tr("Test information too long"),
                          TestInformationGuard::tr("The test information is too long to be recorded: its texts take %1 MB, "
                                                   "and a recording holds at most %2 MB of them.\nPlease shorten the "
                                                   "longest texts in the test information.")
                              .arg(megabytes(size, std::ceil), megabytes(most, std::floor)));
}

TestInformationGuard::TestInformationGuard(QWidget* root, StoredSize storedSize, gui::uitools::IDialogDoor& door,
                                           QObject* parent)
    : QObject(parent), m_storedSize(std::move(storedSize)), m_door(door)
{
    watch(root);
}

void TestInformationGuard::watch(QWidget* widget)
{
    // Every widget, for the fields made under it later.
    const QList<QWidget*> widgets = QList<QWidget*>{widget} + widget->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w->property(watchedProperty).toBool())
            continue;
        w->setProperty(watchedProperty, true);
        w->installEventFilter(this);
        if (auto* line = qobject_cast<QLineEdit*>(w); line && !qobject_cast<QAbstractSpinBox*>(line->parentWidget()))
            filterLineEdit(line);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            filterTextDocument(plain, plain->document());
        else if (auto* rich = qobject_cast<QTextEdit*>(w))
            filterTextDocument(rich, rich->document());
    }
}

bool TestInformationGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildPolished) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            watch(child);
        return false;
    }
    QWidget* field = nullptr;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
        field = fieldOf(watched);
        break;
    default:
        break;
    }
    if (!field)
        return false;

    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) {
            insert(field, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
            return true;
        }
        // A full line edit drops a typed character without a word. The stored size is left to
        // the dialog's OK: a key press costs no more in a long text.
        auto* line = qobject_cast<QLineEdit*>(field);
        const QString typed = key->text();
        if (!line || typed.isEmpty() || !typed.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false;
        const QString after = textAfter(line, typed);
        if (after.size() <= line->maxLength())
            return false;
        refuse(line, typed, -1, after.size(), false);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        // The selection's text, where the pointer is.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection())
            return false;
        placeCursor(field, static_cast<QWidget*>(watched)->mapTo(field, mouse->position().toPoint()));
        insert(field, QGuiApplication::clipboard()->text(QClipboard::Selection));
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Moved or copied within the field: it holds that text already.
        if (drop->source() == field || drop->source() == watched || !drop->mimeData()->hasText())
            return false;
        // The field forgets where its drop would have gone.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(watched, &leave);
        QString text = drop->mimeData()->text();
        gui::common::removeNonXmlCharacters(text);
        placeCursor(field, static_cast<QWidget*>(watched)->mapTo(field, drop->position().toPoint()));
        // The box after the drop, whose source waits for its end.
        if (!fits(field, text, true)) {
            drop->ignore();
            return true;
        }
        field->setFocus(Qt::OtherFocusReason);
        put(field, text);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    case QEvent::InputMethod: {
        // Its composition goes on as the input method wants; what it commits is judged.
        auto* input = static_cast<QInputMethodEvent*>(event);
        QString commit = input->commitString();
        if (commit.isEmpty())
            return false;
        gui::common::removeNonXmlCharacters(commit);
        if (!fits(field, commit, true)) {
            // Without a composition to show, the field has nothing to do.
            if (input->preeditString().isEmpty() && input->attributes().isEmpty())
                return true;
            commit.clear();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
            wrapLongRunsAnywhere(plain, commit);
        }
        input->setCommitString(commit, input->replacementStart(), input->replacementLength());
        return false;
    }
    case QEvent::ContextMenu:
        showPasteMenu(field, event);
        return true;
    default:
        return false;
    }
}

void TestInformationGuard::showPasteMenu(QWidget* field, QEvent* event)
{
    auto* request = static_cast<QContextMenuEvent*>(event);
    const QPoint at = field->mapFromGlobal(request->globalPos());
    QMenu* menu = nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(field))
        menu = line->createStandardContextMenu();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        menu = plain->createStandardContextMenu(plain->viewport()->mapFrom(field, at));
    else if (auto* rich = qobject_cast<QTextEdit*>(field))
        menu = rich->createStandardContextMenu(rich->viewport()->mapFrom(field, at));
    if (!menu)
        return;
    // The field's own menu, whose "Paste" goes through the guard. In a line edit's menu only its
    // text tells that action, as Qt's own catalogue translates it.
    static const char lineEditContext[] = "QLineEdit";
    static const char lineEditPasteText[] = "&Paste";
    const QString lineEditPaste = QCoreApplication::translate(lineEditContext, lineEditPasteText);
    for (QAction* action : menu->actions()) {
        const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
        if (action->objectName() != QLatin1String("edit-paste") && text != lineEditPaste)
            continue;
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, [this, field = QPointer<QWidget>(field)] {
            if (field)
                insert(field, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(request->globalPos());
}

QString TestInformationGuard::textAfter(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        const QString now = line->text();
        const qsizetype start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        const qsizetype end = line->hasSelectedText() ? start + line->selectedText().size() : start;
        return now.left(start) + text + now.mid(end);
    }
    auto* plain = qobject_cast<QPlainTextEdit*>(field);
    auto* rich = qobject_cast<QTextEdit*>(field);
    const QTextCursor cursor = plain ? plain->textCursor() : rich->textCursor();
    const QString now = plain ? plain->toPlainText() : rich->toPlainText();
    return now.left(cursor.selectionStart()) + text + now.mid(cursor.selectionEnd());
}

bool TestInformationGuard::fits(QWidget* field, const QString& text, bool tellLater)
{
    // The field's text as it would be, judged before any of it reaches the field.
    const QString after = textAfter(field, text);
    const qint64 size = m_storedSize(field, after);
    auto* line = qobject_cast<QLineEdit*>(field);
    // A line edit would cut a longer text at its length without a word.
    const bool tooLong = size > didarad::model::TestDetails::maxStoredTextSize;
    if (!tooLong && (!line || after.size() <= line->maxLength()))
        return true;
    refuse(field, text, tooLong ? size : -1, after.size(), tellLater);
    return false;
}

void TestInformationGuard::refuse(QWidget* field, const QString& text, qint64 tooLongSize, qsizetype length, bool tellLater)
{
    gui::common::Logger::instance()->log(
        gui::common::Warning,
        QStringLiteral("%1 characters put into '%2' were refused").arg(text.size()).arg(field->objectName()));
    auto* line = qobject_cast<QLineEdit*>(field);
    const auto tell = [this, window = QPointer<QWidget>(field->window()), tooLongSize, most = line ? line->maxLength() : 0,
                       length] {
        if (!window)
            return;
        if (tooLongSize >= 0)
            tellTestInformationTooLong(m_door, window, tooLongSize);
        else
            gui::uitools::showBox(m_door, window, QMessageBox::Critical, tr("Text too long for the field"),
                                  tr("The field holds at most %1 characters; with what was put in, it would hold "
                                     "%2.\nNothing was put in. Please put longer texts into a field of several lines.")
                                      .arg(QLocale().toString(most), QLocale().toString(length)));
    };
    if (tellLater)
        QTimer::singleShot(0, this, tell);
    else
        tell();
}

void TestInformationGuard::insert(QWidget* field, QString text)
{
    gui::common::removeNonXmlCharacters(text);
    if (!text.isEmpty() && fits(field, text, false))
        put(field, text);
}

void TestInformationGuard::put(QWidget* field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->insert(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field)) {
        wrapLongRunsAnywhere(plain, text);
        plain->insertPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        rich->insertPlainText(text);
    }
}

} // namespace didarad::view
