#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/guiapplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes to the first, the GUI thread reads from the second.
int terminationSockets[2] = {-1, -1};

void onTerminationRequest(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(terminationSockets[0], &byte, 1);
}

// Ctrl+C in a terminal, the end of the session or a time limit closes the window as the operator
// does: a test's recording is closed and kept, the instrument's own configuration restored.
void closeOnTerminationRequest(didarad::MainWindow& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(terminationSockets[1], &byte, 1);
        gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("termination requested"));
        window.closeUnattended();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

void endTerminationRequests()
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signalNumber, SIG_DFL);
}

} // namespace

int main(int argc, char** argv)
{
    using gui::common::Logger;
    try {
        const gui::common::ApplicationInfo applicationInfo = didarad::applicationInfo();
        gui::controller::GuiApplication::setLocaleEnvironment(argc, argv, applicationInfo);
        gui::controller::GuiApplication application(argc, argv, applicationInfo);
        application.applyLanguageOption(QCoreApplication::arguments());
        int result = 0;
        {
            didarad::MainWindow window;
            window.move(0, 0);
            window.show();
            // A form that cannot be loaded has been reported by the loader; the empty window runs.
            window.setupUi(QStringLiteral("dialogs/maindialog.ui"));
            closeOnTerminationRequest(window);
            result = QApplication::exec();
            endTerminationRequests();
        }
        // Objects the window gave to deleteLater() go before the application object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return result;
    } catch (const std::exception& e) {
        Logger::instance()->log(gui::common::Fatal, QString::fromUtf8(e.what()).trimmed());
    } catch (...) {
        Logger::instance()->log(gui::common::Fatal, QStringLiteral("unknown exception caught"));
    }
    return 1;
}
