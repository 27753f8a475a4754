#include "didarad/view/src/xmltextfields.h"

#include "gui/common/src/xmlhelper.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace didarad::view {

namespace {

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

void filterTextEdit(QPlainTextEdit* edit)
{
    QTextDocument* document = edit->document();
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [document] {
        // A position of the document is a character of its plain text.
        const QList<qsizetype> found = gui::common::nonXmlCharacters(document->toPlainText());
        if (found.isEmpty())
            return;
        // One step with the edit that brought them, for undo.
        QTextCursor cursor(document);
        cursor.joinPreviousEditBlock();
        for (auto it = found.crbegin(); it != found.crend(); ++it) {
            cursor.setPosition(int(*it));
            cursor.deleteChar();
        }
        cursor.endEditBlock();
    });
}

} // namespace

void dropNonXmlCharacters(QWidget* root)
{
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // A spin box's own edit holds numbers and times only.
        if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            filterLineEdit(edit);
    }
    for (QPlainTextEdit* edit : root->findChildren<QPlainTextEdit*>())
        filterTextEdit(edit);
}

} // namespace didarad::view
