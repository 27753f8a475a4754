/*
 * Checks the .ui files in the application's dialogs folder against what the program expects of
 * them: names, classes, kinds of root, button wiring, default values and texts. A rename or a lost
 * connection made in Designer compiles without complaint, so these tests are where it shows. The
 * tests load the forms they need afresh and drop them at the end, so a click or a shown dialog
 * leaves no trace in the next row. The folder listing decides which forms are loaded and drawn,
 * while fixed tables say what must be in them, so a new form needs entries in both the tables and
 * the expected file count.
 */
#include "gui/controller/src/guiapplication.h"
#include "gui/uitools/src/formloader.h"
#include "gui/uitools/tests/guitestmain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using gui::uitools::loadDialog;
using gui::uitools::loadForm;

namespace {

// Every name the program reaches in a form, with its exact class: form, class, names.
const char* const namesInForms = R"(
maindialog QAction actionNew actionLoad actionSave actionSaveAs actionExport actionQuit actionReconnect
maindialog QAction actionDisconnect actionSearchDevices actionConfigure actionEnterTestInformation actionTest
maindialog QAction actionGenerateProtocol actionShowLog actionPreferences actionManual actionAbout
maindialog QLabel deviceUnderTestLabel measuringStandardLabel measuringMethodLabel powerLimitLabel productModeLabel
maindialog QLabel deviceConnectionLabel
maindialog QWidget listValueViewParent
maindialog QTableView tableValueView
maindialog QTreeView treeView
maindialog QPushButton testButton testInformationButton configureButton protocolButton
maindialog QStatusBar statusBar
okdialog QWidget widgetParent
rangesform QComboBox uRangeComboBox iRangeComboBox
rangesform QWidget uOvrBarParent iOvrBarParent
testdetailsdialog QTabWidget testDetailsTabs
testdetailsdialog QPushButton prevButton nextButton
testparametersform QComboBox measuringStandardComboBox measuringMethodComboBox powerLimitComboBox productModeComboBox
testparametersform QComboBox regionComboBox warmUpDurationComboBox
testparametersform QTimeEdit maximumMeasurementDurationTimeEdit cycleDurationTimeEdit warmUpDurationTimeEdit
testparametersform QLineEdit ambientTemperatureEdit airspeedEdit voltageLineEdit frequencyLineEdit
testparametersform QLabel warmUpDurationComboBoxLabel minimumDurationLabel durationWarningLabel
appliancedetailsform QLineEdit brandEdit modelEdit typeEdit serialNumberEdit
appliancedetailsform QPlainTextEdit productDescriptionEdit manufacturerDetailsEdit sourceForProductModesEdit
productmodedetailsform QLineEdit nameEdit
productmodedetailsform QPlainTextEdit configurationDescriptionEdit
laboratorydetailsform QLineEdit labNameEdit
laboratorydetailsform QPlainTextEdit labAddressEdit labSiteEdit testOfficersEdit
instrumentationdetailsform QPlainTextEdit measurementSetupEdit
testequipmentform QLabel modelLabel powermeterSerialNumberLabel firmwareLabel softwareNameLabel softwareVersionLabel
testequipmentform QLabel shuntTypeLabel
testequipmentform QLineEdit powermeterCalibrationDueDateEdit shuntSerialNumberEdit shuntCalibrationDueDateEdit
testequipmentform QComboBox shuntManufacturerComboBox
testequipmentform QGridLayout shuntGridLayout
testdetailsform QLabel testDateLabel
testdetailsform QLineEdit reportReferenceEdit
settingsdialog QTabWidget optionsTab
about QLabel buildInfoLabel copyrightInfoLabel
tarvosearchform QListView deviceListView
tarvosearchform QProgressBar searchProgress
tarvosearchform QPushButton connectButton abortButton
)";

// Used twice: roots_data expects a plain widget as the root of each, and tabForms wants a
// different window title from each. A new tab page belongs here.
const QStringList tabFormNames = {"testparametersform",    "appliancedetailsform", "productmodedetailsform",
                              "laboratorydetailsform", "instrumentationdetailsform", "testequipmentform",
                              "testdetailsform"};

// Takes the name without its ending: "about" gives dialogs/about.ui below the application's
// folder. It needs the running application object, so it can't be used to initialise a global.
QString formPath(const QString& form)
{
    return gui::controller::GuiApplication::instance()->pathInApplicationDir(QStringLiteral("dialogs/%1.ui").arg(form));
}

