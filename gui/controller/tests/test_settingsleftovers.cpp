// What killed writes of the settings file leave beside it goes at the next start, and nothing
// else does: the replacements are named by Qt's own generator in a child of this test that writes
// as QSettings does (under the lock file) and is killed there; a person's copies of the file,
// named as Qt might name one, stay, also those made right beside a killed write, as does what a
// write that runs holds.
#include "gui/controller/src/settingsleftovers.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/common/tests/logcheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// "lower", "upper" or "mixed": the letters Qt chose.
QString letterCase(const QString& letters)
{
    if (letters == letters.toLower())
        return QStringLiteral("lower");
    if (letters == letters.toUpper())
        return QStringLiteral("upper");
    return QStringLiteral("mixed");
}

// "--child write <file> <case>": writes as QSettings does: takes the lock of the writes, then
// makes the replacement of the file and fills it, named by Qt's own generator as a QSaveFile names
// it when it puts it in the file's place (or where the system makes no unnamed files), once one of
// that letter case came; says "writing <replacement>" and waits until its input ends (then both
// go) or it is killed.
// "--child lock <file>": holds the lock file, says "locked", and waits likewise.
void waitForTheEnd()
{
    while (std::getchar() != EOF) {
    }
}

int runChild(const QByteArray& scenario, const QString& path, const QString& wanted)
{
    if (scenario == "lock") {
        QLockFile lock(path);
        if (!lock.lock())
            return 3;
        std::printf("locked\n");
        std::fflush(stdout);
        waitForTheEnd();
        return 0;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.lock())
        return 3;
    const QString name = QFileInfo(path).fileName();
    // One name in 64 is of upper case letters only.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        if (!file.open())
            return 4;
        // Filled before it has a name where the system makes files without one, and in part: a
        // kill can come before the end where it is named from the start.
        file.write("[paths]\ndatadir=/half");
        file.flush();
        ::fdatasync(file.handle());
        // A name on disk, as Qt gives it to a file it made without one.
        const QString replacement = QFileInfo(file.fileName()).fileName();
        if (letterCase(replacement.mid(name.size() + 1)) != wanted)
            continue;
        std::printf("writing %s\n", qPrintable(replacement));
        std::fflush(stdout);
        waitForTheEnd();
        return 0;
    }
    return 5;
}

// A child of this test as runChild describes it.
class Writer
{
public:
    // What it said once ready.
    QString start(const QStringList& arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testsupport::endWithTest(m_process);
        testsupport::skipLeakCheck(m_process);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
        QByteArray said;
        while (!said.contains('\n') && m_process.waitForReadyRead(60000))
            said += m_process.readAll();
        return QString::fromLocal8Bit(said).trimmed();
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(60000);
    }
    bool letGo()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitCode() == 0;
    }
    ~Writer()
    {
        m_process.kill();
        m_process.waitForFinished(60000);
    }

private:
    QProcess m_process;
};

const QByteArray settings("[paths]\ndatadir=/x\n");
// What a person kept of the file some time before.
const QByteArray older("[paths]\ndatadir=/before\n");
const QByteArray edited("[paths]\ndatadir=/edited\n");

} // namespace

class TestSettingsLeftovers : public QObject
{
    Q_OBJECT

