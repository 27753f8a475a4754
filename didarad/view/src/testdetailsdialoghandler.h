#pragma once

#include "didarad/model/src/testdetails.h"
#include "gui/uitools/src/dialogdoor.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QTabWidget;

namespace didarad::view {

// Runs the test information dialog (a loaded "testdetailsdialog.ui") for one opening:
//
//     TestDetailsDialogHandler handler(dialog, formDirectory, door);  // loads and wires the seven tabs
//     handler.showTab("testEquipmentForm");                       // optional: a form's root name
//     handler.setTestDetails(details);
//     if (dialog->exec() == QDialog::Accepted)
//         handler.getTestDetails(details);
//
// The handler takes over the dialog's OK: input that would not make a sound record is named in a
// message, its field is shown and focused, and the dialog stays open. Its boxes come through the
// door of the window it serves. Every throw is a base::ErrorMessage; the handler does not own the
// dialog.
class TestDetailsDialogHandler : public QObject
{
    Q_OBJECT

public:
    // Throws "could not load '%1' as form" when a tab form cannot be loaded, and the connection
    // errors of connectChild when a wired widget is missing.
    TestDetailsDialogHandler(QDialog* dialog, const QString& formDirectory, gui::uitools::IDialogDoor& door);
    ~TestDetailsDialogHandler() override;

    // Makes the tab whose form carries this object name the current one; another name is ignored.
    void showTab(const QString& tabName);

    // Shows every field of the record, also values the lists do not offer and durations a time
    // edit cannot show (those are kept unless the operator changes them). Nothing is refused here.
    void setTestDetails(const didarad::model::TestDetails& details);

    // Writes every field of the dialog into the record, or nothing: invalid input throws and
    // leaves the record as it was. The date, the instrument identification and the software are
    // display only.
    void getTestDetails(didarad::model::TestDetails& details) const;

protected slots:
    // Derives enabled states, defaults and captions of the test parameters from the fields the
    // rules use; an unreadable field is left as shown. `correctValues` also resets the warm-up
    // to the default of the method and product mode.
    void handleTestParameters(bool correctValues);
    void handleTestParameters();
    // Shows no shunt inputs, the maker's models or a resistance, by the manufacturer text.
    void handleShuntManufacturers();
    // Applies the warm-up choice of the average reading method while it is on screen.
    void handleAverageWarmUpTimeDuration();
    // With the average reading method the maximum duration is the warm-up shown plus one hour,
    // whatever changed the warm-up.
    void followWarmUpDuration();
    void prevTab();
    void nextTab();
    void updateTabUi();
    // OK of the dialog: accepts only a record that getTestDetails would take.
    void acceptIfValid();
    void updateDurationWarning();

private:
    QTabWidget* tabWidget() const;
    QWidget* addFormTab(const QString& formName);
    void orderFocusChain();
    void readTestDetails(didarad::model::TestDetails& details) const;

    void setTestParameters(const didarad::model::TestDetails& details);
    void getTestParameters(didarad::model::TestDetails& details) const;
    void setWarmUpLabelText(bool sampling);
    void showAverageWarmUpChoice(bool show);

    void setTestEquipment(const didarad::model::TestDetails& details);
    void getTestEquipment(didarad::model::TestDetails& details) const;
    void setShuntInputsVisible(bool visible);
    template <typename Visit>
    void forEachTextField(Visit visit) const;
    void setTextFields(const didarad::model::TestDetails& details);
    // Every text of the record as the dialog shows it; `field`, when given, as showing `text`.
    void readTexts(didarad::model::TestDetails& details, const QWidget* field = nullptr,
                   const QString* text = nullptr) const;
    // The stored size of the record's texts with `field` showing `text`.
    qint64 storedTextSize(const QWidget* field, const QString& text) const;

    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_testDetailsForm;
    QPointer<QWidget> m_testParametersForm;
    QPointer<QWidget> m_instrumentationDetailsForm;
    QPointer<QWidget> m_testEquipmentForm;
    QPointer<QWidget> m_laboratoryDetailsForm;
    QPointer<QWidget> m_applianceDetailsForm;
    QPointer<QWidget> m_productModeDetailsForm;
    QString m_formDirectory;
    gui::uitools::IDialogDoor& m_door;
};

// The path of a form file: "<directory>/<name>.ui", with one separator between the two however
// they end and begin; an empty directory is ".".
QString formFilePath(const QString& directory, const QString& formName);

} // namespace didarad::view
