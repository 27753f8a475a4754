// The program's settings file as a lab meets it: shared by two copies of the program, each with
// an instrument of its own, the program killed just after it saved an instrument's own settings,
// settings kept by a former version, and a file the program cannot read or finds damaged. The
// program itself runs as a user starts it (lab.h's UserProgram); the former version's settings
// meet the real window.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/ownsettings.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using e2e::comesWithinMs;
using e2e::ownSettings;
using e2e::UserProgram;
using testsupport::ModalAnswer;
using testsupport::Probe;

namespace {

// An identification whose serial number holds what a settings key must not: group separators,
// INI syntax, blanks, a character beyond ASCII.
const QString oddIdentification = QStringLiteral("QVN,TarvoP7,B/7\\[x];y=z #1 \u00b5,4.2");

// Unlike ownSettings and the test's.
const QList<gui::common::ConfigVariant> otherOwnSettings{
    gui::common::ConfigVariant(int64_t(3)), gui::common::ConfigVariant(int64_t(2)), gui::common::ConfigVariant(int64_t(0)),
    gui::common::ConfigVariant(1.5f)};

const QString notRestored = QStringLiteral("were not restored");
const QString connected = QStringLiteral("[Info] Connected device:");
const QString givenBack = QStringLiteral("giving the instrument back the settings saved at an earlier connection");

bool give(const SimulatorProcess& simulator, const QList<gui::common::ConfigVariant>& settings)
{
    Probe probe(*simulator.parameters());
    return probe.write(settings);
}

QStringList heldBy(const SimulatorProcess& simulator)
{
    Probe probe(*simulator.parameters());
    return probe.read();
}

// The settings file spoilt as the row says; the settings a user program starts with are its last
// lines, "user\saveandrestoreconfig=true" the very last.
QByteArray spoilt(const QString& how, const QByteArray& good)
{
    if (how == QLatin1String("damaged"))
        return good + "[damaged\n";
    if (how == QLatin1String("random bytes"))
        return testsupport::randomBytes(4096, 59);
    if (how == QLatin1String("random bytes after it"))
        return good + testsupport::randomBytes(64, 4);
    if (how == QLatin1String("cut in its last key"))
        return good.left(good.lastIndexOf('\n', good.size() - 2) + 10);
    if (how == QLatin1String("Latin-1 recordings folder"))
        return QByteArray(good).replace("datadir=", "datadir=/M\xfcller");
    return QByteArray();
}

// The settings file as an editor saves it.
QByteArray edited(const QString& how, const QByteArray& good)
{
    if (how == QLatin1String("no final line end"))
        return good.chopped(1);
    if (how == QLatin1String("# comment"))
        return "# the lab's second PC\n" + good;
    if (how == QLatin1String("; comment"))
        return "; the lab's second PC\n" + good;
    if (how == QLatin1String("CRLF"))
        return QByteArray(good).replace("\n", "\r\n");
    return "\xef\xbb\xbf" + good;
}

} // namespace

