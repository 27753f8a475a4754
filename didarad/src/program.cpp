#include "didarad/src/program.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "didarad/src/terminationrequests.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/guiapplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <exception>

namespace didarad {

int runProgram(int& argc, char** argv, const std::function<void(MainWindow&)>& started)
{
    using gui::common::Logger;
    // First of all: whatever the start does when the session ends, it ends in order.
    takeTerminationRequests();
    try {
        const gui::common::ApplicationInfo applicationInfo = didarad::applicationInfo();
        gui::controller::GuiApplication::setLocaleEnvironment(argc, argv, applicationInfo);
        gui::controller::GuiApplication application(argc, argv, applicationInfo);
        application.applyLanguageOption(QCoreApplication::arguments());
        int result = 0;
        {
            MainWindow window;
            window.move(0, 0);
            window.show();
            // A form that cannot be loaded has been reported by the loader; the empty window runs.
            window.setupUi(QStringLiteral("dialogs/maindialog.ui"));
            closeOnTerminationRequests(window);
            if (started)
                QTimer::singleShot(0, &window, [&window, &started] { started(window); });
            result = runEventLoop(window);
            // The handler stays to the end: a SIGHUP that comes while the program ends after a
            // request is part of it, as before.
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

int runEventLoop(MainWindow& window)
{
    const QMetaObject::Connection end =
        QObject::connect(&window, &MainWindow::closed, &window, [] { QCoreApplication::exit(0); });
    const int result = QApplication::exec();
    QObject::disconnect(end);
    return result;
}

} // namespace didarad
