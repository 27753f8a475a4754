/*
 * Carries checkbox states between the preferences dialog and the application's settings. The
 * constructor does the reading: it gathers the bound widgets from the tab pages, shows their
 * stored values and then connects their toggles. After that the slot does the writing, and finds
 * the setting through the properties of the widget that sent the signal.
 */
#include "didarad/view/src/settingsdialoghandler.h"

#include "gui/common/src/errormessage.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/uitools/src/dynamicui.h"

#include <QCheckBox>
#include <QMap>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace didarad::view {

namespace {

const char* const nameProperty = "settingname";
const char* const typeProperty = "settingtype";
const QString boolType = QStringLiteral("bool");

QString settingKey(const QString& name)
{
    return QStringLiteral("settings/") + name;
}

} // namespace

SettingsDialogHandler::SettingsDialogHandler(QWidget* dialog)
{
    // Named, so that a failed connection names its receiver.
    setObjectName(QStringLiteral("SettingsDialogHandler"));
    auto* tabs = dialog ? dialog->findChild<QTabWidget*>(QStringLiteral("optionsTab")) : nullptr;
    if (!tabs)
        THROW_ERROR("no settings tabs could be found");

    // By setting name: a later widget with the same name replaces an earlier one.
    QMap<QString, QWidget*> widgets;
    for (int page = 0; page < tabs->count(); ++page) {
        // children() yields direct children and also layouts, hence the cast; a widget nested in a
        // group box is not found.
        for (QObject* child : tabs->widget(page)->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget)
                continue;
            const QVariant name = widget->property(nameProperty);
            if (name.isValid() && widget->property(typeProperty).isValid())
                widgets.insert(name.toString(), widget);
        }
    }

    auto* application = gui::controller::GuiApplication::instance();
    for (auto it = widgets.cbegin(); it != widgets.cend(); ++it) {
        // The invalid default marks a setting never stored; a default of false would untick a box
        // that the form ticks.
        const QVariant stored = application->settingValue(settingKey(it.key()), QVariant());
        auto* box = qobject_cast<QCheckBox*>(it.value());
        if (stored.isValid() && box && box->property(typeProperty).toString() == boolType)
            box->setChecked(stored.toBool());
    }

    // Connected only now, so that showing the stored values wrote nothing back.
    for (QWidget* widget : widgets) {
        if (widget->property(typeProperty).toString() == boolType)
            gui::uitools::connectObjects(widget, SIGNAL(toggled(bool)), this, SLOT(handleBool(bool)));
    }
}

void SettingsDialogHandler::handleBool(bool value)
{
    // Null when the slot is called directly instead of through a signal; there is then no setting
    // name to store under.
    const QObject* widget = sender();
    if (!widget)
        return;
    gui::controller::GuiApplication::instance()->setSettingValue(
        settingKey(widget->property(nameProperty).toString()), QVariant(value));
}

} // namespace didarad::view
