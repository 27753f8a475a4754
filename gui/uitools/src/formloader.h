#pragma once

#include <QString>
#include <Qt>

class QDialog;
class QLayout;
class QWidget;

namespace gui::uitools {

class IDialogDoor;

// Builds the widget tree of a ".ui" file (a relative name resolves against the working
// directory). The root has no parent and belongs to the caller. A non-empty object name replaces
// the one stored in the form. An unreadable or broken file is logged, reported in a warning box
// through the door when there is one, and gives null.
QWidget* loadForm(const QString& fileName, const QString& objectName, IDialogDoor* door = nullptr);

// A form whose root is a QDialog; null without a message when the root is another widget.
QDialog* loadDialog(const QString& fileName, IDialogDoor* door = nullptr);

// Empties the layout, nested layouts included. Each widget in it loses its object name at once,
// so it is no longer found by that name, and is deleted when control returns to the event loop.
// A null layout is left alone.
void clearLayout(QLayout* layout);

// Replaces the widget's layout (emptied as above) by a new vertical or horizontal one without
// margins.
void resetLayout(QWidget* widget, Qt::Orientation orientation);

} // namespace gui::uitools