class TestSettingsFile : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // Two copies of the program for one user, each with its own instrument, save each one's own
    // settings. Neither tells of the other's instrument or touches its entry: the first one ends
    // and gives its instrument its settings back, the second one is killed right after it saved
    // (so it never gives them back), and the next start with that instrument gives them back.
    void twoCopiesEachWithItsInstrument()
    {
        SimulatorProcess first;
        SimulatorProcess second;
        QVERIFY(first.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        QVERIFY(second.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", oddIdentification}));
        QVERIFY(give(first, ownSettings));
        QVERIFY(give(second, otherOwnSettings));

        UserProgram one(first);
        QVERIFY(one.start());
        UserProgram two(second, one);
        QVERIFY(two.launch());
        QVERIFY(QTest::qWaitFor([&two] { return two.log().contains(connected) || two.log().contains(notRestored); },
                                comesWithinMs));
        QVERIFY2(!two.log().contains(notRestored), qPrintable(two.log()));
        // Killed at the moment after it saved: what it saved is whole.
        two.process.kill();
        QVERIFY(two.process.waitForFinished(comesWithinMs));

        QVERIFY2(one.endSession(), qPrintable(one.log()));
        QVERIFY2(!one.log().contains(notRestored), qPrintable(one.log()));
        QCOMPARE(heldBy(first), Probe::texts(ownSettings));

        // The second instrument meanwhile holds a test's settings, as when a test ran.
        QVERIFY(give(second, testsupport::testSettings(gui::common::TarvoP7)));
        UserProgram three(second, one);
        QVERIFY(three.start());
        QVERIFY2(three.log().contains(givenBack), qPrintable(three.log()));
        QVERIFY2(three.endSession(), qPrintable(three.log()));
        QCOMPARE(heldBy(second), Probe::texts(otherOwnSettings));
    }

    // A former version kept one instrument's settings under two keys, or as its entry in
    // hexadecimal digits alone, and the program was updated before it got them back. They are its
    // own all the same, given back when it connects, also after another instrument came first,
    // and the two keys are gone. Two keys written after the start (by a former version running
    // beside this one, for an instrument of its own) are left for the next start.
    void formerVersionsEntry_data()
    {
        QTest::addColumn<QString>("keptAs");
        QTest::addColumn<QString>("connected");
        // row                                        keptAs        connected
        QTest::newRow("two keys, its instrument")     << "two keys" << "its instrument";
        QTest::newRow("two keys, another first")      << "two keys" << "another first";
        QTest::newRow("digits alone, its instrument") << "digits"   << "its instrument";
        QTest::newRow("two keys after the start")     << "two keys" << "again after the start";
    }

    void formerVersionsEntry()
    {
        QFETCH(QString, keptAs);
        QFETCH(QString, connected);
        SimulatorProcess owed;
        QVERIFY(owed.start(QStringLiteral("local"), {"--model", "TarvoP7", "--speed", "600", "--rate", "1"}));
        QString identification;
        QByteArray record;
        {
            // What the former version read from it, then a test's settings in it.
            Probe probe(*owed.parameters());
            QVERIFY(probe.write(ownSettings));
            QCOMPARE(probe.read(), Probe::texts(ownSettings));
            identification = probe.controller.deviceIdn().idn().trimmed();
            record = probe.model->savedRecord();
            QVERIFY(probe.write(testsupport::testSettings(gui::common::TarvoP7)));
        }
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
        const bool afterTheStart = connected == QLatin1String("again after the start");
        const auto keep = [&] {
            if (keptAs == QLatin1String("digits")) {
                testsupport::setSetting(didarad::ownsettings::key(identification), QString::fromLatin1(record.toHex()));
                return;
            }
            testsupport::setSetting(QStringLiteral("savedConfiguration/instrument"), identification);
            testsupport::setSetting(QStringLiteral("savedConfiguration/record"), QString::fromLatin1(record.toHex()));
        };
        if (!afterTheStart)
            keep();

        SimulatorProcess other;
        if (connected == QLatin1String("another first")) {
            QVERIFY(other.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
            testsupport::rememberDevice(other.parametersElement());
        } else {
            testsupport::rememberDevice(owed.parametersElement());
        }
        // A box nobody armed an answer for fails the test.
        testsupport::ShownWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), comesWithinMs);
        if (afterTheStart) {
            keep();
            window->findChild<QAction*>(QStringLiteral("actionDisconnect"))->trigger();
            QVERIFY(!window->isConnected());
        }
        const bool taken = !testsupport::app()->settingValue(QStringLiteral("savedConfiguration/instrument")).isValid();
        QCOMPARE(taken, !afterTheStart);
        QCOMPARE(testsupport::app()->settingValue(QStringLiteral("savedConfiguration/record")).isValid(), !taken);
        if (connected != QLatin1String("its instrument")) {
            emit window->connectDevice(gui::com::PConnectionParameters(owed.parameters().release()));
            QTRY_VERIFY_WITH_TIMEOUT(window->isConnected()
                                         && window->comController()->deviceIdn().idn().trimmed() == identification,
                                     comesWithinMs);
        }
        const QStringList held = afterTheStart ? Probe::texts(testsupport::testSettings(gui::common::TarvoP7))
                                               : Probe::texts(ownSettings);
        QCOMPARE(testsupport::readThrough(window->comController()), held);
        QVERIFY(window->close());
        QCOMPARE(heldBy(owed), held);
        QCOMPARE(testsupport::app()->settingValue(QStringLiteral("savedConfiguration/instrument")).isValid(), afterTheStart);
    }

    // The settings file cannot be read, or is damaged: the log names the file and the cause, the
    // program tells the operator once its window shows (seen here as the end of the session
    // dismisses the box), and the file is not written over. A damaged file is kept aside before
    // the program first writes it; one it never writes (nothing in it remembers the instrument)
    // stays as it is.
    void unreadableSettingsFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // as the log gives it on one line, its start; %F: the file
        QTest::addColumn<bool>("connects");

        const QString notRead = QStringLiteral("Settings file not read");
        const QString inMemory = QStringLiteral(" The program starts with its default settings. Settings you change are "
                                                "kept until it ends, but not saved, so that the file is not written over. ");
        const QString damaged = QStringLiteral("The program's settings file '%F' is damaged");
        const QString used = QStringLiteral(" These settings were read from it and are used: lastUsedDevice, ");
        const QString nothingRead = QStringLiteral(" No setting could be read from it: the program starts with its default "
                                                   "settings. Before the program saves settings, it keeps a copy of the "
                                                   "damaged file beside it; the log (Extras > Show log) names the copy.");
        const QString damagedTitle = QStringLiteral("Settings file damaged");
        // row                       file           arguments      cause                        title   text
        QTest::newRow("folder") << "folder" << QStringList{} << "a folder is in its place" << notRead
                                << "The program's settings file '%F' cannot be read: a folder of that name is in its "
                                   "place."
                                       + inMemory + "Please have that folder moved elsewhere before the program is started again."
                                << false;
        QTest::newRow("folder, German")
            << "folder" << QStringList{"-lang", "de"} << "a folder is in its place" << "Einstellungsdatei nicht gelesen"
            << "Die Einstellungsdatei des Programms '%F' kann nicht gelesen werden: An ihrer Stelle steht ein Ordner "
               "dieses Namens."
            << false;
        QTest::newRow("no read permission")
            << "no read permission" << QStringList{} << "Permission denied" << notRead
            << "The program's settings file '%F' cannot be read: your user account is not allowed to read it."
                   + inMemory + "Please have it made readable for your user account before the program is started again."
            << false;
        QTest::newRow("named pipe") << "named pipe" << QStringList{} << "a named pipe is in its place" << notRead
                                    << "The program's settings file '%F' cannot be read: a named pipe is in its place."
                                           + inMemory + "Please have it moved elsewhere before the program is started again."
                                    << false;
        QTest::newRow("named pipe, German")
            << "named pipe" << QStringList{"-lang", "de"} << "a named pipe is in its place"
            << "Einstellungsdatei nicht gelesen"
            << "Die Einstellungsdatei des Programms '%F' kann nicht gelesen werden: An ihrer Stelle steht eine benannte "
               "Pipe."
            << false;
        QTest::newRow("damaged") << "damaged" << QStringList{} << "corrupt" << damagedTitle
                                 << damaged + ": the group of line 9 lacks its ']'." + used + "paths/datadir, "
                                 << true;
        QTest::newRow("random bytes") << "random bytes" << QStringList{} << "corrupt" << damagedTitle << damaged << false;
        QTest::newRow("random bytes after it")
            << "random bytes after it" << QStringList{} << "corrupt" << damagedTitle << damaged << true;
        QTest::newRow("cut in its last key")
            << "cut in its last key" << QStringList{} << "corrupt" << damagedTitle
            << damaged + ": line 8 is neither a group, a setting nor a comment." + used + "paths/datadir." << true;
        QTest::newRow("no bytes") << "no bytes" << QStringList{} << "corrupt" << damagedTitle
                                  << damaged + ": it holds no bytes at all, as a crash or a full disk may leave it." + nothingRead
                                  << false;
        QTest::newRow("Latin-1 recordings folder")
            << "Latin-1 recordings folder" << QStringList{} << "corrupt" << damagedTitle
            << damaged + ": line 5 is not UTF-8 text; an editor may have saved it in another encoding." + used
                   + "settings/user/saveandrestoreconfig. These were not read, as the damage reached them; they have "
                     "their default values and are not saved again: paths/datadir."
            << true;
    }

    void unreadableSettingsFile()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, arguments);
        QFETCH(QString, cause);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(bool, connects);
        if (file == QLatin1String("no read permission") && ::geteuid() == 0)
            QSKIP("root reads a file without read permission, and the program runs as this test's user");
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        UserProgram program(simulator);
        const QString path = program.settingsFile();
        const auto readable = qScopeGuard([&path] {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        QByteArray before;
        if (file == QLatin1String("folder")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        } else if (file == QLatin1String("named pipe")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (file == QLatin1String("no read permission")) {
            before = testsupport::fileContents(path);
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else {
            // Read as far as it goes: the instrument is remembered where that part is whole.
            before = spoilt(file, testsupport::fileContents(path));
            QFile settings(path);
            QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(settings.write(before), before.size());
        }

        QVERIFY(program.launch(arguments));
        // The end of the session finds the box open, and the instrument set up where there is one.
        const auto told = [&program, connects] {
            const QString log = program.log();
            return log.contains(QStringLiteral("[Info] telling the operator that the settings file"))
                && (!connects || log.contains(QStringLiteral("[Info] Connected device:")));
        };
        QVERIFY2(QTest::qWaitFor(told, comesWithinMs), qPrintable(program.log().right(1500)));
        QVERIFY2(program.endSession(), qPrintable(program.log()));
        const QString log = program.log();

        QVERIFY2(log.contains(QStringLiteral("] [Error] error: could not read")) && log.contains(path) && log.contains(cause),
                 qPrintable(log));
        const QString unanswered = QStringLiteral("nobody is there to answer the box '%1': %2")
                                       .arg(title, QString(text).replace(QStringLiteral("%F"), path));
        QVERIFY2(log.contains(unanswered), qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("nobody is there to answer the box")), 1);

        const QFileInfo info(path);
        const QString copy = QStringLiteral("%1/%2.damaged.ini").arg(info.path(), info.completeBaseName());
        if (file == QLatin1String("folder")) {
            QVERIFY(QFileInfo(path).isDir());
            QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        } else if (file == QLatin1String("named pipe")) {
            struct stat status = {};
            QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
        } else if (file == QLatin1String("no read permission")) {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(testsupport::fileContents(path), before);
        } else if (connects) {
            QVERIFY2(log.contains(QStringLiteral("kept the damaged settings file '%1' as '%2'").arg(path, copy)),
                     qPrintable(log));
            QCOMPARE(testsupport::fileContents(copy), before);
            const QByteArray written = testsupport::fileContents(path);
            QVERIFY(written != before);
            // What the damage reached is not written back as if it had been read.
            QVERIFY2(!written.contains("\xef\xbf\xbd") && (file != QLatin1String("Latin-1 recordings folder") || !written.contains("datadir")),
                     written.constData());
        } else {
            // Never written, so never kept aside.
            QCOMPARE(testsupport::fileContents(path), before);
            QVERIFY(!QFileInfo::exists(copy));
        }
    }

    // A settings file as an editor saves it is read whole: the program starts with its values (it
    // connects the instrument they remember), says nothing, and keeps no copy aside.
    void editedByHand_data()
    {
        QTest::addColumn<QString>("how");
        for (const char* how : {"no final line end", "# comment", "; comment", "CRLF", "byte-order mark"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

    void editedByHand()
    {
        QFETCH(QString, how);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        UserProgram program(simulator);
        const QString path = program.settingsFile();
        QVERIFY(testsupport::writeFileContents(path, edited(how, testsupport::fileContents(path))));
        QVERIFY2(program.start(), qPrintable(program.log()));
        QVERIFY2(program.endSession(), qPrintable(program.log()));
        const QString log = program.log();
        for (const char* told : {"telling the operator", "damage", "corrupt"})
            QVERIFY2(!log.contains(QLatin1String(told)), qPrintable(log));
        QCOMPARE(testsupport::folderEntries(QFileInfo(path).path()).filter(QStringLiteral("damaged")), QStringList());
    }

    // The box that says the settings file cannot be written waits for its OK and leaves the window
    // free meanwhile: its buttons work.
    void notWrittenLeavesTheWindowFree()
    {
        testsupport::rememberDevice(QString());
        testsupport::ShownWindow window;
        const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName())
                                 .fileName();
        // A folder in the file's place cannot be written, also not by root.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        const auto writable = qScopeGuard([&path] { QDir().rmdir(path); });
        QVERIFY(!testsupport::app()->setSettingValue(QStringLiteral("settings/user/stoponfail"), true));
        QMessageBox* told = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QMessageBox* box : window->findChildren<QMessageBox*>())
                    if (box->isVisible() && box->windowTitle() == QLatin1String("Settings file not written"))
                        told = box;
                return told != nullptr;
            },
            comesWithinMs));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        ModalAnswer opened([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("testInformationButton")), Qt::LeftButton);
        QVERIFY(opened.wait());
        QCOMPARE(opened.className(), QStringLiteral("QDialog"));
        QVERIFY(told->isVisible());
        told->close();
    }

    // The settings file cannot be written (a file size limit of the program stands in for a full
    // disk): every write that fails is logged, the operator is told once, and the file stays as it
    // was instead of a copy cut short.
    void settingsFileNotWritten()
    {
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        UserProgram program(simulator);
        const QString path = program.settingsFile();
        // Larger than the limit, which the log stays far below.
        static constexpr rlim_t limit = 1 << 20;
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("padding"), QString(2 * limit, QLatin1Char('x')));
        }
        const QByteArray before = testsupport::fileContents(path);
        program.beforeStart = [] {
            const struct rlimit small = {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &small);
            // A file too large is refused by the write instead of ending the program.
            ::signal(SIGXFSZ, SIG_IGN);
        };
        QVERIFY(program.launch());
        // The instrument remembered as it connects, then its own settings saved: two writes, while
        // the box that tells of the first one does not hold the connection.
        const QString failed = QStringLiteral("] [Error] error: could not write settings file: '%1'").arg(path);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QString log = program.log();
                         return log.count(failed) >= 2 && log.contains(QStringLiteral("[Info] Connected device:"))
                             && log.contains(QStringLiteral("telling the operator that the settings file"));
                     },
                     comesWithinMs),
                 qPrintable(program.log().right(2000)));
        QVERIFY2(program.endSession(), qPrintable(program.log()));
        const QString log = program.log();

        const QString text = QStringLiteral(
            "The program's settings file '%1' cannot be written: there is no room for it on the disk. Settings you "
            "change, and the settings saved from the instrument to give back to it when the program lets it go, are kept "
            "in memory only: if the program does not end normally, they are lost, and the instrument does not get its own "
            "settings back. The program saves them as soon as the file can be written. Please have room made on the disk.")
                                 .arg(path);
        QVERIFY2(log.contains(QStringLiteral("nobody is there to answer the box 'Settings file not written': ") + text),
                 qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("nobody is there to answer the box")), 1);
        QCOMPARE(log.count(QStringLiteral("telling the operator that the settings file")), 1);
        QCOMPARE(log.count(QStringLiteral("why the settings file '%1' cannot be written: File too large").arg(path)), 1);
        QCOMPARE(testsupport::fileContents(path), before);
    }
};

QVN_GUITEST_MAIN_AS(TestSettingsFile, didarad::applicationInfo())
#include "test_settingsfile.moc"
