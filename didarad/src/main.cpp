#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "didarad/src/terminationrequests.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/guiapplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <exception>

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
            didarad::closeOnTerminationRequests(window);
            result = QApplication::exec();
            didarad::endTerminationRequests();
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
