/*
 * Loads forms at run time and empties or replaces the layouts that hold them. Both loaders go
 * through loadForm, which reports a failure and returns null, so callers need only check the
 * pointer. resetLayout relies on clearLayout to remove the old content before a new layout takes
 * its place.
 */
#include "gui/uitools/src/formloader.h"

#include "gui/common/src/logger.h"
#include "gui/uitools/src/dialogdoor.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFile>
#include <QLayout>
#include <QMessageBox>
#include <QUiLoader>
#include <QWidget>

namespace gui::uitools {

namespace {

// A form is part of the installation: only a new one brings it back.
QString reinstallText()
{
    return QObject::tr("The program's installation is incomplete; please install it again.");
}

// The log entry is written with or without a door; only the box depends on one.
void tellNotLoaded(IDialogDoor* door, const QString& reason, const QString& text)
{
    gui::common::Logger::instance()->log(gui::common::Error, QStringLiteral("form not loaded: %1").arg(reason));
    if (door)
        showBox(*door, nullptr, QMessageBox::Warning, QObject::tr("Internal error"), text + QLatin1Char('\n') + reinstallText());
}

} // namespace

QWidget* loadForm(const QString& fileName, const QString& objectName, IDialogDoor* door)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        tellNotLoaded(door, QStringLiteral("'%1': %2").arg(fileName, file.errorString()),
                      QObject::tr("Cannot read file '%1':\n%2.").arg(fileName, file.errorString()));
        return nullptr;
    }
    QUiLoader loader;
    // Loaded without a parent widget, which leaves the caller to delete the root or give it a
    // parent.
    QWidget* form = loader.load(&file);
    file.close();
    if (!form) {
        tellNotLoaded(door, QStringLiteral("'%1': %2").arg(fileName, loader.errorString()),
                      QObject::tr("Error loading '%1'.").arg(fileName));
        return nullptr;
    }
    if (!objectName.isEmpty())
        form->setObjectName(objectName);
    return form;
}

QDialog* loadDialog(const QString& fileName, IDialogDoor* door)
{
    QWidget* form = loadForm(fileName, QString(), door);
    // A failed load passes through here as well: the cast of null gives null, and deleting null
    // does nothing.
    QDialog* dialog = qobject_cast<QDialog*>(form);
    // Nobody else would ever own a form that is no dialog.
    if (!dialog)
        delete form;
    return dialog;
}

void clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    // takeAt hands over the item, and the rest move up, so index 0 is right until the layout is
    // empty.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater leaves the widget in the tree for now; without its name, a findChild in
            // the meantime finds the replacement instead.
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        // Widgets of a nested layout would otherwise stay on screen without a place.
        clearLayout(item->layout());
        // For a nested layout the item is the layout itself, so it must be emptied before this.
        delete item;
    }
}

void resetLayout(QWidget* widget, Qt::Orientation orientation)
{
    clearLayout(widget->layout());
    // A widget takes a new layout only once the old one is gone, and deleting a layout does not
    // delete its widgets, hence the clearing first. Without an old layout both steps do nothing.
    delete widget->layout();
    QBoxLayout* layout = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(widget))
                                                     : static_cast<QBoxLayout*>(new QHBoxLayout(widget));
    layout->setContentsMargins(0, 0, 0, 0);
}

} // namespace gui::uitools
