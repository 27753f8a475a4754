#include "didarad/src/terminationrequests.h"

#include "didarad/src/mainwindow.h"
#include "gui/common/src/logger.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace didarad {

namespace {

const int requestSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal handler writes each signal it takes as part of the request to the first, the GUI
// thread reads them from the second. Neither goes to the programs the window starts.
int terminationSockets[2] = {-1, -1};

// When the first request came, by the monotonic clock in ns; 0 before it. Each thread may take a
// signal: the handler can run in several at once.
std::atomic<std::int64_t> firstRequestAt{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "used in a signal handler");

bool installed = false;
struct sigaction formerActions[std::size(requestSignals)] = {};
QPointer<QSocketNotifier> notifier;
// The GUI thread has read the first request.
bool requestTaken = false;

std::int64_t monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Only calls that are safe in a signal handler.
void onTerminationRequest(int signalNumber)
{
    const int savedErrno = errno;
    // Never 0, which stands for no request yet.
    const std::int64_t now = monotonicNs() | 1;
    std::int64_t first = 0;
    const bool again = !firstRequestAt.compare_exchange_strong(first, now) && signalNumber != SIGHUP
        && now - first >= std::int64_t(requestsTogetherMs) * 1000000;
    if (again) {
        // The first request waits at most for the instrument; whoever asks again does not want
        // to wait.
        static const char text[] = "second termination request: ending at once\n";
        [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, text, sizeof text - 1);
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(terminationSockets[0], &byte, 1);
    errno = savedErrno;
}

QString signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

void log(const QString& line)
{
    gui::common::Logger::instance()->log(gui::common::Info, line);
}

void closeSockets()
{
    delete notifier.data();
    for (int& socket : terminationSockets) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
}

// In the GUI thread, from wherever its event loop runs (a restore's wait, a box).
void readRequests(MainWindow& window)
{
    char numbers[16];
    ssize_t count = 0;
    bool first = false;
    while ((count = ::read(terminationSockets[1], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const QString name = signalName(numbers[i]);
            if (requestTaken) {
                log(QStringLiteral("%1 taken as part of the termination request").arg(name));
                continue;
            }
            requestTaken = true;
            first = true;
            log(QStringLiteral("termination requested (%1); signals within %2 ms of it and SIGHUP are part of this "
                               "request")
                    .arg(name)
                    .arg(requestsTogetherMs));
        }
    }
    if (!first)
        return;
    // The handler took its time before this thread read it: when this timer fires, the moment
    // has passed for the handler too.
    QTimer::singleShot(requestsTogetherMs, Qt::PreciseTimer, notifier.data(),
                       [] { log(QStringLiteral("a further SIGTERM or SIGINT ends the program at once")); });
    window.closeUnattended();
}

} // namespace

void closeOnTerminationRequests(MainWindow& window)
{
    closeSockets();
    requestTaken = false;
    firstRequestAt = 0;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, terminationSockets) != 0) {
        log(QStringLiteral("termination requests end the program at once: no socket pair: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        endTerminationRequests();
        return;
    }
    notifier = new QSocketNotifier(terminationSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] { readRequests(window); });
    if (installed)
        return;
    struct sigaction action = {};
    action.sa_handler = onTerminationRequest;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : requestSignals)
        sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(requestSignals); ++i)
        sigaction(requestSignals[i], &action, &formerActions[i]);
    installed = true;
}

void endTerminationRequests()
{
    if (installed) {
        for (size_t i = 0; i < std::size(requestSignals); ++i)
            sigaction(requestSignals[i], &formerActions[i], nullptr);
        installed = false;
    }
    closeSockets();
}

} // namespace didarad
