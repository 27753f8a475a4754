#pragma once

// What the tests of the application object and of its settings file share: the identity they run
// under, a home of their own, its log and settings files, and children of the test program that
// start as the program does.

#include "gui/common/src/applicationinfo.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/common/tests/helperprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace applicationtest {

inline const char* const orgName = "Qvn";
inline const char* const appName = "Didarad";

inline gui::common::ApplicationInfo testInfo()
{
    return gui::common::ApplicationInfo(QString::fromLatin1(orgName), QString::fromLatin1(appName), 1, 8);
}

// argc/argv that outlive the application object, as QApplication requires.
struct Arguments
{
    explicit Arguments(const QStringList& extra = {})
    {
        storage.append(QByteArray("test_controller_application"));
        for (const QString& argument : extra)
            storage.append(argument.toLocal8Bit());
        for (QByteArray& argument : storage)
            pointers.append(argument.data());
        pointers.append(nullptr);
        count = int(storage.size());
    }
    QList<QByteArray> storage;
    QList<char*> pointers;
    int count = 0;
    char** argv() { return pointers.data(); }
};

inline QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

inline QString dataDir(const QString& home)
{
    return home + QStringLiteral("/data/%1/%2").arg(QLatin1String(orgName), QLatin1String(appName));
}

inline QString settingsPath(const QString& home)
{
    return home + QStringLiteral("/config/%1/%2.ini").arg(QLatin1String(orgName), QLatin1String(appName));
}

// Points every per-user folder of this process or of a child at `home`.
inline void setHome(QProcessEnvironment* environment, const QString& home)
{
    environment->insert(QStringLiteral("HOME"), home);
    environment->insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment->insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment->insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
}

inline QString executablePath()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

struct ChildResult
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString output;
    QString log;
};

// A child with the settings of `home`; its data (the log) lie in `dataHome`, else in `home` too.
// The code it runs is this test's, whose leaks the test itself is checked for: a sanitizer build
// spares the child's leak check, which would double what its start costs.
inline ChildResult runChildProcess(const QString& program, const QString& home, const QStringList& arguments,
                                   const QString& localeName = QStringLiteral("en_US.UTF-8"),
                                   const QString& dataHome = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    setHome(&environment, home);
    if (!dataHome.isEmpty())
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome + QStringLiteral("/data"));
    environment.insert(QStringLiteral("LC_ALL"), localeName);
    environment.insert(QStringLiteral("LANG"), localeName);
    environment.remove(QStringLiteral("LANGUAGE"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testsupport::endWithTest(process);
    testsupport::skipLeakCheck(process);
    process.start(program, QStringList{QStringLiteral("--child")} + arguments);
    ChildResult result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.log = readFile(dataDir(dataHome.isEmpty() ? home : dataHome) + QStringLiteral("/qvn.log"));
    return result;
}

// The file as Qt writes the values.
inline QByteArray writtenByQt(const QString& path, const QVariantMap& values)
{
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.clear();
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            settings.setValue(value.key(), value.value());
    }
    return testsupport::fileContents(path);
}

// What a program of ours keeps: a remembered device, an instrument's saved settings, a few
// preferences. Its last line is "user\stoponfail=true".
inline QByteArray goodSettings(const QString& scratch)
{
    return writtenByQt(scratch, {{QStringLiteral("lastUsedDevice"),
                                  QStringLiteral("<?xml version=\"1.0\"?>\n<connectionParameters>\n <connectionParametersUnix "
                                                 "serverName=\"tarvosim-7\"/>\n</connectionParameters>\n")},
                                 {QStringLiteral("lastUsedDeviceIdn"), QStringLiteral("QVN,TarvoP7,7,4.2\n")},
                                 {QStringLiteral("paths/datadir"), QStringLiteral("/data")},
                                 {QStringLiteral("savedConfiguration/instruments/QVN_2CTarvoP7_2C7_2C4.2"), QStringLiteral("0a0b")},
                                 {QStringLiteral("settings/user/stoponfail"), true}});
}

// Index of the first log line that contains `text`, -1 if none.
inline int lineOf(const QStringList& lines, const QString& text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

// The test's home: its log, its settings file and others of the test's own. A test object
// derives from it (after QObject).
class TestHome
{
public:
    explicit TestHome(const QString& home) : home(home) {}

protected:
    // The log lines written since the previous call.
    QStringList newLogLines()
    {
        const QStringList lines = readFile(dataDir(home) + QStringLiteral("/qvn.log")).split(QLatin1Char('\n'));
        const QStringList fresh = lines.mid(logMark);
        logMark = int(lines.size()) - 1;
        return fresh;
    }

    void writeSetting(const QString& key, const QVariant& value)
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(orgName),
                           QString::fromLatin1(appName));
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        // Settings without a key are no file, as the program leaves them: a file of no bytes is
        // what a crash leaves.
        if (settings.allKeys().isEmpty())
            QFile::remove(settings.fileName());
    }

    // A settings file of the test's own, under a new application name: for the proxies made after.
    QString freshSettingsFile(const QString& stem)
    {
        static int number = 0;
        const QString name = QStringLiteral("%1%2").arg(stem).arg(++number);
        QCoreApplication::setApplicationName(name);
        const QString folder = home + QStringLiteral("/config/") + QLatin1String(orgName);
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name + QStringLiteral(".ini");
    }

    // The same holding the bytes, and the log read up to here.
    QString freshSettingsFile(const QString& stem, const QByteArray& content)
    {
        const QString path = freshSettingsFile(stem);
        if (!testsupport::writeFileContents(path, content))
            return QString();
        newLogLines();
        return path;
    }

    QString home;
    int logMark = 0;
};

// The test program's main: a child's part when "--child" comes first, else the tests, with the
// settings and the log of the run in a fresh folder, never in the user's own.
template <typename Test>
int runTests(int argc, char** argv, int (*runChild)(int, char**))
{
    // No display needed, also for the children.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    // The homes of the test and its children in memory where the system has a folder for that:
    // every settings write is synced to the disk, which a disk busy with other work holds for
    // seconds, and nothing here looks at the disk.
    if (!qEnvironmentVariableIsSet("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isDir())
        qputenv("TMPDIR", "/dev/shm");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char* folder : {"config", "data", "cache", "runtime"})
        QDir(home.path()).mkdir(QString::fromLatin1(folder));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    qputenv("LC_ALL", "en_US.UTF-8");
    qunsetenv("LANGUAGE");
    Test test(home.path());
    return QTest::qExec(&test, argc, argv);
}

} // namespace applicationtest
