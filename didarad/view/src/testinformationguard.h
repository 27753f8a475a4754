#pragma once

#include "gui/uitools/src/dialogdoor.h"

#include <QObject>
#include <QString>
#include <functional>

class QEvent;
class QPlainTextEdit;
class QWidget;

namespace didarad::view {

// Guards the test information's text fields under `root` against what a recording cannot keep,
// those it holds now and those made under it later (line edits, combo box editors, plain and rich
// text edits):
// - Text that enters one, typed, pasted, dropped or given by an input method, loses the
//   characters that XML cannot hold (a pasted vertical tab, a form feed, an escape): what the
//   fields hold is stored as XML, which cannot hold them.
// - A paste or a drop whose text would make the stored texts longer than a recording holds is
//   refused with the box of tellTestInformationTooLong before any of it reaches the field, so
//   that Qt never lays out a text that can never be kept. `storedSize(field, text)` tells the
//   stored size of the texts if `field` held `text`.
// - Text that a line edit would cut or drop at its length, pasted, dropped, given by an input
//   method or typed into a full one, is refused whole with "Text too long for the field".
// Its boxes come through `door`.
class TestInformationGuard : public QObject
{
    Q_OBJECT

public:
    using StoredSize = std::function<qint64(const QWidget* field, const QString& text)>;

    TestInformationGuard(QWidget* root, StoredSize storedSize, gui::uitools::IDialogDoor& door, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* widget);
    // The field's text with `text` in place of its selection.
    static QString textAfter(QWidget* field, const QString& text);
    // Whether the stored texts still fit with `text` in place of the field's selection; the box
    // tells the operator when they do not, at once or from the event loop.
    bool fits(QWidget* field, const QString& text, bool tellLater);
    // Logs and tells that `text` did not go into the field: the test information would take
    // `tooLongSize` bytes (when not negative), or the field `length` characters.
    void refuse(QWidget* field, const QString& text, qint64 tooLongSize, qsizetype length, bool tellLater);
    // In place of the field's selection, unless it does not fit.
    void insert(QWidget* field, QString text);
    void put(QWidget* field, const QString& text);
    void showPasteMenu(QWidget* field, QEvent* event);

    StoredSize m_storedSize;
    gui::uitools::IDialogDoor& m_door;
};

// A text edit wraps a long run of characters without a space anywhere: at a word boundary Qt's
// layout takes time quadratic in the run's length.
void wrapLongRunsAnywhere(QPlainTextEdit* edit, const QString& text);

// Refuses test information too long to be recorded, in the log and in a box over `parent` through
// the door: its texts take `size` bytes, more than didarad::model::TestDetails::maxStoredTextSize.
void tellTestInformationTooLong(gui::uitools::IDialogDoor& door, QWidget* parent, qint64 size);

} // namespace didarad::view
