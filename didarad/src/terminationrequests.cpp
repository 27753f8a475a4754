#include "didarad/src/terminationrequests.h"

#include "didarad/src/mainwindow.h"
#include "gui/common/src/atomicfile.h"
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
#include <pthread.h>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace didarad {

namespace {

using gui::common::Logger;

const int requestSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t signalCount = std::size(requestSignals);

// What the handler sends the GUI thread for each signal it takes as part of a request: whether
// the signal began the request, whether the log took the line (it may not have begun yet), then
// the line.
constexpr char beganRequest = 'F';
constexpr char partOfRequest = 'P';
constexpr char lineWritten = 'W';
constexpr char lineNotWritten = 'N';
constexpr std::size_t datagramHead = 2;
constexpr std::size_t datagramSize = 256;

// The termination requests of the process. The handler reads only what is atomic or was written
// before it was installed; the rest belongs to the GUI thread.
struct TerminationRequests
{
    // The handler writes to the first, the GUI thread reads from the second. Made once per
    // process, so that no signal meets a descriptor closed or reused meanwhile; neither goes to
    // the programs the window starts.
    int sockets[2] = {-1, -1};
    // When the first request came, by the monotonic clock in ns; 0 before it. Each thread may
    // take a signal: the handler can run in several at once.
    std::atomic<std::int64_t> firstRequestAt{0};
    // The handler's log texts per signal, in the order of requestSignals.
    char beganTexts[signalCount][128] = {};
    char partTexts[signalCount][64] = {};
    char againTexts[signalCount][96] = {};
    bool installed = false;
    struct sigaction formerActions[signalCount] = {};

