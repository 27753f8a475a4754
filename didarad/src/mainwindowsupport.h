#pragma once

// Helpers of the main window's source files.

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/guiapplication.h"

#include <QString>
#include <exception>

namespace didarad::mainwindow {

inline const QString configModelName = QStringLiteral("didaradConfig");
inline const QString testModelName = QStringLiteral("didaradTest");
inline const QString rangesModelName = QStringLiteral("rangesModel");
inline const QString dataDirKey = QStringLiteral("paths/datadir");

inline gui::controller::GuiApplication& application()
{
    gui::controller::GuiApplication* app = gui::controller::GuiApplication::instance();
    if (!app)
        THROW_ERROR("no application object");
    return *app;
}

inline void log(int level, const QString& message)
{
    gui::common::Logger::instance()->log(level, message);
}

// An error's whole text for a log line; a box names what happened in the operator's words.
inline QString textOf(const std::exception& error)
{
    return QString::fromUtf8(error.what()).trimmed();
}

using base::shownText;

} // namespace didarad::mainwindow
