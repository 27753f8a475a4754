// The settings file through the application object and its proxy, in processes of its own: on
// disk when a write returns, read as another copy of the program left it, what cannot be read or
// written, damage and what an editor writes, and what stands in the file's place.
#include "gui/controller/tests/applicationtestsupport.h"
#include "gui/controller/tests/handedits.h"

#include "gui/common/src/logger.h"
#include "gui/controller/src/filesettingsproxy.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/controller/src/inidamage.h"

#include <QRect>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace applicationtest;
using gui::controller::FileSettingsProxy;
using gui::controller::GuiApplication;
using gui::controller::SettingsFileProblem;

namespace {

// "--child problem": start as the program does, write a setting, print the settings file's
// problem as "<kind>|<reason>", or "none".
// "--child set <key> <value>": another copy of the program sets the key through its settings
// access ("-": removes it); a start of the whole program would add nothing to what it writes.
int runChild(int argc, char** argv)
{
    const QByteArray scenario = argv[2];
    if (scenario == "problem") {
        GuiApplication::setLocaleEnvironment(argc, argv, testInfo());
        GuiApplication app(argc, argv, testInfo());
        const std::optional<SettingsFileProblem> problem = app.takeSettingsFileProblem();
        app.setSettingValue(QStringLiteral("settings/user/stoponfail"), true);
        QTextStream(stdout) << (problem ? QStringLiteral("%1|%2").arg(problem->kind).arg(problem->reason)
                                        : QStringLiteral("none"))
                            << '\n';
        return 0;
    }
    if (scenario == "set" && argc >= 5) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QString::fromLatin1(orgName));
        QCoreApplication::setApplicationName(QString::fromLatin1(appName));
        gui::common::Logger::setLogDirectory(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        FileSettingsProxy settings;
        const QString key = QString::fromLocal8Bit(argv[3]);
        const QString value = QString::fromLocal8Bit(argv[4]);
        return (value == QLatin1String("-") ? settings.remove(key) : settings.setValue(key, value)) ? 0 : 1;
    }
    return 2;
}

// Every key QSettings reads of the bytes, as it reads it, with its value; a key its value() does
// not reach ("a//b", "/a") with a text of its own.
QVariantMap readByQt(const QString& folder, const QByteArray& bytes)
{
    static int number = 0;
    const QString path = QStringLiteral("%1/read-%2.ini").arg(folder).arg(++number);
    if (!testsupport::writeFileContents(path, bytes))
        return {{QStringLiteral("<not written>"), path}};
    QVariantMap values;
    {
        const QSettings settings(path, QSettings::IniFormat);
        for (const QString& key : settings.allKeys()) {
            const bool reached = !key.isEmpty() && !key.startsWith(QLatin1Char('/')) && !key.endsWith(QLatin1Char('/'))
                && !key.contains(QLatin1String("//"));
            values.insert(key, reached ? settings.value(key) : QVariant(QStringLiteral("<beyond value()>")));
        }
    }
    QFile::remove(path);
    return values;
}

// The line (from 1) that begins with `start`.
int lineBeginning(const QByteArray& bytes, const QByteArray& start)
{
    const qsizetype at = bytes.indexOf("\n" + start);
    return at < 0 ? 0 : int(bytes.left(at + 1).count('\n')) + 1;
}

} // namespace

class TestSettingsFile : public QObject, public TestHome
{
    Q_OBJECT

public:
    explicit TestSettingsFile(const QString& home) : TestHome(home) {}

private slots:
    void settingsOnDisk()
    {
        const QString path = settingsPath(home);
        {
            Arguments arguments;
            GuiApplication app(arguments.count, arguments.argv(), testInfo());
            QCOMPARE(app.settingValue(QStringLiteral("settings/user/stoponfail"), QStringLiteral("default")).toString(),
                     QStringLiteral("default"));
            app.setSettingValue(QStringLiteral("settings/user/stoponfail"), true);
            app.setSettingValue(QStringLiteral("paths/datadir"), QStringLiteral("/tmp/M\u00fc\u00dfig \u20ac"));
            // On disk when the call returns, as UTF-8.
            const QString content = readFile(path);
            QVERIFY2(content.contains(QStringLiteral("[settings]")), qPrintable(content));
            QVERIFY(content.contains(QStringLiteral("user\\stoponfail=true")));
            QVERIFY(content.contains(QStringLiteral("datadir=/tmp/M\u00fc\u00dfig \u20ac")));
        }
        newLogLines();
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        QCOMPARE(app.settingValue(QStringLiteral("settings/user/stoponfail"), false).toBool(), true);
        QCOMPARE(app.settingValue(QStringLiteral("paths/datadir"), QString()).toString(),
                 QStringLiteral("/tmp/M\u00fc\u00dfig \u20ac"));
        QCOMPARE(lineOf(newLogLines(), QStringLiteral("[Error]")), -1);
    }