    // The window that the requests close, and whether it has taken one.
    QPointer<QSocketNotifier> notifier;
    bool requestTaken = false;
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "used in a signal handler");

TerminationRequests requests;

std::int64_t monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::size_t signalIndex(int signalNumber)
{
    for (std::size_t i = 0; i < signalCount; ++i)
        if (requestSignals[i] == signalNumber)
            return i;
    return 0;
}

// Only calls that are safe in a signal handler. The log line is written as the signal comes,
// whatever the GUI thread is busy with.
void onTerminationRequest(int signalNumber)
{
    const int savedErrno = errno;
    const std::size_t index = signalIndex(signalNumber);
    // Never 0, which stands for no request yet.
    const std::int64_t now = monotonicNs() | 1;
    std::int64_t first = 0;
    const bool began = requests.firstRequestAt.compare_exchange_strong(first, now);
    const bool again = !began && signalNumber != SIGHUP && now - first >= std::int64_t(requestsTogetherMs) * 1000000;
    char datagram[datagramSize];
    if (again) {
        // The first request waits at most for the instrument; whoever asks again does not want
        // to wait. A file being written would stay half written.
        gui::common::removeTemporariesBeingWritten();
        const std::size_t length =
            Logger::formatInSignalHandler(datagram, sizeof datagram, gui::common::Warning, requests.againTexts[index]);
        Logger::writeInSignalHandler(datagram, length);
        static const char text[] = "second termination request: ending at once\n";
        [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, text, sizeof text - 1);
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    datagram[0] = began ? beganRequest : partOfRequest;
    const std::size_t length = Logger::formatInSignalHandler(
        datagram + datagramHead, sizeof datagram - datagramHead, gui::common::Info,
        began ? requests.beganTexts[index] : requests.partTexts[index]);
    datagram[1] = Logger::writeInSignalHandler(datagram + datagramHead, length) ? lineWritten : lineNotWritten;
    [[maybe_unused]] const ssize_t sent =
        ::send(requests.sockets[0], datagram, length + datagramHead, MSG_DONTWAIT | MSG_NOSIGNAL);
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
    Logger::instance()->log(gui::common::Info, line);
}

void copyText(char* target, std::size_t size, const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    std::strncpy(target, bytes.constData(), size - 1);
    target[size - 1] = 0;
}

void prepareTexts()
{
    for (std::size_t i = 0; i < signalCount; ++i) {
        const QString name = signalName(requestSignals[i]);
        copyText(requests.beganTexts[i], sizeof requests.beganTexts[i],
                 QStringLiteral("termination requested (%1); signals within %2 ms of it and SIGHUP are part of this request")
                     .arg(name)
                     .arg(requestsTogetherMs));
        copyText(requests.partTexts[i], sizeof requests.partTexts[i],
                 QStringLiteral("%1 taken as part of the termination request").arg(name));
        copyText(requests.againTexts[i], sizeof requests.againTexts[i],
                 QStringLiteral("termination requested again (%1): the program ends at once").arg(name));
    }
}

// Tells the listeners of the log of the lines the handler wrote; true when one of them began a
// request.
bool takeRequests(bool* any = nullptr)
{
    char datagram[datagramSize];
    ssize_t length = 0;
    bool began = false;
    while ((length = ::recv(requests.sockets[1], datagram, sizeof datagram, MSG_DONTWAIT)) > ssize_t(datagramHead)) {
        began = began || datagram[0] == beganRequest;
        if (any)
            *any = true;
        // Without the line feed.
        const QString line = QString::fromLatin1(datagram + datagramHead, length - datagramHead - 1);
        if (datagram[1] == lineWritten)
            Logger::instance()->announce(line);
        else
            // Came before the log began: written now, without the time the handler gave it.
            Logger::instance()->log(gui::common::Info, line.section(QStringLiteral("] "), 2));
    }
    return began;
}

// In the GUI thread, from wherever its event loop runs (a restore's wait, a box).
void readRequests(MainWindow& window)
{
    bool any = false;
    const bool began = takeRequests(&any);
    if (!any)
        return;
    requests.requestTaken = true;
    if (began) {
        // The handler took its time before this thread read it: when this timer fires, the
        // moment has passed for the handler too.
        QTimer::singleShot(requestsTogetherMs, Qt::PreciseTimer, requests.notifier.data(),
                           [] { log(QStringLiteral("a further SIGTERM or SIGINT ends the program at once")); });
    }
    window.closeUnattended();
}

} // namespace

bool takeTerminationRequests()
{
    if (requests.installed)
        return true;
    if (requests.sockets[0] < 0) {
        prepareTexts();
        if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, requests.sockets) != 0) {
            requests.sockets[0] = requests.sockets[1] = -1;
            log(QStringLiteral("termination requests end the program at once: no socket pair: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    struct sigaction action = {};
    action.sa_handler = onTerminationRequest;
    sigemptyset(&action.sa_mask);
    sigset_t taken;
    sigemptyset(&taken);
    for (const int signalNumber : requestSignals) {
        sigaddset(&action.sa_mask, signalNumber);
        sigaddset(&taken, signalNumber);
    }
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < signalCount; ++i)
        sigaction(requestSignals[i], &action, &requests.formerActions[i]);
    requests.installed = true;
    // A program started with them blocked would never hear them; one that came meanwhile is taken now.
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    return true;
}

void closeOnTerminationRequests(MainWindow& window)
{
    delete requests.notifier.data();
    // What came after the request the former window took is part of that request. A request
    // that came while no window took any is this window's.
    if (requests.requestTaken) {
        takeRequests();
        requests.firstRequestAt = 0;
        requests.requestTaken = false;
    }
    if (!takeTerminationRequests()) {
        endTerminationRequests();
        return;
    }
    requests.notifier = new QSocketNotifier(requests.sockets[1], QSocketNotifier::Read, &window);
    QObject::connect(requests.notifier, &QSocketNotifier::activated, &window, [&window] { readRequests(window); });
}

void endTerminationRequests()
{
    if (requests.installed) {
        for (std::size_t i = 0; i < signalCount; ++i)
            sigaction(requestSignals[i], &requests.formerActions[i], nullptr);
        requests.installed = false;
    }
    delete requests.notifier.data();
}

} // namespace didarad
