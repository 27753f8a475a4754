// Programs a test starts end with the test, however it ends, and hold none of its files: a copy of
// this program plays the test, holds a file open as a calling script would, starts a program and
// a script that starts another, and is killed.
#include "gui/common/tests/helperprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString sleeper = QStringLiteral("/bin/sleep");
// Starts a program in the background, tells its process id and waits for it.
const QString script = QStringLiteral("sleep 600 & echo $!; wait");

// The first line of a process's output; empty when it ends or says nothing within the time.
QByteArray firstLine(QProcess& process)
{
    if (!QTest::qWaitFor([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; }, 60000))
        return QByteArray();
    return process.readLine().trimmed();
}

// "--hold FILE": opens FILE without closing it on exec, starts a program and a script, prints
// the process ids of the program and of the script's own program, and waits to be killed.
int hold(const QString& file)
{
    if (::open(QFile::encodeName(file).constData(), O_RDONLY) < 0)
        return 3;
    QProcess program;
    testsupport::endWithTest(program);
    program.start(sleeper, {QStringLiteral("600")});
    QProcess tree;
    testsupport::startTree(tree, QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
    const QByteArray inTree = firstLine(tree);
    if (!program.waitForStarted(30000) || inTree.isEmpty())
        return 4;
    std::printf("%lld %s\n", static_cast<long long>(program.processId()), inTree.constData());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

class TestHelperProcess : public QObject
{
    Q_OBJECT

private slots:
    void endWithTheKilledTest()
    {
        QTemporaryDir folder;
        const QString held = folder.filePath(QStringLiteral("script.lock"));
        QFile lock(held);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();

        QProcess test;
        testsupport::endWithTest(test);
        test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), held});
        const QList<QByteArray> ids = firstLine(test).split(' ');
        QVERIFY2(ids.size() == 2, qPrintable(QStringLiteral("the test ended with %1").arg(test.exitCode())));
        const qint64 program = ids.at(0).toLongLong();
        const qint64 inTree = ids.at(1).toLongLong();
        const auto cleanup = qScopeGuard([&] {
            for (const qint64 pid : {program, inTree})
                if (pid > 0 && !testsupport::ended(pid))
                    ::kill(pid_t(pid), SIGKILL);
        });
        QStringList files;
        for (const qint64 pid : {program, inTree}) {
            // The script's shell tells the id before its child has become the program.
            QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName(),
                                      QStringLiteral("sleep"), 60000);
            files << testsupport::openFiles(pid);
        }
        QVERIFY(!files.isEmpty());

        ::kill(pid_t(test.processId()), SIGKILL);
        QVERIFY(test.waitForFinished(30000));
        for (const qint64 pid : {program, inTree}) {
            const bool gone = QTest::qWaitFor([pid] { return testsupport::ended(pid); }, 30000);
            QVERIFY2(gone && !files.contains(held),
                     qPrintable(QStringLiteral("%1 %2; open files: %3").arg(pid).arg(gone ? "ended" : "outlived its test", files.join(' '))));
        }
    }

    // While the test runs on, a script is ended with what it started.
    void endTreeEndsTheScriptsPrograms()
    {
        QProcess tree;
        testsupport::startTree(tree, QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
        const qint64 inTree = firstLine(tree).toLongLong();
        QVERIFY(inTree > 0);
        const auto cleanup = qScopeGuard([inTree] {
            if (!testsupport::ended(inTree))
                ::kill(pid_t(inTree), SIGKILL);
        });
        testsupport::endTree(tree);
        QCOMPARE(tree.state(), QProcess::NotRunning);
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::ended(inTree), 60000);
    }

    // A script's exit code is the test's to judge.
    void treeEndsWithTheScriptsExitCode()
    {
        QProcess tree;
        testsupport::startTree(tree, QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("exit 7")});
        QVERIFY(tree.waitForFinished(30000));
        QCOMPARE(tree.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tree.exitCode(), 7);
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().value(1) == QLatin1String("--hold"))
        return hold(QCoreApplication::arguments().value(2));
    TestHelperProcess test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_helperprocess.moc"
