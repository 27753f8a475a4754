/*
 * Writes time-stamped log lines to a file and tells listeners about them. log() formats a line,
 * drops it when its level is above the threshold, has FileLogger write it under a mutex, and then
 * emits logMessageAdded. The log directory has a mutex of its own and is read when the path is
 * built, so it must be set before first use to decide where the file is opened. Signal handlers
 * take a second path: formatInSignalHandler() builds the same kind of line from an atomic that
 * log() keeps current, and writeInSignalHandler() sends it to the open descriptor.
 */
#include "gui/common/src/logger.h"

#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace gui::common {

// A level number without a row here makes toString() throw, which log() answers by reporting the
// message on stderr instead of writing it.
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
    // exchange() returns the former state, so of several threads failing at once just one prints.
    if (!writeFailing.exchange(true))
        std::fprintf(stderr, "log file not written (later lines are tried again): %s", what);
}

void reportFailure(const char* what)
{
    std::fprintf(stderr, "logger: %s", what);
}

// What a signal handler needs to write a line as log() does: the open log file and the local
// time's offset from UTC.
std::atomic<int> logDescriptor{-1};
std::atomic<int> utcOffsetSeconds{0};
// An atomic built on a lock could leave the handler waiting for the very thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

// Repeats the texts of logLevelTable because a signal handler must not allocate, throw or build a
// static; a change to one has to be made in both.
const char* levelText(LogLevel level) noexcept
{
    switch (level) {
    case Fatal:
        return "Fatal";
    case Error:
        return "Error";
    case Warning:
        return "Warning";
    case Info:
        return "Info";
    case Debug:
        return "Debug";
    default:
        return "Invalid";
    }
}

// Appends to a buffer of fixed size, dropping what does not fit.
class LineBuffer
{
public:
    LineBuffer(char* buffer, std::size_t size) noexcept : m_buffer(buffer), m_size(size) {}

    void text(const char* text) noexcept
    {
        for (; *text != 0; ++text)
            character(*text);
    }
    // Expects a value of zero or more. Digits come out lowest first and are then emitted in
    // reverse, padded with zeros: 7 with two digits collects '7', '0' and appends "07". The do
    // loop makes sure that zero still gives a digit.
    void number(long long value, int digits) noexcept
    {
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = char('0' + value % 10);
            value /= 10;
        } while ((value > 0 || count < digits) && count < int(sizeof reversed));
        while (count > 0)
            character(reversed[--count]);
    }
    void character(char c) noexcept
    {
        if (m_length < m_size)
            m_buffer[m_length++] = c;
    }
    std::size_t length() const noexcept { return m_length; }

