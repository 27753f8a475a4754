// The German catalogue: complete for the program's texts, loaded by "-lang de", and usable
// (shortcuts that still parse, no two items of one window on the same Alt key).
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/common/src/teststate.h"
#include "didarad/src/buildinfo.h"
#include "gui/uitools/src/formloader.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QProcess>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

using testsupport::ShownWindow;

namespace {

// (context, source, comment) of every message of a catalogue, and those whose translation is
// unfinished.
struct Catalogue
{
    // Each entry is "context|source|comment", with nothing after the last '|' when there is no
    // comment. Being a set, it holds a message found twice only once.
    QSet<QString> messages;
    // The same keys as in messages, where the unfinished ones are entered too. A list, as it is
    // only printed.
    QStringList unfinished;
    // Empty after a good read. Callers check it first, because after an error the messages read up
    // to then, or none, are still returned.
    QString error;
};

// Walks through the XML once and remembers the latest context, source and comment. The key is made
// at the translation element, which works because that element follows the source and the comment
// within a message.
Catalogue readCatalogue(const QString& path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = file.errorString();
        return catalogue;
    }
    // Reads from the file as it goes, so the file must stay open until the loop ends.
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    QString comment;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A view into the reader, valid only until it reads on. Each branch calls
        // readElementText() only after its comparison, and element is not used after that.
        const QStringView element = xml.name();
        if (element == QLatin1String("name")) {
            // The name stands once at the head of a context and holds for all its messages, so it
            // is not cleared with each of them.
            context = xml.readElementText();
        } else if (element == QLatin1String("message")) {
            // Without this, a message that has no comment would take over that of the message
            // before it, and its key would match nothing in the other catalogue.
            source.clear();
            comment.clear();
        } else if (element == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (element == QLatin1String("comment")) {
            comment = xml.readElementText();
        } else if (element == QLatin1String("translation")) {
            const QString key = context + QLatin1Char('|') + source + QLatin1Char('|') + comment;
            catalogue.messages.insert(key);
            // The attributes belong to the start element just read, so they are asked for before
            // the reader moves on. A translation with another type, or none, does not count as
            // unfinished.
            if (xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished"))
                catalogue.unfinished << key;
        }
    }
    // The loop ends at an error just as it does at the end of the document; only this tells the
    // two apart.
    if (xml.hasError())
        catalogue.error = xml.errorString();
    return catalogue;
}

// Takes the bare name, such as "about", and gives the path of the form installed with the program.
QString formPath(const QString& form)
{
    return testsupport::app()->pathInApplicationDir(QStringLiteral("dialogs/%1.ui").arg(form));
}

// The texts that answer to an Alt key in one window, menus apart (each menu is a window of its
// own). Hidden tab pages do not take part, so the caller puts a page together with its dialog.
QStringList windowMnemonicTexts(const QList<QWidget*>& roots)
{
    QStringList texts;
    for (QWidget* root : roots) {
        // findChildren() goes down through all levels. The base class takes in push buttons, check
        // boxes, radio buttons and tool buttons alike.
        for (const QAbstractButton* button : root->findChildren<QAbstractButton*>())
            texts << button->text();
        // A label acts on its Alt key only by passing the focus to its buddy; without one, its '&'
        // can clash with nothing.
        for (const QLabel* label : root->findChildren<QLabel*>())
            if (label->buddy())
                texts << label->text();
        for (const QGroupBox* box : root->findChildren<QGroupBox*>())
            texts << box->title();
        for (const QTabWidget* tabs : root->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i);
        // Only the titles on the bar. What is inside the menus is checked by the caller, one menu
        // at a time.
        for (const QMenuBar* bar : root->findChildren<QMenuBar*>())
            for (const QAction* menu : bar->actions())
                texts << menu->text();
    }
    return texts;
}

// The texts among these that share an Alt key with an earlier one.
QStringList clashes(const QStringList& texts)
{
    QHash<QKeySequence, QString> seen;
    QStringList found;
    for (const QString& text : texts) {
        // "&Start" and "&Save" both give Alt+S and so clash. A text without a marked letter gives
        // an empty sequence; without the check below, all of those would clash with each other.
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (key.isEmpty())
            continue;
        if (seen.contains(key))
            found << QStringLiteral("'%1' and '%2'").arg(seen.value(key), text);
        // Replaces the earlier text, so a third text on the same key is reported together with the
        // second, not with the first.
        seen.insert(key, text);
    }
    return found;
}

// Takes the way of the command line, program name first, so that the tests cover the option as
// well as the catalogue.
void useGerman()
{
    testsupport::app()->applyLanguageOption({QStringLiteral("didarad"), QStringLiteral("-lang"), QStringLiteral("de")});
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::rememberDevice(QString()); }

