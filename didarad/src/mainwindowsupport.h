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

// An error's message for a box or a log line: without the source position it starts with.
inline QString textOf(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what()).trimmed();
    const qsizetype position = text.indexOf(QStringLiteral("): "));
    if (position > 0 && !text.left(position).contains(QLatin1Char(' ')))
        text.remove(0, position + 3);
    return text;
}

} // namespace didarad::mainwindow
