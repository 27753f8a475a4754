// Test information noted after a test, in the real dialog as an operator notes it: saved with
// its recording, or kept beside it (or in the program's data folder) when the session ends first.
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/common/src/standardtypes.h"
#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/file/src/recordfile.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QtTest>
#include <sys/stat.h>

using e2e::DialogHand;
using e2e::embeddedTestDetails;
using e2e::Lab;
using e2e::recordingsIn;
using testsupport::chooseFile;
using testsupport::ModalAnswer;
using testsupport::shownTitle;

namespace {

// The folder may be read, but not written; also when the test runs as root, for whom no
// permission counts: while this exists, files are reached with an ordinary user's rights (in
// this thread), for whom the folders given stay writable.
class ReadOnlyFolder
{
public:
    ReadOnlyFolder(const QString& folder, const QStringList& writable) : m_folder(folder)
    {
        for (const QString& open : writable) {
            QDir().mkpath(open);
            change(open, 0777);
            passable(open);
        }
        change(folder, 0555);
        passable(folder);
        m_user = std::make_unique<testsupport::AsOrdinaryUser>();
    }
    ~ReadOnlyFolder()
    {
        m_user.reset();
        change(m_folder, 0700);
    }

private:
    static void change(const QString& path, mode_t mode)
    {
        if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
            QFAIL(qPrintable(QStringLiteral("chmod '%1' failed").arg(path)));
    }
    // Everyone may pass through the folders above it.
    static void passable(const QString& path)
    {
        for (QDir dir(QFileInfo(path).absoluteFilePath()); dir.cdUp() && !dir.isRoot();) {
            struct stat status;
            if (::stat(QFile::encodeName(dir.path()).constData(), &status) == 0 && !(status.st_mode & S_IXOTH))
                change(dir.path(), (status.st_mode & 07777) | S_IXOTH);
        }
    }

    QString m_folder;
    std::unique_ptr<testsupport::AsOrdinaryUser> m_user;
};

const QString program = QStringLiteral("Kalmet Duvurid 1.08");

// The operator notes the conditions of the test and the appliance after the test.
void noteAfterTheTest(DialogHand& hand, const QString& appliance)
{
    hand.type(QStringLiteral("ambientTemperatureEdit"), QStringLiteral("23.5"));
    hand.type(QStringLiteral("modelEdit"), appliance);
    hand.press(QDialogButtonBox::Ok);
}
} // namespace

class TestKeptInformation : public e2e::LabTests
{
    Q_OBJECT

    // A recording of a short test, made once for the tests that open one.
    QTemporaryDir m_made;
    QString m_recording;

    void makeRecording()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString made = m_made.filePath(QStringLiteral("made.tvr"));
        QVERIFY(QFile::copy(lab.dataFile(recordingsIn(lab.dataFolder()).value(0)), made));
        m_recording = made;
    }

