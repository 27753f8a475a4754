#pragma once

#include "gui/common/src/logger.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

// The lines the logger announces from now on, in whichever thread they are logged (the
// communication thread and the search log too), each kept as it is announced: the test reads
// them at once, also while it waits. A QSignalSpy on the logger would append in the logging
// thread to a list the test reads, and two threads logging at once would spoil it.
class LogLines
{
public:
    LogLines()
        : m_kept(std::make_shared<Kept>())
    {
        // The slot holds the list: a line announced while this goes still has a place to go.
        m_connection = QObject::connect(
            gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, gui::common::Logger::instance(),
            [kept = m_kept](const QString& line) {
                const QMutexLocker lock(&kept->mutex);
                kept->lines.append(line);
            },
            Qt::DirectConnection);
    }
    ~LogLines() { QObject::disconnect(m_connection); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Every line so far, in the order they were announced.
    QStringList lines() const
    {
        const QMutexLocker lock(&m_kept->mutex);
        return m_kept->lines;
    }
    // How many lines hold the part.
    int count(const QString& part) const { return int(lines().filter(part).size()); }
    // The first line that holds the part; empty when none does.
    QString first(const QString& part) const { return lines().filter(part).value(0); }

private:
    struct Kept
    {
        QMutex mutex;
        QStringList lines;
    };

    std::shared_ptr<Kept> m_kept;
    QMetaObject::Connection m_connection;
};

// The messages of the lines at `level` ("Warning", "Debug", ...), without their time and level.
inline QStringList loggedMessages(const QStringList& lines, const QString& level)
{
    const QString marker = QStringLiteral("] [%1] ").arg(level);
    QStringList messages;
    for (const QString& text : lines) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0)
            messages.append(text.mid(at + marker.size()));
    }
    return messages;
}

inline QStringList loggedMessages(const LogLines& log, const QString& level)
{
    return loggedMessages(log.lines(), level);
}

// Of the lines a spy on Logger::logMessageAdded caught, where only the test's own thread logs.
inline QStringList loggedMessages(const QSignalSpy& spy, const QString& level)
{
    QStringList lines;
    for (const QList<QVariant>& line : spy)
        lines.append(line.at(0).toString());
    return loggedMessages(lines, level);
}

} // namespace testsupport
