// The main window's file actions on small recordings of the test's own, without an instrument.
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/common/tests/logcheck.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/measurand/tests/measurandtestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/file/src/recordfile.h"
#include "gui/record/src/recordfiletools.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::chooseFile;
using testsupport::ModalAnswer;
using testsupport::ShownWindow;

namespace {

// The name must be the object name of an action below the window: findChild returns null for any
// other, and the result is used at once. A dialog that the action opens runs inside this call, so
// the tests set up their ModalAnswer before calling it.
void trigger(const ShownWindow& window, const char* action)
{
    window->findChild<QAction*>(QLatin1String(action))->trigger();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, on one object, each with the
// rows of its _data partner. All of them share m_folder, so a test either uses file names of its
// own or removes what a further row would stumble over.
class TestFiles : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and, where there is a _data partner, before each of its rows.
    void init()
    {
        // Replaces the device that an earlier test remembered, such as the one of
        // saveWithoutValues.
        testsupport::rememberDevice(QString());
        // Tests move this setting: a successful export leaves it at "out" and failedSaveAs at
        // "other", folders they then delete. Without the reset the next row would begin with a
        // data folder that is gone.
        testsupport::setSetting(QStringLiteral("paths/datadir"), m_folder.path());
    }

    // Where an unattended close keeps test information a recording lacks: beside it, under its
    // name, with a number when that is taken. A kept copy's copy is named after the same recording.
    void keptCopyNames_data()
    {
        // Several names are separated by spaces, so a name in this column cannot contain one.
        QTest::addColumn<QString>("existing"); // besides the recording
        QTest::addColumn<QString>("recording");
        QTest::addColumn<QString>("kept");
        // row                                  existing                 recording                  kept
        QTest::newRow("first")              << ""                    << "day1.tvr"              << "day1.unsaved.tvr";
        // Numbering starts at 2: the first kept copy carries no number.
        QTest::newRow("second")             << "day1.unsaved.tvr"    << "day1.tvr"              << "day1.unsaved-2.tvr";
        // The recording itself occupies day1.unsaved.tvr. Its ending is recognised and not doubled
        // to day1.unsaved.unsaved.tvr, so the first free name is number 2.
        QTest::newRow("of a kept copy")     << ""                    << "day1.unsaved.tvr"      << "day1.unsaved-2.tvr";
        QTest::newRow("of a second one")    << "day1.unsaved.tvr"    << "day1.unsaved-2.tvr"    << "day1.unsaved-3.tvr";
        // The number is the first free one, not the recording's own plus one: with the plain name,
        // 2 and 10 taken, the result is 3 and not 11. The row also has a number of two digits
        // recognised as part of the ending.
        QTest::newRow("of a tenth one")     << "day1.unsaved.tvr day1.unsaved-2.tvr" << "day1.unsaved-10.tvr" << "day1.unsaved-3.tvr";
        // "-a" is no number, so the name counts as the operator's own and gets the whole ending
        // appended.
        QTest::newRow("the operator's name") << ""                   << "day1.unsaved-a.tvr"    << "day1.unsaved-a.unsaved.tvr";
    }

    // The name is worked out by a static method from the recording's path and the files that exist
    // beside it, so no window is needed and empty files will do.
    void keptCopyNames()
    {
        QFETCH(QString, existing);
        QFETCH(QString, recording);
        QFETCH(QString, kept);
        // A new folder for each row, since files left by another row would shift the numbers.
        QTemporaryDir folder;
        // SkipEmptyParts matters for an empty column: split would otherwise give one empty name,
        // whose path is the folder itself, and opening that fails. Each QFile is a temporary that
        // creates its file and closes it again.
        for (const QString& name : existing.split(QLatin1Char(' '), Qt::SkipEmptyParts) + QStringList{recording})
            QVERIFY(QFile(folder.filePath(name)).open(QIODevice::WriteOnly));
        QCOMPARE(didarad::MainWindow::keptTestInformationFile(folder.filePath(recording)), folder.filePath(kept));
    }

    // Only a message box is prepared, no file choice: the export has to notice that there are no
    // values before it asks for a target.
    void exportWithoutValues()
    {
        ShownWindow window;
        ModalAnswer box(QMessageBox::Ok);
        trigger(window, "actionExport");
        QVERIFY(box.answered());
        QCOMPARE(box.title(), QStringLiteral("Nothing to export"));
    }

    // An export replaces its target in one step: the temporary files that killed exports of the
    // same target left are removed, others stay; the data folder follows only a written file.
    void exportReplacesItsTarget_data()
    {
        QTest::addColumn<QString>("target"); // below the test's folder
        QTest::addColumn<bool>("written");
        QTest::newRow("written") << "out/values.csv" << true;
        // No test creates "missing", so this target's folder never exists.
        QTest::newRow("folder missing") << "missing/values.csv" << false;
    }

    void exportReplacesItsTarget()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        // Both rows use this path and m_folder outlives a row, so the recording of the row before
        // is removed first. The block ends the RecordFile's life before the window opens the same
        // file.
        const QString recording = m_folder.filePath(QStringLiteral("rows.tvr"));
        {
            QFile::remove(recording);
            gui::file::RecordFile file(testsupport::recordHeader(testsupport::measurands(QStringLiteral("p"))), recording);
            // The time is passed on multiplied by 1000, so the rows stand at 1000000 and 2000000.
            // Each has one float cell for the one measurand in the header.
            for (qint64 ms : {1000, 2000}) {
                const QByteArray cells = testsupport::floatCells({0.25f});
                file.writeRow(ms * 1000, cells.constData(), int(cells.size()));
            }
        }
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("out")));
        // Named as a temporary file of the target: a dot, the target's file name, 16 hexadecimal
        // digits and .tmp. The foreign one differs only in the file name, which shows that the
        // clean-up goes by the target and not by the pattern alone.
        const QString stale = m_folder.filePath(QStringLiteral("out/.values.csv.0123456789abcdef.tmp"));
        const QString foreign = m_folder.filePath(QStringLiteral("out/.other.csv.0123456789abcdef.tmp"));
        for (const QString& path : {stale, foreign}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("left by a killed export");
        }
        ShownWindow window;
        {
            // Rows of power alone cannot be tested; they can be exported.
            ModalAnswer choose(chooseFile(recording));
            // wait() is used below instead of answered(), so the box may also appear after
            // trigger() has returned. The block ends both answers before those for the export are
            // set up.
            ModalAnswer untested(QMessageBox::Ok);
            trigger(window, "actionLoad");
            QVERIFY(untested.wait());
        }
        // Read after the load, so that the comparison below shows the effect of the export alone.
        const QString dataFolder = testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString();
        const QString path = m_folder.filePath(target);
        ModalAnswer choose(chooseFile(path));
        // Set up in both rows: in the successful one it has to stay unanswered, which proves that
        // no error box came.
        ModalAnswer error(QMessageBox::Ok);
        trigger(window, "actionExport");
        QVERIFY(choose.answered());
        QCOMPARE(error.answered(), !written);
        QCOMPARE(QFileInfo::exists(path), written);
        QCOMPARE(testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString(),
                 written ? QFileInfo(path).absolutePath() : dataFolder);
        // In the failing row the stale file lies in "out" while the target points to "missing", so
        // nothing may touch it.
        QCOMPARE(QFileInfo::exists(stale), !written);
        QVERIFY(QFileInfo::exists(foreign));
        // QDir::Hidden is needed because names with a leading dot are hidden on Unix. The expected
        // number is 0 in both rows: after a written export neither the stale file nor the export's
        // own temporary one remains, and in the other row the folder does not exist, so exists()
        // gives 0.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral(".values.csv.*")}, QDir::Files | QDir::Hidden).size(),
                 written ? 0 : int(QDir(QFileInfo(path).absolutePath()).exists()));
        // Takes the foreign file and the exported one away, so that the next row starts with an
        // empty "out".
        QVERIFY(QDir(m_folder.filePath(QStringLiteral("out"))).removeRecursively());
    }

    // Before any test or load a save writes the test details into a file without records; the
    // recording extension is added unless the name ends in it exactly.
    void saveWithoutValues_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "a" << "a.tvr";
        QTest::newRow("extension") << "b.tvr" << "b.tvr";
        // The comparison is case-sensitive: ".TVR" does not count as the extension, and a second
        // one follows it.
        QTest::newRow("capitals") << "c.TVR" << "c.TVR.tvr";
    }

    void saveWithoutValues()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        // No instrument is connected, so the saved header has to take its instrument from this
        // remembered identification; its third field is the serial number compared below.
        testsupport::rememberDevice(QStringLiteral("<connectionParametersUnix serverName=\"gone\"/>"),
                                    QStringLiteral("QVN,TarvoP7,000123,4.160"));
        ShownWindow window;
        didarad::model::TestDetails details = window->testDetails();
        details.applianceDetails.model = QStringLiteral("Toaster T3");
        window->setTestDetails(details);
        ModalAnswer choose(chooseFile(m_folder.filePath(typed)));
        trigger(window, "actionSave");
        QVERIFY(choose.answered());
        const QString path = m_folder.filePath(written);
        QCOMPARE(testsupport::shownTitle(*window), QStringLiteral("Kalmet Duvurid 1.08 - ") + path);
        // Opened by path alone, the file is read back from disk, independently of what the window
        // holds.
        gui::file::RecordFile file(path);
        QCOMPARE(file.numRows(), 0u);
        QCOMPARE(file.header()->instrumentIdn().serialNumber(), QStringLiteral("000123"));
        didarad::model::TestDetails saved;
        // The details are a child of the header's embedded element, found by the tag name that
        // TestDetails itself gives.
        saved.deserializeChecked(file.header()->embeddedElement().firstChildElement(saved.tagName()));
        QCOMPARE(saved.applianceDetails.model, QStringLiteral("Toaster T3"));
        QCOMPARE(testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString(), m_folder.path());
    }

    // "Don't save" keeps the changed test information in the window: its button shows no waste
    // bin, also where the style gives the buttons of boxes their icons.
    void dontSaveShowsNoWasteBin()
    {
        // Changes a single style hint and passes all others on, so the boxes otherwise look as
        // usual.
        class ButtonsWithIcons : public QProxyStyle
        {
        public:
            int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returned) const override
            {
                return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1 : QProxyStyle::styleHint(hint, option, widget, returned);
            }
        };
        // The name is kept, not the pointer: setStyle takes ownership of the new style and deletes
        // the old one.
        const QString style = QApplication::style()->name();
        QApplication::setStyle(new ButtonsWithIcons);
        // A guard, because a failing QVERIFY or QCOMPARE returns from the function at once and the
        // later tests would run with this style. It is declared before the window, so the window
        // is gone when the style changes back.
        const auto restore = qScopeGuard([&style] { QApplication::setStyle(style); });
        testsupport::rememberDevice(QStringLiteral("<connectionParametersUnix serverName=\"gone\"/>"),
                                    QStringLiteral("QVN,TarvoP7,000123,4.160"));
        ShownWindow window;
        {
            // Saves the details first, so that the model set afterwards is a change the file lacks
            // and "New" has to ask about it.
            ModalAnswer choose(chooseFile(m_folder.filePath(QStringLiteral("icons.tvr"))));
            trigger(window, "actionSave");
            QVERIFY(choose.answered());
        }
        didarad::model::TestDetails details = window->testDetails();
        details.applianceDetails.model = QStringLiteral("Toaster T4");
        window->setTestDetails(details);
        QString dontSave;
        // Both flags start with the value that fails, so a box that was never examined cannot pass
        // the checks below.
        bool saveHasIcon = false;
        bool dontSaveHasIcon = true;
        // The buttons are read while the box is open, since it need not exist after trigger()
        // returns. Cancel then closes it with nothing saved or discarded.
        ModalAnswer asked([&](QWidget* box) {
            const auto* message = qobject_cast<QMessageBox*>(box);
            dontSave = message->button(QMessageBox::Discard)->text();
            dontSaveHasIcon = !message->button(QMessageBox::Discard)->icon().isNull();
            saveHasIcon = !message->button(QMessageBox::Save)->icon().isNull();
            testsupport::modaldetail::pressStandardButton(box, QMessageBox::Cancel);
        });
        trigger(window, "actionNew");
        QVERIFY(asked.answered());
        QCOMPARE(dontSave, QStringLiteral("Don't save"));
        // The control for the next check: only if the save button has an icon did the style hint
        // take effect, and only then does a missing icon on the other button mean anything.
        QVERIFY(saveHasIcon);
        QVERIFY(!dontSaveHasIcon);
    }

    // A save as that fails leaves the window's title and the data folder as they were; the next
    // one that succeeds names both.
    void failedSaveAs_data()
    {
        QTest::addColumn<bool>("loaded"); // a recording shown, or only test details
        QTest::newRow("test details only") << false;
        QTest::newRow("recording loaded") << true;
    }

    void failedSaveAs()
    {
        QFETCH(bool, loaded);
        const QString dataFolder = testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString();
        testsupport::rememberDevice(QStringLiteral("<connectionParametersUnix serverName=\"gone\"/>"),
                                    QStringLiteral("QVN,TarvoP7,000123,4.160"));
        ShownWindow window;
        if (loaded) {
            const QString path = m_folder.filePath(QStringLiteral("shown.tvr"));
            QFile::remove(path);
            // The empty list gives a header without test details, and no rows are written.
            gui::record::RecordFileTools::createFile(
                gui::record::RecordFileTools::createHeader(testsupport::fixtureApplication(), testsupport::fixtureIdn(), {}),
                path);
            ModalAnswer choose(chooseFile(path));
            trigger(window, "actionLoad");
            QVERIFY(choose.answered());
        }
        // Taken after the load, so with a recording loaded it is that recording's title which has
        // to survive the failure.
        const QString title = window->windowTitle();
        const QString missing = m_folder.filePath(QStringLiteral("missing/copy.tvr"));
        {
            ModalAnswer choose(chooseFile(missing));
            ModalAnswer error(QMessageBox::Ok);
            trigger(window, "actionSaveAs");
            QVERIFY(error.wait());
            QCOMPARE(error.title(), QStringLiteral("Error saving recording"));
            // One arg() call with both paths replaces the markers in a single pass, so a percent
            // sign in the first path is not taken for a marker.
            QCOMPARE(error.text(), QStringLiteral("The recording cannot be saved to '%1'.\nIts folder '%2' does not exist.")
                                       .arg(missing, m_folder.filePath(QStringLiteral("missing"))));
        }
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString(), dataFolder);
        QVERIFY(!QFileInfo::exists(missing));

        // The second half uses the same window on purpose: the failure must not keep a later save
        // from working.
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("other")));
        const QString other = m_folder.filePath(QStringLiteral("other/copy.tvr"));
        ModalAnswer choose(chooseFile(other));
        trigger(window, "actionSaveAs");
        // The title may change only after trigger() has returned, so it is polled; the setting and
        // the file are compared once it is right.
        QTRY_COMPARE(testsupport::shownTitle(*window), QStringLiteral("Kalmet Duvurid 1.08 - ") + other);
        QCOMPARE(testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString(), m_folder.filePath(QStringLiteral("other")));
        QVERIFY(QFileInfo::exists(other));
        QVERIFY(QDir(m_folder.filePath(QStringLiteral("other"))).removeRecursively());
    }

    // A recording without test details keeps the window's details, with the file's instrument.
    void loadWithoutTestDetails()
    {
        const QString path = m_folder.filePath(QStringLiteral("bare.tvr"));
        gui::record::RecordFileTools::createFile(
            gui::record::RecordFileTools::createHeader(testsupport::fixtureApplication(), testsupport::fixtureIdn(), {}), path);
        ShownWindow window;
        didarad::model::TestDetails details = window->testDetails();
        // The model stands for what the operator entered before loading. It has to survive, while
        // the power meter's identification is replaced by the one in the file's header.
        details.applianceDetails.model = QStringLiteral("Kettle K1");
        window->setTestDetails(details);
        ModalAnswer choose(chooseFile(path));
        trigger(window, "actionLoad");
        QVERIFY(choose.answered());
        QCOMPARE(testsupport::shownTitle(*window), QStringLiteral("Kalmet Duvurid 1.08 - ") + path);
        QCOMPARE(window->testDetails().applianceDetails.model, QStringLiteral("Kettle K1"));
        QCOMPARE(window->testDetails().instrumentationDetails.testEquipmentDetails.powermeterIdn.serialNumber(),
                 QStringLiteral("000123"));
        QCOMPARE(window->findChild<QTableView*>(QStringLiteral("tableValueView"))->model()->rowCount(), 0);
    }

    // Test details the builder refuses: the data are shown without a tree, and the box says why.
    void loadWithRefusedTestDetails()
    {
        const QString path = m_folder.filePath(QStringLiteral("custom.tvr"));
        auto details = QSharedPointer<didarad::model::TestDetails>::create();
        details->date = QDate(2026, 12, 1);
        details->testParameters.measurementStandard = didarad::common::Iec62301_2011;
        details->testParameters.measurementMethod = didarad::common::SamplingMethod;
        details->testParameters.productMode = didarad::common::NonCyclicMode;
        // The one value that gets these details refused; the log names it below as an illegal
        // power limit. The durations are 15 minutes of warm-up and at most one hour of
        // measurement.
        details->testParameters.regulationLimit = didarad::common::CustomLimit;
        details->testParameters.warmUpDurationInMs = 900000;
        details->testParameters.maximumMeasurementDurationInMs = 3600000;
        details->instrumentationDetails.testEquipmentDetails.powermeterIdn = testsupport::fixtureIdn();
        gui::record::RecordFileTools::createFile(
            gui::record::RecordFileTools::createHeader(testsupport::fixtureApplication(), testsupport::fixtureIdn(),
                                                       {details}),
            path);
        ShownWindow window;
        // Connected before the load, as a spy records only what is emitted during its life.
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        ModalAnswer choose(chooseFile(path));
        ModalAnswer refused(QMessageBox::Ok);
        trigger(window, "actionLoad");
        QVERIFY(refused.wait());
        QCOMPARE(refused.title(), QStringLiteral("Recording cannot be tested"));
        QVERIFY2(refused.text().startsWith(QStringLiteral("The recording '%1' is shown, but it cannot be tested with its test "
                                                          "details.").arg(path)),
                 qPrintable(refused.text()));
        // Why is for the log.
        QVERIFY2(testsupport::loggedMessages(log, QStringLiteral("Error")).filter(QStringLiteral("illegal power limit selected")).size() == 1,
                 qPrintable(refused.text()));
        // The refused details are still shown in the window; only the tree is left out.
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("powerLimitLabel"))->text(), QStringLiteral("Custom limit"));
        // Lets the event loop run, so that a tree attached late would be there by the time of the
        // check. Checked at once, a null model would prove little.
        QTest::qWait(300);
        QCOMPARE(window->findChild<QTreeView*>(QStringLiteral("treeView"))->model(), nullptr);
    }

    // A recording that the program wrote before it knew better, with a vertical tab in the
    // appliance's model (what a word processor's line break becomes), opens and is tested
    // again; the tab reads as U+FFFD, one warning names the file, and the file stays as it is.
    void loadWrittenWithAVerticalTab()
    {
        const QString path = m_folder.filePath(QStringLiteral("vertical tab.tvr"));
        // Works on a copy, which leaves the test data alone whatever the load does. QFile::copy
        // does not overwrite, so the name must be new in the folder.
        QVERIFY(QFile::copy(QFINDTESTDATA("recordings/model-with-vertical-tab.tvr"), path));
        const QByteArray written = testsupport::fileContents(path);
        // Makes sure that the test data still hold the raw byte 0x0B. The hexadecimal escape ends
        // before "rev" because r is no hexadecimal digit.
        QVERIFY(written.contains("model=\"M 100\x0brev. B\""));
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        ShownWindow window;
        ModalAnswer choose(chooseFile(path));
        trigger(window, "actionLoad");
        QVERIFY(choose.answered());
        // The "Test state=" message shows that the records have been judged. That takes longer
        // than the load itself, hence up to 60 seconds instead of the macro's default of 5.
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::loggedMessages(log, QStringLiteral("Info")).filter(QStringLiteral("Test state=")).isEmpty(),
                                 60000);
        QCOMPARE(testsupport::shownTitle(*window), QStringLiteral("Kalmet Duvurid 1.08 - ") + path);
        QCOMPARE(window->testDetails().applianceDetails.model, QStringLiteral("M 100\uFFFDrev. B"));
        QCOMPARE(window->testDetails().laboratoryDetails.labName, QStringLiteral("Pr\u00fcflabor"));
        QCOMPARE(window->findChild<QTableView*>(QStringLiteral("tableValueView"))->model()->rowCount(), 12);
        QVERIFY(window->findChild<QTreeView*>(QStringLiteral("treeView"))->model());
        // The whole list is compared, so a second warning of any kind fails the test as well.
        QCOMPARE(testsupport::loggedMessages(log, QStringLiteral("Warning")),
                 QStringList{path + QStringLiteral(": 1 characters that XML cannot hold in the header read as U+FFFD")});
        QCOMPARE(testsupport::fileContents(path), written);
    }

    // A certificate asked for as soon as a recording is open rests on the tree that has judged
    // its records and is shown, not on one that has seen none of them.
    void certificateRightAfterOpening()
    {
        const QString path = m_folder.filePath(QStringLiteral("certified at once.tvr"));
        QVERIFY(QFile::copy(QFINDTESTDATA("recordings/model-with-vertical-tab.tvr"), path));
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        ShownWindow window;
        ModalAnswer choose(chooseFile(path));
        trigger(window, "actionLoad");
        QVERIFY(choose.answered());
        const QTreeView* tree = window->findChild<QTreeView*>(QStringLiteral("treeView"));
        // -1 means that the dialog was never examined, as distinct from 0 for a tree that is
        // missing or empty.
        int shownRows = -1;
        qsizetype verdicts = -1;
        // Both values are taken at the moment the file dialog is open. Read after trigger(), they
        // could include work finished while the dialog was up, and a certificate begun too early
        // would go unnoticed.
        ModalAnswer certificate([&](QWidget* dialog) {
            shownRows = tree->model() ? tree->model()->rowCount() : 0;
            verdicts = testsupport::loggedMessages(log, QStringLiteral("Info")).filter(QStringLiteral("Test state=")).size();
            // Rejecting the dialog ends the action without a target, so no certificate is written.
            static_cast<QDialog*>(dialog)->reject();
        });
        // Follows the load with no wait in between; a wait here would give the tree time to finish
        // and defeat the test.
        trigger(window, "actionGenerateProtocol");
        QVERIFY(certificate.answered());
        QCOMPARE(certificate.title(), QStringLiteral("Select/input file to save protocol to"));
        // Exactly one: the judging was complete before the dialog opened, and it was not run a
        // second time for the certificate.
        QCOMPARE(verdicts, 1);
        QVERIFY(shownRows > 0);
    }

private:
    // Lives as long as the test object, so files persist from one test to the next and are deleted
    // at the end of the run.
    QTemporaryDir m_folder;
};

// The .moc file has to be included below because the class with Q_OBJECT is declared in this
// source file and not in a header.
QVN_GUITEST_MAIN_AS(TestFiles, didarad::applicationInfo())
#include "test_files.moc"