    void unwritableSettings()
    {
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        newLogLines();
        const QString path = settingsPath(home);
        // A folder in the file's place cannot be written, also not by root.
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkpath(path));
        app.setSettingValue(QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("a"));
        app.setSettingValue(QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("b"));
        QStringList lines = newLogLines();
        const QString error = QStringLiteral("] [Error] error: could not write settings file: '%1'").arg(path);
        QVERIFY2(lineOf(lines, error) >= 0, qPrintable(lines.join('\n')));
        QCOMPARE(lines.filter(error).size(), 2);
        // The value stays in memory for this run.
        QCOMPARE(app.settingValue(QStringLiteral("lastUsedDeviceIdn"), QString()).toString(), QStringLiteral("b"));

        // Once writable again, writes succeed and are no longer reported as failed.
        QVERIFY(QDir().rmdir(path));
        app.setSettingValue(QStringLiteral("lastUsedDevice"), QStringLiteral("<device/>"));
        lines = newLogLines();
        QCOMPARE(lineOf(lines, QStringLiteral("[Error]")), -1);
        const QString content = readFile(path);
        QVERIFY2(content.contains(QStringLiteral("lastUsedDeviceIdn=b")), qPrintable(content));
        QVERIFY(content.contains(QStringLiteral("lastUsedDevice=<device/>")));
    }

    // The settings file cannot be read when the program starts: the log names the file and the
    // cause, the run's settings live in memory, and the file is not written over, not even when
    // it could be written. A damaged file is read as far as it goes and copied beside it before
    // it is first written; where no copy can be made, it is not written either. Files are reached
    // as an ordinary user, so that the rows hold for root too.
    void unreadableSettingsFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("logged"); // %F: the file
        QTest::addColumn<QString>("copy");   // after the name of the file; empty: none made

        using P = SettingsFileProblem;
        const QString notRead = QStringLiteral("] [Error] error: could not read settings file: '%F': ");
        const QString damaged = QStringLiteral("] [Error] error: could not read corrupt settings file: '%F'");
        // row: the file                            kind                    logged                                  copy
        QTest::newRow("folder in its place")       << int(P::Folder)       << notRead + "a folder is in its place" << "";
        QTest::newRow("no read permission")        << int(P::NotPermitted) << notRead + "Permission denied"        << "";
        QTest::newRow("folder not searchable")     << int(P::NotPermitted) << notRead + "Permission denied"        << "";
        QTest::newRow("damaged")                   << int(P::Damaged)      << damaged << ".damaged.ini";
        QTest::newRow("damaged, copy before")      << int(P::Damaged)      << damaged << ".damaged-2.ini";
        QTest::newRow("damaged, read-only folder") << int(P::Damaged)      << damaged << "";
    }

    void unreadableSettingsFile()
    {
        const QString file = QString::fromLatin1(QTest::currentDataTag());
        QFETCH(int, kind);
        QFETCH(QString, logged);
        QFETCH(QString, copy);
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        // A file of the row's own.
        static int row = 0;
        const QString name = QStringLiteral("Unreadable%1").arg(++row);
        QCoreApplication::setApplicationName(name);
        const QString folder = home + QStringLiteral("/config/") + QLatin1String(orgName);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".ini");
        const QString copyPath = folder + QLatin1Char('/') + name + copy;
        const QString formerCopy = folder + QLatin1Char('/') + name + QStringLiteral(".damaged.ini");
        QVERIFY(QDir().mkpath(folder));
        // An ordinary user may pass through the test's home.
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        for (const QString& passed : {home, home + QStringLiteral("/config"), folder})
            QVERIFY(QFile::setPermissions(passed, open));
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, open);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });

        const QByteArray content("[paths]\ndatadir=/x\n[settings\nlang=42\n");
        if (file == QLatin1String("folder in its place")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            const bool damaged = file.startsWith(QLatin1String("damaged"));
            QVERIFY(testsupport::writeFileContents(path, damaged ? content : QByteArray("[paths]\ndatadir=/x\n")));
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        }
        if (file == QLatin1String("no read permission"))
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        if (file == QLatin1String("folder not searchable"))
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        if (file == QLatin1String("damaged, copy before"))
            QVERIFY(QFile::copy(path, formerCopy));
        const QByteArray before = QFileInfo(path).isDir() ? QByteArray() : testsupport::fileContents(path);
        newLogLines();

        std::unique_ptr<FileSettingsProxy> proxy;
        {
            const testsupport::AsOrdinaryUser user;
            proxy = std::make_unique<FileSettingsProxy>();
        }
        QVERIFY(proxy->problem());
        QCOMPARE(int(proxy->problem()->kind), kind);
        QCOMPARE(proxy->problem()->fileName, path);
        QCOMPARE(proxy->fileName(), path);
        const QString expected = QString(logged).replace(QStringLiteral("%F"), path);
        const QStringList atStart = newLogLines();
        QCOMPARE(atStart.filter(expected).size(), 1);
        const bool damaged = kind == SettingsFileProblem::Damaged;
        QCOMPARE(proxy->value(QStringLiteral("paths/datadir"), QStringLiteral("default")).toString(),
                 damaged ? QStringLiteral("/x") : QStringLiteral("default"));

        {
            // Writing the file or its copy is what the folder forbids.
            std::unique_ptr<testsupport::AsOrdinaryUser> user;
            if (file == QLatin1String("damaged, read-only folder")) {
                QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                          | QFileDevice::ExeOther));
                user = std::make_unique<testsupport::AsOrdinaryUser>();
            }
            // Each says whether it reached the file.
            QCOMPARE(proxy->setValue(QStringLiteral("paths/datadir"), QStringLiteral("/y")), !copy.isEmpty());
            QCOMPARE(proxy->setValue(QStringLiteral("a/b"), 1), !copy.isEmpty());
            QCOMPARE(proxy->remove(QStringLiteral("a")), !copy.isEmpty());
            QCOMPARE(proxy->setValue(QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("idn")), !copy.isEmpty());
        }
        QCOMPARE(proxy->value(QStringLiteral("paths/datadir"), QString()).toString(), QStringLiteral("/y"));
        QCOMPARE(proxy->value(QStringLiteral("a/b"), QStringLiteral("gone")).toString(), QStringLiteral("gone"));
        QCOMPARE(proxy->value(QStringLiteral("lastUsedDeviceIdn"), QString()).toString(), QStringLiteral("idn"));
        QCOMPARE(proxy->keys(QStringLiteral("paths")), QStringList{QStringLiteral("datadir")});
        QCOMPARE(proxy->keys(QStringLiteral("a")), QStringList());
        const QStringList lines = atStart + newLogLines();
        QCOMPARE(lineOf(lines, QStringLiteral("could not write settings file")), -1);
        QCOMPARE(proxy->inMemoryOnly(), copy.isEmpty());
        if (copy.isEmpty()) {
            const QString inMemory =
                QStringLiteral("] [Warning] the settings of this run are kept in memory only: '%1' is not written").arg(path);
            QCOMPARE(lines.filter(inMemory).size(), 1);
            // Nor when it goes.
            proxy.reset();
            if (file == QLatin1String("folder in its place")) {
                QVERIFY(QFileInfo(path).isDir());
                QCOMPARE(testsupport::folderEntries(path), QStringList());
            } else {
                QCOMPARE(testsupport::fileContents(path), before);
            }
            QVERIFY(!QFileInfo::exists(formerCopy));
            return;
        }
        const QString kept = QStringLiteral("] [Warning] kept the damaged settings file '%1' as '%2' before writing it");
        QCOMPARE(lines.filter(kept.arg(path, copyPath)).size(), 1);
        QCOMPARE(testsupport::fileContents(copyPath), before);
        QCOMPARE(QSettings(copyPath, QSettings::IniFormat).status(), QSettings::FormatError);
        const QString written = QString::fromUtf8(testsupport::fileContents(path));
        QVERIFY2(written.contains(QStringLiteral("datadir=/y")) && !written.contains(QStringLiteral("b=1")),
                 qPrintable(written));
    }

    // What an editor writes, and what Qt reads whole, is no damage: the values are used, no box
    // and no copy, and the program's first write keeps them.
    void editedSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray good = goodSettings(home + QStringLiteral("/good.ini"));
        const QByteArray crlf = QByteArray(good).replace("\n", "\r\n");
        // row                                     content
        QTest::newRow("no final line end")         << good.chopped(1);
        QTest::newRow("# comment")                 << "# lab PC 3\n" + good;
        QTest::newRow("; comment")                 << "; lab PC 3\n" + good;
        QTest::newRow("CRLF")                      << crlf;
        QTest::newRow("CRLF, no final line end")   << crlf.chopped(2);
        QTest::newRow("byte-order mark")           << "\xef\xbb\xbf" + good;
        QTest::newRow("Notepad: BOM, CRLF, # comment, no end") << "\xef\xbb\xbf# lab PC 3\r\n" + crlf.chopped(2);
    }

    void editedSettingsFile()
    {
        QFETCH(QByteArray, content);
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        const QString path = freshSettingsFile(QStringLiteral("Edited"), content);
        QVERIFY(!path.isEmpty());
        {
            FileSettingsProxy proxy;
            QVERIFY2(!proxy.problem(), qPrintable(proxy.problem() ? proxy.problem()->reason : QString()));
            QCOMPARE(proxy.value(QStringLiteral("lastUsedDeviceIdn"), QString()).toString(), QStringLiteral("QVN,TarvoP7,7,4.2\n"));
            QCOMPARE(proxy.value(QStringLiteral("settings/user/stoponfail"), false).toBool(), true);
            QVERIFY(proxy.setValue(QStringLiteral("settings/lang"), 42));
        }
        QCOMPARE(lineOf(newLogLines(), QStringLiteral("damage")), -1);
        QCOMPARE(testsupport::folderEntries(QFileInfo(path).path()).filter(QFileInfo(path).completeBaseName() + QStringLiteral(".damaged")),
                 QStringList());
        const FileSettingsProxy again;
        QVERIFY(!again.problem());
        QCOMPARE(again.value(QStringLiteral("paths/datadir"), QString()).toString(), QStringLiteral("/data"));
        QCOMPARE(again.value(QStringLiteral("settings/lang"), 0).toInt(), 42);
    }

    // Damage QSettings reads past without a word: the file is named damaged all the same, read as
    // far as it goes, kept aside before it is first written, and the log says where it is damaged.
    // The values the damage reached are not used, and not written back.
    void damagedSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("damage");   // as the log names it; empty: whatever it finds first
        QTest::addColumn<QString>("lost");     // the keys the damage reached, by ","; "*": whatever they are
        QTest::addColumn<bool>("remembered"); // the remembered device is read from it

        const QByteArray good = goodSettings(home + QStringLiteral("/good.ini"));
        const qsizetype lastLine = good.lastIndexOf('\n', good.size() - 2) + 1;
        const qsizetype device = good.indexOf("lastUsedDevice=");
        const QString notASetting = QStringLiteral("line %1 is neither a group, a key with its value nor a comment");
        // row                               content                                      damage  lost  remembered
        QTest::newRow("4 KB of random bytes") << testsupport::randomBytes(4096, 59) << "" << "*" << false;
        QTest::newRow("random bytes after it") << good + testsupport::randomBytes(64, 4) << "" << "*" << true;
        QTest::newRow("a crash's zeros") << QByteArray(good.size(), '\0') << "line 1 holds a control character" << "" << false;
        QTest::newRow("no bytes") << QByteArray() << "it holds no bytes" << "" << false;
        QTest::newRow("cut in its last key") << good.left(lastLine + 7) << notASetting.arg(12) << "" << true;
        QTest::newRow("cut in a quoted value")
            << good.left(device + 40) << "the quotes of line 2 are still open at its end: it was cut short" << "lastUsedDevice"
            << false;
        QTest::newRow("a line of text") << "[paths]\ndatadir=/x\nwhere is it\n" + good.mid(good.indexOf("[General]"))
                                        << notASetting.arg(3) << "" << true;
        QTest::newRow("a group without its ]") << "[paths\ndatadir=/x\n" + good << "line 1 is a group without its ']'" << ""
                                               << true;
        QTest::newRow("more after a group") << good + "[paths] datadir=/x\n" << "line 13 holds more than its group"
                                            << "paths/datadir" << true;
        QTest::newRow("Latin-1 text") << good + "[paths]\ndatadir=/M\xfc" "ller\n" << "line 14 is no UTF-8 text"
                                      << "paths/datadir" << true;
        QTest::newRow("a Latin-1 recordings folder") << QByteArray(good).replace("datadir=/data", "datadir=/M\xfcller")
                                                     << "line 6 is no UTF-8 text" << "paths/datadir" << true;
        QTest::newRow("a character cut in two") << good + "datadir=/M\xc3" << "line 13 is no UTF-8 text"
                                                << "settings/datadir" << true;
        QTest::newRow("a key with a zero") << good + QByteArray("lab\0name=1\n", 11) << "line 13 holds a control character"
                                           << "settings/labname" << true;
    }

    void damagedSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, damage);
        QFETCH(QString, lost);
        QFETCH(bool, remembered);
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        const QString path = freshSettingsFile(QStringLiteral("Damaged"), content);
        QVERIFY(!path.isEmpty());

        FileSettingsProxy proxy;
        QVERIFY(proxy.problem());
        QCOMPARE(proxy.problem()->kind, SettingsFileProblem::Damaged);
        const QStringList lines = newLogLines();
        QCOMPARE(lines.filter(QStringLiteral("] [Error] error: could not read corrupt settings file: '%1'").arg(path)).size(), 1);
        const QString where = QStringLiteral("] [Info] damage in the settings file '%1': ").arg(path);
        QVERIFY2(lineOf(lines, where + damage) >= 0, qPrintable(lines.join('\n')));
        // What the damage reached is logged as it can be shown: no control character reaches the log.
        for (const QString& line : lines)
            QVERIFY2(std::none_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() < 0x20 && c != QLatin1Char('\t'); }),
                     qPrintable(QString(line).replace(QChar(0), QLatin1Char('@'))));
        QCOMPARE(proxy.value(QStringLiteral("lastUsedDeviceIdn"), QString()).toString(),
                 remembered ? QStringLiteral("QVN,TarvoP7,7,4.2\n") : QString());
        const QStringList lostKeys = proxy.problem()->lostKeys;
        if (lost != QLatin1String("*"))
            QCOMPARE(lostKeys.join(QLatin1Char(',')), lost);
        QHash<QString, QVariant> kept;
        for (const QString& key : proxy.problem()->keptKeys)
            kept.insert(key, proxy.value(key, QVariant()));
        for (const QString& key : lostKeys)
            QCOMPARE(proxy.value(key, QStringLiteral("default")), QVariant(QStringLiteral("default")));

        proxy.setValue(QStringLiteral("settings/lang"), 42);
        const QString copy = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName()
            + QStringLiteral(".damaged.ini");
        QCOMPARE(testsupport::fileContents(copy), content);
        // What the program wrote is settings again: what it read whole, without what the damage reached.
        const FileSettingsProxy again;
        QVERIFY2(!again.problem(), qPrintable(again.problem() ? again.problem()->reason : QString()));
        QCOMPARE(again.value(QStringLiteral("settings/lang"), 0).toInt(), 42);
        for (auto key = kept.cbegin(); key != kept.cend(); ++key)
            QCOMPARE(again.value(key.key(), QVariant()), key.value());
        for (const QString& key : lostKeys)
            QVERIFY2(!again.value(key, QVariant()).isValid(), qPrintable(key));
    }

    // Hand edits judged against QSettings itself. Either it reads every setting as written (the
    // good file's, and those a person's '#' lines hold), and the program says nothing; or the
    // program names the damage on a line the person edited, names every setting QSettings did not
    // read as written among those the damage reached, keeps the file aside byte for byte, and its
    // first write puts nothing in the file that the damage made of the lines.
    void handEdits_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<int>>("edited");
        QTest::addColumn<QVariantMap>("written");
        const QByteArray good = writtenByQt(
            home + QStringLiteral("/rich.ini"),
            {{QStringLiteral("lastUsedDevice"), QStringLiteral("<?xml version=\"1.0\"?>\n<connectionParameters>\n "
                                                               "<connectionParametersUnix serverName=\"tarvosim-7\"/>\n"
                                                               "</connectionParameters>\n")},
             {QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("QVN,TarvoP7,7,4.2\n")},
             {QStringLiteral("lastSession/keptTestInformation/_2Fr_2Fa.tvr"), QStringList{"/r/a.unsaved.tvr", "/r/a.tvr"}},
             {QStringLiteral("paths/datadir"), QStringLiteral("/data")},
             {QStringLiteral("savedConfiguration/instruments/QVN_2CTarvoP7_2C7_2C4.2"), QStringLiteral("0a0b-00000000")},
             {QStringLiteral("settings/lang"), 42},
             {QStringLiteral("settings/user/saveandrestoreconfig"), true},
             {QStringLiteral("settings/user/stoponfail"), false}});
        const QVariantMap written = readByQt(home, good);
        const auto row = [&](const char* name, const QByteArray& before, const QByteArray& line) {
            QByteArray content = good;
            content.insert(good.indexOf("\n" + before) + 1, line + "\n");
            QTest::newRow(name) << content << QList<int>{lineBeginning(content, line)} << written;
        };
        // row                                            before              the line a person added
        row("# with a quote, before [paths]",             "[paths]",          "# lab PC 3, 19\" rack");
        row("# with a quote, before [settings]",          "[settings]",       "# lab PC 3, 19\" rack");
        row("# ending in a backslash, before [paths]",    "[paths]",          "# was C:\\Messungen\\");
        row("# ending in a backslash, before a value",    "datadir",          "# was C:\\Messungen\\");
        row("# ending in a backslash, before a blank",    "\n[paths]",        "# was C:\\Messungen\\");
        row("# ending in a backslash, before [lastSession]", "[lastSession]",  "# was C:\\Messungen\\");
        row("# with two quotes",                          "[paths]",          "# \"lab\" PC \"3\"");
        row("a key from \\ with a quote open",            "datadir",          "\\old=\"D:\\Messungen");
        row("a key from / with a quote open",             "datadir",          "/old=\"D:\\Messungen");
        row("a key holding // with a quote open",         "datadir",          "o//ld=\"D:\\Messungen");
        QByteArray groupComment = QByteArray(good).replace("[paths]", "[paths] # moved to the new disk");
        QTest::newRow("[paths] # moved to the new disk") << groupComment << QList<int>{lineBeginning(groupComment, "[paths]")} << written;
        QByteArray zeros = QByteArray(good).replace("[paths]", QByteArray("\0\0\0[paths]", 10));
        QTest::newRow("zero bytes before [paths]") << zeros << QList<int>{lineBeginning(zeros, QByteArray("\0", 1))} << written;
        for (quint32 seed = 1; seed <= 300; ++seed) {
            const handedits::Edited edited = handedits::edit(good, seed);
            QVariantMap settings = written;
            for (auto setting = edited.settings.cbegin(); setting != edited.settings.cend(); ++setting)
                settings.insert(setting.key(), setting.value());
            QTest::addRow("edit %u: %s", seed, qPrintable(edited.description)) << edited.bytes << edited.lines << settings;
        }
    }

    void handEdits()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<int>, edited);
        QFETCH(QVariantMap, written);
        // Hundreds of rows: the proxy alone, whose log goes where the application's would.
        QCoreApplication::setOrganizationName(QString::fromLatin1(orgName));
        if (gui::common::Logger::logDirectory().isEmpty())
            gui::common::Logger::setLogDirectory(dataDir(home));
        const QString path = freshSettingsFile(QStringLiteral("Edit"), content);
        const QVariantMap read = readByQt(home, content);
        FileSettingsProxy proxy;
        const std::optional<SettingsFileProblem>& problem = proxy.problem();
        if (read == written) {
            QVERIFY2(!problem, qPrintable(QStringLiteral("read whole, but told: ") + (problem ? problem->reason : QString())));
            return;
        }
        QVERIFY2(problem && problem->kind == SettingsFileProblem::Damaged && problem->damage,
                 "settings not read as written, and not told");
        QVERIFY2(edited.contains(problem->damage->line),
                 qPrintable(QStringLiteral("told '%1', where no line was edited").arg(problem->reason)));
        for (auto setting = written.cbegin(); setting != written.cend(); ++setting)
            if (read.value(setting.key()) != setting.value())
                QVERIFY2(problem->lostKeys.contains(setting.key()), qPrintable(setting.key() + QStringLiteral(" not named")));

        const QString set = QStringLiteral("settings/user/set");
        QVERIFY(proxy.setValue(set, 1));
        const QFileInfo file(path);
        QCOMPARE(testsupport::fileContents(QStringLiteral("%1/%2.damaged.ini").arg(file.path(), file.completeBaseName())), content);
        const QVariantMap after = readByQt(home, testsupport::fileContents(path));
        for (auto setting = after.cbegin(); setting != after.cend(); ++setting)
            if (setting.key() != set)
                QVERIFY2(written.value(setting.key()) == setting.value(),
                         qPrintable(QStringLiteral("written back: '%1' = '%2'").arg(setting.key(), setting.value().toString())));
    }

    // Whatever Qt writes for a value, and the entries the program writes, are settings.
    void writtenSettingsAreNotDamaged_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QString everyCharacter;
        for (char16_t c = 0; c < 0x300; ++c)
            everyCharacter += QChar(c);
        QByteArray everyByte;
        for (int b = 0; b < 256; ++b)
            everyByte += char(b);
        // row                                          key                        value
        QTest::newRow("=") << "paths/datadir" << QVariant("/a=b=c");
        QTest::newRow("quotes") << "paths/datadir" << QVariant("say \"hi\" \"");
        QTest::newRow("line ends and tabs") << "lastUsedDeviceIdn" << QVariant("a\nb\r\nc\td\\");
        QTest::newRow("; and ,") << "paths/datadir" << QVariant("a;b, c;");
        QTest::newRow("blanks around") << "paths/datadir" << QVariant("  a  ");
        QTest::newRow("beyond ASCII") << "paths/datadir" << QVariant("/M\u00fc\u00dfig \u20ac \U0001F600 \u00b5");
        QTest::newRow("every character up to U+02FF") << "x" << QVariant(everyCharacter);
        QTest::newRow("a lone surrogate") << "x" << QVariant(QString(QChar(0xd800)) + QStringLiteral("a"));
        QTest::newRow("@ByteArray with every byte") << "x" << QVariant(everyByte);
        QTest::newRow("@Variant") << "x" << QVariant(QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b;="), "\n"}});
        QTest::newRow("@Rect") << "x" << QVariant(QRect(1, 2, 3, 4));
        QTest::newRow("a text like @ByteArray") << "x" << QVariant("@ByteArray(a");
        QTest::newRow("empty") << "paths/datadir" << QVariant(QString());
        QTest::newRow("no list") << "keptTestInformation" << QVariant(QStringList());
        QTest::newRow("a list") << "keptTestInformation" << QVariant(QStringList{"a, b", "", "\"c\"", ";"});
        QTest::newRow("a number") << "settings/lang" << QVariant(42);
        QTest::newRow("a small float") << "x" << QVariant(1.5e-36);
        QTest::newRow("a key of odd characters") << "g r[o]u=p/k \u00e9;y\"#" << QVariant(1);
        QTest::newRow("an instrument's entry") << "savedConfiguration/instruments/QVN_2CTarvoP7_2CB_2F7_5C_5Bx_5D_3By_3Dz_20_231_20_C2_B5_2C4.2"
                                               << QVariant("0200000001000000");
        QTest::newRow("a remembered device") << "lastUsedDevice"
                                             << QVariant("<?xml version=\"1.0\"?>\n<connectionParameters>\n <connectionParametersTCP "
                                                         "hostAddress=\"analyzer.lab\" port=\"5025\"/>\n</connectionParameters>\n");
    }

    void writtenSettingsAreNotDamaged()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        const QString path = freshSettingsFile(QStringLiteral("Written"));
        const QByteArray written = writtenByQt(path, {{key, value}, {QStringLiteral("settings/user/stoponfail"), true}});
        const std::optional<gui::controller::IniDamage> damage = gui::controller::iniDamage(written);
        QVERIFY2(!damage, qPrintable((damage ? damage->text() : QString()) + QStringLiteral(" in\n") + QString::fromUtf8(written)));
        const FileSettingsProxy proxy;
        QVERIFY(!proxy.problem());
        QCOMPARE(proxy.value(key, QVariant()), value);
    }

    // Settings without a key leave no file of no bytes, which a crash would leave.
    void noKeyLeft()
    {
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        const QString path = freshSettingsFile(QStringLiteral("Emptied"));
        {
            FileSettingsProxy proxy;
            proxy.setValue(QStringLiteral("savedConfiguration/instruments/a"), QStringLiteral("0a"));
            proxy.remove(QStringLiteral("savedConfiguration"));
            QVERIFY(!QFileInfo::exists(path));
            proxy.setValue(QStringLiteral("settings/user/stoponfail"), true);
        }
        const FileSettingsProxy again;
        QVERIFY(!again.problem());
        QCOMPARE(again.value(QStringLiteral("settings/user/stoponfail"), false).toBool(), true);
    }

    // A named pipe, a socket or a device in the settings file's place is not opened: the start
    // goes on at once, tells why, and leaves it as it is.
    void otherThanAFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        using P = SettingsFileProblem;
        QTest::newRow("named pipe") << int(P::NamedPipe) << "a named pipe is in its place";
        QTest::newRow("socket") << int(P::Socket) << "a socket is in its place";
        QTest::newRow("device") << int(P::Device) << "a device is in its place";
    }

    void otherThanAFile()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QTemporaryDir childHome;
        QVERIFY(childHome.isValid());
        const QString path = settingsPath(childHome.path());
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QByteArray native = QFile::encodeName(path);
        if (kind == SettingsFileProblem::NamedPipe) {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (kind == SettingsFileProblem::Socket) {
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            QVERIFY(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
            ::close(listener);
        } else {
            // A null device of the test's own: what a fault wrote into it, or put in its place,
            // stays in the test's folder.
            if (::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("only root makes a device");
        }
        struct stat before = {};
        QVERIFY(::stat(native.constData(), &before) == 0);

        const ChildResult result = runChildProcess(executablePath(), childHome.path(), {QStringLiteral("problem")});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, QStringLiteral("%1|%2").arg(kind).arg(reason));
        const QString logged = QStringLiteral("] [Error] error: could not read settings file: '%1': %2").arg(path, reason);
        QVERIFY2(result.log.contains(logged), qPrintable(result.log));
        struct stat after = {};
        QVERIFY(::stat(native.constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
    }

    // A settings file that cannot be written: every failed write is logged, the first one tells
    // the window why, once a run, and what was set stays for the run. Files are reached as an
    // ordinary user where permissions stand in the way, so that the rows hold for root too.
    void writeFailureToldOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        using P = SettingsFileProblem;
        // row                                   kind                  reason
        QTest::newRow("folder in its place") << int(P::Folder) << "a folder is in its place";
        QTest::newRow("read-only folder") << int(P::NotPermitted) << "Permission denied";
        QTest::newRow("read-only file") << int(P::NotPermitted) << "Permission denied";
        QTest::newRow("file size limit, as a full disk") << int(P::NoSpace) << "File too large";
        // Past the room looked for before the write, which Qt would cut short and report written.
        QTest::newRow("a value beyond the file size limit") << int(P::NoSpace) << "File too large";
    }

    void writeFailureToldOnce()
    {
        const QString obstacle = QString::fromLatin1(QTest::currentDataTag());
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const QString path = settingsPath(home);
        const QString folder = QFileInfo(path).path();
        // Larger than the file size limit, which the log stays far below: a settings file of
        // megabytes takes seconds to write and read back in a sanitizer build.
        constexpr rlim_t limit = 1 << 19;
        QVERIFY(QFileInfo(dataDir(home) + QStringLiteral("/qvn.log")).size() < qint64(limit / 2));
        const bool sizeLimit = obstacle.contains(QLatin1String("file size limit"));
        writeSetting(QStringLiteral("padding"), obstacle.startsWith(QLatin1String("file size")) ? QString(2 * limit, 'x') : QVariant());
        writeSetting(QStringLiteral("paths/datadir"), QStringLiteral("/x"));
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        QSignalSpy found(&app, &GuiApplication::settingsFileProblemFound);
        const QByteArray before = testsupport::fileContents(path);
        newLogLines();

        const QFileDevice::Permissions passable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        const QFileDevice::Permissions everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
            | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        const struct rlimit unlimited = [] { struct rlimit now = {}; ::getrlimit(RLIMIT_FSIZE, &now); return now; }();
        const auto restore = qScopeGuard([&] {
            const struct rlimit before = unlimited;
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, SIG_DFL);
            QFile::setPermissions(folder, passable | QFileDevice::ReadOwner);
            QDir().rmdir(path);
            if (sizeLimit)
                QFile::remove(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        std::unique_ptr<testsupport::AsOrdinaryUser> user;
        if (obstacle == QLatin1String("folder in its place")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        } else if (sizeLimit) {
            const struct rlimit small = {limit, unlimited.rlim_max};
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
            // The write is refused, instead of the process ended.
            std::signal(SIGXFSZ, SIG_IGN);
        } else {
            for (const QString& passed : {home, home + QStringLiteral("/config")})
                QVERIFY(QFile::setPermissions(passed, passable));
            const bool folderReadOnly = obstacle == QLatin1String("read-only folder");
            QVERIFY(QFile::setPermissions(folder, folderReadOnly ? passable | QFileDevice::ReadOther | QFileDevice::ReadOwner
                                                                 : passable | QFileDevice::ReadOther | QFileDevice::WriteOther));
            if (folderReadOnly)
                QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                          | QFileDevice::ExeOther));
            QVERIFY(QFile::setPermissions(path, folderReadOnly ? everyone : QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                                  | QFileDevice::ReadOther));
            user = std::make_unique<testsupport::AsOrdinaryUser>();
        }

        if (obstacle.startsWith(QLatin1String("a value beyond")))
            app.setSettingValue(QStringLiteral("x"), QVariantMap{{QStringLiteral("x"), QString(2 * limit, 'x')}});
        else
            app.setSettingValue(QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("a"));
        app.setSettingValues({{QStringLiteral("lastUsedDevice"), QStringLiteral("<device/>")},
                              {QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("b")}});
        app.removeSetting(QStringLiteral("paths/datadir"));
        QCOMPARE(app.settingValue(QStringLiteral("lastUsedDeviceIdn")).toString(), QStringLiteral("b"));
        QCOMPARE(app.settingValue(QStringLiteral("paths/datadir"), QStringLiteral("gone")).toString(), QStringLiteral("gone"));
        user.reset();

        const QStringList lines = newLogLines();
        QCOMPARE(lines.filter(QStringLiteral("] [Error] error: could not write settings file: '%1'").arg(path)).size(), 3);
        const QString why = QStringLiteral("] [Info] why the settings file '%1' cannot be written: %2").arg(path, reason);
        QVERIFY2(lines.filter(why).size() == 1, qPrintable(lines.join('\n')));
        QCOMPARE(found.size(), 1);
        const std::optional<SettingsFileProblem> problem = app.takeSettingsFileProblem();
        QVERIFY(problem);
        QCOMPARE(int(problem->kind), kind);
        QVERIFY(problem->writing);
        QCOMPARE(problem->fileName, path);
        QVERIFY(!app.takeSettingsFileProblem());
        // Unless Qt cut it short itself, the file on disk is as it was.
        if (obstacle != QLatin1String("folder in its place") && !obstacle.startsWith(QLatin1String("a value beyond")))
            QCOMPARE(testsupport::fileContents(path), before);
    }

    // Two copies of the program share the settings file: what one asks for is what the file holds
    // now, with what the other wrote since this one read or wrote it.
    void readsSeeOtherCopiesWrites_data()
    {
        QTest::addColumn<QString>("mine");   // "key=value" this copy sets first
        QTest::addColumn<QString>("theirs"); // "key=value" the other copy sets then ("key=-": removes it)
        QTest::addColumn<QString>("asked");  // "value <key>" or "keys <group>"
        QTest::addColumn<QString>("seen");   // a value (<none>: none), or the keys joined by ","
        // row                                  mine                       theirs                       asked                         seen
        QTest::newRow("a value changed") << "lastUsedDeviceIdn=a" << "lastUsedDeviceIdn=b" << "value lastUsedDeviceIdn" << "b";
        QTest::newRow("a value removed") << "paths/datadir=/x" << "paths/datadir=-" << "value paths/datadir" << "<none>";
        QTest::newRow("a value set") << "paths/datadir=/x" << "settings/lang=42" << "value settings/lang" << "42";
        QTest::newRow("a key added to a group") << "kept/one=1" << "kept/two=2" << "keys kept" << "one,two";
        QTest::newRow("a key removed from a group") << "kept/one=1" << "kept/one=-" << "keys kept" << "";
        QTest::newRow("a group removed") << "kept/one=1" << "kept=-" << "keys kept" << "";
    }

    void readsSeeOtherCopiesWrites()
    {
        QFETCH(QString, mine);
        QFETCH(QString, theirs);
        QFETCH(QString, asked);
        QFETCH(QString, seen);
        QFile::remove(settingsPath(home));
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        app.setSettingValue(mine.section(QLatin1Char('='), 0, 0), mine.section(QLatin1Char('='), 1));
        const QString what = asked.section(QLatin1Char(' '), 1);
        const auto ask = [&] {
            if (asked.startsWith(QLatin1String("keys")))
                return app.settingKeys(what).join(QLatin1Char(','));
            return app.settingValue(what, QStringLiteral("<none>")).toString();
        };
        ask();

        QTemporaryDir otherData;
        const ChildResult other =
            runChildProcess(executablePath(), home,
                            {QStringLiteral("set"), theirs.section(QLatin1Char('='), 0, 0), theirs.section(QLatin1Char('='), 1)},
                            QStringLiteral("en_US.UTF-8"), otherData.path());
        QCOMPARE(other.exitCode, 0);
        QCOMPARE(ask(), seen);
    }
};

int main(int argc, char** argv)
{
    return runTests<TestSettingsFile>(argc, argv, runChild);
}

#include "test_filesettingsproxy.moc"
