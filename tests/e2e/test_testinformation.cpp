// Test information entered through the real dialog as an operator does, then tested live in the
// lab of lab.h; what is noted after a test is saved with its recording or kept beside it.
#include "didarad/model/tests/modelcheck.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/urlcatcher.h"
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

const QMap<QString, QString> fields{{"standard", "measuringStandardComboBox"},
                                    {"method", "measuringMethodComboBox"},
                                    {"mode", "productModeComboBox"},
                                    {"choice", "warmUpDurationComboBox"},
                                    {"warm", "warmUpDurationTimeEdit"},
                                    {"cycle", "cycleDurationTimeEdit"},
                                    {"max", "maximumMeasurementDurationTimeEdit"},
                                    {"temperature", "ambientTemperatureEdit"},
                                    {"airspeed", "airspeedEdit"}};

// Steps, ';'-separated: <list>=<item> chooses an item, <time field>:=hh:mm:ss sets a time,
// <field>~<text> types the text.
void act(DialogHand& hand, const QString& steps)
{
    for (const QString& step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = step.trimmed();
        if (const qsizetype at = trimmed.indexOf(QLatin1String(":=")); at > 0) {
            hand.setTime(fields.value(trimmed.left(at)), trimmed.mid(at + 2));
        } else if (const qsizetype typed = trimmed.indexOf(QLatin1Char('~')); typed > 0) {
            hand.type(fields.value(trimmed.left(typed)), trimmed.mid(typed + 1));
        } else {
            const qsizetype chosen = trimmed.indexOf(QLatin1Char('='));
            QVERIFY2(chosen > 0 && hand.choose(fields.value(trimmed.left(chosen)), trimmed.mid(chosen + 1)),
                     qPrintable(trimmed));
        }
    }
}

// The caption of a field as the form shows it, without its access key and colon.
QString captionOf(QWidget* dialog, const QString& field)
{
    const QWidget* widget = dialog->findChild<QWidget*>(field);
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->buddy() == widget)
            return label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')).trimmed();
    return QString();
}

const QString program = QStringLiteral("Kalmet Duvurid 1.08");

// The operator notes the conditions of the test and the appliance after the test.
void noteAfterTheTest(DialogHand& hand, const QString& appliance)
{
    hand.type(fields.value(QStringLiteral("temperature")), QStringLiteral("23.5"));
    hand.type(QStringLiteral("modelEdit"), appliance);
    hand.press(QDialogButtonBox::Ok);
}

} // namespace

