#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace gui::uitools {

// The one way a box or a dialog comes on screen. The window whose door it is shows each one, or,
// once nobody is there to answer (the program closes unattended, the window has closed), logs
// what it would have asked and shows nothing: a window shown then would keep the program from
// ending. Whatever needs a box or a dialog is handed the door of the window it serves.
class IDialogDoor
{
public:
    virtual ~IDialogDoor() = default;

    // Runs the dialog modally and gives its result (QDialog::exec); nothing, and the dialog not
    // shown, once nobody is there to answer.
    virtual std::optional<int> execDialog(QDialog& dialog) = 0;
    // Shows the dialog without waiting for it, in the modality it has; false, and the dialog not
    // shown, once nobody is there to answer.
    virtual bool showDialog(QDialog& dialog) = 0;
    // Where a box stands that serves no dialog of the window; null for none.
    virtual QWidget* doorWindow() = 0;
};

// A box over `parent` (the door's window when null), as QMessageBox's own functions show it;
// NoButton when it was not shown.
QMessageBox::StandardButton showBox(IDialogDoor& door, QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The file chosen in a file dialog over `parent` (the door's window when null), as
// QFileDialog's own functions ask for it; empty when cancelled or not shown. A save dialog asks
// before an existing file is chosen.
enum class FileDialog { Open, Save };
QString chooseFile(IDialogDoor& door, QWidget* parent, FileDialog kind, const QString& caption, const QString& proposed,
                   const QString& filter);

} // namespace gui::uitools