    // Also runs between data rows. The English rows of noAltKeyTwice() set no language themselves
    // and rely on this after a German row.
    void cleanup() { testsupport::app()->loadTranslation(QLocale::English); }

    // A text that lupdate finds in the program but the catalogue lacks stays English; a warning
    // means lupdate could not tell the context tr() uses at run time.
    void catalogueCoversEveryText()
    {
        // The fresh scan goes to a directory that is removed at the end, so the catalogue in the
        // source tree is left as it is.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString scanned = dir.filePath(QStringLiteral("scanned.ts"));
        QProcess update;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The macro holds the lupdate the build found; the script gets it by this variable. The
        // rest of the environment is kept, as the script needs its PATH.
        environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(LUPDATE));
        update.setProcessEnvironment(environment);
        update.start(QStringLiteral("bash"), {QStringLiteral(QVN_SOURCE_DIR "/tools/update-translations.sh"), scanned});
        // False if bash could not be started or the script takes longer than a minute.
        QVERIFY(update.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(update.readAllStandardOutput() + update.readAllStandardError());
        // The exit code means something only after a normal exit, so that is asked first.
        QVERIFY2(update.exitStatus() == QProcess::NormalExit && update.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.trimmed().isEmpty(), qPrintable(output));

        const Catalogue found = readCatalogue(scanned);
        const Catalogue german = readCatalogue(QStringLiteral(QVN_SOURCE_DIR "/lang/zirezer_uz.ts"));
        QVERIFY2(found.error.isEmpty(), qPrintable(found.error));
        QVERIFY2(german.error.isEmpty(), qPrintable(german.error));
        // A scan that found nothing would pass the next check, as an empty set lacks nothing. The
        // bound lies well below an exact count, so that texts can come and go.
        QVERIFY(found.messages.size() > 300);
        // subtract() changes the set it is called on, hence the copy. Only one direction is
        // checked: a message that the German catalogue has beyond the scan is not reported.
        QStringList missing = QSet<QString>(found.messages).subtract(german.messages).values();
        // The order of a QSet can differ from run to run; sorted, the report stays the same.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the catalogue:\n") + missing.join(QLatin1Char('\n'))));
        QVERIFY2(german.unfinished.isEmpty(), qPrintable(QStringLiteral("unfinished:\n") + german.unfinished.join(QLatin1Char('\n'))));
    }

    // Views and the certificate translate these texts at run time, out of lupdate's sight; in
    // German each reads in German words.
    void testStatesTranslated_data()
    {
        QTest::addColumn<QString>("text");
        // One row for each state in the table, so a new state is tested without a change here.
        for (const didarad::common::TestState state : didarad::common::testStateTable().values())
            QTest::newRow(qPrintable(didarad::common::testStateToString(state))) << didarad::common::testStateToString(state);
    }

    void testStatesTranslated()
    {
        QFETCH(QString, text);
        QTranslator german;
        // This is the compiled catalogue beside the program, not the .ts file in the source tree.
        // It is asked directly and not installed, so the language of the program does not change.
        QVERIFY(german.load(QStringLiteral("zirezer_uz"), testsupport::app()->pathInApplicationDir(QStringLiteral("lang"))));
        const QString translated = german.translate("TestState", text.toUtf8().constData());
        // QTranslator returns a null string for a text it does not have. The next check finds an
        // entry that merely repeats the English.
        QVERIFY(!translated.isEmpty());
        QVERIFY2(translated != text, qPrintable(translated));
    }