// The result owns the whole tree, so pointers from findChild are valid only while it lives. No
// object name is passed on and the form keeps its own, which tabForms checks for one of them.
std::unique_ptr<QWidget> load(const QString& form)
{
    return std::unique_ptr<QWidget>(loadForm(formPath(form), QString()));
}

} // namespace

class TestForms : public QObject
{
    Q_OBJECT
private slots:
    // A form that fails to load would show a box and come back null.
    void everyFormLoads_data()
    {
        QTest::addColumn<QString>("form");
        // No form called "x" is needed: path() cuts off the file name and leaves the dialogs
        // folder.
        const QDir dir(QFileInfo(formPath(QStringLiteral("x"))).path());
        const QStringList files = dir.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
        // Guards against a wrong or missing folder, whose listing would be empty and leave nothing
        // to check. The 14 are the three plain widgets, four dialogs and seven tab pages of
        // roots_data; change the number along with the files.
        QCOMPARE(files.size(), 14);
        // completeBaseName drops only the last ending, so "okdialog.ui" becomes "okdialog", and
        // formPath adds the ending again.
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << QFileInfo(file).completeBaseName();
    }

    void everyFormLoads()
    {
        QFETCH(QString, form);
        testsupport::ModalAnswer noBox(QMessageBox::Ok);
        // The form is a temporary and is deleted at the end of this statement; only whether it is
        // null matters here.
        QVERIFY(load(form));
        QVERIFY(!noBox.answered());
    }

