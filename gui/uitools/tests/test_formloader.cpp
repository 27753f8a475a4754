/*
 * Exercises the helpers that load Qt Designer forms at run time, clear or replace layouts, fill
 * placeholders and connect children by name, and compares both their results and their exact error
 * texts. Forms that must load come from the application's dialogs folder, while unreadable ones
 * are written to a temporary folder. The tests of layouts and connections build a new widget tree
 * for each row, so no state passes between them. Failures come back in two ways: an unreadable
 * file gives null and a message through the door, while a missing placeholder, a null object or a
 * failed connection gives a text that errorOf returns.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/uitools/src/dynamicui.h"
#include "gui/uitools/src/formloader.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/modalanswer.h"
#include "gui/uitools/tests/testdoor.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace gui::uitools;
using testsupport::errorOf;
using testsupport::ModalAnswer;

namespace {

QString formPath(const QString& name)
{
    return gui::controller::GuiApplication::instance()->pathInApplicationDir(QStringLiteral("dialogs/") + name);
}

// deleteLater only posts an event, and these tests don't return to the event loop before they
// check. The null receiver stands for all objects, so every pending deletion is carried out here.
void deferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// root
//   holderParent: [oldLabel, (nestedLabel, spacer), spacer]
//   okButton, receiverDialog
struct Fixture
{
    // Declared first because the members below take its address as their parent. It is a value and
    // they are its children, so its destructor deletes whatever is left of them.
    QWidget root;
    QWidget* holder = new QWidget(&root);
    // A QPointer turns null when its object is destroyed, so a test can ask whether the label
    // still exists. A plain pointer would dangle after the deletion.
    QPointer<QLabel> oldLabel = new QLabel(QStringLiteral("old"), holder);
    QPointer<QLabel> nestedLabel = new QLabel(QStringLiteral("nested"), holder);
    QPushButton* okButton = new QPushButton(QStringLiteral("OK"), &root);
    QDialog* receiver = new QDialog(&root);

    Fixture()
    {
        holder->setObjectName(QStringLiteral("holderParent"));
        oldLabel->setObjectName(QStringLiteral("oldLabel"));
        nestedLabel->setObjectName(QStringLiteral("nestedLabel"));
        okButton->setObjectName(QStringLiteral("okButton"));
        receiver->setObjectName(QStringLiteral("receiverDialog"));
        // Passing holder makes this its layout at once; the nested one gets its owner from
        // addLayout. The outer count is 3 (label, nested layout, spacer), and nestedLabel can only
        // be reached by descending into the second item.
        auto* layout = new QVBoxLayout(holder);
        layout->addWidget(oldLabel);
        auto* nested = new QHBoxLayout;
        nested->addWidget(nestedLabel);
        nested->addStretch();
        layout->addLayout(nested);
        layout->addStretch();
    }
};

} // namespace

// QtTest finds the private slots through the meta-object; one ending in _data only fills the table
// for the slot of the same name without that ending. As the class is declared in a .cpp file, the
// .moc include at the end supplies its meta-object code.
class TestFormLoader : public QObject
{
    Q_OBJECT
private slots:
    void unreadableForm_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::addColumn<QString>("message");    // %1: the file name; the advice follows
        QTest::newRow("missing") << QByteArray() << "Cannot read file '%1':\nNo such file or directory.";
        QTest::newRow("empty") << QByteArray("") << "Error loading '%1'.";
        QTest::newRow("no XML") << QByteArray("not a form") << "Error loading '%1'.";
        QTest::newRow("cut off") << QByteArray("<ui version=\"4.0\"><widget class=\"QWidget\"") << "Error loading '%1'.";
    }

    // The box comes through the door it is given: shown, or, once nobody is there to answer,
    // refused; without a door only the log says it.
    void unreadableForm()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("form.ui"));
        // isNull decides, not isEmpty: the "missing" row leaves the file unwritten, while the
        // "empty" row creates one of zero bytes. The QFile closes at the end of this block, so the
        // content is on disk before loadForm reads it.
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QString text = message.arg(path) + QStringLiteral("\nThe program's installation is incomplete; please install it again.");
        testsupport::TestDoor door;
        {
            // The answer must be arranged before loadForm, because a modal box holds up its caller
            // until it is closed. The scope ends this helper before noBox is created for the calls
            // that must open nothing.
            ModalAnswer box(QMessageBox::Ok);
            QCOMPARE(loadForm(path, QString(), &door), nullptr);
            QVERIFY(box.answered());
            QCOMPARE(box.className(), QStringLiteral("QMessageBox"));
            QCOMPARE(box.title(), QStringLiteral("Internal error"));
            QCOMPARE(box.text(), text);
        }
        // With the door shut, the message that was the box's text is recorded in refused, preceded
        // by the box's class and title. The result stays null, and noBox watches this call and the
        // one without a door.
        door.shut = true;
        ModalAnswer noBox(QMessageBox::Ok);
        QCOMPARE(loadForm(path, QString(), &door), nullptr);
        QCOMPARE(door.refused, QStringList{QStringLiteral("QMessageBox 'Internal error': %1").arg(text)});
        QCOMPARE(loadForm(path, QString()), nullptr);
        QVERIFY(!noBox.answered());
    }

    void objectName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        // The two names differ only in the case of their first letter, which is enough to tell
        // whether a given name replaced the one stored in the form.
        QTest::newRow("kept from the form") << "" << "RangesForm";
        QTest::newRow("given") << "rangesForm" << "rangesForm";
    }

    void objectName()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        // The caller owns the loaded form: it has no parent that would delete it, as the last
        // check confirms.
        std::unique_ptr<QWidget> form(loadForm(formPath(QStringLiteral("rangesform.ui")), given));
        QVERIFY(form);
        QCOMPARE(form->objectName(), expected);
        QCOMPARE(form->parent(), nullptr);
    }

    void loadDialogWantsADialog_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("dialog root") << "okdialog.ui" << true;
        QTest::newRow("plain widget root") << "rangesform.ui" << false;
    }

    void loadDialogWantsADialog()
    {
        QFETCH(QString, file);
        QFETCH(bool, dialog);
        ModalAnswer noBox(QMessageBox::Ok);
        // A readable form with the wrong kind of root gives null and no message box, unlike an
        // unreadable one loaded through an open door. Callers of loadDialog therefore have to
        // check the result.
        std::unique_ptr<QDialog> loaded(loadDialog(formPath(file)));
        QCOMPARE(bool(loaded), dialog);
        QVERIFY(!noBox.answered());
    }

    void clearLayoutNull()
    {
        // QWidget::layout() is null for a widget without a layout, so a caller may pass its result
        // on unchecked. There is nothing to compare: the test passes if the call returns.
        clearLayout(nullptr);
    }

    // Widgets go, also from nested layouts, and are no longer found by name even before they are
    // deleted; spacers and nested layouts leave the layout.
    void clearLayoutEmptiesEverything()
    {
        Fixture f;
        clearLayout(f.holder->layout());
        QCOMPARE(f.holder->layout()->count(), 0);
        QCOMPARE(f.root.findChild<QLabel*>(QStringLiteral("oldLabel")), nullptr);
        QCOMPARE(f.root.findChild<QLabel*>(QStringLiteral("nestedLabel")), nullptr);
        // The label is out of the tree but still exists. Since deletion waits for the event loop,
        // a layout can be cleared from a signal handler of one of its own widgets.
        QVERIFY(f.oldLabel);
        deferredDeletes();
        QVERIFY(!f.oldLabel);
        QVERIFY(!f.nestedLabel);
    }

    void resetLayout_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QString>("layoutClass");
        QTest::newRow("vertical") << int(Qt::Vertical) << "QVBoxLayout";
        QTest::newRow("horizontal") << int(Qt::Horizontal) << "QHBoxLayout";
    }

    void resetLayout()
    {
        QFETCH(int, orientation);
        QFETCH(QString, layoutClass);
        Fixture f;
        // The qualified name is needed because the test slot of the same name hides the function
        // inside this class. The same goes for connectChild and connectObjects below.
        gui::uitools::resetLayout(f.holder, Qt::Orientation(orientation));
        QLayout* layout = f.holder->layout();
        // The fixture starts with a QVBoxLayout, so the "horizontal" row proves that the layout
        // was replaced. A widget accepts a new layout only after the old one is gone.
        QCOMPARE(QString::fromLatin1(layout->metaObject()->className()), layoutClass);
        QCOMPARE(layout->count(), 0);
        // QMargins() is zero on all four sides. A new layout would otherwise take its margins from
        // the style and indent the content within the holder.
        QCOMPARE(layout->contentsMargins(), QMargins());
        deferredDeletes();
        QVERIFY(!f.oldLabel);
    }

    void createCustomWidgetReplacesContent()
    {
        Fixture f;
        // The placeholder's name is the given name plus "Parent": "holder" leads to
        // "holderParent". The old content is removed, and the new bar itself takes the short name.
        QProgressBar* bar = createCustomWidget<QProgressBar>(&f.root, QStringLiteral("holder"));
        QCOMPARE(bar->objectName(), QStringLiteral("holder"));
        QCOMPARE(bar->parentWidget(), f.holder);
        QLayout* layout = f.holder->layout();
        QVERIFY(qobject_cast<QVBoxLayout*>(layout));
        QCOMPARE(layout->count(), 1);
        QCOMPARE(layout->itemAt(0)->widget(), bar);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(f.root.findChild<QLabel*>(QStringLiteral("oldLabel")), nullptr);
        deferredDeletes();
        QVERIFY(!f.oldLabel);
    }

    void createCustomWidgetWithoutPlaceholder()
    {
        Fixture f;
        // The fixture has no "uOvrBarParent". The error quotes the name the caller passed, without
        // the ending that was added for the search.
        QCOMPARE(errorOf([&] { createCustomWidget<QProgressBar>(&f.root, QStringLiteral("uOvrBar")); }),
                 QStringLiteral("placeholder parent object not found for: 'uOvrBar'"));
    }

    // The form is loaded the way a caller does it: with its own object name.
    void insertWidgetIntoLoadedDialog()
    {
        std::unique_ptr<QDialog> dialog(loadDialog(formPath(QStringLiteral("okdialog.ui"))));
        QVERIFY(dialog);
        // No unique_ptr here: insertWidget makes the form a descendant of the dialog, which then
        // deletes it. A second owner would delete it twice.
        QWidget* form = loadForm(formPath(QStringLiteral("rangesform.ui")), QStringLiteral("rangesForm"));
        QWidget* placeholder = dialog->findChild<QWidget*>(QStringLiteral("widgetParent"));
        // Unlike createCustomWidget, insertWidget takes the placeholder's full name and adds
        // nothing to it.
        QCOMPARE(insertWidget(dialog.get(), QStringLiteral("widgetParent"), form), form);
        QCOMPARE(form->parentWidget(), placeholder);
        // A widget without a parent is a window of its own, so this shows that the form became
        // embedded. Its children can then be found from the dialog.
        QVERIFY(!form->isWindow());
        QCOMPARE(placeholder->layout()->count(), 1);
        QCOMPARE(placeholder->layout()->itemAt(0)->widget(), form);
        QVERIFY(dialog->findChild<QComboBox*>(QStringLiteral("uRangeComboBox")));
    }

    void insertWidgetWithoutPlaceholder()
    {
        Fixture f;
        QWidget* form = new QWidget;
        form->setObjectName(QStringLiteral("rangesForm"));
        QCOMPARE(errorOf([&] { insertWidget(&f.root, QStringLiteral("widgetParent"), form); }),
                 QStringLiteral("placeholder parent object not found: 'widgetParent'"));
        // The failed insertion leaves the form with the caller, who has to delete it.
        delete form;
    }

    void connectChild_data()
    {
        QTest::addColumn<QString>("type"); // the T of connectChild<T>
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<bool>("nullParent");
        QTest::addColumn<bool>("nullReceiver");
        QTest::addColumn<QString>("error"); // empty: connected
        // SIGNAL puts a "2" in front of the signature and SLOT a "1"; QObject::connect tells them
        // apart by that digit. The misspelt rows write the digit by hand, and the error texts
        // contain it.
        const QString clicked = QString::fromLatin1(SIGNAL(clicked()));
        const QString accept = QString::fromLatin1(SLOT(accept()));
        QTest::newRow("connected") << "QPushButton" << "okButton" << clicked << accept << false << false << "";
        QTest::newRow("null parent") << "QPushButton" << "okButton" << clicked << accept << true << false
                                     << "parent is null";
        QTest::newRow("null receiver") << "QPushButton" << "okButton" << clicked << accept << false << true
                                       << "receiver is null";
        // The search needs both name and type to match. okButton exists but is no QComboBox, so
        // the error is the same as for a missing name.
        QTest::newRow("wrong type") << "QComboBox" << "okButton" << clicked << accept << false << false
                                    << "object 'okButton' could not be found";
        QTest::newRow("no such name") << "QPushButton" << "cancelButton" << clicked << accept << false << false
                                      << "object 'cancelButton' could not be found";
        QTest::newRow("misspelt signal") << "QPushButton" << "okButton" << "2clickd()" << accept << false << false
                                         << "could not connect 'okButton'::'2clickd()' to 'receiverDialog'::'1accept()'";
        QTest::newRow("misspelt slot") << "QPushButton" << "okButton" << clicked << "1acept()" << false << false
                                       << "could not connect 'okButton'::'2clicked()' to 'receiverDialog'::'1acept()'";
    }

    void connectChild()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, signal);
        QFETCH(QString, slot);
        QFETCH(bool, nullParent);
        QFETCH(bool, nullReceiver);
        QFETCH(QString, error);
        Fixture f;
        QObject* parent = nullParent ? nullptr : &f.root;
        QObject* receiver = nullReceiver ? nullptr : f.receiver;
        // The arrays are named variables because constData points into them; they must live until
        // the call in the lambda is over.
        const QByteArray n = name.toLatin1(), sig = signal.toLatin1(), sl = slot.toLatin1();
        // ignoreMessage also fails the test if the warning never comes. It is therefore set only
        // for rows that get as far as QObject::connect; null pointers and unknown names are
        // refused earlier.
        if (error.startsWith(QStringLiteral("could not connect")))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QObject::connect: No such .*")));
        // The type is a template argument, fixed at compile time, so the text in the row has to
        // select one of two calls.
        const QString caught = errorOf([&] {
            if (type == QLatin1String("QComboBox"))
                gui::uitools::connectChild<QComboBox>(parent, n.constData(), sig.constData(), receiver, sl.constData());
            else
                gui::uitools::connectChild<QPushButton>(parent, n.constData(), sig.constData(), receiver, sl.constData());
        });
        QCOMPARE(caught, error.isEmpty() ? QString() : error);
        if (error.isEmpty()) {
            // The whole path is tried: click() emits clicked, which calls accept, which emits
            // accepted. A count of 1 also rules out a double connection.
            QSignalSpy accepted(f.receiver, &QDialog::accepted);
            f.okButton->click();
            QCOMPARE(accepted.count(), 1);
        }
    }

    void connectObjects_data()
    {
        QTest::addColumn<bool>("nullSender");
        QTest::addColumn<bool>("nullReceiver");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("error");
        QTest::newRow("connected") << false << false << QString::fromLatin1(SIGNAL(clicked())) << "";
        QTest::newRow("null sender") << true << false << QString::fromLatin1(SIGNAL(clicked())) << "sender is null";
        QTest::newRow("null receiver") << false << true << QString::fromLatin1(SIGNAL(clicked())) << "receiver is null";
        // QPushButton has toggled(bool), not toggled(int). String-based connections compare the
        // argument types too, so the right name alone isn't enough.
        QTest::newRow("misspelt signal") << false << false << "2toggled(int)"
                                         << "could not connect 'okButton'::'2toggled(int)' to 'receiverDialog'::'1accept()'";
    }

    void connectObjects()
    {
        QFETCH(bool, nullSender);
        QFETCH(bool, nullReceiver);
        QFETCH(QString, signal);
        QFETCH(QString, error);
        Fixture f;
        // Only a row with both objects present reaches QObject::connect and its warning; the null
        // rows stop before it.
        if (!error.isEmpty() && !nullSender && !nullReceiver)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QObject::connect: No such .*")));
        const QByteArray sig = signal.toLatin1();
        QCOMPARE(errorOf([&] {
                     gui::uitools::connectObjects(nullSender ? nullptr : f.okButton, sig.constData(),
                                                  nullReceiver ? nullptr : f.receiver, SLOT(accept()));
                 }),
                 error.isEmpty() ? QString() : error);
        if (error.isEmpty()) {
            QSignalSpy accepted(f.receiver, &QDialog::accepted);
            f.okButton->click();
            QCOMPARE(accepted.count(), 1);
        }
    }
};

QVN_GUITEST_MAIN(TestFormLoader)
#include "test_formloader.moc"