private slots:
    void cleanup()
    {
        testsupport::app()->loadTranslation(QLocale::English);
        QLocale::setDefault(QLocale::c());
    }

    // Test information noted after the recording was written or read: the title marks it, and
    // New, Open, Quit and a new recording ask whether to save it into the recording. Save writes
    // it there as File > Save does, Discard goes on without it, Cancel goes nowhere.
    void changedTestInformation_data()
    {
        QTest::addColumn<QString>("recording"); // opened: through File > Open; saved as: tested, then
                                                // saved under a name; live: tested
        QTest::addColumn<QString>("action");    // new recording: "Start testing", then "New recording"
        QTest::addColumn<QString>("answer");
        for (const char* action : {"new", "open", "quit", "new recording"})
            for (const char* answer : {"Save", "Discard", "Cancel"})
                QTest::addRow("opened, %s: %s", action, answer) << "opened" << action << answer;
        QTest::newRow("saved as, quit: Save") << "saved as" << "quit" << "Save";
        QTest::newRow("live, quit: Save") << "live" << "quit" << "Save";
        QTest::newRow("live, new recording: Save") << "live" << "new recording" << "Save";
    }

    void changedTestInformation()
    {
        QFETCH(QString, recording);
        QFETCH(QString, action);
        QFETCH(QString, answer);
        if (m_recording.isEmpty())
            makeRecording();
        QVERIFY(!m_recording.isEmpty());
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QString path;
        if (recording == QLatin1String("opened")) {
            path = lab.dataFile(QStringLiteral("first-test.tvr"));
            QVERIFY(QFile::copy(m_recording, path));
            ModalAnswer choose(chooseFile(path));
            lab.trigger("actionLoad");
            QVERIFY(lab.waitForVerdicts(1));
        } else {
            QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
            path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
            if (recording == QLatin1String("saved as")) {
                ModalAnswer choose(chooseFile(lab.dataFile(QStringLiteral("first-test"))));
                lab.trigger("actionSaveAs");
                QVERIFY(lab.waitForVerdicts(2));
                path = lab.dataFile(QStringLiteral("first-test.tvr"));
            }
        }
        const QString title = recording == QLatin1String("live") ? program : QStringLiteral("%1 - %2").arg(program, path);
        QCOMPARE(shownTitle(*lab), title);
        const didarad::model::TestDetails before = embeddedTestDetails(path);
        const uint rows = gui::file::RecordFile(path).numRows();
        QVERIFY(rows > 0);
        QVERIFY(lab.enterTestInformation([](DialogHand& hand) { noteAfterTheTest(hand, QStringLiteral("Toaster T2")); }));
        QCOMPARE(shownTitle(*lab), title + QLatin1Char('*'));

        const QString other = lab.dataFile(QStringLiteral("second.tvr"));
        QVERIFY(QFile::copy(m_recording, other));
        std::unique_ptr<ModalAnswer> chosen;
        if (action == QLatin1String("open"))
            chosen = std::make_unique<ModalAnswer>(chooseFile(other));
        else if (action == QLatin1String("new recording"))
            chosen = std::make_unique<ModalAnswer>(QStringLiteral("New recording"));
        ModalAnswer asked(answer);
        const QString begun = QStringLiteral("Recording (and testing) is beginning. File='");
        const int begunBefore = lab.logged(begun);
        bool closed = false;
        if (action == QLatin1String("new"))
            lab.trigger("actionNew");
        else if (action == QLatin1String("open"))
            lab.trigger("actionLoad");
        else if (action == QLatin1String("new recording"))
            lab.trigger("actionTest");
        else
            closed = lab->close();
        QVERIFY(asked.answered());
        QCOMPARE(asked.title(), QStringLiteral("Test information changed"));
        QCOMPARE(asked.text(), QStringLiteral("Save the changed test information into '%1'?").arg(path));

        const didarad::model::TestDetails held = embeddedTestDetails(path);
        const bool saved = answer == QLatin1String("Save");
        QCOMPARE(held.testParameters.ambientTemperature, saved ? 23.5f : before.testParameters.ambientTemperature);
        QCOMPARE(held.applianceDetails.model, saved ? QStringLiteral("Toaster T2") : before.applianceDetails.model);
        QCOMPARE(gui::file::RecordFile(path).numRows(), rows);
        if (answer == QLatin1String("Cancel")) {
            QVERIFY(lab->isVisible());
            QCOMPARE(shownTitle(*lab), title + QLatin1Char('*'));
            QCOMPARE(lab->testDetails().applianceDetails.model, QStringLiteral("Toaster T2"));
            QVERIFY(e2e::idle(lab));
            QCOMPARE(lab.logged(begun), begunBefore);
            return;
        }
        if (action == QLatin1String("new") || action == QLatin1String("new recording"))
            QCOMPARE(shownTitle(*lab), program);
        else if (action == QLatin1String("open"))
            QCOMPARE(shownTitle(*lab), QStringLiteral("%1 - %2").arg(program, other));
        else
            QVERIFY(closed);
        if (action != QLatin1String("new recording"))
            return;
        // The new recording holds what was noted, whatever became of the former one.
        QVERIFY(QTest::qWaitFor([&] { return lab.logged(begun) > begunBefore && e2e::idle(lab); }, e2e::testWithinMs));
        QStringList made = recordingsIn(lab.dataFolder()).filter(QStringLiteral("Vurezuv_eridoreru_"));
        made.removeAll(QFileInfo(path).fileName());
        QCOMPARE(made.size(), 1);
        QCOMPARE(embeddedTestDetails(lab.dataFile(made.first())).applianceDetails.model, QStringLiteral("Toaster T2"));
    }

    // Closed unattended, at the end of the session: nobody is asked, and test information the
    // recording lacks is kept in a copy beside it, which the next start names; a later close
    // keeps its own beside that.
    void unattendedCloseKeepsTestInformation()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        const QString recorded = embeddedTestDetails(path).applianceDetails.model;
        const uint rows = gui::file::RecordFile(path).numRows();
        const QString stem = path.chopped(4);
        const QStringList kept{stem + QStringLiteral(".unsaved.tvr"), stem + QStringLiteral(".unsaved-2.tvr")};
        const QStringList appliances{QStringLiteral("Toaster T2"), QStringLiteral("Toaster T3")};
        for (int turn = 0; turn < 2; ++turn) {
            if (turn > 0) {
                // A fresh instrument: on a busy machine the simulator may still be letting go of
                // the closed window's link when the new window asks for its identification, which
                // the program awaits for 5 s.
                QVERIFY(lab.simulator().restart());
                // The start names what the end of the session kept.
                ModalAnswer told(QMessageBox::Ok);
                QVERIFY(lab.openWindow());
                QVERIFY(told.wait());
                QCOMPARE(told.title(), QStringLiteral("Test information kept"));
                QVERIFY2(told.text().contains(kept.at(turn - 1)), qPrintable(told.text()));
                ModalAnswer choose(chooseFile(path));
                lab.trigger("actionLoad");
                QVERIFY(choose.answered());
            }
            const QString appliance = appliances.at(turn);
            QVERIFY(lab.enterTestInformation([&appliance](DialogHand& hand) { noteAfterTheTest(hand, appliance); }));
            lab->closeUnattended();
            QVERIFY(!lab->isVisible());
            QCOMPARE(lab.logged(QStringLiteral("nobody is there to answer")), 0);
            const QString line = lab.loggedLine(QStringLiteral("it is kept in '%1'").arg(kept.at(turn)));
            QVERIFY2(line.contains(path), qPrintable(line));
            const didarad::model::TestDetails held = embeddedTestDetails(kept.at(turn));
            QCOMPARE(held.applianceDetails.model, appliance);
            QCOMPARE(held.testParameters.ambientTemperature, 23.5f);
            QCOMPARE(gui::file::RecordFile(kept.at(turn)).numRows(), rows);
        }
        QCOMPARE(embeddedTestDetails(path).applianceDetails.model, recorded);
        QCOMPARE(embeddedTestDetails(kept.first()).applianceDetails.model, appliances.first());
    }

    // The recording's folder cannot be written when the session ends: the test information goes
    // into the program's data folder, which the log names, and the next start names it once.
    void keptWhereTheProgramCanWrite()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        const uint rows = gui::file::RecordFile(path).numRows();
        QVERIFY(lab.enterTestInformation([](DialogHand& hand) { noteAfterTheTest(hand, QStringLiteral("Toaster T2")); }));
        const QString folder = didarad::MainWindow::keptTestInformationFolder();
        const QString kept = QDir(folder).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".unsaved.tvr"));
        {
            const QString settings = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                                               QCoreApplication::applicationName())
                                         .fileName();
            ReadOnlyFolder readOnly(lab.dataFolder(), {folder, QFileInfo(settings).path()});
            lab->closeUnattended();
        }
        QVERIFY(!lab->isVisible());
        QCOMPARE(recordingsIn(lab.dataFolder()), QStringList{QFileInfo(path).fileName()});
        const QString line = lab.loggedLine(QStringLiteral("it is kept in '%1'").arg(kept));
        QVERIFY2(line.contains(path), qPrintable(line));
        QCOMPARE(embeddedTestDetails(kept).applianceDetails.model, QStringLiteral("Toaster T2"));
        QCOMPARE(gui::file::RecordFile(kept).numRows(), rows);

        for (int start = 0; start < 2; ++start) {
            if (start > 0)
                QVERIFY(lab->close());
            QVERIFY(lab.simulator().restart());
            std::unique_ptr<ModalAnswer> told;
            if (start == 0)
                told = std::make_unique<ModalAnswer>(QMessageBox::Ok);
            QVERIFY(lab.openWindow());
            if (told) {
                QVERIFY(told->wait());
                QCOMPARE(told->title(), QStringLiteral("Test information kept"));
                QVERIFY2(told->text().contains(kept), qPrintable(told->text()));
            }
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
        }
    }
};

QVN_GUITEST_MAIN_AS(TestKeptInformation, didarad::applicationInfo())
#include "test_keptinformation.moc"
