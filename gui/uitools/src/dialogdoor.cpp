/*
 * Builds message boxes and file dialogs on the stack and runs them through the door, turning a
 * refused dialog into the same kind of empty answer a caller already handles.
 */
#include "gui/uitools/src/dialogdoor.h"

#include <QFileDialog>

namespace gui::uitools {

QMessageBox::StandardButton showBox(IDialogDoor& door, QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent ? parent : door.doorWindow());
    box.setDefaultButton(defaultButton);
    // Tests only whether the box was shown: a result of 0 still counts as shown, and the button is
    // read from the box itself.
    if (!door.execDialog(box))
        return QMessageBox::NoButton;
    return box.standardButton(box.clickedButton());
}

QString chooseFile(IDialogDoor& door, QWidget* parent, FileDialog kind, const QString& caption, const QString& proposed,
                   const QString& filter)
{
    QFileDialog dialog(parent ? parent : door.doorWindow(), caption, proposed, filter);
    dialog.setAcceptMode(kind == FileDialog::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(kind == FileDialog::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // An empty optional differs from Accepted too, so a dialog that was not shown ends like a
    // cancelled one.
    if (door.execDialog(dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace gui::uitools
