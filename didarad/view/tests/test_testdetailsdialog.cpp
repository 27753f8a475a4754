/*
 * Operates the test information dialog the way a person would, by typing, pasting, dropping,
 * changing pages and pressing buttons, and checks the record that comes back. A test usually
 * builds a TestDetailsDialogFixture, fills the form from a TestDetails with open() and reads it
 * into another with getTestDetails(); fieldsOf() then makes the two comparable field by field.
 * Message boxes block whoever raises them, so a ModalAnswer has to exist before the action that
 * brings one up. Default locale, translation and clipboard belong to the whole process: cleanup()
 * and scope guards restore the first two, and the clipboard is set right before each paste.
 */
#include "didarad/model/tests/modelcheck.h"
#include "didarad/view/tests/testdetailsdialogfixture.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QApplication>
#include <QDropEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimeEdit>
#include <QtTest>

using namespace didarad::common;
using didarad::model::TestDetails;
using didarad::view::formFilePath;
using testsupport::fieldsOf;
using testsupport::ModalAnswer;
using testsupport::TestDetailsDialogFixture;

namespace {

// Object name of the page, used both to switch to it and to look for the shunt inputs below it.
const QString equipmentForm = QStringLiteral("testEquipmentForm");

// Stored variants of the realistic record, ' '-separated: None (no shunt), Acme (another maker's
// shunt of 0.05 ohm), Custom (120 V, 60 Hz), average, direct, limit=<n>, standard=<n>, mode=<n>,
// region=<n>.
TestDetails storedRecord(const QString& tokens)
{
    // The tokens change this record from left to right, so a later one wins over an earlier one
    // for the same field. An empty string leaves the record as it is, with a shunt of the maker
    // whose models the dialog lists.
    TestDetails d = testsupport::realisticDetails();
    auto& p = d.testParameters;
    auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    // Skipping empty parts lets "" mean no change; otherwise it would yield one empty token and
    // end in the qFatal below.
    for (const QString& token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Everything after the first equals sign, so "limit=-1" gives "-1". Tokens without one get
        // an empty value and do not use it.
        const QString value = token.section(QLatin1Char('='), 1);
        if (token == QLatin1String("None")) {
            equipment.shuntManufacturer = QStringLiteral("None");
            // The type of the variant tells the kinds of shunt apart: invalid for none, an int for
            // a listed model, a float for a resistance.
            equipment.shunt = QVariant();
        } else if (token == QLatin1String("Acme")) {
            equipment.shuntManufacturer = QStringLiteral("Acme Shunts");
            // A float on purpose: the field comparison includes the type, as in "float 0.05", so a
            // double would not compare equal after the round trip.
            equipment.shunt = QVariant(0.05f);
        } else if (token == QLatin1String("Custom")) {
            p.powerSupplyDetails.setRegion(didarad::model::CustomRegion, 120.0f, 60.0f);
        } else if (token == QLatin1String("average")) {
            p.measurementMethod = AverageReadingMethod;
            // 1,800,000 ms are 30 minutes of warm-up, and 5,400,000 ms are 90 minutes at most for
            // the measurement.
            p.warmUpDurationInMs = 1800000;
            p.maximumMeasurementDurationInMs = 5400000;
        } else if (token == QLatin1String("direct")) {
            p.measurementMethod = DirectMeterReadingMethod;
            // The maximum duration stays that of the realistic record, unlike in the average case.
            p.warmUpDurationInMs = 1800000;
        } else if (token.startsWith(QLatin1String("limit="))) {
            p.regulationLimit = value.toInt();
        } else if (token.startsWith(QLatin1String("standard="))) {
            p.measurementStandard = value.toInt();
        } else if (token.startsWith(QLatin1String("mode="))) {
            p.productMode = value.toInt();
        } else if (token.startsWith(QLatin1String("region="))) {
            // Voltage and frequency are passed as 0 here; the Custom token is the one that brings
            // its own values.
            p.powerSupplyDetails.setRegion(value.toInt(), 0.0f, 0.0f);
        } else {
            // Ends the run, because a misspelt token in a data row would otherwise leave the
            // record unchanged and test something else than the row says.
            qFatal("unknown record token %s", qPrintable(token));
        }
    }
    return d;
}

// Typed input, ';'-separated <object name>=<text>: a line edit's text, an editable combo box's
// edit text or a time edit's "HH:mm:ss".
void type(const TestDetailsDialogFixture& f, const QString& input)
{
    // The name is trimmed, the text is not, so blanks in the text are typed too. An entry such as
    // "airspeedEdit=" asks for an empty field.
    for (const QString& entry : input.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char('='), 0, 0).trimmed();
        const QString text = entry.section(QLatin1Char('='), 1);
        QWidget* widget = f.widget<QWidget>(name);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            // Key by key, through the edit's validator.
            edit->selectAll();
            // Deleting is a step of its own because keyClicks() with an empty text sends no key at
            // all, which would leave the old text standing.
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
        }
        else if (auto* box = qobject_cast<QComboBox*>(widget))
            box->setEditText(text);
        else if (auto* time = qobject_cast<QTimeEdit*>(widget))
            time->setTime(QTime::fromString(text, QStringLiteral("HH:mm:ss")));
        else
            QFAIL(qPrintable(name));
    }
}

QString withoutMnemonic(QString text)
{
    // Turns a button text like "&OK" into "OK". The parameter is a copy, so the caller's text
    // keeps its ampersand.
    return text.remove(QLatin1Char('&'));
}

// The two inputs are made when a manufacturer first calls for them. Until then findChild() gives
// null, so the caller checks the result or sets a fitting manufacturer first.
QWidget* shuntInput(const TestDetailsDialogFixture& f, const char* name)
{
    return f.widget<QWidget>(equipmentForm)->findChild<QWidget*>(QString::fromLatin1(name));
}

// The shunt inputs as the operator sees them: N (none), M (the model box), R (the resistance
// edit); '!' and what is wrong when the row does not hold exactly the widget of the kind.
QString shuntState(const TestDetailsDialogFixture& f)
{
    // isVisible() is true only if all parents are visible as well, so the equipment page has to be
    // the current tab. On a hidden page everything would look like "N".
    auto* label = f.widget<QLabel>(QStringLiteral("shuntTypeLabel"));
    // The two inputs and their captions.
    const bool serial = f.widget<QLineEdit>(QStringLiteral("shuntSerialNumberEdit"))->isVisible()
        && f.widget<QLabel>(QStringLiteral("shuntSerialNumberCaption"))->isVisible();
    const bool calibration = f.widget<QLineEdit>(QStringLiteral("shuntCalibrationDueDateEdit"))->isVisible()
        && f.widget<QLabel>(QStringLiteral("shuntCalibrationDueDateCaption"))->isVisible();
    const bool anyCaption = f.widget<QLabel>(QStringLiteral("shuntSerialNumberCaption"))->isVisible()
        || f.widget<QLabel>(QStringLiteral("shuntCalibrationDueDateCaption"))->isVisible();
    QWidget* model = shuntInput(f, "shuntComboBox");
    QWidget* resistance = shuntInput(f, "shuntEdit");
    const bool modelShown = model && model->isVisible();
    const bool resistanceShown = resistance && resistance->isVisible();
    // "N" is decided first, since without a shunt it does not matter what the grid holds.
    if (!serial && !calibration && !anyCaption && !label->isVisible() && !modelShown && !resistanceShown)
        return QStringLiteral("N");

    auto* grid = f.widget<QWidget>(equipmentForm)->findChild<QGridLayout*>(QStringLiteral("shuntGridLayout"));
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    // The row is found through the label instead of a fixed number, so rows added above it do not
    // disturb the check. The input is expected beside it in column 1.
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    // An empty cell gives no item, and an item can be a spacer or a layout without a widget; both
    // end as null and are reported as "row".
    QLayoutItem* item = grid->itemAtPosition(row, 1);
    QWidget* inRow = item ? item->widget() : nullptr;
    // Decided by what sits in the grid, not by what is visible. A cell holding neither input
    // counts as "R" and carries the "row" mark, so the answer still differs from a plain "R".
    const bool isModel = inRow && inRow == model;
    QStringList wrong;
    if (!inRow || (inRow != model && inRow != resistance))
        wrong << QStringLiteral("row");
    if (label->text() != (isModel ? QLatin1String("Model") : QLatin1String("Resistance")))
        wrong << QStringLiteral("caption '%1'").arg(label->text());
    if (!serial || !calibration || !label->isVisible())
        wrong << QStringLiteral("inputs hidden");
    // Exactly one of the two inputs may be visible. If the model box is in the row and the
    // resistance edit still shows, the result is "M!other shown".
    if (isModel ? (!modelShown || resistanceShown) : (!resistanceShown || modelShown))
        wrong << QStringLiteral("other shown");
    const QString kind = isModel ? QStringLiteral("M") : QStringLiteral("R");
    return wrong.isEmpty() ? kind : kind + QStringLiteral("!") + wrong.join(QLatin1Char(','));
}