    void namesAndClasses_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("name");
        // The raw string begins with a line break, and SkipEmptyParts drops the blank line that
        // this gives.
        for (const QString& line : QString::fromLatin1(namesInForms).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Words 0 and 1 are the form and the class, and each further word makes one row:
            // "okdialog QWidget widgetParent" gives the row "okdialog widgetParent". Long lists go
            // on in a new line that repeats the first two words.
            for (qsizetype i = 2; i < words.size(); ++i)
                QTest::addRow("%s %s", qPrintable(words[0]), qPrintable(words[i])) << words[0] << words[1] << words[i];
        }
    }

    void namesAndClasses()
    {
        QFETCH(QString, form);
        QFETCH(QString, className);
        QFETCH(QString, name);
        std::unique_ptr<QWidget> root = load(form);
        // QVERIFY leaves the function when it fails, so a null root is never used below.
        QVERIFY(root);
        // The search is for QObject because actions and layouts are in the table and are no
        // widgets. Exactly one match is wanted: with a duplicate name, findChild would silently
        // pick one of the two.
        const QList<QObject*> found = root->findChildren<QObject*>(name);
        QCOMPARE(found.size(), 1);
        // The class name is compared exactly, so a derived class fails here although qobject_cast
        // to the base would accept it.
        QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), className);
    }

    void roots_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("dialog");
        // Despite its name, the root of this form is not a QDialog, so it has to be loaded with
        // loadForm.
        QTest::newRow("maindialog") << "maindialog" << false;
        QTest::newRow("rangesform") << "rangesform" << false;
        QTest::newRow("tarvosearchform") << "tarvosearchform" << false;
        for (const char* form : {"okdialog", "testdetailsdialog", "settingsdialog", "about"})
            QTest::newRow(form) << form << true;
        for (const QString& form : tabFormNames)
            QTest::newRow(qPrintable(form)) << form << false;
    }

    void roots()
    {
        QFETCH(QString, form);
        QFETCH(bool, dialog);
        // Null stands for a plain root as well as for a form that could not be loaded;
        // everyFormLoads tells the two apart.
        std::unique_ptr<QDialog> loaded(loadDialog(formPath(form)));
        QCOMPARE(bool(loaded), dialog);
    }

    // The code never wires these buttons: the form sends them to their actions.
    void buttonsTriggerActions_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::newRow("test") << "testButton" << "actionTest";
        QTest::newRow("test information") << "testInformationButton" << "actionEnterTestInformation";
        QTest::newRow("configure") << "configureButton" << "actionConfigure";
        QTest::newRow("protocol") << "protocolButton" << "actionGenerateProtocol";
    }

    void buttonsTriggerActions()
    {
        QFETCH(QString, button);
        QFETCH(QString, action);
        std::unique_ptr<QWidget> form = load(QStringLiteral("maindialog"));
        // Every action gets a spy, not just the expected one, so a button that also triggers
        // something else is noticed. For testButton, actionTest must count 1 and actionQuit 0.
        std::map<QString, std::unique_ptr<QSignalSpy>> spies;
        for (QAction* a : form->findChildren<QAction*>())
            spies[a->objectName()] = std::make_unique<QSignalSpy>(a, &QAction::triggered);
        // click() does nothing on a disabled button, and a disabled action doesn't emit triggered.
        // The form must therefore have both enabled from the start.
        form->findChild<QPushButton*>(button)->click();
        for (const auto& [name, spy] : spies)
            QVERIFY2(spy->count() == (name == action ? 1 : 0), qPrintable(name));
    }

    // An action outside every menu could be neither seen nor reached by its shortcut.
    void everyActionInAMenu()
    {
        std::unique_ptr<QWidget> form = load(QStringLiteral("maindialog"));
        // The name pattern leaves out the unnamed actions that menus create for themselves. The 17
        // equals the number of actions listed for maindialog in the table above.
        const QList<QAction*> actions = form->findChildren<QAction*>(QRegularExpression(QStringLiteral("^action")));
        QCOMPARE(actions.size(), 17);
        for (QAction* action : actions) {
            bool inMenu = false;
            // associatedObjects gives everything the action was added to, which may include tool
            // bars or other widgets. Only a QMenu among them counts.
            for (QObject* user : action->associatedObjects())
                inMenu = inMenu || qobject_cast<QMenu*>(user);
            QVERIFY2(inMenu, qPrintable(action->objectName()));
        }
    }

    // Its links must reach the program, not the desktop's browser.
    void deviceConnectionLabelKeepsLinks()
    {
        std::unique_ptr<QWidget> form = load(QStringLiteral("maindialog"));
        auto* label = form->findChild<QLabel*>(QStringLiteral("deviceConnectionLabel"));
        // With the format fixed, a text set later isn't examined to guess whether it is rich text,
        // so its links stay links.
        QCOMPARE(label->textFormat(), Qt::RichText);
        // With this off, QLabel emits linkActivated for a clicked link instead of opening it. The
        // mouse flag is needed too, or the link can't be clicked at all.
        QVERIFY(!label->openExternalLinks());
        QVERIFY(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
        // children() lists layouts as well as widgets, so the placeholder must not even have a
        // layout of its own.
        QVERIFY(form->findChild<QWidget*>(QStringLiteral("listValueViewParent"))->children().isEmpty());
    }

    void dialogButtons_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("okdialog Ok") << "okdialog" << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
        QTest::newRow("testdetailsdialog Ok") << "testdetailsdialog" << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
        QTest::newRow("testdetailsdialog Cancel") << "testdetailsdialog" << int(QDialogButtonBox::Cancel)
                                                  << int(QDialog::Rejected);
        // Close has the reject role in a QDialogButtonBox, so it ends the dialog with Rejected,
        // just as Cancel does.
        QTest::newRow("settingsdialog Close") << "settingsdialog" << int(QDialogButtonBox::Close) << int(QDialog::Rejected);
        QTest::newRow("about Ok") << "about" << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    }

    void dialogButtons()
    {
        QFETCH(QString, form);
        QFETCH(int, button);
        QFETCH(int, result);
        std::unique_ptr<QDialog> dialog(loadDialog(formPath(form)));
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        dialog->show();
        // The box is searched by type alone, as its name doesn't matter. button() is null if the
        // form lacks that standard button.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::StandardButton(button))->click();
        // Exactly one signal: a button wired to both accept and reject would not pass unnoticed.
        // The signal's only argument is the result code.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
    }

    // Tab texts are the forms' window titles; the dialog brings no pages of its own.
    void tabForms()
    {
        std::unique_ptr<QWidget> dialog = load(QStringLiteral("testdetailsdialog"));
        QCOMPARE(dialog->findChild<QTabWidget*>(QStringLiteral("testDetailsTabs"))->count(), 0);
        // A set keeps equal titles once, so two pages with the same title would leave 6 entries
        // for 7 forms and fail the comparison below.
        QSet<QString> titles;
        for (const QString& name : tabFormNames) {
            std::unique_ptr<QWidget> form = load(name);
            QVERIFY2(!form->windowTitle().isEmpty(), qPrintable(name));
            titles.insert(form->windowTitle());
        }
        QCOMPARE(titles.size(), tabFormNames.size());
        QCOMPARE(load(QStringLiteral("testequipmentform"))->objectName(), QStringLiteral("testEquipmentForm"));
    }

    // Item 0 is the default manufacturer of new test details; any further item would be refused.
    void shuntInputs()
    {
        std::unique_ptr<QWidget> form = load(QStringLiteral("testequipmentform"));
        auto* manufacturer = form->findChild<QComboBox*>(QStringLiteral("shuntManufacturerComboBox"));
        // Editable, so that a manufacturer missing from the list can be typed in.
        QVERIFY(manufacturer->isEditable());
        QStringList items;
        for (int i = 0; i < manufacturer->count(); ++i)
            items.append(manufacturer->itemText(i));
        // The list is compared as a whole, so order counts as well as content: the default is
        // found by its position, not by its text.
        QCOMPARE(items, QStringList({"None", "QVN"}));
        QCOMPARE(manufacturer->currentText(), QStringLiteral("None"));

        auto* grid = form->findChild<QGridLayout*>(QStringLiteral("shuntGridLayout"));
        const int index = grid->indexOf(form->findChild<QLabel*>(QStringLiteral("shuntTypeLabel")));
        // This check must come before getItemPosition, which leaves the four numbers unset for an
        // index of -1, the result when the label isn't in this grid.
        QVERIFY(index >= 0);
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(column, 0);
        QCOMPARE(columnSpan, 1);
        // The label fills column 0 alone and the cell to its right is free, so a widget can be put
        // there at run time without covering another. The form must not bring either of the two
        // inputs named below.
        QCOMPARE(grid->itemAtPosition(row, 1), nullptr);
        QCOMPARE(form->findChild<QWidget*>(QStringLiteral("shuntComboBox")), nullptr);
        QCOMPARE(form->findChild<QWidget*>(QStringLiteral("shuntEdit")), nullptr);
    }

    // Only direct children of a tab page count as setting widgets.
    void settingCheckBoxes()
    {
        std::unique_ptr<QWidget> dialog = load(QStringLiteral("settingsdialog"));
        auto* tabs = dialog->findChild<QTabWidget*>(QStringLiteral("optionsTab"));
        QMap<QString, bool> checked;
        for (int page = 0; page < tabs->count(); ++page) {
            // children() doesn't descend, so a check box moved into a group box would be missing
            // from the map and fail the final comparison.
            for (QObject* child : tabs->widget(page)->children()) {
                const QVariant name = child->property("settingname");
                // A page also holds children such as its layout, which have no such property;
                // property() then returns an invalid value and they are passed over.
                if (!name.isValid())
                    continue;
                QCOMPARE(child->property("settingtype").toString(), QStringLiteral("bool"));
                auto* box = qobject_cast<QCheckBox*>(child);
                QVERIFY(box);
                checked.insert(name.toString(), box->isChecked());
            }
        }
        // Comparing whole maps finds a missing setting, an extra one and a changed default in one
        // step. A new check box with a setting name needs an entry here.
        const QMap<QString, bool> expected{{"user/stoponfail", true}, {"user/saveandrestoreconfig", false}};
        QCOMPARE(checked, expected);
    }

    void copyrightHasAYear()
    {
        std::unique_ptr<QWidget> about = load(QStringLiteral("about"));
        // The form's text must keep this place marker, because QString::arg has nothing to replace
        // without it and would leave the text unchanged.
        QVERIFY(about->findChild<QLabel*>(QStringLiteral("copyrightInfoLabel"))->text().contains(QStringLiteral("%1")));
    }

    // With QVN_FORM_SNAPSHOTS=<folder>, every form is saved there as a picture to look at.
    void snapshots()
    {
        const QString folder = qEnvironmentVariable("QVN_FORM_SNAPSHOTS");
        // QSKIP leaves the function and reports it as skipped, so a normal run writes no pictures.
        if (folder.isEmpty())
            QSKIP("QVN_FORM_SNAPSHOTS not set");
        const QDir dir(QFileInfo(formPath(QStringLiteral("x"))).path());
        for (const QString& file : dir.entryList({QStringLiteral("*.ui")}, QDir::Files)) {
            std::unique_ptr<QWidget> form = load(QFileInfo(file).completeBaseName());
            // Showing the form first gives it its real size and layout before it is drawn.
            form->show();
            // The folder must already exist, since save() doesn't create it and returns false. The
            // ending .png selects the format. Both parts go into one arg call, so a "%2" within
            // the folder's name isn't taken for a marker.
            QVERIFY(form->grab().save(QStringLiteral("%1/%2.png").arg(folder, QFileInfo(file).completeBaseName())));
        }
    }
};

QVN_GUITEST_MAIN(TestForms)
#include "test_forms.moc"
