#include "gui/uitools/src/formloader.h"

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

} // namespace

QWidget* loadForm(const QString& fileName, const QString& objectName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::warning(nullptr, QObject::tr("Internal error"),
                             QObject::tr("Cannot read file '%1':\n%2.").arg(fileName, file.errorString()) + QLatin1Char('\n')
                                 + reinstallText(),
                             QMessageBox::Ok);
        return nullptr;
    }
    QUiLoader loader;
    QWidget* form = loader.load(&file);
    file.close();
    if (!form) {
        QMessageBox::warning(nullptr, QObject::tr("Internal error"),
                             QObject::tr("Error loading '%1'.").arg(fileName) + QLatin1Char('\n') + reinstallText(),
                             QMessageBox::Ok);
        return nullptr;
    }
    if (!objectName.isEmpty())
        form->setObjectName(objectName);
    return form;
}

QDialog* loadDialog(const QString& fileName)
{
    QWidget* form = loadForm(fileName, QString());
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
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->setObjectName(QString());
            widget->deleteLater();
        }
        // Widgets of a nested layout would otherwise stay on screen without a place.
        clearLayout(item->layout());
        delete item;
    }
}

void resetLayout(QWidget* widget, Qt::Orientation orientation)
{
    clearLayout(widget->layout());
    delete widget->layout();
    QBoxLayout* layout = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(widget))
                                                     : static_cast<QBoxLayout*>(new QHBoxLayout(widget));
    layout->setContentsMargins(0, 0, 0, 0);
}

} // namespace gui::uitools
