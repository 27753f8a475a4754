/*
 * Builds small dialogs from text descriptions, attaches a SettingsDialogHandler and checks what
 * the widgets show, what clicks store and which widgets are left alone. Row keeps each data row's
 * settings under a prefix of its own, because they all go through the one application object;
 * SettingsForm turns the row's tokens into tab pages and widgets that carry the prefixed names.
 * The order in bindings() matters: settings first, then the form, then the handler, which loads
 * the values while it is constructed. The last test runs the same cycle on the program's own
 * dialog and its fixed keys.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/view/src/settingsdialoghandler.h"
#include "gui/uitools/src/formloader.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>
#include <memory>

using didarad::view::SettingsDialogHandler;

namespace {

gui::controller::GuiApplication* application()
{
    return gui::controller::GuiApplication::instance();
}

// Every row gets settings of its own: the names of a row are prefixed with "rowN/".
class Row
{
public:
    // The counter is shared by all rows of the run, those of errors() included: the first gets
    // "row1/", the next "row2/".
    Row()
    {
        static int count = 0;
        prefix = QStringLiteral("row%1/").arg(++count);
    }

    // What a widget carries as "settingname". The handler puts "settings/" in front itself: in the
    // third row "a" becomes "row3/a" here and "settings/row3/a" in key(), where the tests look for
    // it.
    QString name(const QString& name) const { return name == QLatin1String("-") ? name : prefix + name; }
    QString key(const QString& name) const { return QStringLiteral("settings/") + prefix + name; }

    // "a=true t=text": stores each value under its key.
    void store(const QString& assignments) const
    {
        // Values go in as text, so "a=1" stores the string "1" and the handler has to convert it.
        // A value cannot contain a space, which separates the assignments.
        for (const QString& assignment : assignments.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            application()->setSettingValue(key(assignment.section(QLatin1Char('='), 0, 0)),
                                           assignment.section(QLatin1Char('='), 1));
    }

    // "a=true b=-": the stored texts of the named settings, "-" for none.
    QString stored(const QString& assignments) const
    {
        // Takes just the names from its argument and keeps their order. Given the expected
        // assignments, it therefore returns the same string exactly when the settings match.
        QStringList found;
        for (const QString& assignment : assignments.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString name = assignment.section(QLatin1Char('='), 0, 0);
            // The invalid default tells a setting that was never stored from one stored as false
            // or as empty text.
            const QVariant value = application()->settingValue(key(name), QVariant());
            found << name + QLatin1Char('=') + (value.isValid() ? value.toString() : QStringLiteral("-"));
        }
        return found.join(QLatin1Char(' '));
    }

private:
    QString prefix;
};

// A dialog whose "optionsTab" pages are described by tokens "kind:setting=type", pages split by
// "|". Kinds: box (a QCheckBox), on (a checked QCheckBox), radio (a QRadioButton), edit (a
// QLineEdit), deep (a QCheckBox inside a plain widget of the page). "-" as setting or type leaves
// that property out. Widgets are listed in token order.
struct SettingsForm
{
    SettingsForm(const QString& pages, const Row& row)
    {
        // The handler finds the tab widget by this object name; errors() renames it to provoke the
        // failure.
        auto* tabs = new QTabWidget(&dialog);
        tabs->setObjectName(QStringLiteral("optionsTab"));
        for (const QString& page : pages.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            auto* pageWidget = new QWidget;
            tabs->addTab(pageWidget, QStringLiteral("page"));
            for (const QString& token : page.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                widgets.append(create(token, pageWidget, row));
        }
    }

    // "box:a=bool" splits into kind "box", setting "a" and type "bool". The kind must be one of
    // the five listed above, since another would leave the widget null. The object name ends in
    // the widget's position counted over all pages, so a line edit that comes first is "edit0".
    QWidget* create(const QString& token, QWidget* page, const Row& row)
    {
        const QString kind = token.section(QLatin1Char(':'), 0, 0);
        const QString setting = token.section(QLatin1Char(':'), 1).section(QLatin1Char('='), 0, 0);
        const QString type = token.section(QLatin1Char('='), 1);
        QWidget* widget = nullptr;
        if (kind == QLatin1String("box") || kind == QLatin1String("on")) {
            auto* box = new QCheckBox(page);
            // Set before a handler exists, so nothing is stored; this is the form's own state,
            // which remains when the setting was never stored.
            box->setChecked(kind == QLatin1String("on"));
            widget = box;
        } else if (kind == QLatin1String("radio")) {
            widget = new QRadioButton(page);
        } else if (kind == QLatin1String("edit")) {
            widget = new QLineEdit(page);
        } else if (kind == QLatin1String("deep")) {
            // The extra widget makes the box a grandchild of the page, and the handler is expected
            // to pass over it.
            widget = new QCheckBox(new QWidget(page));
        }
        widget->setObjectName(QStringLiteral("%1%2").arg(kind).arg(widgets.size()));
        if (setting != QLatin1String("-"))
            widget->setProperty("settingname", row.name(setting));
        if (type != QLatin1String("-"))
            widget->setProperty("settingtype", type);
        return widget;
    }

    // "on", "off" per button, "-" per other widget.
    QString shown() const
    {
        QStringList states;
        for (QWidget* widget : widgets) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            states << (button ? (button->isChecked() ? "on" : "off") : "-");
        }
        return states.join(QLatin1Char(' '));
    }

    // "0 0 1": clicks the buttons at these positions.
    void click(const QString& positions)
    {
        // Positions count through all pages and must name buttons, as the cast gives null for a
        // line edit. click() toggles and signals as a user's click does, although the dialog is
        // never shown.
        for (const QString& position : positions.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            qobject_cast<QAbstractButton*>(widgets.at(position.toInt()))->click();
    }

    QDialog dialog;
    QList<QWidget*> widgets;
};

} // namespace

class TestSettingsDialogHandler : public QObject
{
    Q_OBJECT

private slots:
    void bindings_data();
    void bindings();
    void errors_data();
    void errors();
    void preferencesForm();
};

// form: the pages; stored: the settings before the dialog opens; shown: the widgets once the
// handler has loaded them; clicks: the buttons the operator then clicks; after: the settings then.
void TestSettingsDialogHandler::bindings_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("after");

    QTest::newRow("stored true shown")         << "box:a=bool" << "a=true" << "on" << "" << "a=true";
    // "1" counts as true. It must still read "1" afterwards, which shows that checking the box
    // during loading did not write "true" back.
    QTest::newRow("stored 1: shown, kept as 1") << "box:a=bool" << "a=1" << "on" << "" << "a=1";
    QTest::newRow("stored false over the form") << "on:a=bool" << "a=false" << "off" << "" << "a=false";
    QTest::newRow("never stored: the form's")  << "on:a=bool box:b=bool" << "" << "on off" << "" << "a=- b=-";
    QTest::newRow("first click stores")        << "on:a=bool" << "" << "on" << "0" << "a=false";
    QTest::newRow("clicked twice: the last")   << "box:a=bool" << "a=false" << "off" << "0 0" << "a=false";
    QTest::newRow("each box its own key")      << "box:a=bool box:b=bool" << "a=true" << "on off" << "1" << "a=true b=true";
    QTest::newRow("second page")               << "box:a=bool | box:b=bool" << "b=true" << "off on" << "0" << "a=true b=true";
    QTest::newRow("name only: ignored")        << "box:a=-" << "a=true" << "off" << "0" << "a=true";
    QTest::newRow("type only: ignored")        << "box:-=bool" << "" << "off" << "0" << "";
    QTest::newRow("nested deeper: ignored")    << "deep:a=bool" << "a=true" << "off" << "0" << "a=true";
    QTest::newRow("other type: not bound")     << "edit:t=text box:a=bool" << "t=x a=true" << "- on" << "" << "t=x a=true";
    QTest::newRow("bool on a box: not shown")  << "radio:r=bool" << "r=false" << "off" << "0" << "r=true";
    // Both boxes name one key, but the stored true appears in the second alone. Clicking that one,
    // in the next row, turns it off and stores false.
    QTest::newRow("same name: the later")      << "box:a=bool box:a=bool" << "a=true" << "off on" << "0" << "a=true";
    QTest::newRow("same name: later stores")   << "box:a=bool box:a=bool" << "a=true" << "off on" << "1" << "a=false";
    QTest::newRow("tab widget without pages")  << "" << "" << "" << "" << "";
}

void TestSettingsDialogHandler::bindings()
{
    QFETCH(QString, form);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(QString, clicks);
    QFETCH(QString, after);

    const Row row;
    row.store(stored);
    SettingsForm dialog(form, row);
    // Declared after the form, so it is destroyed before the widgets it is connected to.
    SettingsDialogHandler handler(&dialog.dialog);
    QCOMPARE(dialog.shown(), shown);
    QCOMPARE(row.stored(stored), stored); // loading wrote nothing back
    dialog.click(clicks);
    // May ask for names the stored column lacks: in the "never stored" row, "a=- b=-" shows that
    // loading created no keys.
    QCOMPARE(row.stored(after), after);
}

void TestSettingsDialogHandler::errors_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("error");

    const QString noTabs = QStringLiteral("no settings tabs could be found");
    QTest::newRow("no dialog") << "null" << noTabs;
    QTest::newRow("no optionsTab") << "untabbed" << noTabs;
    // A line edit has no toggled(bool) signal, so the connection fails. The digits 2 and 1 before
    // the names are what Qt's SIGNAL and SLOT macros prepend.
    QTest::newRow("bool on a line edit")
        << "edit:e=bool" << "could not connect 'edit0'::'2toggled(bool)' to 'SettingsDialogHandler'::'1handleBool(bool)'";
}

void TestSettingsDialogHandler::errors()
{
    QFETCH(QString, form);
    QFETCH(QString, error);

    // These two words are cases, not tokens; create() would find no kind in them, so the form is
    // built without pages.
    const bool special = form == QLatin1String("null") || form == QLatin1String("untabbed");
    const Row row;
    SettingsForm dialog(special ? QString() : form, row);
    if (form == QLatin1String("untabbed"))
        dialog.dialog.findChild<QTabWidget*>()->setObjectName(QStringLiteral("tabs"));
    QWidget* target = form == QLatin1String("null") ? nullptr : &dialog.dialog;
    QVERIFY_ERROR_MESSAGE(SettingsDialogHandler handler(target), error);
}

// The program's own form: the two preferences the main window reads.
void TestSettingsDialogHandler::preferencesForm()
{
    const QString path = application()->pathInApplicationDir(QStringLiteral("dialogs/settingsdialog.ui"));
    std::unique_ptr<QDialog> dialog(gui::uitools::loadDialog(path));
    QVERIFY(dialog);
    auto* stopOnFail = dialog->findChild<QCheckBox*>(QStringLiteral("stopOnFailCheckBox"));
    auto* saveAndRestore = dialog->findChild<QCheckBox*>(QStringLiteral("saveAndRestoreConfigCheckBox"));
    const QString stopOnFailKey = QStringLiteral("settings/user/stoponfail");
    const QString saveAndRestoreKey = QStringLiteral("settings/user/saveandrestoreconfig");
    // One setting starts as stored false, the other as never stored, so both ways to an unchecked
    // box are covered. The second key must not have been set before this test.
    application()->setSettingValue(stopOnFailKey, false);
    {
        // The block ends this handler before the dialog it is bound to is replaced.
        SettingsDialogHandler handler(dialog.get());
        QVERIFY(!stopOnFail->isChecked());
        QVERIFY(!saveAndRestore->isChecked());
        QVERIFY(!application()->settingValue(saveAndRestoreKey).isValid());
        saveAndRestore->click();
        stopOnFail->click();
        QCOMPARE(application()->settingValue(saveAndRestoreKey).toBool(), true);
        QCOMPARE(application()->settingValue(stopOnFailKey).toBool(), true);
    }
    // The next opening shows what the last one stored.
    dialog.reset(gui::uitools::loadDialog(path));
    // The reset deleted the first dialog together with its check boxes, so the pointer has to be
    // looked up again in the new one.
    saveAndRestore = dialog->findChild<QCheckBox*>(QStringLiteral("saveAndRestoreConfigCheckBox"));
    SettingsDialogHandler handler(dialog.get());
    QVERIFY(saveAndRestore->isChecked());
}

QVN_GUITEST_MAIN(TestSettingsDialogHandler)
#include "test_settingsdialoghandler.moc"
