// What killed writes of the settings file leave beside it goes at the next start, and nothing
// else does: the replacements are named by Qt's own generator in a child of this test that writes
// as QSettings does (under the lock file) and is killed there; a person's copies of the file,
// named as Qt might name one, stay, as does what a write that runs holds.
#include "gui/controller/src/settingsleftovers.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/common/tests/logcheck.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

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

// "--child write <file> <case>": holds a replacement of the file named by Qt's own generator, as a
// QSaveFile names it when it puts it in the file's place (or where the system makes no unnamed
// files), once one of that letter case came, and the lock of the writes, taken before the
// replacement is filled, as QSettings takes it before it writes; says "writing <replacement>" and
// waits until its input ends (then the replacement goes) or it is killed.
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
    const QString name = QFileInfo(path).fileName();
    // One name in 64 is of upper case letters only.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        if (!file.open())
            return 4;
        // A name on disk, as Qt gives it to a file it made without one.
        const QString replacement = QFileInfo(file.fileName()).fileName();
        if (letterCase(replacement.mid(name.size() + 1)) != wanted)
            continue;
        QLockFile lock(path + QStringLiteral(".lock"));
        if (!lock.lock())
            return 3;
        file.write("[paths]\ndatadir=/half");
        file.flush();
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

} // namespace

class TestSettingsLeftovers : public QObject
{
    Q_OBJECT

    testsupport::TemporaryLog m_log;

private slots:
    // The leftover looked at is made as the row says: by a child writing the file, under its lock,
    // into a replacement of Qt's naming ("write": killed or running); by a person ("copy", named
    // "<file>.<name>"); as a lock file or a lock's remover held by a child (killed or running).
    // "then" does the second thing after the first; a killed write's lock "taken over" is taken
    // and let go of by another writer before the start, as its next write does.
    void leftovers_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("name"); // a replacement's letter case, a copy's name, a lock file's suffix
        QTest::addColumn<bool>("removed");
        // row                                          made                               name         removed
        QTest::newRow("replacement, killed")            << "killed write"                 << "mixed"   << true;
        QTest::newRow("replacement in lower case, killed") << "killed write"              << "lower"   << true;
        QTest::newRow("replacement in upper case, killed") << "killed write"              << "upper"   << true;
        QTest::newRow("replacement, running")           << "running write"                << "mixed"   << false;
        QTest::newRow("replacement, lock taken over")   << "killed write, lock taken over" << "mixed"  << false;
        QTest::newRow("another file's replacement")     << "killed write of another file" << "mixed"   << false;
        QTest::newRow("a person's copy")                << "copy"                         << "Backup"  << false;
        QTest::newRow("a person's copy in lower case")  << "copy"                         << "backup"  << false;
        QTest::newRow("a person's copy in capitals")    << "copy"                         << "BACKUP"  << false;
        QTest::newRow("a person's copy, then a killed write") << "copy, then killed write" << "OldOne" << false;
        QTest::newRow("lock of a killed write")         << "killed lock"                  << ".lock"   << true;
        QTest::newRow("lock of a running write")        << "running lock"                 << ".lock"   << false;
        QTest::newRow("lock remover, killed")           << "killed lock"                  << ".lock.rmlock" << true;
        QTest::newRow("lock remover, running")          << "running lock"                 << ".lock.rmlock" << false;
        QTest::newRow("remover of a remover, killed")   << "killed lock"                  << ".lock.rmlock.rmlock" << true;
    }

    void leftovers()
    {
        QFETCH(QString, made);
        QFETCH(QString, name);
        QFETCH(bool, removed);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Didarad.ini"));
        const QByteArray settings("[paths]\ndatadir=/x\n");
        QVERIFY(testsupport::writeFileContents(path, settings));
        QString leftover;
        if (made.startsWith(QLatin1String("copy"))) {
            leftover = path + QLatin1Char('.') + name;
            QVERIFY(testsupport::writeFileContents(leftover, settings));
        }
        // What goes besides the leftover looked at: the replacement and the lock of a killed write.
        QStringList alsoGone;
        Writer writer;
        if (made.contains(QLatin1String("write"))) {
            const QString written = made.endsWith(QLatin1String("another file")) ? folder.filePath(QStringLiteral("Other.ini")) : path;
            const QString wanted = leftover.isEmpty() ? name : QStringLiteral("mixed");
            const QString said = writer.start({QStringLiteral("write"), written, wanted});
            QVERIFY2(said.startsWith(QLatin1String("writing ")), qPrintable(said));
            const QString replacement = folder.filePath(said.section(QLatin1Char(' '), 1));
            QCOMPARE(letterCase(replacement.right(6)), wanted);
            if (leftover.isEmpty())
                leftover = replacement;
            if (made.contains(QLatin1String("killed")))
                QVERIFY(writer.kill());
            if (made == QLatin1String("copy, then killed write"))
                alsoGone << replacement << path + QStringLiteral(".lock");
        }
        if (made.endsWith(QLatin1String("lock taken over"))) {
            QLockFile next(path + QStringLiteral(".lock"));
            QVERIFY(next.tryLock(0));
        }
        if (made.endsWith(QLatin1String(" lock"))) {
            leftover = path + name;
            QCOMPARE(writer.start({QStringLiteral("lock"), leftover}), QStringLiteral("locked"));
            if (made.startsWith(QLatin1String("killed")))
                QVERIFY(writer.kill());
        }
        if (removed && made.contains(QLatin1String("write")))
            alsoGone << path + QStringLiteral(".lock");
        QStringList expected = testsupport::folderEntries(folder.path());
        if (removed)
            expected.removeOne(QFileInfo(leftover).fileName());
        for (const QString& gone : std::as_const(alsoGone))
            expected.removeOne(QFileInfo(gone).fileName());
        const testsupport::LogLines log;

        gui::controller::removeLeftoversOfKilledWrites(path);
        QCOMPARE(QFileInfo::exists(leftover), !removed);
        QCOMPARE(log.count(leftover), removed ? 1 : 0);
        QCOMPARE(testsupport::fileContents(path), settings);
        QCOMPARE(testsupport::folderEntries(folder.path()), expected);
        if (made.startsWith(QLatin1String("running")))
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