    // The window's actions come from the form: every one speaks German and keeps its shortcut.
    void mainWindowInGerman()
    {
        // From an action's object name, which is the same in both languages, to its English text
        // and its shortcut.
        QMap<QString, QPair<QString, QKeySequence>> english;
        {
            // The block closes the English window before the language changes, so that the two
            // windows never exist together.
            ShownWindow window;
            QVERIFY(window.formLoaded);
            for (const QAction* action : window->findChildren<QAction*>(QRegularExpression(QStringLiteral("^action"))))
                english.insert(action->objectName(), {action->text(), action->shortcut()});
        }
        // Guards the loop below, which would pass without checking anything if no action were
        // found. An action added to the form or taken from it needs a new number here.
        QCOMPARE(english.size(), 17);

        // Comes before the window is made, so that its form is loaded with the German texts.
        useGerman();
        ShownWindow window;
        QVERIFY(window.formLoaded);
        QCOMPARE(window->findChild<QAction*>(QStringLiteral("actionTest"))->text(), QStringLiteral("Prüfung &starten"));
        QCOMPARE(window->findChild<QAbstractButton*>(QStringLiteral("testButton"))->text(), QStringLiteral("Prüfung &starten"));
        // The test's choices as the catalogue says them.
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("measuringMethodLabel"))->text(), QStringLiteral("Abtastverfahren"));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("productModeLabel"))->text(),
                 QStringLiteral("nicht zyklische Betriebsart"));
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const QAction* action = window->findChild<QAction*>(it.key());
            QVERIFY2(action->text() != it.value().first, qPrintable(it.key() + QStringLiteral(" still reads ") + action->text()));
            // A translated shortcut would change the keys the operator knows, so it has to equal
            // the English one exactly.
            QVERIFY2(action->shortcut() == it.value().second,
                     qPrintable(it.key() + QStringLiteral(" has the shortcut ") + action->shortcut().toString()));
        }
    }

    // Qt's own texts come from Qt's catalogue.
    void standardButtonsInGerman()
    {
        useGerman();
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        testsupport::app()->loadTranslation(QLocale::English);
        // A new box, made after the switch back, so that its text does not depend on how the first
        // box takes a change of language.
        QDialogButtonBox english(QDialogButtonBox::Cancel);
        QCOMPARE(english.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    // The code compares these with stored values or uses them as settings keys and formats.
    void storedTextsStayInGerman_data()
    {
        // Each row names a form, a widget in it, a property of that widget, and the value it must
        // keep under the German catalogue.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("text");
        QTest::newRow("no shunt") << "testequipmentform" << "shuntManufacturerComboBox" << "currentText" << "None";
        QTest::newRow("setting") << "settingsdialog" << "stopOnFailCheckBox" << "settingname" << "user/stoponfail";
        QTest::newRow("setting type") << "settingsdialog" << "saveAndRestoreConfigCheckBox" << "settingtype" << "bool";
        QTest::newRow("time format") << "testparametersform" << "cycleDurationTimeEdit" << "displayFormat" << "HH:mm:ss";
    }

    void storedTextsStayInGerman()
    {
        QFETCH(QString, form);
        QFETCH(QString, widget);
        QFETCH(QString, property);
        QFETCH(QString, text);
        useGerman();
        std::unique_ptr<QWidget> root(gui::uitools::loadForm(formPath(form), QString()));
        QVERIFY(root);
        const QWidget* child = root->findChild<QWidget*>(widget);
        QVERIFY(child);
        // A property the widget does not have gives an empty string, which equals no row's text,
        // so a renamed property fails here as well.
        QCOMPARE(child->property(qPrintable(property)).toString(), text);
    }

    // Forms named together share one window: the main form, a dialog, or a test details page
    // inside its dialog.
    void noAltKeyTwice_data()
    {
        QTest::addColumn<QStringList>("forms");
        QTest::addColumn<bool>("german");
        // Twelve sets of forms in two languages make 24 rows, named like "de maindialog". A space
        // parts the forms that share a window, the outer one first.
        for (const char* forms : {"maindialog", "settingsdialog", "rangesform", "tarvosearchform", "about",
                                  "testdetailsdialog testparametersform", "testdetailsdialog appliancedetailsform",
                                  "testdetailsdialog productmodedetailsform", "testdetailsdialog laboratorydetailsform",
                                  "testdetailsdialog instrumentationdetailsform", "testdetailsdialog testequipmentform",
                                  "testdetailsdialog testdetailsform"})
            for (const bool german : {false, true})
                QTest::addRow("%s %s", german ? "de" : "en", forms) << QString::fromLatin1(forms).split(QLatin1Char(' ')) << german;
    }

    void noAltKeyTwice()
    {
        QFETCH(QStringList, forms);
        QFETCH(bool, german);
        if (german)
            useGerman();
        // Owns the forms, while roots only points to them, so both have to last to the end of the
        // test. The page is not put into its dialog; the two are only searched together.
        std::vector<std::unique_ptr<QWidget>> loaded;
        QList<QWidget*> roots;
        for (const QString& form : forms) {
            loaded.emplace_back(gui::uitools::loadForm(formPath(form), QString()));
            QVERIFY(loaded.back());
            roots << loaded.back().get();
        }
        // All roots go in at once, so that a key used in the dialog and again on its page is
        // found.
        QStringList found = clashes(windowMnemonicTexts(roots));
        // Each menu is checked by itself, as the same key may serve in two menus. Only the first
        // form, the window itself, is searched for them. Separators have no text and are passed
        // over.
        for (const QMenu* menu : roots.first()->findChildren<QMenu*>()) {
            QStringList texts;
            for (const QAction* action : menu->actions())
                texts << action->text();
            found << clashes(texts);
        }
        // Comes after all the menus, so that one run reports all the clashes of a window.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QVN_GUITEST_MAIN_AS(TestTranslations, didarad::applicationInfo())
#include "test_translations.moc"
