// The main window's dialogs without an instrument: the certificate, preferences, log, manual and
// about, and what a missing or spoilt form does. The test runs from a folder of its own: its forms
// are links to the build's, taken away or replaced as a row needs, and it has no manual.
#include "didarad/certificate/tests/fakepdflatex.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/urlcatcher.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/certificate/src/testcertificate.h"
#include "didarad/src/buildinfo.h"
#include "gui/common/src/logger.h"
#include "gui/record/src/recordfiletools.h"
#include "gui/view/widget/src/logdialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <cmath>
#include <limits>

using testsupport::ModalAnswer;
using testsupport::ShownWindow;
using testsupport::UrlCatcher;

namespace {

// The setting is shared by loadRecording, which stores it again after the load, and by the
// certificate test, which checks that saving elsewhere leaves it alone.
const QString dataDirKey = QStringLiteral("paths/datadir");

QString appFolder()
{
    return QCoreApplication::applicationDirPath();
}

// Asks the application for the path, so the names compared with the boxes are formed as the
// program forms them.
QString appPath(const QString& relative)
{
    return testsupport::app()->pathInApplicationDir(relative);
}

// This test's folder as a build lays out the program's: the forms (each a link to the build's
// file) and the resources, without a manual.
bool layOutApplicationFolder()
{
    const QDir folder(appFolder());
    const QString program = QStringLiteral(QVN_PROGRAM_DIR);
    // Removes the link and not what it points to. The result is ignored because there is no link
    // yet on the first run.
    QFile::remove(folder.filePath(QStringLiteral("dist")));
    // Removing a folder that does not exist counts as success, so a first run passes here. Links
    // inside "dialogs" are deleted as links, and the build's own forms stay.
    if (!QDir(folder.filePath(QStringLiteral("dialogs"))).removeRecursively()
        || !QDir(folder.filePath(QStringLiteral("help"))).removeRecursively()
        || !QFile::link(program + QStringLiteral("/dist"), folder.filePath(QStringLiteral("dist")))
        || !folder.mkdir(QStringLiteral("dialogs")))
        return false;
    const QDir forms(program + QStringLiteral("/dialogs"));
    // Each form gets a link of its own, not one link for the folder, so that spoilForm can replace
    // a single form in this folder without touching the build's.
    for (const QString& name : forms.entryList(QDir::Files)) {
        if (!QFile::link(forms.filePath(name), folder.filePath(QStringLiteral("dialogs/") + name)))
            return false;
    }
    return true;
}

// Spoils a form of this test's folder: "missing", "no dialog" (a plain widget), "bare dialog" (a
// dialog without any widget), "empty notice" (the about box without its copyright text).
bool spoilForm(const QString& name, const QString& how)
{
    const QString path = appPath(QStringLiteral("dialogs/") + name);
    QByteArray form = testsupport::fileContents(path);
    // The link has to go before anything is written: writing through it would overwrite the form
    // in the build. The contents were read beforehand for the variant that edits them.
    if (!QFile::remove(path))
        return false;
    if (how == QLatin1String("missing"))
        return true;
    const QByteArray root = how == QLatin1String("no dialog") ? "QWidget" : "QDialog";
    if (how == QLatin1String("empty notice")) {
        const qsizetype label = form.indexOf("name=\"copyrightInfoLabel\"");
        const qsizetype start = form.indexOf("<string>", label);
        const qsizetype end = form.indexOf("</string>", start);
        // The three searches build on each other, so they are judged together. A form without the
        // label or its text fails the test here and is not cut at a wrong place.
        if (label < 0 || start < 0 || end < 0)
            return false;
        // The 9 is the length of "</string>". For "<string>abc</string>" the closing tag is 11
        // characters after the start, so 11 + 9 = 20 characters, the whole element, are replaced.
        form.replace(start, end + 9 - start, "<string/>");
    } else {
        // A valid form with a root and no children. It loads without error, so the failure comes
        // only when the program looks for a dialog or for a widget in it.
        form = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\"><class>Spoilt</class><widget class=\"" + root
               + "\" name=\"Spoilt\"/></ui>\n";
    }
    return testsupport::writeFileContents(path, form);
}

// Returns when the action's slot has finished, including any modal dialog it ran. Callers can
// therefore check answered() at once; only work that goes on afterwards has to be waited for.
void trigger(const ShownWindow& window, const char* action)
{
    window->findChild<QAction*>(QLatin1String(action))->trigger();
}

// Closes any modal window without a choice.
void closeIt(QWidget* modal)
{
    // A result of 0 is QDialog::Rejected, so the program sees a dialog that was dismissed,
    // whatever buttons it has.
    qobject_cast<QDialog*>(modal)->done(0);
}

// Takes the temperature as text, because the rows state how the box must print it: "30" without
// decimals, or "nan".
QString temperatureRefused(const QString& shown)
{
    return QStringLiteral("The ambient temperature of %1°C is not a valid value. Valid temperatures are between 18°C and "
                          "28°C.\nPlease enter the measured temperature in the test information dialog.")
        .arg(shown);
}

QString airspeedRefused(const QString& shown)
{
    return QStringLiteral("The airspeed of %1 m/s is higher than 0.5 m/s.\nPlease enter the measured airspeed in the test "
                          "information dialog.")
        .arg(shown);
}

} // namespace

