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
    if (how == QLatin1String("zero bytes before [paths]"))
        return QByteArray(good).replace("[paths]", QByteArray("\0\0\0[paths]", 10));
    if (how == QLatin1String("a key from \\ with a quote open"))
        return QByteArray(good).replace("datadir=", "\\oldfolder=\"D:\\Messungen\ndatadir=");
    return QByteArray();
}

// `good` with a line added before the line that begins with `before`.
QByteArray withLineBefore(const QByteArray& good, const QByteArray& before, const QByteArray& line)
{
    return QByteArray(good).insert(good.indexOf("\n" + before) + 1, line + '\n');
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
    if (how == QLatin1String("# after a group"))
        return QByteArray(good).replace("[paths]", "[paths] # moved to the new disk");
    if (how == QLatin1String("# with two quotes"))
        return withLineBefore(good, "[paths]", "# \"lab\" PC \"3\"");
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

    // A comment added by hand before the settings kept for an instrument owed its own settings,
    // which the settings library reads as running on into the lines after it: one with a quote
    // takes every setting after it, one ending in a backslash takes the group line after it. The
    // program names the damage with its line and the settings it lost, keeps the file aside byte
    // for byte before it first writes it, and writes nothing of what the damage hid; the
    // instrument keeps what it holds. With the comment mended in the copy, the next start gives
    // the instrument its own settings back.
    void commentThatRunsOn_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("told"); // the box's lines after the first, as the log gives them
        const QString lost = QStringLiteral(" These were not read, as the damage reached them; they have their default "
                                            "values and are not saved again: ");
        const QString owed = QStringLiteral("the settings saved from an instrument to give back to it");
        // row                                          before                   comment
        QTest::newRow("# with a quote, before [paths]") << QByteArray("[paths]") << QByteArray("# lab PC 3, 19\" rack")
            << "These settings were read from it and are used: the instrument last used." + lost
                   + "the recordings folder, the preference to save the instrument configuration on connecting and "
                     "restore it on disconnecting, " + owed + ".";
        QTest::newRow("# ending in a backslash, before the instrument's")
            << QByteArray("[savedConfiguration]") << QByteArray("# was C:\\Messungen\\")
            << "These settings were read from it and are used: the recordings folder, the instrument last used, the "
               "preference to save the instrument configuration on connecting and restore it on disconnecting." + lost
                   + owed + ".";
    }

    void commentThatRunsOn()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, comment);
        QFETCH(QString, told);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        QVERIFY(give(simulator, ownSettings));
        // Each remembers the instrument in the settings file as it is made.
        UserProgram first(simulator);
        UserProgram program(simulator, first);
        UserProgram mended(simulator, first);
        const QString path = first.settingsFile();
        // Killed at the moment after it saved the instrument's own settings: they are owed to it.
        QVERIFY(first.start());
        first.process.kill();
        QVERIFY(first.process.waitForFinished(comesWithinMs));
        QVERIFY(give(simulator, testsupport::testSettings(gui::common::TarvoP7)));
        const QByteArray kept = testsupport::fileContents(path);
        const qsizetype entry = kept.indexOf("instruments\\");
        QVERIFY2(entry >= 0, kept.constData());
        const qsizetype recordAt = kept.indexOf('=', entry) + 1;
        const QByteArray record = kept.mid(recordAt, kept.indexOf('\n', recordAt) - recordAt);
        const QByteArray edited = withLineBefore(kept, before, comment);
        QVERIFY(testsupport::writeFileContents(path, edited));

        QVERIFY(program.launch());
        QVERIFY2(QTest::qWaitFor(
                     [&program] {
                         const QString log = program.log();
                         return log.contains(QStringLiteral("[Info] telling the operator that the settings file"))
                             && log.contains(QStringLiteral("[Info] Connected device:"));
                     },
                     comesWithinMs),
                 qPrintable(program.log().right(1500)));
        QVERIFY2(program.endSession(), qPrintable(program.log()));
        const QString log = program.log();
        const int line = int(edited.left(edited.indexOf(comment)).count('\n')) + 1;
        const QString box = QStringLiteral("nobody is there to answer the box 'Settings file damaged': The program's settings "
                                           "file '%1' is damaged: line %2 runs on into the lines after it (a quote left "
                                           "open, or a backslash at its end), which are read as part of it. %3 Before the "
                                           "program saves settings")
                                .arg(path)
                                .arg(line)
                                .arg(told);
        QVERIFY2(log.contains(box), qPrintable(log));
        const QFileInfo info(path);
        QCOMPARE(testsupport::fileContents(QStringLiteral("%1/%2.damaged.ini").arg(info.path(), info.completeBaseName())),
                 edited);
        const QByteArray written = testsupport::fileContents(path);
        QVERIFY2(!written.contains(record) && !written.contains(comment), written.constData());
        QCOMPARE(heldBy(simulator), Probe::texts(testsupport::testSettings(gui::common::TarvoP7)));

        // As the operator mends it from the copy the box names.
        QVERIFY(testsupport::writeFileContents(path, kept));
        QVERIFY(mended.start());
        QVERIFY2(mended.log().contains(givenBack), qPrintable(mended.log()));
        QVERIFY2(mended.endSession(), qPrintable(mended.log()));
        QCOMPARE(heldBy(simulator), Probe::texts(ownSettings));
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
        const QString used = QStringLiteral(" These settings were read from it and are used: ");
        const QString notUsed = QStringLiteral(" These were not read, as the damage reached them; they have their default "
                                               "values and are not saved again: ");
        const QString folder = QStringLiteral("the recordings folder");
        const QString device = QStringLiteral("the instrument last used");
        const QString saveAndRestore = QStringLiteral("the preference to save the instrument configuration on connecting and "
                                                      "restore it on disconnecting");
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
                                 << damaged + ": the group of line 9 lacks its ']'." + used + folder + ", " + device + ", "
                                        + saveAndRestore + "."
                                 << true;
        QTest::newRow("damaged, German")
            << "damaged" << QStringList{"-lang", "de"} << "corrupt" << QStringLiteral("Einstellungsdatei besch\u00e4digt")
            << QStringLiteral("Die Einstellungsdatei des Programms '%F' ist besch\u00e4digt: Der Gruppe in Zeile 9 fehlt ihre "
                              "']'. Diese Einstellungen wurden aus ihr gelesen und werden verwendet: der Ordner der "
                              "Aufzeichnungen, das zuletzt verwendete Messger\u00e4t, die Einstellung, die "
                              "Ger\u00e4tekonfiguration beim Verbinden zu sichern und beim Trennen wiederherzustellen.")
            << true;
        QTest::newRow("random bytes") << "random bytes" << QStringList{} << "corrupt" << damagedTitle << damaged << false;
        QTest::newRow("random bytes after it")
            << "random bytes after it" << QStringList{} << "corrupt" << damagedTitle << damaged << true;
        QTest::newRow("cut in its last key")
            << "cut in its last key" << QStringList{} << "corrupt" << damagedTitle
            << damaged + ": line 8 is neither a group, a setting nor a comment." + used + folder + ", " + device + "." << true;
        QTest::newRow("no bytes") << "no bytes" << QStringList{} << "corrupt" << damagedTitle
                                  << damaged + ": it holds no bytes at all, as a crash or a full disk may leave it." + nothingRead
                                  << false;
        QTest::newRow("Latin-1 recordings folder")
            << "Latin-1 recordings folder" << QStringList{} << "corrupt" << damagedTitle
            << damaged + ": line 5 is not UTF-8 text; an editor may have saved it in another encoding." + used + device + ", "
                   + saveAndRestore + "." + notUsed + folder + "."
            << true;
        // What the damage took from its group is the recordings folder, not a setting read and used.
        QTest::newRow("zero bytes before [paths]")
            << "zero bytes before [paths]" << QStringList{} << "corrupt" << damagedTitle
            << damaged + ": line 4 holds a control character, which no setting holds." + used + device + ", " + saveAndRestore
                   + "." + notUsed + folder + "."
            << true;
        // The line is not written back with what its quote took.
        QTest::newRow("a key from \\ with a quote open")
            << "a key from \\ with a quote open" << QStringList{} << "corrupt" << damagedTitle
            << damaged + ": line 5 runs on into the lines after it (a quote left open, or a backslash at its end), which are "
                         "read as part of it." + used + device + "." + notUsed + folder + ", " + saveAndRestore
                   + ", the setting 'paths//oldfolder'."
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
        // The log is written in Latin-1: a German box has umlauts.
        const QString log = QString::fromLatin1(testsupport::fileContents(program.dataFolder() + QStringLiteral("/qvn.log")));

        QVERIFY2(log.contains(QStringLiteral("] [Error] error: could not read")) && log.contains(path) && log.contains(cause),
                 qPrintable(log));
        const QString unanswered = QStringLiteral("nobody is there to answer the box '%1': %2")
                                       .arg(title, QString(text).replace(QStringLiteral("%F"), path));
        QVERIFY2(log.contains(unanswered),
                 qPrintable(log.split(QLatin1Char('\n')).filter(QStringLiteral("nobody is there")).join(QLatin1Char('\n'))));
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
            QVERIFY2(!written.contains("oldfolder") && !written.contains("Messungen"), written.constData());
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
        for (const char* how : {"no final line end", "# comment", "; comment", "CRLF", "byte-order mark", "# after a group",
                                "# with two quotes"})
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
