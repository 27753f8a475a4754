#include "tools/simulator/src/links.h"
#include "tools/simulator/src/options.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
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

    // Termination through the event loop, so that the links are closed and the pty link removed.
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe(signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGHUP, onSignal);
    }

    tarvosim::Simulator simulator(options);
    if (!simulator.start(error)) {
        std::fprintf(stderr, "tarvosim: %s\n", qPrintable(error));
        return 1;
    }
    return app.exec();
}