private:
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_length = 0;
};

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian calendar).
void civilDate(long long days, long long& year, int& month, int& day) noexcept
{
    // Day 0 traced: days is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
    // shiftedMonth 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970. Years are
    // counted from March here, so a leap day falls at the end of its year and January and February
    // need the extra 1.
    days += 719468;
    // Integer division rounds towards zero, so negative days are moved down first: -1 gives era
    // -1, not 0, and dayOfEra stays non-negative.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

// ---- Logger ----

Logger::Logger()
{
    // Listeners connect with automatic connections; the object itself belongs to the main
    // thread even when a worker thread happens to log first.
    if (QCoreApplication* app = QCoreApplication::instance(); app && app->thread() != thread())
        moveToThread(app->thread());
    // Gives the signal handler a valid offset even before the first log() call.
    utcOffsetSeconds.store(QDateTime::currentDateTime().offsetFromUtc(), std::memory_order_relaxed);
}

Logger* Logger::instance()
{
    // Never deleted, so code that runs during program exit can still log.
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
    const QDateTime now = QDateTime::currentDateTime();
    utcOffsetSeconds.store(now.offsetFromUtc(), std::memory_order_relaxed);
    const QString time = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    QString levelText;
    try {
        // Converted before the threshold test, so an unknown level is reported even if the line
        // would have been filtered out.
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
        // Written before it is announced: listeners get no line from here that failed to reach the
        // file. The file mutex is free again when they run.
        FileLogger::instance()->write(line);
    } catch (const std::exception& e) {
        reportWriteFailure(e.what());
        return;
    }
    writeFailing.store(false);
    emit logMessageAdded(line);
}

// Uses no lock, allocation or Qt call, since the interrupted thread may be in the middle of one.
// The text is cut at `size` and not zero-terminated, so the returned length must go along with the
// buffer.
std::size_t Logger::formatInSignalHandler(char* buffer, std::size_t size, LogLevel level, const char* message) noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long local = (long long)now.tv_sec + utcOffsetSeconds.load(std::memory_order_relaxed);
    long long days = local / 86400;
    long long seconds = local % 86400;
    // Before 1970 the remainder is negative: local -1 gives day 0 and second -1, corrected to day
    // -1 and second 86399.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    long long year = 0;
    int month = 0;
    int day = 0;
    civilDate(days, year, month, day);
    LineBuffer line(buffer, size);
    line.character('[');
    line.number(year, 4);
    line.character('-');
    line.number(month, 2);
    line.character('-');
    line.number(day, 2);
    line.character(' ');
    line.number(seconds / 3600, 2);
    line.character(':');
    line.number(seconds / 60 % 60, 2);
    line.character(':');
    line.number(seconds % 60, 2);
    line.character('.');
    line.number(now.tv_nsec / 1000000, 3);
    line.text("] [");
    line.text(levelText(level));
    line.text("] ");
    line.text(message);
    line.character('\n');
    return line.length();
}

// The result tells whether a log file was open, not whether the bytes were written.
bool Logger::writeInSignalHandler(const char* line, std::size_t length) noexcept
{
    const int descriptor = logDescriptor.load();
    if (descriptor < 0)
        return false;
    [[maybe_unused]] const ssize_t written = ::write(descriptor, line, length);
    return true;
}

void Logger::announce(const QString& line)
{
    // Neither the threshold nor the file is involved; the line reaches listeners as given.
    emit logMessageAdded(line);
}

void Logger::logComData(QString direction, QString description, QByteArray data)
{
    // Saves escaping and formatting the data when log() would drop the line anyway.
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
    // Runs the FileLogger constructor, which tries to create the file, before its path is handed
    // out.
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
    // Cleared first, so the handler finds no stale descriptor if building the path throws or
    // opening fails.
    logDescriptor.store(-1);
    file.setFileName(logFilePath());
    // Unbuffered, so the count a write returns is what reached the system, and a line that a
    // signal handler writes comes after the lines before it.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        logDescriptor.store(file.handle());
}

void FileLogger::write(const QString& line)
{
    QMutexLocker lock(&mutex);
    // A file that is already open stays in use, even if the directory setting has changed since.
    // Opening truncates, so earlier content of the file is lost.
    if (!file.isOpen())
        open();

    QByteArray bytes = line.toLatin1();
    bytes.append('\n');
    const qint64 written = file.write(bytes);
    // Catches a failed open() too, as writing to a closed file returns -1.
    if (written != bytes.size())
        THROW_ERROR(QStringLiteral("error writing log file: written bytes %1, but should be %2")
                        .arg(written)
                        .arg(qint64(bytes.size())));
    file.flush();
}

QStringList FileLogger::readLines() const
{
    // A separate QFile leaves the writer's position alone. A file that cannot be opened counts as
    // having no lines.
    QFile in(logFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = in.readAll();
    const qsizetype zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    // The newline after the last line yields a final empty entry: "a\nb\n" gives "a", "b" and "".
    return QString::fromLatin1(data).split(QLatin1Char('\n'));
}

QString FileLogger::logFilePath()
{
    const QString directory = Logger::logDirectory();
    // An empty directory means the current folder, so there is nothing to create.
    if (!directory.isEmpty() && !QDir().mkpath(directory))
        THROW_ERROR(QStringLiteral("error creating log path %1").arg(directory));
    return joinLogPath(directory);
}

} // namespace gui::common
