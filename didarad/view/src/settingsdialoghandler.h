#pragma once

#include <QObject>

class QWidget;

namespace didarad::view {

// Binds the preferences dialog (a loaded "settingsdialog.ui") to the per-user settings, for one
// opening of the dialog. The form declares the bindings: a widget that is a direct child of a
// page of the tab widget "optionsTab" and carries the dynamic properties "settingname" and
// "settingtype" edits the setting "settings/<settingname>". Of the types only "bool" is handled,
// on a QCheckBox: the stored value is shown (a setting never stored keeps what the form shows),
// and every toggle is stored at once, so the dialog needs no apply step. Owns neither the dialog
// nor its widgets.
class SettingsDialogHandler : public QObject
{
    Q_OBJECT

public:
    // Throws base::ErrorMessage "no settings tabs could be found" for a dialog (or null) without
    // "optionsTab", and the errors of connectObjects for a "bool" widget without toggled(bool).
    explicit SettingsDialogHandler(QWidget* dialog);

protected slots:
    // Stores the value under the "settingname" of the sending widget.
    void handleBool(bool value);
};

} // namespace didarad::view
