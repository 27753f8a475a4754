#include "gui/common/src/logger.h"

#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>

namespace gui::common {

ENUM_NAME_TABLE(logLevelTable, LogLevel, "gui::common",
                {Fatal, "Fatal"},
                {Error, "Error"},
                {Warning, "Warning"},
                {Info, "Info"},
                {Debug, "Debug"},
                {Invalid, "Invalid"})

QString logLevelToString(LogLevel level)
{
    return logLevelTable().toString(level);
}

LogLevel logLevelFromString(const QString& text)
{
    return logLevelTable().fromString(text);
}

namespace {

const QString logFileName = QStringLiteral("qvn.log");

QMutex& directoryMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& directoryText()
{
    static QString directory;
    return directory;
}

QString joinLogPath(QString directory)
{
    if (directory.endsWith(QLatin1Char('/')))
        directory.chop(1);
    if (directory.isEmpty())
        directory = QStringLiteral(".");
    QString name = logFileName;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return QStringLiteral("%1/%2").arg(directory, name);
}

// Logging must not take the program down, nor flood stderr while the log stays broken: a
// failure is reported when it starts, and again only after a line went through in between.
std::atomic<bool> writeFailing{false};

void reportWriteFailure(const char* what)
{
    if (!writeFailing.exchange(true))
        std::fprintf(stderr, "log file not written (later lines are tried again): %s", what);
}

void reportFailure(const char* what)
{
    std::fprintf(stderr, "logger: %s", what);
}

} // namespace

// ---- Logger ----

Logger::Logger()
{
    // Listeners connect with automatic connections; the object itself belongs to the main
    // thread even when a worker thread happens to log first.
    if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread() != thread())
        moveToThread(app->thread());
}

Logger* Logger::instance()
{
    static Logger* const logger = new Logger();
    return logger;
}

void Logger::setLogDirectory(const QString& directory)
{
    QMutexLocker lock(&directoryMutex());
    directoryText() = directory;
}

QString Logger::logDirectory()
{
    QMutexLocker lock(&directoryMutex());
    return directoryText();
}

void Logger::setLogLevel(int level)
{
    m_threshold.store(level, std::memory_order_relaxed);
}

int Logger::logLevel() const
{
    return m_threshold.load(std::memory_order_relaxed);
}

void Logger::log(int level, QString message)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    QString levelText;
    try {
        levelText = logLevelToString(static_cast<LogLevel>(level));
    } catch (const std::exception& e) {
        // A caller's mistake; keep its text visible rather than end the caller.
        reportFailure(e.what());
        std::fprintf(stderr, "logger: dropped message: %s\n", qPrintable(message));
        return;
    }
    const QString line = QStringLiteral("[%1] [%2] %3").arg(time, levelText, message);

    if (level > logLevel())
        return;

    try {
        FileLogger::instance()->write(line);
    } catch (const std::exception& e) {
        reportWriteFailure(e.what());
        return;
    }
    writeFailing.store(false);
    emit logMessageAdded(line);
}

void Logger::logComData(QString direction, QString description, QByteArray data)
{
    if (logLevel() < Debug)
        return;
    const QString text = QStringLiteral("Com[%1] %2: %3 bytes, '%4'")
                             .arg(direction, description, QString::number(qint64(data.size())),
                                  QString::fromLatin1(escapeBytes(data)));
    log(Debug, text);
}

void Logger::logComMessage(QString text)
{
    log(Debug, QStringLiteral("Com[] ") + text);
}

QStringList Logger::logFileLines()
{
    try {
        return FileLogger::instance()->readLines();
    } catch (const std::exception& e) {
        reportFailure(e.what());
        return {};
    }
}

QString Logger::logFilePath()
{
    FileLogger::instance();
    try {
        return FileLogger::logFilePath();
    } catch (const std::exception& e) {
        reportFailure(e.what());
        return joinLogPath(logDirectory());
    }
}

// ---- FileLogger ----

FileLogger::FileLogger()
{
    // Create or empty the file right away; a failure here is retried by the next write.
    try {
        open();
    } catch (const std::exception&) {
    }
}

FileLogger* FileLogger::instance()
{
    static FileLogger* const logger = new FileLogger();
    return logger;
}

void FileLogger::open()
{
    file.setFileName(logFilePath());
    // Unbuffered, so the count a write returns is what reached the system.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

void FileLogger::write(const QString& line)
{
    QMutexLocker lock(&mutex);
    if (!file.isOpen())
        open();

    QByteArray bytes = line.toLatin1();
    bytes.append('\n');
    const qint64 written = file.write(bytes);
    if (written != bytes.size())
        THROW_ERROR(QStringLiteral("error writing log file: written bytes %1, but should be %2")
                        .arg(written)
                        .arg(qint64(bytes.size())));
    file.flush();
}

QStringList FileLogger::readLines() const
{
    QFile in(logFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = in.readAll();
    const qsizetype zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    return QString::fromLatin1(data).split(QLatin1Char('\n'));
}

QString FileLogger::logFilePath()
{
    const QString directory = Logger::logDirectory();
    if (!directory.isEmpty() && !QDir().mkpath(directory))
        THROW_ERROR(QStringLiteral("error creating log path %1").arg(directory));
    return joinLogPath(directory);
}

} // namespace gui::common