bool pressOk(const TestDetailsDialogFixture& f)
{
    // The spy lives for one press, so its count is that of this click. If the dialog refuses with
    // a box, the click returns only after the box has been answered; false then means that the
    // dialog was not accepted.
    QSignalSpy accepted(f.dialog.get(), &QDialog::accepted);
    QTest::mouseClick(f.button(QDialogButtonBox::Ok), Qt::LeftButton);
    return accepted.count() == 1;
}

// The field's page shown and the field focused, as the operator clicks into it.
void focusField(const TestDetailsDialogFixture& f, QWidget* field)
{
    // A widget on a hidden page cannot take the focus at once, so the page that contains the field
    // is brought to the front first. A field outside the tabs leaves the current page alone.
    for (int i = 0; i < f.tabs()->count(); ++i)
        if (f.tabs()->widget(i)->isAncestorOf(field))
            f.tabs()->setCurrentIndex(i);
    field->setFocus();
}

QString shownText(QWidget* field)
{
    // For an editable combo box currentText() is the text in its editor, whether or not the list
    // offers it. Anything that is neither a combo box nor a multi-line edit must be a line edit,
    // because the last cast is used unchecked.
    if (auto* box = qobject_cast<QComboBox*>(field))
        return box->currentText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return plain->toPlainText();
    return qobject_cast<QLineEdit*>(field)->text();
}

// Where the pointer meets the field: a text edit's viewport, a combo box's editor.
QWidget* pointerTarget(QWidget* field)
{
    // A text edit is a scroll area and receives pointer and drop events on its viewport. A combo
    // box must be editable here, or lineEdit() is null.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return plain->viewport();
    if (auto* box = qobject_cast<QComboBox*>(field))
        return box->lineEdit();
    return field;
}

// Text put into a focused field by one of the operator's roads: "paste" (the keys), "menu" (Paste
// of the field's context menu), "drop" (dragged from another program) or "input method" (its
// commit); or by "slot", the field's paste() called by other code.
void putText(QWidget* field, const QString& road, const QString& text)
{
    // Pointer events go to this widget, and their position is in its coordinates, not in those of
    // the field. Keys go to the field itself.
    QWidget* target = pointerTarget(field);
    const QPoint middle = target->rect().center();
    if (road == QLatin1String("paste")) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(field, QKeySequence::Paste);
    } else if (road == QLatin1String("menu")) {
        QGuiApplication::clipboard()->setText(text);
        // The menu opens as a popup and does not block, so it has to be picked up afterwards as
        // the active popup widget.
        QContextMenuEvent request(QContextMenuEvent::Mouse, middle, target->mapToGlobal(middle));
        QCoreApplication::sendEvent(target, &request);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget* menu = QApplication::activePopupWidget();
        QAction* paste = nullptr;
        // The object name identifies the action in one kind of menu; otherwise its text does, cut
        // at the tab that separates the shortcut: "&Paste\tCtrl+V" gives "&Paste". QLineEdit::tr()
        // keeps the comparison valid under a loaded translation.
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("edit-paste")
                || action->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste"))
                paste = action;
        QVERIFY(paste && paste->isEnabled());
        // The popup closes before the action runs, because the paste may raise a modal box that
        // has to receive the clicks. No event loop runs between the two calls, so a menu that
        // deletes itself on closing still has its action.
        menu->close();
        paste->trigger();
    } else if (road == QLatin1String("drop")) {
        QMimeData data;
        data.setText(text);
        // Enter, move and drop are sent in the order of a real drag, since a widget decides on the
        // first two whether it takes the data. The mime data can live on the stack because
        // sendEvent() returns only after the event has been handled.
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    } else if (road == QLatin1String("slot")) {
        QGuiApplication::clipboard()->setText(text);
        // Called by name, since the line edit and the text edit share no base class that declares
        // paste(). No key press reaches the field on this road.
        QVERIFY(QMetaObject::invokeMethod(field, "paste"));
    } else if (road == QLatin1String("input method")) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        // A commit goes to the text edit itself rather than its viewport, but for a combo box to
        // the editor inside it.
        QCoreApplication::sendEvent(qobject_cast<QComboBox*>(field) ? target : field, &commit);
    } else if (road == QLatin1String("typed")) {
        // The field holds all but the last character, which is typed.
        auto* line = qobject_cast<QLineEdit*>(target);
        QVERIFY(line);
        // Setting the text from code leaves one real key press to decide the case. With 32,768
        // characters, 32,767 are set and the last one meets a full field.
        line->setText(text.chopped(1));
        QTest::keyClicks(field, text.right(1));
    } else {
        // Marks the test as failed but leaves only this helper; the caller goes on with its next
        // statement.
        QFAIL(qPrintable(road));
    }
}

// A text of `mebibytes` MiB: one line, or lines of 99 characters.
QString longText(int mebibytes, bool lines)
{
    // Widened before multiplying, as 2048 * 1024 * 1024 would already be too large for an int. The
    // result counts characters: 1 MiB gives 1,048,576 of them. With 0 the text is empty.
    QString text(qsizetype(mebibytes) * 1024 * 1024, QLatin1Char('x'));
    // Breaks replace the characters at 99, 199, 299 and so on, which keeps the total length: 99
    // letters and one line feed make 100.
    if (lines)
        for (qsizetype i = 99; i < text.size(); i += 100)
            text[i] = QLatin1Char('\n');
    return text;
}

} // namespace

