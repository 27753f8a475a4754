/*
 * Checks that FormProxy sets and reads the widgets of a form by object name and reports failures
 * with exact texts. Each test builds a Form, hands its root widget to a proxy, and compares what
 * the proxy did with the widget found directly, or the reverse. Tests with many cases take their
 * rows from the function of the same name ending in _data. The number tests change the default
 * QLocale, which the whole process shares, so cleanup() puts it back.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/view/widget/src/formproxy.h"
#include "gui/view/widget/src/percentbar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTimeEdit>
#include <QtTest>
#include <functional>
#include <map>

using gui::view::FormProxy;
using gui::view::PercentBar;
using testsupport::errorOf;

namespace {

// A form with one widget for each case the tests need. The widgets are children of root, so
// deleting root deletes them too, and the tests reach them by object name. Copying it would delete
// root twice, so it stays where it is built.
struct Form
{
    QWidget* root = new QWidget;
    Form()
    {
        root->setWindowTitle(QStringLiteral("Fixture form"));
        add(new QLabel(root), "label");
        // A label under a name that suggests an edit, for the lookup that has to refuse it by
        // type.
        add(new QLabel(root), "labelNamedLikeAnEdit");
        add(new QLineEdit(root), "edit");
        add(new QPlainTextEdit(root), "plain");
        auto* time = new QTimeEdit(root);
        // The format shows milliseconds, so that the tests can compare the edit's text to the last
        // digit.
        time->setDisplayFormat(QStringLiteral("HH:mm:ss.zzz"));
        add(time, "time");
        add(new QComboBox(root), "combo");
        auto* editable = new QComboBox(root);
        editable->setEditable(true);
        add(editable, "editableCombo");
        add(new PercentBar(root), "bar");
    }
    ~Form() { delete root; }
    // Sets the name only; the widget already belongs to root through its constructor.
    void add(QWidget* w, const char* name) { w->setObjectName(QString::fromLatin1(name)); }
    template <typename T>
    T* get(const char* name) { return root->findChild<T*>(QString::fromLatin1(name)); }
};

using Call = std::function<void(FormProxy&, const QString&)>;

// Every accessor, called on the given name.
const std::map<QString, Call>& accessors()
{
    // The values passed in and read back do not matter here, because each call is expected to fail
    // before it uses them. The keys are the accessor names in the rows of
    // accessorsFailLoudly_data(), so a new accessor needs an entry in both tables.
    static const std::map<QString, Call> calls{
        {"setLabelText", [](FormProxy& p, const QString& n) { p.setLabelText(n, QString()); }},
        {"setLineEditText", [](FormProxy& p, const QString& n) { p.setLineEditText(n, QString()); }},
        {"setLineEditFloat", [](FormProxy& p, const QString& n) { p.setLineEditFloat(n, 1.0f); }},
        {"setPlainText", [](FormProxy& p, const QString& n) { p.setPlainText(n, QString()); }},
        {"setTimeEditMs", [](FormProxy& p, const QString& n) { p.setTimeEditMs(n, 0); }},
        {"setTimeEditMinimumMs", [](FormProxy& p, const QString& n) { p.setTimeEditMinimumMs(n, 0); }},
        {"setComboBoxItems", [](FormProxy& p, const QString& n) { p.setComboBoxItems(n, {}, QString()); }},
        {"setComboBoxEditText", [](FormProxy& p, const QString& n) { p.setComboBoxEditText(n, QString()); }},
        {"setPercentBarValue", [](FormProxy& p, const QString& n) { p.setPercentBarValue(n, 0); }},
        {"setEnabled", [](FormProxy& p, const QString& n) { p.setEnabled(n, true); }},
        {"disable", [](FormProxy& p, const QString& n) { p.disable(n); }},
        {"setVisible", [](FormProxy& p, const QString& n) { p.setVisible(n, true); }},
        {"setReadOnly", [](FormProxy& p, const QString& n) { p.setReadOnly(n, true); }},
        {"getLineEditText", [](FormProxy& p, const QString& n) { QString s; p.getLineEditText(n, s); }},
        {"getLineEditFloat", [](FormProxy& p, const QString& n) { float f; p.getLineEditFloat(n, f); }},
        {"tryGetLineEditFloat", [](FormProxy& p, const QString& n) { float f; p.tryGetLineEditFloat(n, f); }},
        {"getPlainText", [](FormProxy& p, const QString& n) { QString s; p.getPlainText(n, s); }},
        {"getTimeEditMs", [](FormProxy& p, const QString& n) { qint64 ms; p.getTimeEditMs(n, ms); }},
        {"getComboBoxIndex", [](FormProxy& p, const QString& n) { int i; p.getComboBoxIndex(n, i); }},
        {"getComboBoxEditText", [](FormProxy& p, const QString& n) { QString s; p.getComboBoxEditText(n, s); }},
    };
    return calls;
}

} // namespace

class TestFormProxy : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and every data row, also after a failed one, so
    // a German row cannot change how numbers are written in the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void accessorsFailLoudly_data()
    {
        QTest::addColumn<QString>("accessor");
        QTest::addColumn<QString>("className");
        // The second column is the class that the error text names. The calls that work on any
        // widget, such as setEnabled, look for a QWidget, whereas setReadOnly accepts line edits
        // and so reports QLineEdit.
        const char* const table[][2] = {
            {"setLabelText", "QLabel"},         {"setLineEditText", "QLineEdit"},
            {"setLineEditFloat", "QLineEdit"},  {"setPlainText", "QPlainTextEdit"},
            {"setTimeEditMs", "QTimeEdit"},     {"setTimeEditMinimumMs", "QTimeEdit"},
            {"setComboBoxItems", "QComboBox"},  {"setComboBoxEditText", "QComboBox"},
            {"setPercentBarValue", "gui::view::PercentBar"},
            {"setEnabled", "QWidget"},          {"disable", "QWidget"},
            {"setVisible", "QWidget"},          {"setReadOnly", "QLineEdit"},
            {"getLineEditText", "QLineEdit"},   {"getLineEditFloat", "QLineEdit"},
            {"tryGetLineEditFloat", "QLineEdit"},
            {"getPlainText", "QPlainTextEdit"}, {"getTimeEditMs", "QTimeEdit"},
            {"getComboBoxIndex", "QComboBox"},  {"getComboBoxEditText", "QComboBox"},
        };
        for (const auto& row : table)
            QTest::newRow(row[0]) << row[0] << row[1];
    }

    // A missing widget names its class, the name and the form; a deleted form is reported as such.
    void accessorsFailLoudly()
    {
        QFETCH(QString, accessor);
        QFETCH(QString, className);
        // Held by pointer so that the form can be deleted while the proxy still exists.
        auto form = std::make_unique<Form>();
        FormProxy proxy(form->root);
        // at() throws for an unknown key, so a row without an entry in accessors() fails instead
        // of being skipped.
        const Call& call = accessors().at(accessor);
        QCOMPARE(errorOf([&] { call(proxy, QStringLiteral("missing")); }),
                 QStringLiteral("%1 'missing' cannot be found in form 'Fixture form'").arg(className));
        // The label did exist in this form, so the second error comes from the deleted form and
        // not from the name.
        form.reset();
        QCOMPARE(errorOf([&] { call(proxy, QStringLiteral("label")); }), QStringLiteral("NPE: invalid form"));
    }

    // A widget with the right name but another class counts as missing: the text is the same as
    // for a name that does not occur at all.
    void typeMustMatch()
    {
        Form form;
        FormProxy proxy(form.root);
        QCOMPARE(errorOf([&] { proxy.setLineEditText(QStringLiteral("labelNamedLikeAnEdit"), QString()); }),
                 QStringLiteral("QLineEdit 'labelNamedLikeAnEdit' cannot be found in form 'Fixture form'"));
    }

    void setLineEditFloat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");       // what an operator types afterwards, key by key
        QTest::addColumn<bool>("typedAcceptable");
        QTest::newRow("C 0.1") << "C" << 0.1f << "0.1" << "2.5" << true;
        // The text has six significant digits: 1234567 becomes 1.23457e+06, while 12345.5 just
        // fits and is written in full.
        QTest::newRow("C 1234567") << "C" << 1234567.0f << "1.23457e+06" << "2,5" << false;
        QTest::newRow("C 0.000012345") << "C" << 0.000012345f << "1.2345e-05" << "1e3" << true;
        QTest::newRow("C no group separator") << "C" << 12345.5f << "12345.5" << "1,234.5" << false;
        // In English the comma is a group separator, and 23,5 is not accepted. Otherwise a decimal
        // comma typed out of habit could be taken for 235.
        QTest::newRow("en 23,5") << "en_US" << 20.0f << "20" << "23,5" << false;
        QTest::newRow("en 0,2") << "en_US" << 0.5f << "0.5" << "0,2" << false;
        QTest::newRow("en letters") << "en_US" << 0.5f << "0.5" << "23,5a" << false;
        QTest::newRow("de 0.1") << "de_DE" << 0.1f << "0,1" << "2,5" << true;
        // The point is accepted as a decimal point in German too, although it is the group
        // separator there: 1.234 passes, while 1.234,5, which has both, does not.
        QTest::newRow("de 1234567") << "de_DE" << 1234567.0f << "1,23457E+06" << "1.234" << true;
        QTest::newRow("de no group separator") << "de_DE" << 12345.5f << "12345,5" << "12345,5" << true;
        QTest::newRow("de 23.5") << "de_DE" << 20.0f << "20" << "23.5" << true;
        QTest::newRow("de grouped") << "de_DE" << 20.0f << "20" << "1.234,5" << false;
        // A trailing comma already counts as acceptable, so an operator in the middle of typing
        // 23,5 is not shown an error.
        QTest::newRow("de half typed") << "de_DE" << 20.0f << "20" << "23," << true;
    }

    void setLineEditFloat()
    {
        QFETCH(QString, locale);
        QFETCH(float, value);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(bool, typedAcceptable);
        QLocale::setDefault(QLocale(locale));
        Form form;
        FormProxy proxy(form.root);
        proxy.setLineEditFloat(QStringLiteral("edit"), value);
        // Set twice on purpose: the edit must still have exactly one validator afterwards, not one
        // more for each call.
        proxy.setLineEditFloat(QStringLiteral("edit"), value);
        QLineEdit* edit = form.get<QLineEdit>("edit");
        QCOMPARE(edit->text(), text);
        QVERIFY(edit->hasAcceptableInput());
        QCOMPARE(edit->findChildren<QValidator*>().size(), 1);
        // No keystroke is lost: what is no number is refused by whoever reads the field.
        edit->selectAll();
        // The old text is selected, so the first key replaces it and the field ends up holding
        // only what was typed.
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(edit->hasAcceptableInput(), typedAcceptable);
    }

    void getLineEditFloat_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<float>("value");
        for (const char* locale : {"C", "en_US", "de_DE"}) {
            const bool german = qstrcmp(locale, "de_DE") == 0;
            QTest::addRow("%s 12.5", locale) << locale << "12.5" << true << 12.5f;
            // A decimal comma is read in German only, giving 12.5; in the other locales the
            // conversion fails and the result is 0.
            QTest::addRow("%s 12,5", locale) << locale << "12,5" << german << (german ? 12.5f : 0.0f);
            // This must give 1.234 in all three locales, not 1234 in German, where the point could
            // be read as a group separator.
            QTest::addRow("%s 1.234", locale) << locale << "1.234" << true << 1.234f;
            QTest::addRow("%s empty", locale) << locale << "" << false << 0.0f;
            QTest::addRow("%s abc", locale) << locale << "abc" << false << 0.0f;
            QTest::addRow("%s 1e3", locale) << locale << "1e3" << true << 1000.0f;
        }
    }

    void getLineEditFloat()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(float, value);
        QLocale::setDefault(QLocale(locale));
        Form form;
        FormProxy proxy(form.root);
        form.get<QLineEdit>("edit")->setText(text);
        // Neither a value that any row expects nor 0, so it shows that a failed read also writes
        // the result: the empty text has to turn 99 into 0.
        float out = 99.0f;
        // errorOf() gives an empty string when nothing was thrown, which is what the rows with a
        // valid number expect.
        QCOMPARE(errorOf([&] { proxy.getLineEditFloat(QStringLiteral("edit"), out); }),
                 ok ? QString() : QStringLiteral("could not convert '%1' to float").arg(text));
        QCOMPARE(out, value);
        float tried = 99.0f;
        // The variant without an exception reports failure by its return value, but leaves the
        // same number behind as the throwing one.
        QCOMPARE(proxy.tryGetLineEditFloat(QStringLiteral("edit"), tried), ok);
        QCOMPARE(tried, value);
    }

    void setTimeEditMs_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("shown"); // the edit starts at 00:10:00.000
        QTest::addColumn<QString>("error");
        QTest::newRow("one hour") << qint64(3600000) << "01:00:00.000" << "";
        QTest::newRow("last ms of the day") << qint64(86399999) << "23:59:59.999" << "";
        // Negative times count back from midnight: -1000 ms plus the 86400000 ms of a day is
        // 86399000 ms, or 23:59:59.
        QTest::newRow("negative wraps") << qint64(-1000) << "23:59:59.000" << "";
        // The first value that is refused, one more than the last ms of the day. The edit keeps
        // the time it had.
        QTest::newRow("a day") << qint64(86400000) << "00:10:00.000"
                               << "conversion ms to daytime failed: 86400000 ms are more than one day";
    }

    void setTimeEditMs()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, shown);
        QFETCH(QString, error);
        Form form;
        FormProxy proxy(form.root);
        // No valid row expects this time, so seeing it afterwards means that the edit was not
        // touched.
        form.get<QTimeEdit>("time")->setTime(QTime(0, 10));
        QCOMPARE(errorOf([&] { proxy.setTimeEditMs(QStringLiteral("time"), ms); }), error.isEmpty() ? QString() : error);
        QCOMPARE(form.get<QTimeEdit>("time")->text(), shown);
    }

    void setTimeEditMinimumMs_data()
    {
        QTest::addColumn<QTime>("before");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<QTime>("after");
        QTest::addColumn<QTime>("lowest"); // the minimum time the edit then has
        QTest::newRow("0 removes the minimum") << QTime(0, 10) << qint64(0) << QTime(0, 10) << QTime(0, 0);
        // 1800000 ms are 30 minutes. The time of 00:10 lies below the new minimum and moves up to
        // it; in the next row 01:00 lies above it and stays.
        QTest::newRow("raises the time") << QTime(0, 10) << qint64(1800000) << QTime(0, 30) << QTime(0, 30);
        QTest::newRow("keeps a later time") << QTime(1, 0) << qint64(1800000) << QTime(1, 0) << QTime(0, 30);
    }

    void setTimeEditMinimumMs()
    {
        QFETCH(QTime, before);
        QFETCH(qint64, minimum);
        QFETCH(QTime, after);
        QFETCH(QTime, lowest);
        Form form;
        FormProxy proxy(form.root);
        QTimeEdit* edit = form.get<QTimeEdit>("time");
        // A minimum has to be there already, or the row with 0 could not show that it is removed.
        edit->setMinimumTime(QTime(0, 5));
        edit->setTime(before);
        proxy.setTimeEditMinimumMs(QStringLiteral("time"), minimum);
        QCOMPARE(edit->time(), after);
        QCOMPARE(edit->minimumTime(), lowest);
        qint64 read = -1;
        proxy.getTimeEditMs(QStringLiteral("time"), read);
        // The proxy reads the time as milliseconds since midnight, so a time raised to 00:30 comes
        // back as 1800000.
        QCOMPARE(read, QTime(0, 0).msecsTo(after));
    }

    // An unchanged list keeps the model, so the open list of a combo box does not jump.
    void setComboBoxItems()
    {
        Form form;
        FormProxy proxy(form.root);
        const QStringList ranges{"1 V", "10 V", "100 V"};
        // The third argument is the text to select: "10 V" is the second entry, so the index is 1.
        proxy.setComboBoxItems(QStringLiteral("combo"), ranges, QStringLiteral("10 V"));
        QAbstractItemModel* first = form.get<QComboBox>("combo")->model();
        QVERIFY(qobject_cast<QStringListModel*>(first));
        // Neither a valid index nor the -1 for no selection, so a call that wrote nothing would be
        // noticed.
        int index = -2;
        proxy.getComboBoxIndex(QStringLiteral("combo"), index);
        QCOMPARE(index, 1);

        // The same list with another selection moves the index to 2 but leaves the model object in
        // place.
        proxy.setComboBoxItems(QStringLiteral("combo"), ranges, QStringLiteral("100 V"));
        QCOMPARE(form.get<QComboBox>("combo")->model(), first);
        proxy.getComboBoxIndex(QStringLiteral("combo"), index);
        QCOMPARE(index, 2);

        // A different list does bring a new model. The text to select is not in it, so the box
        // ends with no selection, index -1, rather than keeping an old one. The first model is
        // compared by address only, as it may no longer exist.
        proxy.setComboBoxItems(QStringLiteral("combo"), {"1 V", "10 V"}, QStringLiteral("100 V"));
        QVERIFY(form.get<QComboBox>("combo")->model() != first);
        QCOMPARE(form.get<QComboBox>("combo")->count(), 2);
        proxy.getComboBoxIndex(QStringLiteral("combo"), index);
        QCOMPARE(index, -1);
    }

    void comboBoxEditText()
    {
        Form form;
        FormProxy proxy(form.root);
        // The box has no items, so this text is free input and not a choice from the list.
        proxy.setComboBoxEditText(QStringLiteral("editableCombo"), QStringLiteral("Other maker"));
        QString text;
        proxy.getComboBoxEditText(QStringLiteral("editableCombo"), text);
        QCOMPARE(text, QStringLiteral("Other maker"));
        // Reading the edit text of a box without an edit field is an error, even though the widget
        // is found and has the right class.
        QCOMPARE(errorOf([&] { proxy.getComboBoxEditText(QStringLiteral("combo"), text); }),
                 QStringLiteral("QComboBox 'combo' is not editable"));
    }

    void textsAndStates()
    {
        Form form;
        FormProxy proxy(form.root);
        proxy.setLabelText(QStringLiteral("label"), QStringLiteral("2016-06-08"));
        proxy.setLineEditText(QStringLiteral("edit"), QStringLiteral("ref 7"));
        proxy.setPlainText(QStringLiteral("plain"), QStringLiteral("line 1\nline 2"));
        // 42 lies inside the bar's range and differs from its initial 0.
        proxy.setPercentBarValue(QStringLiteral("bar"), 42);
        proxy.setReadOnly(QStringLiteral("edit"), true);
        proxy.disable(QStringLiteral("plain"));
        proxy.setVisible(QStringLiteral("label"), false);
        QString edit, plain;
        proxy.getLineEditText(QStringLiteral("edit"), edit);
        proxy.getPlainText(QStringLiteral("plain"), plain);
        QCOMPARE(form.get<QLabel>("label")->text(), QStringLiteral("2016-06-08"));
        QCOMPARE(edit, QStringLiteral("ref 7"));
        QCOMPARE(plain, QStringLiteral("line 1\nline 2"));
        QCOMPARE(form.get<PercentBar>("bar")->value(), 42);
        QVERIFY(form.get<QLineEdit>("edit")->isReadOnly());
        QVERIFY(!form.get<QPlainTextEdit>("plain")->isEnabled());
        // The form is never shown, so isVisible() would be false for every widget; isHidden()
        // tells whether this one was hidden explicitly.
        QVERIFY(form.get<QLabel>("label")->isHidden());
        // Enabling has to undo the earlier disable() on the same widget.
        proxy.setEnabled(QStringLiteral("plain"), true);
        QVERIFY(form.get<QPlainTextEdit>("plain")->isEnabled());
    }
};

QVN_GUITEST_MAIN(TestFormProxy)
#include "test_formproxy.moc"
