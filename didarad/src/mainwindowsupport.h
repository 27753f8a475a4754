#pragma once

// Helpers of the main window's source files.

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/signalwait.h"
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

// A wait given up because the program ends: nothing failed, and the log has said so.
inline bool givenUp(const std::exception& error)
{
    return dynamic_cast<const gui::common::WaitGivenUp*>(&error) != nullptr;
}

// A settings key for any text, one key whatever the text holds: no group, no INI syntax, no
// character lost. Letters, digits, "." and "-" stay; every other byte of its UTF-8 becomes "_" and
// two hexadecimal digits.
inline QString settingsKeyFor(const QString& text)
{
    QString key;
    for (const char byte : text.toUtf8()) {
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '.'
            || byte == '-')
            key += QLatin1Char(byte);
        else
            key += QStringLiteral("_%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return key;
}

} // namespace didarad::mainwindow