// The temporary folder is shared by all rows and holds the recording, the data folder and the
// certificates written. The forms in the application folder are laid out anew before each row, so
// a row may spoil them freely.
class TestDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString dataFolder() const { return m_dir.filePath(QStringLiteral("data")); }

    // Loads a recording of the window's test details without records, which gives the window a
    // test tree, and sets the ambient conditions of the details.
    bool loadRecording(ShownWindow& window, float temperature, float airspeed)
    {
        const QString path = m_dir.filePath(QStringLiteral("bare.tvr"));
        auto details = QSharedPointer<didarad::model::TestDetails>::create(window->testDetails());
        // Gives the details the same instrument identity as the header of the recording below, so
        // the two agree in the file.
        details->instrumentationDetails.testEquipmentDetails.powermeterIdn = testsupport::fixtureIdn();
        // The folder outlives the row, so the recording of the row before is removed first.
        QFile::remove(path);
        gui::record::RecordFileTools::createFile(
            gui::record::RecordFileTools::createHeader(testsupport::fixtureApplication(), testsupport::fixtureIdn(), {details}),
            path);
        QMetaObject::invokeMethod(window.window.get(), "loadFile", Q_ARG(QString, path));
        // Loading may finish after the call returns. The tree view having a model is the sign that
        // it is done; if that does not happen in time, the caller's QVERIFY fails.
        if (!QTest::qWaitFor([&] { return window->findChild<QTreeView*>(QStringLiteral("treeView"))->model() != nullptr; }))
            return false;
        // Taken after the load and then changed, so the conditions are set on the details the
        // window now has, and values such as NaN do not have to pass through the file.
        didarad::model::TestDetails conditions = window->testDetails();
        conditions.testParameters.ambientTemperature = temperature;
        conditions.testParameters.airspeed = airspeed;
        window->setTestDetails(conditions);
        // Set again after the load, so that tests which look at the data folder start from a known
        // value.
        testsupport::setSetting(dataDirKey, dataFolder());
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("data")));
        // Creates "out" and, within it, the folder with a blank in its name that the row "blanks"
        // writes to.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out/a folder")));
    }

    void init()
    {
        // Has to come before the window of each test, since the row before may have removed or
        // replaced a form.
        QVERIFY(layOutApplicationFolder());
        testsupport::rememberDevice(QString());
        testsupport::setSetting(dataDirKey, dataFolder());
    }

    // What the certificate action asks before it starts: the box, or the file dialog (title empty).
    void certificatePreconditions_data()
    {
        QTest::addColumn<bool>("tree");
        QTest::addColumn<float>("temperature");
        QTest::addColumn<float>("airspeed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const QString invalid = QStringLiteral("Invalid test parameters");
        QTest::newRow("no tree") << false << 23.0f << 0.1f << "No completed test"
                                 << "Please run or load a test before creating a protocol.";
        // The limits themselves are valid: 18 and 28 lead on to the file dialog, while 17.99 and
        // 28.01, a hundredth outside, are refused.
        QTest::newRow("17.99 °C") << true << 17.99f << 0.1f << invalid << temperatureRefused("17.99");
        QTest::newRow("18 °C") << true << 18.0f << 0.1f << "" << "";
        QTest::newRow("28 °C") << true << 28.0f << 0.1f << "" << "";
        QTest::newRow("28.01 °C") << true << 28.01f << 0.1f << invalid << temperatureRefused("28.01");
        QTest::newRow("30 °C") << true << 30.0f << 0.1f << invalid << temperatureRefused("30");
        // Each comparison with NaN is false, so a check for "below 18 or above 28" would let it
        // through. The rows with NaN make sure it is refused like a value out of range.
        QTest::newRow("NaN °C") << true << nan << 0.1f << invalid << temperatureRefused("nan");
        QTest::newRow("inf °C") << true << inf << 0.1f << invalid << temperatureRefused("inf");
        QTest::newRow("-inf °C") << true << -inf << 0.1f << invalid << temperatureRefused("-inf");
        QTest::newRow("0.5 m/s") << true << 23.0f << 0.5f << "" << "";
        // As a float this is still greater than 0.5, so it is refused although the box, which
        // prints fewer digits, shows it as 0.5.
        QTest::newRow("0.5000001 m/s") << true << 23.0f << 0.5000001f << invalid << airspeedRefused("0.5");
        QTest::newRow("NaN m/s") << true << 23.0f << nan << invalid << airspeedRefused("nan");
        // Minus infinity is not above 0.5, so the upper limit alone would accept it. It must be
        // refused, with the same text as an airspeed that is too high.
        QTest::newRow("-inf m/s") << true << 23.0f << -inf << invalid << airspeedRefused("-inf");
    }

    void certificatePreconditions()
    {
        QFETCH(bool, tree);
        QFETCH(float, temperature);
        QFETCH(float, airspeed);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ShownWindow window;
        if (tree)
            QVERIFY(loadRecording(window, temperature, airspeed));

        ModalAnswer answer(closeIt);
        trigger(window, "actionGenerateProtocol");
        QVERIFY(answer.answered());
        // Valid conditions lead straight to the file dialog. It was closed without a choice, so no
        // certificate may be under way in these rows either.
        if (title.isEmpty()) {
            QCOMPARE(answer.className(), QStringLiteral("QFileDialog"));
            QCOMPARE(answer.title(), QStringLiteral("Select/input file to save protocol to"));
        } else {
            QCOMPARE(answer.title(), title);
            QCOMPARE(answer.text(), text);
        }
        // The action makes its certificate before it returns, if it makes one.
        QVERIFY(!window->findChild<didarad::certificate::TestCertificate*>());
    }

    // The name typed, the PDF written and opened.
    void certificateFileNames_data()
    {
        // A missing suffix is added, and one that is there is recognised in any case and kept as
        // typed: "x" becomes "x.pdf", but "x.PDF" does not become "x.PDF.pdf".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "x" << "x.pdf";
        QTest::newRow("capital suffix") << "x.PDF" << "x.PDF";
        QTest::newRow("mixed case suffix") << "y.Pdf" << "y.Pdf";
        QTest::newRow("pdf suffix") << "x.pdf" << "x.pdf";
        QTest::newRow("several dots") << "a.b.pdf" << "a.b.pdf";
        QTest::newRow("blanks") << "a folder/test certificate" << "a folder/test certificate.pdf";
    }

    void certificateFileNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const QString out = m_dir.filePath(QStringLiteral("out/"));
        // A PDF left by an earlier run of the same name would let the check of the contents pass
        // without a new one.
        QFile::remove(out + written);
        // Set up before the action, so the certificate is made with the fake program, whose output
        // is known and can be compared byte for byte.
        testsupport::FakePdflatex pdflatex(testsupport::WritePdf);
        ShownWindow window;
        QVERIFY(loadRecording(window, 23.0f, 0.1f));

        UrlCatcher desktop;
        ModalAnswer choose(testsupport::chooseFile(out + typed));
        trigger(window, "actionGenerateProtocol");
        QVERIFY(choose.answered());
        // The certificate is made after the action has returned; the opened address is the sign
        // that the file is complete.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.urls().size(), 1, 60000);
        QCOMPARE(desktop.urls().first().toLocalFile(), out + written);
        QCOMPARE(testsupport::fileContents(out + written), testsupport::FakePdfContent.toUtf8());
        // The file was saved under "out", but choosing a place for a certificate must not move the
        // folder for recordings.
        QCOMPARE(testsupport::app()->settingValue(dataDirKey).toString(), dataFolder());
        // The object that makes the certificate removes itself some time after the PDF is opened,
        // hence the polling. One left behind would stay a child of the window.
        QTRY_VERIFY(!window->findChild<didarad::certificate::TestCertificate*>());
    }

    // The PDF is made and opened; then the operator learns which fields show "?" for characters
    // the certificate's fonts lack.
    void certificateWithLostCharacters()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("out/lost.pdf"));
        testsupport::FakePdflatex pdflatex(testsupport::WritePdf);
        ShownWindow window;
        QVERIFY(loadRecording(window, 23.0f, 0.1f));
        didarad::model::TestDetails details = window->testDetails();
        // A Greek and a Polish letter. The site below lies beyond the 16-bit range and takes two
        // units in a QString, so both lengths of character are covered.
        details.applianceDetails.brand = QString::fromUtf16(u"\u03b1 \u0142");
        details.laboratoryDetails.labSite = QString::fromUtf16(u"\U0001F3ED");
        window->setTestDetails(details);

        UrlCatcher desktop;
        ModalAnswer choose(testsupport::chooseFile(pdf));
        // The file dialog uses up the first answer, so this one is left for the message after the
        // PDF has been made.
        ModalAnswer lost(QMessageBox::Ok);
        trigger(window, "actionGenerateProtocol");
        QVERIFY(lost.wait(60000));
        QCOMPARE(lost.title(), QStringLiteral("Characters not printed"));
        QCOMPARE(lost.text(), QStringLiteral("The certificate '%1' was created, but its fonts cannot print some characters, "
                                             "which are shown as \"?\" in:\nAppliance: Brand\nLaboratory: Site of the test\n"
                                             "Where the certificate must show them, please write them otherwise in the test "
                                             "information and create it again.")
                                  .arg(pdf));
        // Compares the whole list, so the PDF must be opened exactly once, in spite of the
        // characters that were lost.
        QTRY_COMPARE_WITH_TIMEOUT(desktop.urls(), QList<QUrl>{QUrl::fromLocalFile(pdf)}, 60000);
    }

    // The certificate proposes the recording's name, as the export does.
    void proposedNames_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("proposed");
        // Both names come from "bare.tvr", the recording that loadRecording writes, with the
        // suffix exchanged.
        QTest::newRow("certificate") << "actionGenerateProtocol" << "bare.pdf";
        QTest::newRow("export") << "actionExport" << "bare.csv";
    }

    void proposedNames()
    {
        QFETCH(QString, action);
        QFETCH(QString, proposed);
        ShownWindow window;
        QVERIFY(loadRecording(window, 23.0f, 0.1f));
        QStringList shown;
        ModalAnswer dialog([&](QWidget* modal) {
            // A dialog of another kind leaves the list empty and fails the comparison at the end.
            // It is closed in either case, as the action would otherwise not return.
            if (auto* files = qobject_cast<QFileDialog*>(modal))
                shown = files->selectedFiles();
            closeIt(modal);
        });
        trigger(window, action.toLatin1().constData());
        QVERIFY(dialog.answered());
        // The proposed file lies beside the recording and not in the data folder, which is a
        // different folder here.
        QCOMPARE(shown, QStringList{m_dir.filePath(proposed)});
    }

    void certificateFailure()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("out/failed.pdf"));
        // Stands in for a run that prints an error and ends with exit code 1, without writing a
        // PDF.
        testsupport::FakePdflatex pdflatex(QStringLiteral("echo '! Emergency stop.'; exit 1"));
        ShownWindow window;
        QVERIFY(loadRecording(window, 23.0f, 0.1f));

        UrlCatcher desktop;
        ModalAnswer choose(testsupport::chooseFile(pdf));
        ModalAnswer failed(QMessageBox::Ok);
        trigger(window, "actionGenerateProtocol");
        QVERIFY(failed.wait(60000));
        QCOMPARE(failed.title(), QStringLiteral("Certificate not created"));
        QVERIFY2(failed.text().startsWith(QStringLiteral("The certificate '%1' could not be created. Please check").arg(pdf)),
                 qPrintable(failed.text()));
        // The output of pdflatex does not belong in the operator's box, so the line printed by the
        // fake program must not turn up there.
        QVERIFY2(!failed.text().contains(QLatin1String("Emergency stop")), qPrintable(failed.text()));
        QVERIFY(desktop.urls().isEmpty());
        QVERIFY(!QFileInfo::exists(pdf));
        QTRY_VERIFY(!window->findChild<didarad::certificate::TestCertificate*>());
    }

    // A form that cannot serve gets one box naming it and saying what to do; why it cannot goes to
    // the log. The action ends and the window goes on.
    void spoiltForms_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("spoilt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail"); // the loader's box starts with it, the window logs it; %1: the form's path
        // Two boxes are possible. The loader's appears when the file cannot be read; the window's
        // appears when the form was read but is no dialog or lacks a widget the program needs.
        const QString loader = QStringLiteral("Internal error");
        const QString window = QStringLiteral("Dialog cannot be shown");
        // Ends with the line break because the reason that follows comes from the system, and the
        // test does not fix its wording.
        const QString unreadable = QStringLiteral("Cannot read file '%1':\n");
        const QString noDialog = QStringLiteral("could not load '%1' as dialog");
        // action                         form                     spoilt        title     detail
        QTest::newRow("test information, missing")
            << "actionEnterTestInformation" << "testdetailsdialog.ui" << "missing" << loader << unreadable;
        QTest::newRow("test information, no dialog")
            << "actionEnterTestInformation" << "testdetailsdialog.ui" << "no dialog" << window << noDialog;
        QTest::newRow("test information, no tabs")
            << "actionEnterTestInformation" << "testdetailsdialog.ui" << "bare dialog" << window
            << "QTabWidget 'testDetailsTabs' cannot be found";
        QTest::newRow("preferences, missing") << "actionPreferences" << "settingsdialog.ui" << "missing" << loader << unreadable;
        QTest::newRow("preferences, no dialog") << "actionPreferences" << "settingsdialog.ui" << "no dialog" << window << noDialog;
        QTest::newRow("preferences, no optionsTab")
            << "actionPreferences" << "settingsdialog.ui" << "bare dialog" << window << "no settings tabs could be found";
        QTest::newRow("about, missing") << "actionAbout" << "about.ui" << "missing" << loader << unreadable;
        QTest::newRow("about, no dialog") << "actionAbout" << "about.ui" << "no dialog" << window << noDialog;
        QTest::newRow("about, no labels") << "actionAbout" << "about.ui" << "bare dialog" << window
                                          << "QLabel 'buildInfoLabel' cannot be found";
        QTest::newRow("device search, missing") << "actionSearchDevices" << "tarvosearchform.ui" << "missing" << loader
                                                << unreadable;
        QTest::newRow("device search, no buttons")
            << "actionSearchDevices" << "tarvosearchform.ui" << "bare dialog" << window
            << "QPushButton 'connectButton' cannot be found";
    }

    void spoiltForms()
    {
        QFETCH(QString, action);
        QFETCH(QString, form);
        QFETCH(QString, spoilt);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        ShownWindow window;
        // Spoilt after the window has started, so the window itself comes up normally and the
        // action is the first to meet the bad form.
        QVERIFY(spoilForm(form, spoilt));
        // Connected after the start, so only lines logged from here on are counted.
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        ModalAnswer box(QMessageBox::Ok);
        // Takes any box after the expected one. It keeps the test from hanging on it, and the
        // check at the end then names it.
        ModalAnswer more(closeIt);
        trigger(window, action.toLatin1().constData());
        QVERIFY(box.answered());
        QCOMPARE(box.title(), title);
        const QString path = appPath(QStringLiteral("dialogs/") + form);
        // Replaces the text and does not use arg(), because several details hold no %1 and arg()
        // would warn about a missing place marker.
        detail.replace(QStringLiteral("%1"), path);
        if (title == QLatin1String("Internal error")) {
            QVERIFY2(box.text().startsWith(detail), qPrintable(box.text()));
        } else {
            QCOMPARE(box.text(), QStringLiteral("The form '%1' cannot be used. Please install the program again.\n"
                                                "The log (Extras > Show log) holds the details.")
                                     .arg(path));
            QStringList lines;
            for (const QList<QVariant>& line : log)
                lines << line.first().toString();
            const QString logged = QStringLiteral("the form '%1' cannot be used: ").arg(path);
            // Exactly one line may name the form, and it must also give the reason. The size is
            // tested first, so first() is not called on an empty list.
            QVERIFY2(lines.filter(logged).size() == 1 && lines.filter(logged).first().contains(detail), qPrintable(lines.join('\n')));
        }
        QTest::qWait(100);
        QVERIFY2(!more.answered(), qPrintable(more.title()));
        QVERIFY(window->isVisible());
        // A dialog that could not be filled must be deleted as well, not just hidden, or it would
        // pile up under the window with each attempt.
        QVERIFY(window->findChildren<QDialog*>().isEmpty());
    }

    // The window's preferences dialog stores a toggle at once; closing it keeps what was stored.
    void preferencesStoredAtOnce()
    {
        const QString key = QStringLiteral("settings/user/stoponfail");
        testsupport::setSetting(key, false);
        ShownWindow window;
        // Starts as the opposite of the expected value, so the test fails if the dialog never
        // opens.
        bool shown = true;
        QVariant storedWhileOpen;
        bool hasIcon = false;
        ModalAnswer dialog([&](QWidget* modal) {
            hasIcon = !modal->windowIcon().isNull();
            auto* box = modal->findChild<QCheckBox*>(QStringLiteral("stopOnFailCheckBox"));
            shown = box->isChecked();
            box->click();
            // Read while the dialog is still open, which shows that the click itself stores the
            // value. The dialog is then dismissed as if cancelled, and the value has to remain.
            storedWhileOpen = testsupport::app()->settingValue(key);
            closeIt(modal);
        });
        trigger(window, "actionPreferences");
        QVERIFY(dialog.answered());
        QCOMPARE(dialog.title(), QStringLiteral("Preferences"));
        QVERIFY(hasIcon);
        QCOMPARE(shown, false);
        QCOMPARE(storedWhileOpen, QVariant(true));
        QCOMPARE(testsupport::app()->settingValue(key), QVariant(true));
        QVERIFY(window->findChildren<QDialog*>().isEmpty());
    }

    void about_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("notice"); // %1: the year of the build
        QTest::newRow("as shipped") << "as shipped" << "© %1 QVN Orvalen. All rights reserved.";
        // When the form has no text of its own for the label, the program supplies this wording,
        // which differs from the shipped one so that the two cannot be confused.
        QTest::newRow("empty notice") << "empty notice" << "Copyright © %1 QVN Orvalen";
    }

    void about()
    {
        QFETCH(QString, form);
        QFETCH(QString, notice);
        // Only this row changes the form; "as shipped" uses the link to the build's own file.
        if (form == QLatin1String("empty notice"))
            QVERIFY(spoilForm(QStringLiteral("about.ui"), form));
        ShownWindow window;
        QString build;
        QString copyright;
        bool hasIcon = false;
        ModalAnswer dialog([&](QWidget* modal) {
            build = modal->findChild<QLabel*>(QStringLiteral("buildInfoLabel"))->text();
            copyright = modal->findChild<QLabel*>(QStringLiteral("copyrightInfoLabel"))->text();
            hasIcon = !modal->windowIcon().isNull();
            closeIt(modal);
        });
        trigger(window, "actionAbout");
        QVERIFY(dialog.answered());
        QVERIFY(hasIcon);
        using didarad::BuildInfo;
        QCOMPARE(build, QStringLiteral("version 1.08 (%1), from %2, build %3/%4")
                            .arg(QLatin1String(BuildInfo::buildType), QLatin1String(BuildInfo::buildTime),
                                 QLatin1String(BuildInfo::revision), QLatin1String(BuildInfo::commitTime)));
        // The year is taken from the time of the build and not from today's date, so the test
        // still passes when an old build is run in a later year.
        const QDateTime built = QDateTime::fromString(QLatin1String(BuildInfo::buildTime), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QCOMPARE(copyright, notice.arg(built.date().year()));
        QVERIFY(window->findChildren<QDialog*>().isEmpty());
    }

    void logOpenedAndClosed()
    {
        ShownWindow window;
        bool hasIcon = false;
        ModalAnswer dialog([&](QWidget* modal) {
            hasIcon = !modal->windowIcon().isNull();
            closeIt(modal);
        });
        trigger(window, "actionShowLog");
        QVERIFY(dialog.answered());
        // The class name comes from the meta-object and includes the namespaces, so it proves that
        // this is the log's own dialog and not some box with a similar title.
        QCOMPARE(dialog.className(), QStringLiteral("gui::view::LogDialog"));
        QCOMPARE(dialog.title(), QStringLiteral("Log messages"));
        QVERIFY(hasIcon);
        // The dialog must be gone once the action has returned, so opening the log again and again
        // leaves nothing behind.
        QVERIFY(window->findChildren<gui::view::LogDialog*>().isEmpty());
    }

    void missingManual()
    {
        ShownWindow window;
        // Catches an attempt to open the manual, so the test can show that the box comes instead
        // of the attempt and not in addition to it.
        UrlCatcher desktop;
        ModalAnswer box(QMessageBox::Ok);
        trigger(window, "actionManual");
        QVERIFY(box.answered());
        QCOMPARE(box.title(), QStringLiteral("User manual missing"));
        // The full path is part of the text. The file is absent because init() removes the "help"
        // folder and does not create it again.
        QCOMPARE(box.text(), QStringLiteral("The user manual '%1' cannot be found. Please install the program again.")
                                 .arg(appPath(QStringLiteral("help/Kalmet_Didarad_manual.pdf"))));
        QVERIFY(desktop.urls().isEmpty());
    }
};

// The application information passed here is the program's own, as in the connection tests, and
// the moc file again has to follow the class it belongs to.
QVN_GUITEST_MAIN_AS(TestDialogs, didarad::applicationInfo())
#include "test_dialogs.moc"
