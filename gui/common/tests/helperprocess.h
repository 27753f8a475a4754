#pragma once

// Programs a test starts (the simulator, the program itself, a script) end with the test however
// it ends, also killed at a time limit, and inherit none of its open files but their standard
// channels: a helper left behind would hold a lock or a pipe of whatever started the test.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace helperdetail {

// In the child between fork and exec: only calls that are safe after forking a threaded process.
// The signal comes when the thread that started the child ends, in a test the main thread.
inline void tieToParent(pid_t parent, int signalNumber)
{
    ::prctl(PR_SET_PDEATHSIG, signalNumber);
    if (::getppid() != parent) // the test ended before the line above
        ::_exit(127);
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    rlimit limit{};
    const int last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 65536 ? int(limit.rlim_cur) : 65536;
    for (int fd = 3; fd < last; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace helperdetail

// For a program that starts no programs of its own that outlive it; set before start().
// `then` runs in the child after that, with the same care (limits, signals to ignore).
inline void endWithTest(QProcess& process, void (*then)() = nullptr)
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test, then] {
        helperdetail::tieToParent(test, SIGKILL);
        if (then)
            then();
    });
}

// For a helper of a sanitizer build whose end no test judges (it is killed, or its exit code goes
// unread): the leak check at its exit, about half the cost of its start and stop, would only slow
// a busy machine. Set before start().
inline void skipLeakCheck(QProcess& process)
{
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (options.endsWith(QLatin1String("detect_leaks=0")))
        return;
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       options.isEmpty() ? QStringLiteral("detect_leaks=0") : options + QStringLiteral(":detect_leaks=0"));
    process.setProcessEnvironment(environment);
}

// Starts a program that starts others (a script) in a process group of its own, under a shell that
// ends the whole group when the test ends; endTree() ends the group while the test runs on. Its
// standard input is /dev/null. A program that moves to another group (timeout(1) does) leaves
// this one.
inline void startTree(QProcess& process, const QString& program, const QStringList& arguments)
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test] {
        ::setpgid(0, 0);
        helperdetail::tieToParent(test, SIGTERM);
    });
    // A trapped signal ends "wait" at once; "kill 0" reaches the shell's own group.
    process.start(QStringLiteral("/bin/bash"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("trap 'kill -KILL 0' TERM; \"$@\" & wait \"$!\""), QStringLiteral("bash"),
                              program}
                      + arguments);
}

inline void endTree(QProcess& process)
{
    if (process.state() != QProcess::NotRunning) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
}

// The files a process holds open, as links from its /proc entry.
inline QStringList openFiles(qint64 pid)
{
    QStringList files;
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        files << QFile::symLinkTarget(folder.filePath(fd));
    return files;
}

// Gone, or a zombie that nobody has reaped yet.
inline bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.isEmpty() || text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace testsupport
