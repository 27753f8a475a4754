// Test information noted after a test, in the real dialog as an operator notes it: saved with
// its recording, or kept beside it (or wherever the program can write) when the session ends
// first, and named at the next start, with a test the end of the session stopped. Copies of the
// program that keep test information at once are children of the test or the program itself,
// sharing one settings file.
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/common/src/standardtypes.h"
#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "didarad/src/lastsession.h"
#include "didarad/src/terminationrequests.h"
#include "gui/file/src/recordfile.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

using e2e::DialogHand;
using e2e::embeddedTestDetails;
using e2e::Lab;
using e2e::recordingsIn;
using e2e::UserProgram;
using testsupport::chooseFile;
using testsupport::ModalAnswer;
using testsupport::shownTitle;

namespace {

// The folders may be read, but not written; also when the test runs as root, for whom no
// permission counts: while this exists, files are reached with an ordinary user's rights (in
// this thread), for whom the folders given as writable stay writable, and the files in them.
class ReadOnlyFolders
{
public:
    ReadOnlyFolders(const QStringList& folders, const QStringList& writable) : m_folders(folders)
    {
        for (const QString& open : writable) {
            QDir().mkpath(open);
            change(open, 0777);
            passable(open);
            for (const QString& file : QDir(open).entryList(QDir::Files | QDir::Hidden))
                change(QDir(open).filePath(file), 0666);
        }
        for (const QString& folder : folders) {
            change(folder, 0555);
            passable(folder);
        }
        m_user = std::make_unique<testsupport::AsOrdinaryUser>();
    }
    ~ReadOnlyFolders()
    {
        m_user.reset();
        for (const QString& folder : m_folders)
            change(folder, 0700);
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

    QStringList m_folders;
    std::unique_ptr<testsupport::AsOrdinaryUser> m_user;
};

// The folder of the settings file of this process.
QString settingsFolder()
{
    return QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                               QCoreApplication::applicationName())
                         .fileName())
        .path();
}

const QString program = QStringLiteral("Kalmet Duvurid 1.08");
const QString lastSessionEnded = QStringLiteral("The last session ended");
const QString sessionEnded = QStringLiteral("The program was ended from outside the last time it ran (a logout, a shutdown "
                                            "or Ctrl+C in a terminal).");
const QString openHint = QStringLiteral("A button below opens the recording in this window; please save test information "
                                        "where you want to keep it (File > Save as).");

// The operator notes the conditions of the test and the appliance after the test.
void noteAfterTheTest(DialogHand& hand, const QString& appliance)
{
    hand.type(QStringLiteral("ambientTemperatureEdit"), QStringLiteral("23.5"));
    hand.type(QStringLiteral("modelEdit"), appliance);
    hand.press(QDialogButtonBox::Ok);
}

QString keptLine(const QString& recording, const QString& kept)
{
    return QStringLiteral("Changed test information of '%1' that was not saved is kept in '%2'.").arg(recording, kept);
}

QString openButton(const QString& file)
{
    return QStringLiteral("Open %1").arg(QFileInfo(file).fileName());
}

// The road of a copy of the program in a child of this test, which shares the test's settings
// file (or the one it is given): it opens the recording, notes test information for the appliance
// after the test, and keeps it as the session ends: at once ("close"), or when the session ends
// by a signal ("signal"), after it has said that it is ready for it.
const char* const keepingRecordingVariable = "DIDARAD_KEEPING_RECORDING";
const char* const keepingApplianceVariable = "DIDARAD_KEEPING_APPLIANCE";
const char* const keepingEndVariable = "DIDARAD_KEEPING_END";
// Set when the copy's start names what an earlier session's end left: it closes that box.
const char* const keepingToldVariable = "DIDARAD_KEEPING_TOLD";
const QString readyForTheEnd = QStringLiteral("ready for the end of the session");

