#include "didarad/src/terminationrequests.h"

#include "didarad/src/mainwindow.h"
#include "gui/common/src/logger.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace didarad {

namespace {

const int requestSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal handler writes to the first, the GUI thread reads from the second.
int terminationSockets[2] = {-1, -1};

volatile std::sig_atomic_t requested = 0;

void onTerminationRequest(int signalNumber)
{
    if (requested) {
        // The first request waits at most for the instrument; whoever asks again does not want
        // to wait. Only calls that are safe in a signal handler.
        static const char text[] = "second termination request: ending at once\n";
        [[maybe_unused]] const ssize_t told = ::write(STDERR_FILENO, text, sizeof text - 1);
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
        return;
    }
    requested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationSockets[0], &byte, 1);
}

} // namespace

void closeOnTerminationRequests(MainWindow& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationSockets[1], &byte, 1);
        notifier->setEnabled(false);
        gui::common::Logger::instance()->log(
            gui::common::Info, QStringLiteral("termination requested; a second request ends the program at once"));
        window.closeUnattended();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : requestSignals)
        sigaction(signalNumber, &action, nullptr);
}

void endTerminationRequests()
{
    for (const int signalNumber : requestSignals)
        std::signal(signalNumber, SIG_DFL);
}

} // namespace didarad
