#pragma once

#include "gui/common/src/enumnametable.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>

namespace gui::common {

// Severity of a log line; a smaller value is more severe.
enum LogLevel : int {
    Fatal = 0,
    Error = 1,
    Warning = 2,
    Info = 3,
    Debug = 4,
    Invalid = -1,
};

const EnumNameTable<LogLevel>& logLevelTable();
QString logLevelToString(LogLevel level);
LogLevel logLevelFromString(const QString& text);

// The process-wide logger. Safe to call from any thread; it never throws to its callers:
// a line that cannot be written is reported once on stderr, and later lines are tried again.
class Logger : public QObject
{
    Q_OBJECT

public:
    // Created on first use (thread-safe), never destroyed. Lives in the application's main
    // thread when an application object exists, so listeners there get lines queued.
    static Logger* instance();

    // The directory of "qvn.log". Empty means the working directory. Assign it before the
    // first line is logged; an open log file does not move when it changes later.
    static void setLogDirectory(const QString& directory);
    static QString logDirectory();

    // Lines whose level is greater than the threshold are dropped. Initially Info.
    void setLogLevel(int level);
    int logLevel() const;

    void log(int level, QString message);
    // Communication traces, written at Debug only.
    void logComData(QString direction, QString description, QByteArray data);
    void logComMessage(QString text);

    // The lines of the current log file on disk (the last element of a non-empty log is empty).
    static QStringList logFileLines();
    static QString logFilePath();

    // For a signal handler, which may neither allocate nor lock: the line that log() would write
    // now, with its line feed, into the buffer (cut to its size); its length. The local time is
    // taken with the offset from UTC that the last logged line had.
    static std::size_t formatInSignalHandler(char* buffer, std::size_t size, LogLevel level, const char* message) noexcept;
    // Appends such a line to the log file as it is open now, if it is; false when it is not (the
    // log has not begun yet). Listeners are not told.
    static bool writeInSignalHandler(const char* line, std::size_t length) noexcept;
    // Tells the listeners of a line that writeInSignalHandler() wrote (without its line feed).
    void announce(const QString& line);

signals:
    // The whole line without the line feed; emitted in the logging thread, so listeners in
    // other threads receive it queued.
    void logMessageAdded(QString logMessage);

private:
    Logger();

    std::atomic<int> m_threshold{Info};
};

// The log file "qvn.log": one per run, emptied when first opened, written line by line under
// a lock and flushed after every line.
class FileLogger
{
public:
    // Created on first use (thread-safe), never destroyed.
    static FileLogger* instance();

    // Appends the line and a line feed (Latin-1). Throws base::ErrorMessage when the file
    // cannot be opened or written; the next call tries again.
    void write(const QString& line);

    // The lines the log file holds on disk; empty when it cannot be read.
    QStringList readLines() const;

    // Creates the log directory (throws "error creating log path %1" on failure) and returns
    // the path of the log file in it.
    static QString logFilePath();

    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

private:
    FileLogger();
    void open();

    QFile file;
    QMutex mutex;
};

} // namespace gui::common
