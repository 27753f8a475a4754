/*
 * Turns the command line into options, builds the simulator from them and runs the event loop
 * until a termination signal ends it. Signals travel through a pipe: the handler writes the
 * signal's number, and a notifier on the read end acts on it inside the event loop, where Qt calls
 * are allowed. Leaving the loop by quit() lets main() return, so the simulator's destructor runs.
 */
#include "tools/simulator/src/links.h"
#include "tools/simulator/src/options.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const char byte = char(number);
    // write() may be called in a signal handler, while Qt and stdio calls may not.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvosim"));

    tarvosim::Options options;
    QString error;
    switch (tarvosim::parseOptions(QCoreApplication::arguments(), options, error)) {
    case tarvosim::ParseResult::Help:
        std::fputs(qPrintable(tarvosim::helpText()), stdout);
        return 0;
    case tarvosim::ParseResult::Error:
        std::fprintf(stderr, "tarvosim: %s (see tarvosim --help)\n", qPrintable(error));
        return 2;
    case tarvosim::ParseResult::Run:
        break;
    }

    tarvosim::Simulator simulator(options);
    // Signals through the event loop: termination, so that the links are closed and the pty link
    // removed; SIGUSR1, a broken link at a moment the caller chooses.
    std::signal(SIGPIPE, SIG_IGN);
    // The handlers go in once the pipe exists; if pipe() fails, these four signals keep the action
    // they had.
    if (::pipe(signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&simulator] {
            char byte = 0;
            if (::read(signalPipe[0], &byte, 1) == 1 && byte == SIGUSR1)
                simulator.dropConnection();
            else
                QCoreApplication::quit();
        });
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGHUP, onSignal);
        std::signal(SIGUSR1, onSignal);
    }

    // The handlers are already in place here, so a signal during start() waits in the pipe for the
    // event loop.
    if (!simulator.start(error)) {
        std::fprintf(stderr, "tarvosim: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
