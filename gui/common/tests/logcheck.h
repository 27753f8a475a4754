#pragma once

#include "gui/common/src/logger.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Sends the log file of a test program to a temporary folder, not into the folder it runs in.
// Hold one as a member of the test object.
class TemporaryLog
{
public:
    TemporaryLog() { gui::common::Logger::setLogDirectory(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};

// The messages of the lines a spy on Logger::logMessageAdded caught at `level` ("Warning",
// "Debug", ...), without their time and level.
inline QStringList loggedMessages(const QSignalSpy& spy, const QString& level)
{
    const QString marker = QStringLiteral("] [%1] ").arg(level);
    QStringList messages;
    for (const QList<QVariant>& line : spy) {
        const QString text = line.at(0).toString();
        const qsizetype at = text.indexOf(marker);
        if (at >= 0)
            messages.append(text.mid(at + marker.size()));
    }
    return messages;
}

} // namespace testsupport