std::unique_ptr<QProcess> startKeepingCopy(const QString& configFolder, const QString& recording, const QString& appliance,
                                           const QString& end, bool told = false)
{
    auto copy = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (told)
        environment.insert(QString::fromLatin1(keepingToldVariable), QStringLiteral("1"));
    environment.insert(QString::fromLatin1(testsupport::sharedConfigVariable), configFolder);
    environment.insert(QString::fromLatin1(keepingRecordingVariable), recording);
    environment.insert(QString::fromLatin1(keepingApplianceVariable), appliance);
    environment.insert(QString::fromLatin1(keepingEndVariable), end);
    copy->setProcessEnvironment(environment);
    copy->setProcessChannelMode(QProcess::MergedChannels);
    testsupport::endWithTest(*copy);
    copy->start(QCoreApplication::applicationFilePath(), {QStringLiteral("keepingCopy")});
    return copy;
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
    // it there as File > Save does, Cancel goes nowhere. Not saved, it stays in the window for the
    // next recording after New and a new recording ("Don't save"); Open and Quit discard it.
    void changedTestInformation_data()
    {
        QTest::addColumn<QString>("recording"); // opened: through File > Open; saved as: tested, then
                                                // saved under a name; live: tested
        QTest::addColumn<QString>("action");    // new recording: "Start testing", then "New recording"
        QTest::addColumn<QString>("answer");
        for (const char* action : {"new", "open", "quit", "new recording"}) {
            const bool stays = QByteArray(action).startsWith("new");
            for (const char* answer : {"Save", stays ? "Don't save" : "Discard", "Cancel"})
                QTest::addRow("opened, %s: %s", action, answer) << "opened" << action << answer;
        }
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
        const bool stays = action.startsWith(QLatin1String("new"));
        QString question = QStringLiteral("Save the changed test information into '%1'?").arg(path);
        if (stays)
            question += QStringLiteral("\nIf not, '%1' keeps its former test information, and the changed one stays for the "
                                       "next recording.")
                            .arg(path);
        QCOMPARE(asked.text(), question);
        const QString notSaved = stays ? QStringLiteral("the changed test information was not saved into '%1'; it stays for "
                                                        "the next recording")
                                       : QStringLiteral("the changed test information of '%1' was discarded");
        QCOMPARE(lab.logged(notSaved.arg(path)), answer == QLatin1String("Save") || answer == QLatin1String("Cancel") ? 0 : 1);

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
        if (action == QLatin1String("quit")) {
            QVERIFY(closed);
            return;
        }
        QCOMPARE(shownTitle(*lab), stays ? program : QStringLiteral("%1 - %2").arg(program, other));
        QCOMPARE(lab->testDetails().applianceDetails.model, stays ? QStringLiteral("Toaster T2") : before.applianceDetails.model);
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
    // recording lacks is kept in a copy beside it, which the next start names and opens when the
    // operator asks; a copy of that copy, and of a later close of the recording, are named after
    // the recording as well.
    void unattendedCloseKeepsTestInformation()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        const QString recorded = embeddedTestDetails(path).applianceDetails.model;
        const uint rows = gui::file::RecordFile(path).numRows();
        const QString stem = path.chopped(4);
        const QStringList kept{stem + QStringLiteral(".unsaved.tvr"), stem + QStringLiteral(".unsaved-2.tvr"),
                               stem + QStringLiteral(".unsaved-3.tvr")};
        // Open when the session ends: the test's recording, the copy the start opens, the recording
        // again through File > Open.
        const QStringList opened{path, kept.at(0), path};
        const QStringList appliances{QStringLiteral("Toaster T2"), QStringLiteral("Toaster T3"), QStringLiteral("Toaster T4")};
        for (int turn = 0; turn < 3; ++turn) {
            if (turn > 0) {
                // A fresh instrument: on a busy machine the simulator may still be letting go of
                // the closed window's link when the new window asks for its identification, which
                // the program awaits for 5 s.
                QVERIFY(lab.simulator().restart());
                const bool byButton = opened.at(turn) != path;
                const auto told = byButton ? std::make_unique<ModalAnswer>(openButton(kept.at(turn - 1)))
                                           : std::make_unique<ModalAnswer>(QMessageBox::Close);
                const int verdicts = int(lab.verdicts().size());
                QVERIFY(lab.openWindow(e2e::Parameters::ProgramDefaults));
                QVERIFY(told->wait());
                QCOMPARE(told->title(), lastSessionEnded);
                QCOMPARE(told->text(), QStringList({sessionEnded, keptLine(opened.at(turn - 1), kept.at(turn - 1)), openHint})
                                           .join(QLatin1Char('\n')));
                if (byButton) {
                    QVERIFY(lab.waitForVerdicts(verdicts + 1));
                } else {
                    ModalAnswer choose(chooseFile(path));
                    lab.trigger("actionLoad");
                    QVERIFY(choose.answered());
                }
                QCOMPARE(shownTitle(*lab), QStringLiteral("%1 - %2").arg(program, opened.at(turn)));
                QCOMPARE(lab->testDetails().applianceDetails.model, embeddedTestDetails(opened.at(turn)).applianceDetails.model);
            }
            const QString appliance = appliances.at(turn);
            QVERIFY(lab.enterTestInformation([&appliance](DialogHand& hand) { noteAfterTheTest(hand, appliance); }));
            lab->closeUnattended();
            QVERIFY(!lab->isVisible());
            QCOMPARE(lab.logged(QStringLiteral("nobody is there to answer")), 0);
            const QString line = lab.loggedLine(QStringLiteral("it is kept in '%1'").arg(kept.at(turn)));
            QVERIFY2(line.contains(opened.at(turn)), qPrintable(line));
            const didarad::model::TestDetails held = embeddedTestDetails(kept.at(turn));
            QCOMPARE(held.applianceDetails.model, appliance);
            QCOMPARE(held.testParameters.ambientTemperature, 23.5f);
            QCOMPARE(gui::file::RecordFile(kept.at(turn)).numRows(), rows);
        }
        QCOMPARE(embeddedTestDetails(path).applianceDetails.model, recorded);
        QCOMPARE(embeddedTestDetails(kept.first()).applianceDetails.model, appliances.first());
    }

    // The recording's folder cannot be written when the session ends, nor perhaps the program's
    // data folder or the folder of its settings: the test information goes to the first place the
    // program can write, the log names it, and the next start names it once. Where the settings
    // cannot be written either, the log says that the next start cannot name it; where nothing can
    // be written, that it could be kept nowhere. Files are written as an ordinary user, also when
    // the test runs as root.
    void keptWhereTheProgramCanWrite_data()
    {
        QTest::addColumn<QStringList>("readOnly"); // recordings, data (the program's), settings, temporary
        QTest::addColumn<QString>("keptIn");       // empty: nowhere
        QTest::addColumn<bool>("named");           // at the next start
        // row                                     readOnly                                          keptIn        named
        QTest::newRow("recordings")            << QStringList{"recordings"}                          << "data"      << true;
        QTest::newRow("recordings, data")      << QStringList{"recordings", "data"}                  << "settings"  << true;
        QTest::newRow("all but the temporary") << QStringList{"recordings", "data", "settings"}      << "temporary" << false;
        QTest::newRow("all")                   << QStringList{"recordings", "data", "settings", "temporary"} << "" << false;
    }

    void keptWhereTheProgramCanWrite()
    {
        QFETCH(QStringList, readOnly);
        QFETCH(QString, keptIn);
        QFETCH(bool, named);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        const uint rows = gui::file::RecordFile(path).numRows();
        QVERIFY(lab.enterTestInformation([](DialogHand& hand) { noteAfterTheTest(hand, QStringLiteral("Toaster T2")); }));
        QTemporaryDir temporary;
        const QList<std::pair<QString, QString>> places{
            {QStringLiteral("recordings"), lab.dataFolder()},
            {QStringLiteral("data"), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)},
            {QStringLiteral("settings"), settingsFolder()},
            {QStringLiteral("temporary"), temporary.path()}};
        QStringList unwritable;
        QStringList writable;
        QString kept;
        for (const auto& [place, folder] : places) {
            (readOnly.contains(place) ? unwritable : writable) << folder;
            if (place == keptIn)
                kept = QDir(folder).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".unsaved.tvr"));
        }
        {
            const QByteArray formerTemporary = qgetenv("TMPDIR");
            const auto restore = qScopeGuard([&formerTemporary] { qputenv("TMPDIR", formerTemporary); });
            qputenv("TMPDIR", QFile::encodeName(temporary.path()));
            ReadOnlyFolders folders(unwritable, writable);
            lab->closeUnattended();
        }
        QVERIFY(!lab->isVisible());
        QCOMPARE(recordingsIn(lab.dataFolder()), QStringList{QFileInfo(path).fileName()});
        const QString notNamed = QStringLiteral("the next start cannot name '%1': the settings file cannot be written");
        if (kept.isEmpty()) {
            QCOMPARE(lab.logged(QStringLiteral("the changed test information of '%1' could be kept nowhere").arg(path)), 1);
            QCOMPARE(lab.logged(notNamed.arg(path)), 1);
            return;
        }
        const QString line = lab.loggedLine(QStringLiteral("it is kept in '%1'").arg(kept));
        QVERIFY2(line.contains(path), qPrintable(line));
        QCOMPARE(embeddedTestDetails(kept).applianceDetails.model, QStringLiteral("Toaster T2"));
        QCOMPARE(gui::file::RecordFile(kept).numRows(), rows);
        QCOMPARE(lab.logged(notNamed.arg(kept)), named ? 0 : 1);
        // This process keeps for its run what it could not write: a new one would not name it.
        if (!named)
            return;

        // Opened, and saved again, where the program kept it: the recordings folder stays the
        // operator's.
        for (int start = 0; start < 2; ++start) {
            if (start > 0)
                QVERIFY(lab->close());
            QVERIFY(lab.simulator().restart());
            std::unique_ptr<ModalAnswer> told;
            if (start == 0)
                told = std::make_unique<ModalAnswer>(openButton(kept));
            const int verdicts = int(lab.verdicts().size());
            QVERIFY(lab.openWindow());
            const QString recordings = testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString();
            QCOMPARE(recordings, lab.dataFolder());
            if (told) {
                QVERIFY(told->wait());
                QCOMPARE(told->title(), lastSessionEnded);
                QVERIFY2(told->text().contains(keptLine(path, kept)), qPrintable(told->text()));
                QVERIFY(lab.waitForVerdicts(verdicts + 1));
                // Marked changed: the lab gives the window test details of its own.
                QVERIFY2(shownTitle(*lab).startsWith(QStringLiteral("%1 - %2").arg(program, kept)), qPrintable(shownTitle(*lab)));
                QCOMPARE(testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString(), recordings);
                lab.trigger("actionSave");
                QVERIFY(lab.waitForVerdicts(verdicts + 2));
                QCOMPARE(testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString(), recordings);
            }
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
        }
    }

    // Test information too long for a recording cannot be kept when the session ends: the next
    // start says so.
    void tooLongToBeKept()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        didarad::model::TestDetails details = lab->testDetails();
        details.applianceDetails.productDescription = QString(16 * 1024 * 1024, QLatin1Char('x'));
        lab->setTestDetails(details);
        lab->closeUnattended();
        QVERIFY(!lab->isVisible());
        QCOMPARE(recordingsIn(lab.dataFolder()), QStringList{QFileInfo(path).fileName()});

        QVERIFY(lab.simulator().restart());
        ModalAnswer told(QMessageBox::Close);
        QVERIFY(lab.openWindow());
        QVERIFY(told.wait());
        QCOMPARE(told.title(), lastSessionEnded);
        QCOMPARE(told.text(), sessionEnded + QLatin1Char('\n')
                                  + QStringLiteral("The changed test information of '%1' could not be kept: it was too long "
                                                   "to be recorded.")
                                        .arg(path));
    }

    // The session ends while a test records: the next start names the recording, and opens it
    // when the operator asks, once.
    void testStoppedByTheEndOfTheSession()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, e2e::comesWithinMs);
        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        lab->closeUnattended();
        QVERIFY(!lab->isVisible());
        const uint rows = gui::file::RecordFile(path).numRows();
        QVERIFY(rows > 5);

        for (int start = 0; start < 2; ++start) {
            if (start > 0)
                QVERIFY(lab->close());
            QVERIFY(lab.simulator().restart());
            const int verdicts = int(lab.verdicts().size());
            std::unique_ptr<ModalAnswer> told;
            if (start == 0)
                told = std::make_unique<ModalAnswer>(openButton(path));
            QVERIFY(lab.openWindow(e2e::Parameters::ProgramDefaults));
            if (!told) {
                QCOMPARE(QApplication::activeModalWidget(), nullptr);
                continue;
            }
            QVERIFY(told->wait());
            QCOMPARE(told->title(), lastSessionEnded);
            // Nothing is to be saved again: what it recorded is in it.
            QCOMPARE(told->text(), QStringList({sessionEnded,
                                                QStringLiteral("The test recording to '%1' was stopped; what it recorded "
                                                               "is kept there.")
                                                    .arg(path),
                                                QStringLiteral("A button below opens the recording in this window.")})
                                       .join(QLatin1Char('\n')));
            QVERIFY(lab.waitForVerdicts(verdicts + 1));
            QCOMPARE(shownTitle(*lab), QStringLiteral("%1 - %2").arg(program, path));
            QCOMPARE(lab.shownRows(), int(rows));
        }
    }

    // Two copies of the program for one user are ended together, as a logout ends them, each
    // with test information to keep: the next start names both, and the start after it names
    // them again, since the end of its session closed the box unread.
    void twoCopiesEndedTogether()
    {
        if (m_recording.isEmpty())
            makeRecording();
        QVERIFY(!m_recording.isEmpty());
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        UserProgram first(simulator);
        {
            QSettings settings(first.settingsFile(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("settings/user/saveandrestoreconfig"), false);
        }
        const QString configFolder = QFileInfo(QFileInfo(first.settingsFile()).path()).path();
        QTemporaryDir folder;
        QStringList recordings;
        std::vector<std::unique_ptr<QProcess>> copies;
        QList<QByteArray> outputs(2);
        // One after the other: each connects the instrument the settings remember last.
        for (int i = 0; i < 2; ++i) {
            const QString name = QString(QLatin1Char(char('a' + i)));
            recordings << folder.filePath(name + QStringLiteral(".tvr"));
            QVERIFY(QFile::copy(m_recording, recordings.last()));
            copies.push_back(
                startKeepingCopy(configFolder, recordings.last(), QStringLiteral("Toaster ") + name, QStringLiteral("signal")));
            QProcess& copy = *copies.back();
            QVERIFY(QTest::qWaitFor(
                [&copy, &output = outputs[i]] {
                    output += copy.readAll();
                    return output.contains(readyForTheEnd.toLatin1()) || copy.state() == QProcess::NotRunning;
                },
                e2e::testWithinMs));
            QVERIFY2(copy.state() == QProcess::Running, outputs.at(i).constData());
        }
        for (const auto& copy : copies)
            ::kill(pid_t(copy->processId()), SIGTERM);
        for (int i = 0; i < 2; ++i) {
            const bool ended = copies.at(i)->waitForFinished(e2e::testWithinMs);
            outputs[i] += copies.at(i)->readAll();
            QVERIFY2(ended && copies.at(i)->exitStatus() == QProcess::NormalExit && copies.at(i)->exitCode() == 0,
                     outputs.at(i).constData());
        }

        const QString unread = QStringLiteral("nobody is there to answer the box '%1': ").arg(lastSessionEnded);
        UserProgram again(simulator, first);
        for (UserProgram* program : {&first, &again}) {
            QVERIFY(program->launch());
            QVERIFY(QTest::qWaitFor([program] { return program->log().contains(QStringLiteral("the last session's end left")); },
                                    e2e::comesWithinMs));
            QVERIFY2(program->endSession(), qPrintable(program->log()));
            const QString log = program->log();
            QVERIFY2(log.contains(unread), qPrintable(log));
            const QString box = log.mid(log.indexOf(unread)).section(QLatin1Char('\n'), 0, 0);
            for (const QString& recording : std::as_const(recordings))
                QVERIFY2(box.contains(keptLine(recording, recording.chopped(4) + QStringLiteral(".unsaved.tvr"))),
                         qPrintable(log));
        }
    }

    // A copy of the program names what the last session's end kept, and while its box is open
    // another copy keeps test information: the box does not name that, and the next start does.
    void keptWhileTheStartBoxIsOpen()
    {
        if (m_recording.isEmpty())
            makeRecording();
        QVERIFY(!m_recording.isEmpty());
        testsupport::rememberDevice(QString());
        QTemporaryDir folder;
        const QString before = folder.filePath(QStringLiteral("before.unsaved.tvr"));
        QVERIFY(QFile::copy(m_recording, before));
        QVERIFY(didarad::lastsession::note(didarad::lastsession::Kind::TestInformationKept, before,
                                           folder.filePath(QStringLiteral("before.tvr"))));
        const QString meanwhile = folder.filePath(QStringLiteral("meanwhile.tvr"));
        QVERIFY(QFile::copy(m_recording, meanwhile));
        const QString keptMeanwhile = meanwhile.chopped(4) + QStringLiteral(".unsaved.tvr");

        QByteArray output;
        ModalAnswer told([&](QWidget* box) {
            std::unique_ptr<QProcess> copy = startKeepingCopy(qEnvironmentVariable("XDG_CONFIG_HOME"), meanwhile,
                                                              QStringLiteral("Toaster M"), QStringLiteral("close"), true);
            const bool ended = copy->waitForFinished(e2e::testWithinMs);
            output = copy->readAll();
            QVERIFY2(ended && copy->exitStatus() == QProcess::NormalExit && copy->exitCode() == 0, output.constData());
            QVERIFY(QFileInfo::exists(keptMeanwhile));
            // This copy writes its settings meanwhile, as its start's reconnection does: it reads
            // the file again, the other copy's key with it.
            testsupport::setSetting(QStringLiteral("paths/datadir"), folder.path());
            testsupport::modaldetail::pressStandardButton(box, QMessageBox::Close);
        });
        {
            testsupport::ShownWindow window;
            QVERIFY(told.wait());
        }
        QVERIFY2(told.text().contains(before) && !told.text().contains(meanwhile), qPrintable(told.text()));

        ModalAnswer later(QMessageBox::Close);
        testsupport::ShownWindow window;
        QVERIFY(later.wait());
        QCOMPARE(later.text(), QStringList({sessionEnded, keptLine(meanwhile, keptMeanwhile), openHint}).join(QLatin1Char('\n')));
    }

    // The road of a copy of the program that the tests above start in a child.
    void keepingCopy()
    {
        const QString recording = qEnvironmentVariable(keepingRecordingVariable);
        if (recording.isEmpty())
            QSKIP("run in a child process of 'twoCopiesEndedTogether' or 'keptWhileTheStartBoxIsOpen'");
        const QString appliance = qEnvironmentVariable(keepingApplianceVariable);
        std::unique_ptr<ModalAnswer> told;
        if (!qEnvironmentVariableIsEmpty(keepingToldVariable))
            told = std::make_unique<ModalAnswer>(QMessageBox::Close);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        if (told) {
            QVERIFY(told->wait());
            QCOMPARE(told->title(), lastSessionEnded);
        }
        {
            ModalAnswer choose(chooseFile(recording));
            lab.trigger("actionLoad");
            QVERIFY(choose.answered());
        }
        QVERIFY(lab.waitForVerdicts(1));
        QVERIFY(lab.enterTestInformation([&appliance](DialogHand& hand) { noteAfterTheTest(hand, appliance); }));
        if (qEnvironmentVariable(keepingEndVariable) != QLatin1String("signal")) {
            lab->closeUnattended();
        } else {
            didarad::closeOnTerminationRequests(*lab);
            qInfo().noquote() << readyForTheEnd;
            QVERIFY(QTest::qWaitFor([&lab] { return !lab->isVisible(); }, e2e::testWithinMs));
            didarad::endTerminationRequests();
        }
        QVERIFY(!lab->isVisible());
        QVERIFY(!lab.loggedLine(QStringLiteral("it is kept in")).isEmpty());
    }
};

QVN_GUITEST_MAIN_AS(TestKeptInformation, didarad::applicationInfo())
#include "test_keptinformation.moc"