    testsupport::TemporaryLog m_log;

private slots:
    // Beside the settings file "Didarad.ini", in this order (' '-separated):
    //   write:<case>  a child takes the lock of the writes and writes into a replacement of Qt's
    //                 naming with letters of that case ("mixed", "lower", "upper")
    //   other:<case>  the same for the file "Other.ini"
    //   lock[:<suffix>]  a child holds "Didarad.ini.lock", or the lock file of that suffix
    //   kill          the child is killed
    //   takeover      another writer takes the lock and lets it go, as its next write does
    //   copy:<name>   a person copies the file as it is to "Didarad.ini.<name>"
    //   older:<name>  a person puts a copy of an older version there
    //   kept:<name>   the same, with the times of its original kept (written an hour before)
    //   rename:<from>:<to>  a person renames "Didarad.ini.<from>" to "Didarad.ini.<to>"
    //   edit          a person edits the file
    // Then the program starts. Gone: what it removed, by name after "Didarad.ini" (the child's
    // replacement as "replacement"); everything else stays.
    void leftovers_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("gone");
        // row                                                   steps                                  gone
        QTest::newRow("replacement, killed")                     << "write:mixed kill"                  << "replacement .lock";
        QTest::newRow("replacement in lower case, killed")       << "write:lower kill"                  << "replacement .lock";
        QTest::newRow("replacement in upper case, killed")       << "write:upper kill"                  << "replacement .lock";
        QTest::newRow("replacement, running")                    << "write:mixed"                       << "";
        QTest::newRow("replacement, lock taken over")            << "write:mixed kill takeover"         << "";
        QTest::newRow("another file's replacement")              << "other:mixed kill"                  << "";
        QTest::newRow("a person's copy")                         << "copy:Backup"                       << "";
        QTest::newRow("a person's copy in lower case")           << "copy:backup"                       << "";
        QTest::newRow("a person's copy in capitals")             << "copy:BACKUP"                       << "";
        QTest::newRow("a person's copy, then a killed write")    << "copy:OldOne write:mixed kill"      << "replacement .lock";
        QTest::newRow("lock of a killed write")                  << "lock kill"                         << ".lock";
        QTest::newRow("lock of a running write")                 << "lock"                              << "";
        QTest::newRow("lock remover, killed")                    << "lock:.lock.rmlock kill"            << ".lock.rmlock";
        QTest::newRow("lock remover, running")                   << "lock:.lock.rmlock"                 << "";
        QTest::newRow("remover of a remover, killed")            << "lock:.lock.rmlock.rmlock kill"     << ".lock.rmlock.rmlock";
        // A person's copies made right beside a killed write's lock: what the write made is its
        // first file since the lock, made anew, with bytes of its own, the file as it found it.
        QTest::newRow("a copy after a killed write")             << "lock kill copy:Backup"             << ".lock";
        QTest::newRow("a copy after a killed write, then the file edited") << "lock kill copy:Backup edit" << ".lock";
        QTest::newRow("an older copy with its times, after a killed write") << "lock kill kept:Backup" << ".lock";
        QTest::newRow("an older copy renamed after a killed write") << "older:Saved lock kill rename:Saved:Backup" << ".lock";
        QTest::newRow("a copy from before a killed write, written again after it") << "older:Backup lock kill older:Backup"
                                                                                  << ".lock";
        QTest::newRow("copies after a killed write's replacement") << "write:mixed kill copy:Backup older:Former kept:OldOne"
                                                                 << "replacement .lock";
    }

    void leftovers()
    {
        QFETCH(QString, steps);
        QFETCH(QString, gone);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Didarad.ini"));
        QVERIFY(testsupport::writeFileContents(path, settings));
        const auto beside = [&path](const QString& name) { return path + QLatin1Char('.') + name; };
        QByteArray contents = settings;
        QString replacement;
        Writer writer;
        for (const QString& step : steps.split(QLatin1Char(' '))) {
            const QString kind = step.section(QLatin1Char(':'), 0, 0);
            const QString argument = step.section(QLatin1Char(':'), 1);
            if (kind == QLatin1String("write") || kind == QLatin1String("other")) {
                const QString written = kind == QLatin1String("other") ? folder.filePath(QStringLiteral("Other.ini")) : path;
                const QString said = writer.start({QStringLiteral("write"), written, argument});
                QVERIFY2(said.startsWith(QLatin1String("writing ")), qPrintable(said));
                replacement = said.section(QLatin1Char(' '), 1);
                QCOMPARE(letterCase(replacement.right(6)), argument);
            } else if (kind == QLatin1String("lock")) {
                const QString lock = path + (argument.isEmpty() ? QStringLiteral(".lock") : argument);
                QCOMPARE(writer.start({QStringLiteral("lock"), lock}), QStringLiteral("locked"));
            } else if (kind == QLatin1String("kill")) {
                QVERIFY(writer.kill());
            } else if (kind == QLatin1String("takeover")) {
                QLockFile next(path + QStringLiteral(".lock"));
                QVERIFY(next.tryLock(0));
            } else if (kind == QLatin1String("copy")) {
                QVERIFY(testsupport::writeFileContents(beside(argument), testsupport::fileContents(path)));
            } else if (kind == QLatin1String("older") || kind == QLatin1String("kept")) {
                QFile file(beside(argument));
                QVERIFY(file.open(QIODevice::WriteOnly));
                QCOMPARE(file.write(older), older.size());
                QVERIFY(file.flush());
                if (kind == QLatin1String("kept"))
                    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
            } else if (kind == QLatin1String("rename")) {
                QVERIFY(QFile::rename(beside(argument.section(QLatin1Char(':'), 0, 0)),
                                      beside(argument.section(QLatin1Char(':'), 1))));
            } else if (kind == QLatin1String("edit")) {
                contents = edited;
                QVERIFY(testsupport::writeFileContents(path, contents));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
            }
        }
        QStringList removed;
        for (const QString& name : gone.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            removed << (name == QLatin1String("replacement") ? replacement : QFileInfo(path).fileName() + name);
        QStringList expected = testsupport::folderEntries(folder.path());
        for (const QString& name : std::as_const(removed))
            QVERIFY2(expected.removeOne(name), qPrintable(name));
        const testsupport::LogLines log;

        gui::controller::removeLeftoversOfKilledWrites(path);
        QCOMPARE(testsupport::folderEntries(folder.path()), expected);
        QCOMPARE(log.count(QStringLiteral("removed")), removed.size());
        for (const QString& name : std::as_const(removed))
            QCOMPARE(log.count(folder.filePath(name) + QLatin1Char('\'')), 1);
        QCOMPARE(testsupport::fileContents(path), contents);
        if (writer.running())
            QVERIFY(writer.letGo());
    }
};

int main(int argc, char** argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv[2], QString::fromLocal8Bit(argv[3]), QString());
    QCoreApplication app(argc, argv);
    TestSettingsLeftovers test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingsleftovers.moc"
