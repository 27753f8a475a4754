#pragma once

// The main window as main() builds it, for tests that run under the program's identity
// (QVN_GUITEST_MAIN_AS with didarad::applicationInfo()).

#include "didarad/src/mainwindow.h"
#include "gui/controller/src/guiapplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>
#include <memory>

namespace testsupport {

inline gui::controller::GuiApplication* app()
{
    return gui::controller::GuiApplication::instance();
}

inline void setSetting(const QString& key, const QVariant& value)
{
    app()->setSettingValue(key, value);
}

// The setting as the connector writes it, around one parameters element.
inline QString deviceSetting(const QString& element)
{
    return QStringLiteral("<!DOCTYPE device>\n<connectionParameters>\n %1\n</connectionParameters>\n").arg(element);
}

// The device the window reconnects at start; an empty element: none.
inline void rememberDevice(const QString& element, const QString& idn = QString())
{
    setSetting(QStringLiteral("lastUsedDevice"), element.isEmpty() ? QString() : deviceSetting(element));
    setSetting(QStringLiteral("lastUsedDeviceIdn"), idn);
}

// The title as the shown window carries it: "[*]" becomes "*" while the window is modified.
inline QString shownTitle(const QWidget& window)
{
    return window.windowHandle() ? window.windowHandle()->title() : QStringLiteral("<not shown>");
}

// Created, placed, shown and given its form as main() does; deleted with the objects it handed
// to deleteLater().
struct ShownWindow
{
    explicit ShownWindow(const QString& form = QStringLiteral("dialogs/maindialog.ui"))
    {
        window->move(0, 0);
        window->show();
        formLoaded = window->setupUi(form);
    }
    ~ShownWindow()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    didarad::MainWindow* operator->() const { return window.get(); }
    didarad::MainWindow& operator*() const { return *window; }

    std::unique_ptr<didarad::MainWindow> window = std::make_unique<didarad::MainWindow>();
    bool formLoaded = false;
};

} // namespace testsupport