class TestTestDetailsDialog : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every data row, also a failed one, so a German or English default locale cannot
    // reach the next row.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void formFilePath_data()
    {
        // Directory and form are joined with exactly one slash, whichever side brings one, and
        // ".ui" is appended.
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/opt/didarad/dialogs" << "about" << "/opt/didarad/dialogs/about.ui";
        QTest::newRow("trailing slash") << "/opt/didarad/dialogs/" << "about" << "/opt/didarad/dialogs/about.ui";
        QTest::newRow("leading slash") << "/opt/didarad/dialogs" << "/about" << "/opt/didarad/dialogs/about.ui";
        QTest::newRow("both") << "/opt/didarad/dialogs/" << "/about" << "/opt/didarad/dialogs/about.ui";
        QTest::newRow("relative") << "dialogs" << "about" << "dialogs/about.ui";
        // An empty directory means the current one. Plain joining would give "/about.ui", a file
        // in the root directory, which is what the next row expects for "/".
        QTest::newRow("empty") << "" << "about" << "./about.ui";
        QTest::newRow("root") << "/" << "about" << "/about.ui";
    }

    void formFilePath()
    {
        QFETCH(QString, directory);
        QFETCH(QString, form);
        QFETCH(QString, path);
        // The slot has the name of the function under test and hides it inside the class, so the
        // call has to be qualified.
        QCOMPARE(didarad::view::formFilePath(directory, form), path);
    }

    void missingForm()
    {
        // The dialog itself is loaded from the real folder; only the forms for its pages are
        // looked for in the folder without any. The failure therefore comes from the first form,
        // testparametersform.
        std::unique_ptr<QDialog> dialog(gui::uitools::loadDialog(testsupport::dialogsDir() + "/testdetailsdialog.ui"));
        // filePath() only composes the path and creates nothing.
        const QString empty = QDir::temp().filePath(QStringLiteral("no-forms-here"));
        testsupport::TestDoor door;
        // The loader shows a warning before the error is thrown. Without an answer prepared here
        // the constructor would wait for a click.
        ModalAnswer loaderWarning(QMessageBox::Ok);
        QVERIFY_ERROR_MESSAGE(didarad::view::TestDetailsDialogHandler(dialog.get(), empty, door),
                              QStringLiteral("could not load '%1/testparametersform.ui' as form").arg(empty));
        QVERIFY(loaderWarning.answered());
    }

    void tabsAndNavigation()
    {
        TestDetailsDialogFixture f;
        // The realistic record fills the pages; the navigation checked here depends on the seven
        // tabs, with indexes 0 to 6.
        f.open(testsupport::realisticDetails());
        QTabWidget* tabs = f.tabs();
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles.join(QLatin1Char('|')),
                 QStringLiteral("Test parameters|Appliance|Product mode|Laboratory|Instrumentation|Test equipment|Report"));
        auto* prev = f.widget<QPushButton>(QStringLiteral("prevButton"));
        auto* next = f.widget<QPushButton>(QStringLiteral("nextButton"));
        // A bool becomes "0" or "1", so "0 1" reads as previous disabled and next enabled.
        auto buttons = [&] { return QStringLiteral("%1 %2").arg(prev->isEnabled()).arg(next->isEnabled()); };

        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(buttons(), QStringLiteral("0 1"));
        // click() on a disabled button does nothing, so the first page stays; the same goes for
        // next on the last page.
        prev->click();
        QCOMPARE(tabs->currentIndex(), 0);
        // Six clicks lead from index 0 to index 6, one page at a time.
        for (int i = 1; i < 7; ++i) {
            QTest::mouseClick(next, Qt::LeftButton);
            QCOMPARE(tabs->currentIndex(), i);
        }
        QCOMPARE(buttons(), QStringLiteral("1 0"));
        next->click();
        QCOMPARE(tabs->currentIndex(), 6);
        QTest::mouseClick(prev, Qt::LeftButton);
        QCOMPARE(tabs->currentIndex(), 5);
        QCOMPARE(buttons(), QStringLiteral("1 1"));
        // Changing the tab directly must update the buttons too: they follow the current page, not
        // their own clicks.
        tabs->setCurrentIndex(0);
        QCOMPARE(buttons(), QStringLiteral("0 1"));
    }

    void pageKeys()
    {
        TestDetailsDialogFixture f;
        f.open(testsupport::realisticDetails());
        // Without an active window there is no focus widget, and the key clicks below would have
        // no target.
        QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
        f.widget<QWidget>(QStringLiteral("airspeedEdit"))->setFocus();
        // Sent to the focused edit, so the page keys have to work from inside a field as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(f.tabs()->currentIndex(), 1);
        // The OK button lies outside the tab widget, and the keys must work from there too. One
        // page down leads from 1 to 2, then three up lead to 1, 0 and again 0: there is no
        // wrapping around.
        f.button(QDialogButtonBox::Ok)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(f.tabs()->currentIndex(), 0);
        QVERIFY(!f.widget<QPushButton>(QStringLiteral("prevButton"))->isEnabled());
    }

    void showTab()
    {
        TestDetailsDialogFixture f;
        // Asked for before open(), so filling and showing the dialog must keep the chosen page.
        f.handler.showTab(QStringLiteral("testEquipmentForm"));
        f.open(testsupport::realisticDetails());
        QCOMPARE(f.tabs()->currentWidget()->objectName(), equipmentForm);
        // An unknown name and the name of a widget that is not itself a page, such as brandEdit,
        // both leave the current page as it is.
        f.handler.showTab(QStringLiteral("noSuchForm"));
        f.handler.showTab(QStringLiteral("brandEdit"));
        QCOMPARE(f.tabs()->currentWidget()->objectName(), equipmentForm);
        f.handler.showTab(QStringLiteral("testDetailsForm"));
        // The last page, reached by name, also has to disable next.
        QCOMPARE(f.tabs()->currentIndex(), 6);
        QVERIFY(!f.widget<QPushButton>(QStringLiteral("nextButton"))->isEnabled());
    }

    // Tab leads from the tab bar through the fields of the page to the buttons below.
    void tabOrder_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("order");
        // prevButton is missing from the expected order because it is disabled on the first page
        // and a disabled button takes no focus.
        QTest::newRow("test parameters")
            << "testParametersForm"
            << "measuringStandardComboBox measuringMethodComboBox powerLimitComboBox productModeComboBox "
               "warmUpDurationTimeEdit maximumMeasurementDurationTimeEdit ambientTemperatureEdit airspeedEdit regionComboBox "
               "nextButton OK Cancel";
        // The model box is made while the dialog is in use, so it has to be placed into the chain
        // between manufacturer and serial number instead of at its end. Both navigation buttons
        // are enabled on this page.
        QTest::newRow("test equipment")
            << "testEquipmentForm"
            << "powermeterCalibrationDueDateEdit shuntManufacturerComboBox shuntComboBox shuntSerialNumberEdit "
               "shuntCalibrationDueDateEdit prevButton nextButton OK Cancel";
    }

    void tabOrder()
    {
        QFETCH(QString, page);
        QFETCH(QString, order);
        TestDetailsDialogFixture f;
        f.handler.showTab(page);
        f.open(testsupport::realisticDetails());
        QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
        QTabBar* bar = f.tabs()->tabBar();
        // Starting from the tab bar makes the first Tab lead into the page, and coming back to the
        // bar marks the end of the round.
        bar->setFocus();
        // On the first pass value() is asked for index -1 and gives an empty string, where at()
        // would not be allowed.
        QStringList seen;
        // The loop normally ends at the tab bar. The bound stops a chain that never returns there,
        // and leaves room for the extra key presses that the sections of the time edits take.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (focus == bar)
                break;
            // An editable combo box passes the focus to its line edit.
            if (focus->objectName().isEmpty() && qobject_cast<QComboBox*>(focus->parentWidget()))
                focus = focus->parentWidget();
            // A time edit takes the Tab key from one section to the next.
            if (focus->objectName() == seen.value(seen.size() - 1))
                continue;
            // The OK and Cancel buttons have no object name and are listed by their text. An
            // unnamed stop has to be a button, as the cast is not checked.
            seen << (focus->objectName().isEmpty() ? withoutMnemonic(qobject_cast<QAbstractButton*>(focus)->text())
                                                   : focus->objectName());
        }
        QCOMPARE(seen.join(QLatin1Char(' ')), order);
    }

    // Everything the dialog shows comes back as it was; each kind of shunt, texts with line breaks
    // and umlauts, values the lists do not offer.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");
        QTest::newRow("maker's shunt") << "C" << "";
        QTest::newRow("no shunt") << "C" << "None";
        QTest::newRow("another maker's shunt") << "C" << "Acme";
        QTest::newRow("custom supply") << "C" << "Custom";
        // A resistance and a custom supply together put several decimal numbers through the German
        // format in both directions.
        QTest::newRow("German numbers") << "de_DE" << "Acme Custom";
        QTest::newRow("average reading") << "C" << "average";
        QTest::newRow("direct meter reading") << "C" << "direct";
        // The value -1 has to survive as an ordinary stored choice here; compare the limit of 9 in
        // invalidInput(), which is refused.
        QTest::newRow("custom limit") << "C" << "limit=-1";
        QTest::newRow("North America") << "C" << "region=1";
        QTest::newRow("cyclic") << "C" << "mode=2";
    }

    void roundTrip()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        // Set before the dialog is built, so that numbers are shown and read back under the same
        // locale.
        QLocale::setDefault(QLocale(locale));
        const TestDetails details = storedRecord(stored);
        TestDetailsDialogFixture f;
        f.open(details);
        QVERIFY(pressOk(f));
        QVERIFY(!f.dialog->isVisible());
        // Starting from a copy keeps what the dialog only displays, such as the date, equal on
        // both sides. displayOnlyFields() starts from an empty record instead and shows which
        // fields are written at all.
        TestDetails read = details;
        f.handler.getTestDetails(read);
        QCOMPARE_FIELDS(fieldsOf(read), fieldsOf(details));
    }

    // Text pasted or given by an input method into any text field loses the characters that XML
    // cannot hold on its way in, and keeps the rest: each field gets its own text back with all
    // of them inside, and the record reads as it was shown.
    void charactersXmlCannotHoldStayOut_data()
    {
        QTest::addColumn<bool>("pasted"); // else committed by an input method
        QTest::newRow("pasted") << true;
        QTest::newRow("input method") << false;
    }

    void charactersXmlCannotHoldStayOut()
    {
        QFETCH(bool, pasted);
        const TestDetails details = testsupport::realisticDetails();
        TestDetailsDialogFixture f;
        f.open(details);
        // Tab, line feed and carriage return are left out of the list because XML 1.0 allows them.
        // The other way round, 0xD800 before 0xDC00, the last two would form a valid pair,
        // U+10000, which has to stay.
        QString forbidden;
        // The halves of a pair in the wrong order: each stands alone.
        for (const char16_t c : {0x0, 0x1, 0x8, 0xB, 0xC, 0xE, 0x1B, 0x1F, 0xFFFE, 0xFFFF, 0xDC00, 0xD800})
            forbidden += QChar(c);

        // The count below notices a field that the filter drops or a new one that nobody has
        // thought of; a form that gains a text field has to change it.
        QList<QWidget*> fields;
        // Left out are the editors inside the time edits, which take no free text, and whatever is
        // read-only or disabled. The editor of the manufacturer box passes the filter and stands
        // for that box.
        for (QLineEdit* edit : f.dialog->findChildren<QLineEdit*>())
            if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) && !edit->isReadOnly() && edit->isEnabled())
                fields.append(edit);
        for (QPlainTextEdit* edit : f.dialog->findChildren<QPlainTextEdit*>())
            fields.append(edit);
        // 4 test information texts, 14 texts of the forms, 2 numbers and the shunt's maker.
        QCOMPARE(fields.size(), 21);
        for (QWidget* field : std::as_const(fields)) {
            auto* line = qobject_cast<QLineEdit*>(field);
            auto* plain = qobject_cast<QPlainTextEdit*>(field);
            for (int i = 0; i < f.tabs()->count(); ++i)
                if (f.tabs()->widget(i)->isAncestorOf(field))
                    f.tabs()->setCurrentIndex(i);
            const QString shown = line ? line->text() : plain->toPlainText();
            // The characters go in after the second one, with text on both sides, so cutting the
            // text off at the first forbidden one would be noticed. A shorter text simply gets
            // them at its end.
            const QString input = shown.left(2) + forbidden + shown.mid(2);
            field->setFocus();
            // With everything selected the input replaces the text, and the result can be compared
            // with what was shown before.
            line ? line->selectAll() : plain->selectAll();
            if (pasted) {
                QGuiApplication::clipboard()->setText(input);
                QTest::keySequence(field, QKeySequence::Paste);
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(input);
                QCoreApplication::sendEvent(field, &commit);
            }
            QCOMPARE(line ? line->text() : plain->toPlainText(), shown);
        }
        // Read once after all fields have been treated, so a change in one field caused by another
        // would show up too.
        TestDetails read = details;
        f.handler.getTestDetails(read);
        QCOMPARE_FIELDS(fieldsOf(read), fieldsOf(details));
    }

    // Text that would make the test information longer than a recording holds is refused as it
    // comes in, by every road, with the box that refuses it before a test: none of it reaches the
    // field, whose text Qt would otherwise lay out for minutes (a line of megabytes) or cut short
    // without a word (a line edit's 32767 characters).
    void tooLongIsRefusedAsItComesIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("mebibytes"); // of one line put in
        // Both parts stay below the limit alone and exceed it together. The lines grow by 4
        // characters in 100, as one line feed is stored as five: 8 * 1.04 = 8.32, and with 8 more
        // 16.32, for which the box says 16.4.
        QTest::addColumn<int>("beside");    // MiB in lines already in "Manufacturer details"
        QTest::addColumn<QString>("takes"); // MB, as the box says
        QTest::addColumn<bool>("german");
        for (const char* road : {"paste", "menu", "drop", "input method"}) {
            QTest::addRow("product description, %s", road) << "productDescriptionEdit" << road << 16 << 0 << "16.1" << false;
            QTest::addRow("brand, %s", road) << "brandEdit" << road << 16 << 0 << "16.1" << false;
        }
        QTest::newRow("shunt manufacturer, paste") << "shuntManufacturerComboBox" << "paste" << 16 << 0 << "16.1" << false;
        QTest::newRow("report reference, paste") << "reportReferenceEdit" << "paste" << 16 << 0 << "16.1" << false;
        // Each line feed of the lines beside is stored as "&#xa;".
        QTest::newRow("fits alone, not beside the others") << "labAddressEdit" << "paste" << 8 << 8 << "16.4" << false;
        QTest::newRow("one-line field beside the others") << "labNameEdit" << "menu" << 8 << 8 << "16.4" << false;
        // The German box needs the decimal comma as well as the translated text.
        QTest::newRow("German") << "measurementSetupEdit" << "paste" << 16 << 0 << "16,1" << true;
    }

    void tooLongIsRefusedAsItComesIn()
    {
        QFETCH(QString, field);
        QFETCH(QString, road);
        QFETCH(int, mebibytes);
        QFETCH(int, beside);
        QFETCH(QString, takes);
        QFETCH(bool, german);
        auto* app = gui::controller::GuiApplication::instance();
        // Loaded before the fixture is built, so the dialog comes up in that language.
        app->loadTranslation(german ? QLocale::German : QLocale::English);
        // A failed check returns from the test early, and the guard switches back to English even
        // then. It needs a name, since a temporary one would run at once.
        const auto english = qScopeGuard([app] { app->loadTranslation(QLocale::English); });
        TestDetails details = testsupport::realisticDetails();
        // Part of the record before open(), so this text arrives by filling the form and not as
        // input. With 0 nothing is added.
        details.applianceDetails.manufacturerDetails += longText(beside, true);
        TestDetailsDialogFixture f;
        f.open(details);
        QWidget* widget = f.widget<QWidget>(field);
        focusField(f, widget);
        const QString shown = shownText(widget);
        auto* plain = qobject_cast<QPlainTextEdit*>(widget);
        // Comparing the text afterwards would miss an insertion that is taken back, so changes are
        // counted as well. The spy starts after open(), which leaves out the filling, and SIGNAL()
        // lets one variable serve two classes with different signals.
        QSignalSpy documentChanges(plain ? static_cast<QObject*>(plain->document()) : widget,
                                   plain ? SIGNAL(contentsChange(int,int,int)) : SIGNAL(textChanged(QString)));
        {
            // The block ends the ModalAnswer before OK is pressed further down, so it cannot
            // answer a box that is not expected there.
            ModalAnswer box(QMessageBox::Ok);
            putText(widget, road, longText(mebibytes, false));
            // Waits, because the box may come up only after the event that put the text in has
            // been handled.
            QVERIFY(box.wait());
            if (german) {
                QCOMPARE(box.title(), QStringLiteral("Prüfinformationen zu lang"));
                QCOMPARE(box.text(), QStringLiteral("Die Prüfinformationen sind zu lang für eine Aufzeichnung: Ihre Texte "
                                                    "belegen %1 MB, eine Aufzeichnung fasst davon höchstens 15,0 MB.\nBitte "
                                                    "kürzen Sie die längsten Texte in den Prüfinformationen.")
                                         .arg(takes));
            } else {
                QCOMPARE(box.title(), QStringLiteral("Test information too long"));
                QCOMPARE(box.text(), QStringLiteral("The test information is too long to be recorded: its texts take %1 MB, "
                                                    "and a recording holds at most 15.0 MB of them.\nPlease shorten the "
                                                    "longest texts in the test information.")
                                         .arg(takes));
            }
        }
        // Not even a passing change is allowed: the text must be judged before the field lays it
        // out.
        QCOMPARE(documentChanges.count(), 0);
        QCOMPARE(shownText(widget), shown);
        // The dialog goes on as before.
        QVERIFY(pressOk(f));
        TestDetails read = details;
        f.handler.getTestDetails(read);
        QCOMPARE_FIELDS(fieldsOf(read), fieldsOf(details));
    }

    // A one-line field holds 32,767 characters: more would be cut without a word, so it is
    // refused whole, by every road, while what fits goes in.
    void longerThanTheFieldHolds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("length");
        // 32,768 is one more than the field holds. For "typed" the field is full already and the
        // single key is what gets refused.
        for (const char* road : {"paste", "menu", "drop", "input method", "typed"})
            QTest::addRow("one over, %s", road) << "brandEdit" << road << 32768;
        QTest::newRow("shunt manufacturer, paste") << "shuntManufacturerComboBox" << "paste" << 40000;
        QTest::newRow("shunt manufacturer, typed") << "shuntManufacturerComboBox" << "typed" << 32768;
        // Exactly the maximum goes in without a box, which fixes the limit from both sides
        // together with the rows above.
        QTest::newRow("as long as it holds") << "brandEdit" << "paste" << 32767;
        QTest::newRow("as long as it holds, typed") << "brandEdit" << "typed" << 32767;
    }

    void longerThanTheFieldHolds()
    {
        QFETCH(QString, field);
        QFETCH(QString, road);
        QFETCH(int, length);
        const TestDetails details = testsupport::realisticDetails();
        TestDetailsDialogFixture f;
        f.open(details);
        QWidget* widget = f.widget<QWidget>(field);
        focusField(f, widget);
        // For a combo box the limit and the text are those of its editor, taken in the next step.
        auto* line = qobject_cast<QLineEdit*>(widget);
        if (auto* box = qobject_cast<QComboBox*>(widget))
            line = box->lineEdit();
        QVERIFY(line);
        // Emptied first, so the length put in is also the length the field would have; the text
        // from the record would otherwise add to it.
        line->clear();
        const QString text(length, QLatin1Char('x'));
        // The field's own limit chooses the branch: 32,767 goes in as it is, 32,768 needs the box.
        // No ModalAnswer exists here, so an unexpected box would hold the test up.
        if (length <= line->maxLength()) {
            putText(widget, road, text);
            QCOMPARE(line->text(), text);
            return;
        }
        {
            ModalAnswer box(QMessageBox::Ok);
            putText(widget, road, text);
            QVERIFY(box.wait());
            QCOMPARE(box.title(), QStringLiteral("Text too long for the field"));
            // Both numbers are written with the default locale, so the expected text follows its
            // digit grouping whatever that is.
            QCOMPARE(box.text(), QStringLiteral("The field holds at most %1 characters; with what was put in, it would "
                                                "hold %2.\nNothing was put in. Please put longer texts into a field of "
                                                "several lines.")
                                     .arg(QLocale().toString(32767), QLocale().toString(length)));
        }
        // A full field stays as it was.
        QCOMPARE(line->text(), road == QLatin1String("typed") ? text.chopped(1) : QString());
    }

    // Every box of the dialog and its fields goes through the door of the window it serves: once
    // nobody is there to answer (the door shut), none shows, and the door hears what it was.
    void boxesGoThroughTheDoor_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("refused");
        // What the door hears starts with the class of the box and its title, then comes the text.
        // The rows give only this beginning, as the rest depends on the numbers.
        QTest::newRow("invalid input") << "ok" << "QMessageBox 'Invalid test information': Please correct";
        QTest::newRow("longer than the field") << "paste" << "QMessageBox 'Text too long for the field': ";
        QTest::newRow("typed into a full field") << "typed" << "QMessageBox 'Text too long for the field': ";
        QTest::newRow("too long to be recorded") << "drop" << "QMessageBox 'Test information too long': ";
    }

    void boxesGoThroughTheDoor()
    {
        QFETCH(QString, road);
        QFETCH(QString, refused);
        TestDetailsDialogFixture f;
        f.open(testsupport::realisticDetails());
        // Shut after open(), so the dialog comes up normally and only the later boxes are held
        // back.
        f.door.shut = true;
        // No answer is expected. If a box did show, it would be closed instead of stopping the
        // run, and the last check would report it.
        ModalAnswer box(QMessageBox::Ok);
        if (road == QLatin1String("ok")) {
            // An empty temperature is not a number, so OK has to refuse it.
            type(f, QStringLiteral("ambientTemperatureEdit="));
            QVERIFY(!pressOk(f));
        } else {
            // The drop exceeds what a recording holds, with 16 MiB in a multi-line field. The
            // other two roads exceed a single field, with 32,768 characters in a one-line one.
            const bool multiLine = road == QLatin1String("drop");
            QWidget* field = f.widget<QWidget>(multiLine ? QStringLiteral("productDescriptionEdit") : QStringLiteral("brandEdit"));
            focusField(f, field);
            putText(field, road, QString(multiLine ? 16 * 1024 * 1024 : 32768, QLatin1Char('x')));
        }
        // The report may come after the input has returned, hence the retries. More than one
        // report for the same input would not match either.
        QTRY_COMPARE(f.door.refused.size(), 1);
        // The message is cut to 200 characters to keep a failure readable.
        QVERIFY2(f.door.refused.first().startsWith(refused), qPrintable(f.door.refused.first().left(200)));
        QVERIFY(!box.answered());
    }

    // What fits goes in by every road, without what XML cannot hold and with every other
    // character, a combining mark after such a character among them, where the operator put it.
    void whatFitsGoesIn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("road");
        for (const char* road : {"paste", "menu", "drop", "input method"}) {
            QTest::addRow("multi-line, %s", road) << "productDescriptionEdit" << road;
            QTest::addRow("one line, %s", road) << "brandEdit" << road;
            // The resistance edit checks what it takes as a number, so it gets an input of its
            // own.
            QTest::addRow("resistance, %s", road) << "shuntEdit" << road;
        }
        QTest::newRow("report reference, drop") << "reportReferenceEdit" << "drop";
        // What any other code inserts is looked at once it is in.
        QTest::newRow("multi-line, paste slot") << "productDescriptionEdit" << "slot";
        QTest::newRow("one line, paste slot") << "brandEdit" << "slot";
    }

    void whatFitsGoesIn()
    {
        QFETCH(QString, field);
        QFETCH(QString, road);
        // This field exists only for a manufacturer that is neither "None" nor the listed maker,
        // so the case needs another record.
        const bool resistance = field == QLatin1String("shuntEdit");
        // A typed manufacturer makes the resistance field.
        const TestDetails details = storedRecord(resistance ? QStringLiteral("Acme") : QString());
        TestDetailsDialogFixture f;
        f.open(details);
        QWidget* widget = f.widget<QWidget>(field);
        focusField(f, widget);
        // Cleared so that the field afterwards holds nothing but what was put in.
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->clear();
        else
            qobject_cast<QPlainTextEdit*>(widget)->clear();
        // For the resistance, the vertical tab, the escape and the lone half of a pair go, and
        // "0.05" remains. In the text, U+1F50C is itself a pair, D83D DD0C, and must stay whole
        // while the lone DC00 is dropped; the combining marks stay although the character before
        // them goes.
        const QString input = resistance ? QString::fromUtf16(u"0.\u000b0\u001b5\xdc00")
                                         : QString::fromUtf16(u"a\u000b\u0301b\u001b\u0308 \u00fc\U0001F50C\ufffe\u0301!\xdc00\u0302");
        putText(widget, road, input);
        const QString expected =
            resistance ? QStringLiteral("0.05") : QString::fromUtf16(u"a\u0301b\u0308 \u00fc\U0001F50C\u0301!\u0302");
        QCOMPARE(shownText(widget), expected);
        QVERIFY(pressOk(f));
        TestDetails read = details;
        f.handler.getTestDetails(read);
        QMap<QString, QString> fields = fieldsOf(read);
        // The record's field is named like the widget without "Edit": productDescriptionEdit gives
        // productDescription. The resistance is the exception, stored as shunt together with its
        // type.
        const QString name = resistance ? QStringLiteral("shunt") : widget->objectName().chopped(4);
        QCOMPARE(fields.value(name), resistance ? QStringLiteral("float 0.05") : expected);
    }

    // The date, the instrument and the software are shown, never written.
    void displayOnlyFields_data()
    {
        QTest::addColumn<bool>("instrument");
        QTest::newRow("connected") << true;
        QTest::newRow("none yet") << false;
    }

    void displayOnlyFields()
    {
        // Without an instrument the identification is a default one, and its three labels say
        // "automatically detected" instead of staying empty.
        QFETCH(bool, instrument);
        TestDetails details = testsupport::realisticDetails();
        if (!instrument)
            details.instrumentationDetails.testEquipmentDetails.powermeterIdn = gui::common::ScpiIdn();
        TestDetailsDialogFixture f;
        f.open(details);
        QStringList shown;
        for (const char* label : {"testDateLabel", "modelLabel", "powermeterSerialNumberLabel", "firmwareLabel",
                                  "softwareNameLabel", "softwareVersionLabel"})
            shown << f.widget<QLabel>(QString::fromLatin1(label))->text();
        // The software's name and version do not depend on the instrument and read the same in
        // both rows.
        QCOMPARE(shown.join(QLatin1Char('|')),
                 instrument ? QStringLiteral("2024-03-12|TarvoP7|12345|1.08|Didarad|1.08")
                            : QStringLiteral("2024-03-12|automatically detected|automatically detected|"
                                             "automatically detected|Didarad|1.08"));

        // An empty record shows what getTestDetails() writes: a field that is only displayed keeps
        // its default value.
        TestDetails other;
        f.handler.getTestDetails(other);
        QVERIFY(other.date.isNull());
        QVERIFY(!other.instrumentationDetails.testEquipmentDetails.powermeterIdn.isValid());
        QCOMPARE(other.instrumentationDetails.testEquipmentDetails.applicationInfo, gui::common::ApplicationInfo());
        // The counterpart: an editable text has arrived, so the empty fields above do not come
        // from a call that wrote nothing.
        QCOMPARE(other.applianceDetails.manufacturerDetails, details.applianceDetails.manufacturerDetails);
    }

    void typedCustomSupplyIsStored()
    {
        TestDetailsDialogFixture f;
        f.open(testsupport::realisticDetails());
        // The region is chosen before typing, because voltage and frequency are the operator's to
        // enter only with Custom.
        QVERIFY(f.activate(QStringLiteral("regionComboBox"), QStringLiteral("Custom")));
        type(f, QStringLiteral("voltageLineEdit=110;frequencyLineEdit=60"));
        QVERIFY(pressOk(f));
        // Empty to begin with, so 110 V and 60 Hz can have come only from the dialog.
        TestDetails read;
        f.handler.getTestDetails(read);
        const auto& supply = read.testParameters.powerSupplyDetails;
        QCOMPARE(supply.region(), int(didarad::model::CustomRegion));
        QCOMPARE(supply.ratedVoltage(), 110.0f);
        QCOMPARE(supply.ratedFrequency(), 60.0f);
    }

    // Cancel closes the dialog whatever the fields hold.
    void cancelAsksNothing()
    {
        TestDetailsDialogFixture f;
        f.open(testsupport::realisticDetails());
        // The text "abc" would be refused by OK, and a changed brand would be lost; Cancel may ask
        // about neither. There is no ModalAnswer, so a question would hold up the click.
        type(f, QStringLiteral("ambientTemperatureEdit=abc;brandEdit=Other"));
        QSignalSpy finished(f.dialog.get(), &QDialog::finished);
        QTest::mouseClick(f.button(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }

    // OK with input a record cannot take names the field, shows and focuses it and keeps the
    // dialog open; the record is not touched. Accepted rows name a field of the record read.
    void invalidInput_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        // A row with an object name here expects a refusal that leads to this widget. The typed
        // column may also be empty, when the stored record itself is what OK refuses.
        QTest::addColumn<QString>("focus"); // empty: accepted
        QTest::addColumn<QString>("text");  // the message, or field=value of the record read

        // The first place takes the caption of the field and the second the reason, which has had
        // its own places filled before. The page title is fixed, as the rows concern just these
        // two pages.
        const QString parameters = QStringLiteral("Please correct \"%1\" on the page \"Test parameters\".\n%2");
        const QString equipment = QStringLiteral("Please correct \"%1\" on the page \"Test equipment\".\n%2");
        const QString notANumber = QStringLiteral("\"%1\" is not a number (decimal separator \".\").");
        const QString choose = QStringLiteral("Please choose an entry.");
        const QString positive = QStringLiteral("The value must be greater than 0.");
        QTest::newRow("temperature empty") << "C" << "" << "ambientTemperatureEdit=" << "ambientTemperatureEdit"
                                           << parameters.arg("Temperature", notANumber.arg(""));
        QTest::newRow("temperature abc") << "C" << "" << "ambientTemperatureEdit=abc" << "ambientTemperatureEdit"
                                         << parameters.arg("Temperature", notANumber.arg("abc"));
        // Number parsers commonly accept "nan" and "inf", so both have rows of their own: no
        // comparison with a limit would catch a nan.
        QTest::newRow("temperature nan") << "C" << "" << "ambientTemperatureEdit=nan" << "ambientTemperatureEdit"
                                         << parameters.arg("Temperature", notANumber.arg("nan"));
        QTest::newRow("temperature 12,5") << "C" << "" << "ambientTemperatureEdit=12,5" << "ambientTemperatureEdit"
                                          << parameters.arg("Temperature", notANumber.arg("12,5"));
        // In English the comma separates groups of digits; taken as such, 23,5 would quietly
        // become 235.
        QTest::newRow("English 23,5") << "en_US" << "" << "ambientTemperatureEdit=23,5" << "ambientTemperatureEdit"
                                      << parameters.arg("Temperature", notANumber.arg("23,5"));
        QTest::newRow("English 23.5") << "en_US" << "" << "ambientTemperatureEdit=23.5" << ""
                                      << "ambientTemperature=23.5";
        QTest::newRow("English airspeed 0,2") << "en_US" << "" << "airspeedEdit=0,2" << "airspeedEdit"
                                              << parameters.arg("Airspeed", notANumber.arg("0,2"));
        QTest::newRow("German 12,5") << "de_DE" << "" << "ambientTemperatureEdit=12,5" << ""
                                     << "ambientTemperature=12.5";
        // The point groups digits in German, yet it is read as a decimal separator: 12.5 stays
        // twelve and a half and does not become 125.
        QTest::newRow("German 12.5") << "de_DE" << "" << "ambientTemperatureEdit=12.5" << ""
                                     << "ambientTemperature=12.5";
        QTest::newRow("airspeed inf") << "C" << "" << "airspeedEdit=inf" << "airspeedEdit"
                                      << parameters.arg("Airspeed", notANumber.arg("inf"));
        QTest::newRow("airspeed negative") << "C" << "" << "airspeedEdit=-0.1" << "airspeedEdit"
                                           << parameters.arg("Airspeed", "The value must not be negative.");
        // Still air is a valid measurement condition, so 0 is taken here, while voltage, frequency
        // and resistance must be greater than 0.
        QTest::newRow("airspeed 0") << "C" << "" << "airspeedEdit=0" << "" << "airspeed=0";
        QTest::newRow("custom voltage 0") << "C" << "Custom" << "voltageLineEdit=0" << "voltageLineEdit"
                                          << parameters.arg("Rated voltage", positive);
        QTest::newRow("custom frequency empty") << "C" << "Custom" << "frequencyLineEdit=" << "frequencyLineEdit"
                                                << parameters.arg("Rated frequency", notANumber.arg(""));
        // The list does not offer 9, so the box comes up without a choice and nothing needs to be
        // typed.
        QTest::newRow("no limit") << "C" << "limit=9" << "" << "powerLimitComboBox" << parameters.arg("Power limit", choose);
        QTest::newRow("no standard") << "C" << "standard=-1" << "" << "measuringStandardComboBox"
                                     << parameters.arg("Standard", choose);
        QTest::newRow("no product mode") << "C" << "mode=-1" << "" << "productModeComboBox"
                                         << parameters.arg("Product mode", choose);
        // A zero maximum duration is set on a record with the direct method, which shows that the
        // rule is not tied to the average method.
        QTest::newRow("maximum 0") << "C" << "direct" << "maximumMeasurementDurationTimeEdit=00:00:00"
                                   << "maximumMeasurementDurationTimeEdit"
                                   << parameters.arg("Maximum duration", "The duration must be longer than 00:00:00.");
        // 23 * 3,600,000 ms = 82,800,000 ms is still accepted; the next row is one second longer
        // and is refused. The message ties this limit to the average reading method.
        QTest::newRow("average warm-up 23 h") << "C" << "average" << "warmUpDurationTimeEdit=23:00:00" << ""
                                              << "warmUpDurationInMs=82800000";
        QTest::newRow("average warm-up over 23 h")
            << "C" << "average" << "warmUpDurationTimeEdit=23:00:01" << "warmUpDurationTimeEdit"
            << parameters.arg("Stabilization time", "The average reading method allows 23:00:00 at most.");
        QTest::newRow("resistance 0") << "C" << "Acme" << "shuntEdit=0" << "shuntEdit" << equipment.arg("Resistance", positive);
        QTest::newRow("resistance -1") << "C" << "Acme" << "shuntEdit=-1" << "shuntEdit"
                                       << equipment.arg("Resistance", positive);
        QTest::newRow("resistance inf") << "C" << "Acme" << "shuntEdit=inf" << "shuntEdit"
                                        << equipment.arg("Resistance", notANumber.arg("inf"));
        // Typing the manufacturer makes the resistance edit appear empty, and OK must not take
        // that for 0.
        QTest::newRow("resistance not typed") << "C" << "None" << "shuntManufacturerComboBox=Acme" << "shuntEdit"
                                              << equipment.arg("Resistance", notANumber.arg(""));
        QTest::newRow("German resistance") << "de_DE" << "Acme" << "shuntEdit=0,02" << "" << "shunt=float 0.02";
        QTest::newRow("German resistance with a point") << "de_DE" << "Acme" << "shuntEdit=0.02" << ""
                                                        << "shunt=float 0.02";
        QTest::newRow("English resistance with a comma") << "en_US" << "Acme" << "shuntEdit=0,02" << "shuntEdit"
                                                         << equipment.arg("Resistance", notANumber.arg("0,02"));
        // The listed maker brings up the model box with nothing chosen, so OK asks for a choice
        // instead of taking the first model.
        QTest::newRow("no model") << "C" << "None" << "shuntManufacturerComboBox=QVN" << "shuntComboBox"
                                  << equipment.arg("Model", choose);
        // The instrument's current scale, 1 divided by the resistance, runs from 0.000001 to
        // 1,000,000: the ends are taken, what lies beyond them is refused.
        const QString scaleRange = QStringLiteral("The resistance must be from %1 to %2 ohms.");
        // 1 / 0.000001 = 1,000,000, the upper end of the scale. With 0.00000099 it would be about
        // 1,010,101 and is refused; 1,000,001 ohms fall just below the lower end.
        QTest::newRow("resistance 0.000001") << "C" << "Acme" << "shuntEdit=0.000001" << "" << "shunt=float 1e-06";
        QTest::newRow("resistance 1000000") << "C" << "Acme" << "shuntEdit=1000000" << "" << "shunt=float 1e+06";
        QTest::newRow("resistance 0.00000099") << "C" << "Acme" << "shuntEdit=0.00000099" << "shuntEdit"
                                               << equipment.arg("Resistance", scaleRange.arg("0.000001", "1000000"));
        QTest::newRow("resistance 1000001") << "C" << "Acme" << "shuntEdit=1000001" << "shuntEdit"
                                            << equipment.arg("Resistance", scaleRange.arg("0.000001", "1000000"));
        // The limits in the message are written with the decimal separator of the locale but
        // without grouping, so "1000000" looks alike in both languages.
        QTest::newRow("German resistance 1000000,5") << "de_DE" << "Acme" << "shuntEdit=1000000,5" << "shuntEdit"
                                                     << equipment.arg("Resistance", scaleRange.arg("0,000001", "1000000"));
    }

    void invalidInput()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, focus);
        QFETCH(QString, text);
        // Set before the fixture exists, as both the shown numbers and the reading of typed ones
        // depend on it.
        QLocale::setDefault(QLocale(locale));
        const TestDetails details = storedRecord(stored);
        TestDetailsDialogFixture f;
        f.open(details);
        type(f, typed);

        // No box is prepared for an accepted row: if one came up, pressing OK would not return.
        if (focus.isEmpty()) {
            QVERIFY(pressOk(f));
            TestDetails read = details;
            f.handler.getTestDetails(read);
            // The text column holds a field name and its value here, for instance "shunt=float
            // 0.02".
            const QString field = text.section(QLatin1Char('='), 0, 0);
            QCOMPARE(fieldsOf(read).value(field), text.section(QLatin1Char('='), 1));
            return;
        }
        // The refused fields lie on the pages with index 0 and 5. Starting from page 3 makes sure
        // that the dialog itself has to turn to the right one.
        f.tabs()->setCurrentIndex(3);
        ModalAnswer box(QMessageBox::Ok);
        QVERIFY(!pressOk(f));
        // The box is modal inside the click, so it has already been answered when pressOk()
        // returns and no further waiting is needed.
        QVERIFY(box.answered());
        QCOMPARE(box.title(), QStringLiteral("Invalid test information"));
        QCOMPARE(box.text(), text);
        QVERIFY(f.dialog->isVisible());
        // Asks the dialog for its focus widget rather than the application, which also works when
        // the window is not active.
        QWidget* field = f.dialog->focusWidget();
        QVERIFY(field);
        QCOMPARE(field->objectName(), focus);
        QVERIFY(f.tabs()->currentWidget()->isAncestorOf(field));
        // The field shows what was typed, every character of it.
        for (const QString& entry : typed.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (auto* edit = qobject_cast<QLineEdit*>(field); edit && entry.section(QLatin1Char('='), 0, 0) == focus)
                QCOMPARE(edit->text(), entry.section(QLatin1Char('='), 1));

        TestDetails read = details;
        // The handler refuses to hand out invalid input even if it is asked directly. The
        // comparison below shows that it checks before it writes: not even the valid fields have
        // been changed.
        const QString error = testsupport::errorOf([&] { f.handler.getTestDetails(read); });
        QVERIFY(error.startsWith(QStringLiteral("invalid test information")));
        QCOMPARE_FIELDS(fieldsOf(read), fieldsOf(details));
    }

    // The manufacturer text decides the shunt inputs. Steps, ' '-separated: =<text> sets the
    // whole text, +<c> appends a character, - removes the last one; one kind per step.
    void shuntKinds_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("kinds");
        // An empty manufacturer, "Q" and "QV" are other makers and need a resistance; only the
        // complete "QVN" brings up the models.
        QTest::newRow("QVN letter by letter") << "= +Q +V +N" << "R R R M";
        // The comparison respects letter case, so "qvn" is just another maker.
        QTest::newRow("other letter case") << "= +q +v +n" << "R R R R";
        QTest::newRow("a letter more and less") << "=QVN +x -" << "M R M";
        QTest::newRow("None letter by letter") << "= +N +o +n +e" << "R R R R N";
        QTest::newRow("back and forth") << "=QVN =Acme =QVN =Acme" << "M R M R";
        QTest::newRow("None after each") << "=Acme =None =QVN =None" << "R N M N";
        // Once both inputs exist, each further change has to hide one and show the other, with no
        // leftover from the step before.
        QTest::newRow("both made, then None and back") << "=Acme =QVN =None =QVN =None =Acme" << "R M N M N R";
    }

    void shuntKinds()
    {
        QFETCH(QString, steps);
        QFETCH(QString, kinds);
        TestDetailsDialogFixture f;
        f.open(storedRecord(QStringLiteral("None")));
        // Visibility can be judged only on the current page, so the tab is chosen before the first
        // step.
        f.handler.showTab(equipmentForm);
        auto* box = f.widget<QComboBox>(QStringLiteral("shuntManufacturerComboBox"));
        QStringList seen;
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            if (step.startsWith(QLatin1Char('=')))
                box->setEditText(step.mid(1));
            else if (step.startsWith(QLatin1Char('+')))
                box->setEditText(box->currentText() + step.mid(1));
            else
                box->setEditText(box->currentText().chopped(1));
            // Read after every step, so a wrong state in between is not hidden by a right one at
            // the end.
            seen << shuntState(f);
        }
        QCOMPARE(seen.join(QLatin1Char(' ')), kinds);
    }

    void storedShunt_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QVariant>("shunt");
        QTest::addColumn<QString>("shown"); // kind and the value shown
        QTest::newRow("none") << "None" << QVariant() << "N";
        QTest::newRow("model") << "QVN" << QVariant(int(didarad::hal::KS010P)) << "M KS010-P";
        QTest::newRow("resistance") << "Acme Shunts" << QVariant(0.05f) << "R 0.05";
        // A double is shown like a float, so the kind of number stored does not matter for the
        // display.
        QTest::newRow("resistance as double") << "Acme Shunts" << QVariant(0.5) << "R 0.5";
        // No model has this number, so the box stays without a choice and the expected text ends
        // after the blank.
        QTest::newRow("model outside the table") << "QVN" << QVariant(7) << "M ";
        // Manufacturer and value contradict each other: the manufacturer decides which input
        // shows, and the value that does not fit is left out instead of being converted.
        QTest::newRow("resistance for the maker") << "QVN" << QVariant(0.05f) << "M ";
        QTest::newRow("model for another maker") << "Acme Shunts" << QVariant(int(didarad::hal::KS010P)) << "R ";
        // "None" hides the inputs even though a model is stored.
        QTest::newRow("none with a model") << "None" << QVariant(int(didarad::hal::KS010P)) << "N";
    }

    void storedShunt()
    {
        QFETCH(QString, manufacturer);
        QFETCH(QVariant, shunt);
        QFETCH(QString, shown);
        TestDetails details = testsupport::realisticDetails();
        details.instrumentationDetails.testEquipmentDetails.shuntManufacturer = manufacturer;
        details.instrumentationDetails.testEquipmentDetails.shunt = shunt;
        TestDetailsDialogFixture f;
        f.open(details);
        f.handler.showTab(equipmentForm);
        QString state = shuntState(f);
        // The value is added only to a faultless state. One like "M!row" stays as it is and
        // appears unchanged in the failure message.
        if (state == QLatin1String("M"))
            state += QStringLiteral(" ") + qobject_cast<QComboBox*>(shuntInput(f, "shuntComboBox"))->currentText();
        else if (state == QLatin1String("R"))
            state += QStringLiteral(" ") + qobject_cast<QLineEdit*>(shuntInput(f, "shuntEdit"))->text();
        QCOMPARE(state, shown);
    }

    // The chosen model and the typed resistance survive switching between the kinds.
    void shuntValuesSurviveSwitches()
    {
        TestDetailsDialogFixture f;
        f.open(storedRecord(QStringLiteral("None")));
        auto* manufacturer = f.widget<QComboBox>(QStringLiteral("shuntManufacturerComboBox"));
        // The record starts without a shunt, so the manufacturer must be set before the model box
        // can be fetched; the same goes for the resistance edit below.
        manufacturer->setEditText(QStringLiteral("QVN"));
        auto* model = qobject_cast<QComboBox*>(shuntInput(f, "shuntComboBox"));
        model->setCurrentText(QStringLiteral("KS020"));
        manufacturer->setEditText(QStringLiteral("Acme"));
        auto* resistance = qobject_cast<QLineEdit*>(shuntInput(f, "shuntEdit"));
        resistance->setText(QStringLiteral("0.1"));
        manufacturer->setEditText(QStringLiteral("QVN"));
        // The same object as before and not a new one with a copied text, so pointers and
        // connections to it stay valid.
        QCOMPARE(shuntInput(f, "shuntComboBox"), model);
        QCOMPARE(model->currentText(), QStringLiteral("KS020"));
        manufacturer->setEditText(QStringLiteral("Acme"));
        QCOMPARE(shuntInput(f, "shuntEdit"), resistance);
        QCOMPARE(resistance->text(), QStringLiteral("0.1"));
        // Four changes of manufacturer must leave one input of each kind, not one for each change.
        QCOMPARE(f.widget<QWidget>(equipmentForm)->findChildren<QComboBox*>(QStringLiteral("shuntComboBox")).size(), 1);
        QCOMPARE(f.widget<QWidget>(equipmentForm)->findChildren<QLineEdit*>(QStringLiteral("shuntEdit")).size(), 1);
    }

    // In German the choices read German and come back as the texts the record stores.
    void choicesInGerman()
    {
        auto* app = gui::controller::GuiApplication::instance();
        app->loadTranslation(QLocale::German);
        // Runs also when a comparison below fails, so later tests find the English texts they
        // expect.
        const auto english = qScopeGuard([app] { app->loadTranslation(QLocale::English); });
        // These tokens set all four choices read below to known values.
        const TestDetails details = storedRecord(QStringLiteral("average limit=3 mode=2 Custom"));
        TestDetailsDialogFixture f;
        f.open(details);
        const QStringList shown{f.widget<QComboBox>(QStringLiteral("measuringMethodComboBox"))->currentText(),
                                f.widget<QComboBox>(QStringLiteral("powerLimitComboBox"))->currentText(),
                                f.widget<QComboBox>(QStringLiteral("productModeComboBox"))->currentText(),
                                f.widget<QComboBox>(QStringLiteral("regionComboBox"))->currentText()};
        const bool accepted = pressOk(f);
        QCOMPARE(shown, (QStringList{"Mittelwert-Ableseverfahren", "EuP 2013 mit Anzeige", "zyklische Betriebsart",
                                     "Benutzerdefiniert"}));
        QVERIFY(accepted);
        // The fields are compared as stored, so a German text that slipped into the record would
        // differ from the original.
        TestDetails read = details;
        f.handler.getTestDetails(read);
        QCOMPARE_FIELDS(fieldsOf(read), fieldsOf(details));
    }

    // With QVN_FORM_SNAPSHOTS=<folder>, every tab of the filled dialog is saved there as a picture.
    void snapshots()
    {
        // Skipped unless the variable names a folder, so ordinary runs write no pictures. The
        // folder has to exist, because saving a picture does not create it.
        const QString folder = qEnvironmentVariable("QVN_FORM_SNAPSHOTS");
        if (folder.isEmpty())
            QSKIP("QVN_FORM_SNAPSHOTS not set");
        // grab() renders the widget itself, whatever may cover it on the screen. A failed save
        // marks the test as failed but leaves only the lambda, so the remaining pictures are still
        // tried.
        auto save = [&](const TestDetailsDialogFixture& f, const QString& name) {
            QVERIFY(f.dialog->grab().save(QStringLiteral("%1/testdetails-%2.png").arg(folder, name)));
        };
        {
            TestDetailsDialogFixture f;
            f.open(testsupport::realisticDetails());
            // Index and object name make up the file name, as in
            // "testdetails-5-testEquipmentForm.png", which keeps the pictures in the order of the
            // tabs.
            for (int i = 0; i < f.tabs()->count(); ++i) {
                f.tabs()->setCurrentIndex(i);
                save(f, QStringLiteral("%1-%2").arg(i).arg(f.tabs()->currentWidget()->objectName()));
            }
        }
        TestDetails kept = storedRecord(QStringLiteral("average"));
        kept.testParameters.measurementStandard = En50564_2011;
        // Neither this nor the next duration is a time of day: -60,000 ms is minus one minute, and
        // 90,000,000 ms are 25 hours.
        kept.testParameters.warmUpDurationInMs = -60000;
        kept.testParameters.cycleDurationForCyclicModeInMs = 90000000;
        TestDetailsDialogFixture average;
        average.open(kept);
        save(average, QStringLiteral("average-EN-kept"));
        // The listed maker's shunt is already in the first series, so these two complete the
        // kinds.
        for (const char* shunt : {"None", "Acme"}) {
            TestDetailsDialogFixture f;
            f.open(storedRecord(QString::fromLatin1(shunt)));
            f.handler.showTab(equipmentForm);
            save(f, QStringLiteral("shunt-%1").arg(QString::fromLatin1(shunt)));
        }
        TestDetailsDialogFixture invalid;
        invalid.open(testsupport::realisticDetails());
        type(invalid, QStringLiteral("airspeedEdit=abc"));
        // The picture of the box has to be taken while it is open, hence a function instead of a
        // fixed answer. It must click OK itself, or the press below would never return.
        ModalAnswer box([&](QWidget* window) {
            QVERIFY(window->grab().save(QStringLiteral("%1/testdetails-message.png").arg(folder)));
            qobject_cast<QMessageBox*>(window)->button(QMessageBox::Ok)->click();
        });
        pressOk(invalid);
        // Taken after the box has closed, with the dialog still open on the refused field.
        save(invalid, QStringLiteral("after-message"));
    }
};

QVN_GUITEST_MAIN(TestTestDetailsDialog)
#include "test_testdetailsdialog.moc"