class TestTestInformation : public e2e::LabTests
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

    // Each method and product mode as the dialog sets it up, tested live to its verdict. The
    // average reading method measures for an hour after the warm-up: its maximum follows the
    // warm-up typed.
    void methods_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("maximum"); // as the dialog shows it before OK
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("row"); // a row of the tree that ends Ok
        using namespace didarad::common;
        // steps                                                          maximum
        QTest::newRow("cyclic sampling") << "mode=cyclic mode; cycle:=00:05:00; max:=01:30:00" << "01:30:00"
                                         << int(SamplingMethod) << int(CyclicMode) << "Power stability";
        QTest::newRow("average reading") << "method=average reading; warm:=01:00:00" << "02:00:00"
                                         << int(AverageReadingMethod) << int(NonCyclicMode) << "Power stability";
        QTest::newRow("direct meter reading") << "method=direct meter reading; warm:=00:10:00; max:=01:00:00" << "01:00:00"
                                              << int(DirectMeterReadingMethod) << int(NonCyclicMode) << "Power stability";
        QTest::newRow("limited duration") << "mode=mode of limited duration; max:=00:20:00" << "00:20:00"
                                          << int(SamplingMethod) << int(LimitedDurationMode) << "Energy";
    }

    void methods()
    {
        QFETCH(QString, steps);
        QFETCH(QString, maximum);
        QFETCH(int, method);
        QFETCH(int, mode);
        QFETCH(QString, row);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QString shownMaximum;
        QVERIFY(lab.enterTestInformation([&](DialogHand& hand) {
            act(hand, steps);
            shownMaximum = hand.time(fields["max"]);
            // With DIDARAD_SCREENSHOT_DIR set (tools/screenshot.sh): the test parameters as set.
            const QString folder = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
            if (!folder.isEmpty())
                hand.dialog()->grab().save(QStringLiteral("%1/testinformation-%2.png")
                                               .arg(folder, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
            hand.press(QDialogButtonBox::Ok);
        }));
        QCOMPARE(shownMaximum, maximum);
        const didarad::model::TestParameters& parameters = lab->testDetails().testParameters;
        QCOMPARE(parameters.measurementMethod, method);
        QCOMPARE(parameters.productMode, mode);

        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        QCOMPARE(lab.shownState(row), QStringLiteral("Ok"));
        // Recorded with what the dialog set.
        const QStringList files = e2e::recordingsIn(lab.dataFolder());
        QCOMPARE(files.size(), 1);
        gui::file::RecordFile file(lab.dataFile(files.first()));
        didarad::model::TestDetails recorded;
        recorded.deserializeChecked(file.header()->embeddedElement().firstChildElement(recorded.tagName()));
        QCOMPARE(recorded.testParameters.measurementMethod, method);
        QCOMPARE(recorded.testParameters.productMode, mode);
        QCOMPARE(recorded.testParameters.maximumMeasurementDurationInMs,
                 int64_t(QTime(0, 0).msecsTo(QTime::fromString(maximum, QStringLiteral("hh:mm:ss")))));
    }

    // Numbers with a decimal comma or point: the locale's separator and the point are read,
    // anything else is refused on OK with the field named, and every character typed stays.
    void decimalNumbers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refused"); // the field named, or empty
        QTest::addColumn<float>("temperature");
        QTest::addColumn<float>("airspeed");
        // language  typed                                     refused        read
        QTest::newRow("English 23.5") << "en" << "temperature~23.5; airspeed~0.2" << "" << 23.5f << 0.2f;
        QTest::newRow("English 23,5") << "en" << "temperature~23,5; airspeed~0.2" << "temperature" << 0.0f << 0.0f;
        QTest::newRow("English 0,2 m/s") << "en" << "temperature~23.5; airspeed~0,2" << "airspeed" << 0.0f << 0.0f;
        QTest::newRow("German 23,5") << "de" << "temperature~23,5; airspeed~0,2" << "" << 23.5f << 0.2f;
        QTest::newRow("German 23.5") << "de" << "temperature~23.5; airspeed~0.2" << "" << 23.5f << 0.2f;
        QTest::newRow("German 2,3,5") << "de" << "temperature~2,3,5; airspeed~0,2" << "temperature" << 0.0f << 0.0f;
    }

    void decimalNumbers()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        QFETCH(float, temperature);
        QFETCH(float, airspeed);
        const bool german = language == QLatin1String("de");
        testsupport::app()->loadTranslation(german ? QLocale::German : QLocale::English);
        QLocale::setDefault(QLocale(german ? QLocale::German : QLocale::English, german ? QLocale::Germany : QLocale::UnitedStates));
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        const didarad::model::TestParameters before = lab->testDetails().testParameters;

        QString caption;
        QString shown;
        QString boxText;
        bool stayedOpen = false;
        QVERIFY(lab.enterTestInformation([&](DialogHand& hand) {
            act(hand, typed);
            {
                ModalAnswer box([](QWidget* refusal) {
                    // With DIDARAD_SCREENSHOT_DIR set (tools/screenshot.sh): the refusal as shown.
                    const QString folder = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
                    if (!folder.isEmpty())
                        refusal->grab().save(QStringLiteral("%1/refused-%2.png")
                                                 .arg(folder, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
                    testsupport::modaldetail::pressStandardButton(refusal, QMessageBox::Ok);
                });
                hand.press(QDialogButtonBox::Ok);
                boxText = box.text();
            }
            stayedOpen = hand.isOpen();
            if (!stayedOpen)
                return;
            caption = captionOf(hand.dialog(), fields.value(refused));
            shown = hand.text(fields.value(refused));
            hand.press(QDialogButtonBox::Cancel);
        }));
        const didarad::model::TestParameters& after = lab->testDetails().testParameters;
        if (refused.isEmpty()) {
            QVERIFY2(!stayedOpen, qPrintable(boxText));
            QCOMPARE(after.ambientTemperature, temperature);
            QCOMPARE(after.airspeed, airspeed);
            return;
        }
        QVERIFY(stayedOpen);
        QVERIFY2(!caption.isEmpty() && boxText.contains(QLatin1Char('"') + caption + QLatin1Char('"')), qPrintable(boxText));
        // Every character typed is still there.
        for (const QString& step : typed.split(QLatin1Char(';')))
            if (step.trimmed().startsWith(refused + QLatin1Char('~')))
                QCOMPARE(shown, step.section(QLatin1Char('~'), 1));
        QCOMPARE(after.ambientTemperature, before.ambientTemperature);
        QCOMPARE(after.airspeed, before.airspeed);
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

    // Test information too long for a recording's header is refused before a test starts or a
    // file is chosen, in a box; just shorter, it is recorded and read back whole.
    void testInformationTooLong_data()
    {
        QTest::addColumn<QString>("entered"); // pasted into the dialog as lines, or set as one line
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("size"); // of the product description as stored, in bytes
        QTest::addColumn<bool>("refused");
        constexpr qint64 mebibyte = 1024 * 1024;
        QTest::newRow("17 MB, start testing") << "pasted" << "start" << 17 * mebibyte << true;
        QTest::newRow("17 MB, save as") << "pasted" << "save as" << 17 * mebibyte << true;
        QTest::newRow("just below 15 MB, start testing") << "set" << "start" << 15 * mebibyte - 4096 << false;
    }

    void testInformationTooLong()
    {
        QFETCH(QString, entered);
        QFETCH(QString, action);
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        if (entered == QLatin1String("pasted")) {
            // Lines as copied from a long document; each line feed is stored as "&#xa;".
            const QString line = QString(74, QLatin1Char('x')) + QLatin1Char('\n');
            const QString text = line.repeated(qsizetype(size / 79)) + QString(qsizetype(size % 79), QLatin1Char('y'));
            QVERIFY(lab.enterTestInformation([&text](DialogHand& hand) {
                hand.paste(QStringLiteral("productDescriptionEdit"), text);
                hand.press(QDialogButtonBox::Ok);
            }));
            QCOMPARE(lab->testDetails().applianceDetails.productDescription.size(), text.size());
        } else {
            didarad::model::TestDetails details = lab->testDetails();
            details.applianceDetails.productDescription = QString(qsizetype(size), QLatin1Char('x'));
            lab->setTestDetails(details);
        }

        const QStringList before = recordingsIn(lab.dataFolder());
        const int verdicts = int(lab.verdicts().size());
        {
            ModalAnswer box(QMessageBox::Ok);
            lab.trigger(action == QLatin1String("start") ? "actionTest" : "actionSaveAs");
            if (refused) {
                QVERIFY(box.answered());
                QCOMPARE(box.title(), QStringLiteral("Test information too long"));
                QVERIFY2(box.text().contains(QStringLiteral("at most 15.0 MB")), qPrintable(box.text()));
            }
        }
        if (refused) {
            QVERIFY(e2e::idle(lab));
            QCOMPARE(recordingsIn(lab.dataFolder()), before);
            return;
        }
        QVERIFY(lab.waitForVerdicts(verdicts + 1));
        const QStringList made = recordingsIn(lab.dataFolder());
        QCOMPARE(made.size(), 1);
        QCOMPARE(embeddedTestDetails(lab.dataFile(made.first())).applianceDetails.productDescription.size(), size);
    }

    // Every character that XML cannot hold, pasted into every text field of the test information
    // with what the operator means around it, stays out: the test information is recorded
    // without them, the recording opens and is tested again, and its certificate prints it.
    void charactersXmlCannotHold()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QString forbidden;
        // The halves of a pair in the wrong order: each stands alone.
        for (const char16_t c : {0x0, 0x1, 0x8, 0xB, 0xC, 0xE, 0x1B, 0x1F, 0xFFFE, 0xFFFF, 0xDC00, 0xD800})
            forbidden += QChar(c);
        const QList<std::pair<QString, QString>> meant{
            {"reportReferenceEdit", "PR-2024-0117"},
            {"brandEdit", "K\u00fchlwerk"},
            {"modelEdit", "KW 300 A"},
            {"typeEdit", "Fridge-freezer"},
            {"serialNumberEdit", "SN 4711-0815"},
            {"productDescriptionEdit", "Fridge-freezer, 300 l\nfree-standing"},
            {"manufacturerDetailsEdit", "K\u00fchlwerk GmbH\nIndustriestra\u00dfe 7"},
            {"sourceForProductModesEdit", "User manual, section 4.2"},
            {"nameEdit", "Standby"},
            {"configurationDescriptionEdit", "Door closed, display off"},
            {"labNameEdit", "Pr\u00fcflabor Nord"},
            {"labAddressEdit", "Hafenweg 3\n20457 Hamburg"},
            {"labSiteEdit", "Hall B, bench 4"},
            {"testOfficersEdit", "J. Meyer"},
            {"measurementSetupEdit", "Four-wire connection"},
            {"powermeterCalibrationDueDateEdit", "2025-06-30"},
            {"shuntManufacturerComboBox", "None"},
            {"ambientTemperatureEdit", "23.5"},
            {"airspeedEdit", "0.1"},
        };
        QStringList typed;
        QStringList shown;
        QVERIFY(lab.enterTestInformation([&](DialogHand& hand) {
            for (const auto& [field, text] : meant) {
                hand.paste(field, text.left(1) + forbidden + text.mid(1));
                typed << text;
                shown << hand.shown(field);
            }
            hand.press(QDialogButtonBox::Ok);
        }));
        QCOMPARE(shown, typed);
        const didarad::model::TestDetails entered = lab->testDetails();
        QCOMPARE(entered.applianceDetails.manufacturerDetails, QStringLiteral("K\u00fchlwerk GmbH\nIndustriestra\u00dfe 7"));
        QCOMPARE(entered.testParameters.ambientTemperature, 23.5f);

        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString recording = lab.dataFile(e2e::recordingsIn(lab.dataFolder()).value(0));
        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        const QByteArray header = whole.left(whole.indexOf("TVREOH"));
        // No character XML cannot hold reached the writer: none is written, none replaced.
        for (const char byte : header)
            QVERIFY2(uchar(byte) >= 0x20 || byte == '\n', qPrintable(QString::number(uchar(byte))));
        QVERIFY(!header.contains("\xef\xbf"));
        {
            gui::file::RecordFile read(recording);
            didarad::model::TestDetails recorded;
            recorded.deserializeChecked(read.header()->embeddedElement().firstChildElement(recorded.tagName()));
            QCOMPARE_FIELDS(testsupport::fieldsOf(recorded), testsupport::fieldsOf(lab->testDetails()));
        }

        // Opened again and tested, then certified by pdflatex.
        lab->close();
        lab.window = std::make_unique<testsupport::ShownWindow>();
        {
            ModalAnswer choose(testsupport::chooseFile(recording));
            lab.trigger("actionLoad");
            QVERIFY(lab.waitForVerdicts(2));
        }
        QCOMPARE(lab.verdicts().last(), QStringLiteral("Ok"));
        QCOMPARE_FIELDS(testsupport::fieldsOf(lab->testDetails()), testsupport::fieldsOf(entered));
        const QString pdf = lab.dataFile(QStringLiteral("certificate.pdf"));
        testsupport::UrlCatcher desktop;
        {
            ModalAnswer choose(testsupport::chooseFile(pdf));
            lab.trigger("actionGenerateProtocol");
            QVERIFY(choose.wait());
        }
        QTRY_COMPARE_WITH_TIMEOUT(desktop.urls().size(), 1, e2e::comesWithinMs);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(e2e::comesWithinMs));
        const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
        for (const QString& part : QStringList{"PR-2024-0117", "K\u00fchlwerk", "KW 300 A", "SN 4711-0815", "Pr\u00fcflabor Nord", "Hafenweg 3",
                                    "Industriestra\u00dfe 7", "Four-wire connection", "23.5"})
            QVERIFY2(printed.contains(part), qPrintable(part + QStringLiteral(" not in: ") + printed));
        QCOMPARE(lab.logged(QStringLiteral("characters that XML cannot hold")), 0);
    }
};

QVN_GUITEST_MAIN_AS(TestTestInformation, didarad::applicationInfo())
#include "test_testinformation.moc"
