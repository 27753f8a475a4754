#include "gui/controller/src/filesettingsproxy.h"

#include "gui/common/src/logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace gui::controller {

using gui::common::Logger;

namespace {

// How long the check of a write waits for another copy's write to end before it trusts that one.
constexpr int lockWaitMs = 1000;

void logLine(int level, const QString& message)
{
    Logger::instance()->log(level, message);
}

SettingsFileProblem::Kind kindOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return SettingsFileProblem::NotPermitted;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return SettingsFileProblem::NoSpace;
    default:
        return SettingsFileProblem::Other;
    }
}

SettingsFileProblem problemOf(const QString& fileName, int error, bool writing = false)
{
    return {kindOf(error), fileName, qt_error_string(error), writing};
}

// What stands in the file's place when it is no regular file.
std::optional<SettingsFileProblem> notAFile(const QString& fileName, const struct stat& status)
{
    using P = SettingsFileProblem;
    if (S_ISREG(status.st_mode))
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        return P{P::Folder, fileName, QStringLiteral("a folder is in its place")};
    if (S_ISFIFO(status.st_mode))
        return P{P::NamedPipe, fileName, QStringLiteral("a named pipe is in its place")};
    if (S_ISSOCK(status.st_mode))
        return P{P::Socket, fileName, QStringLiteral("a socket is in its place")};
    return P{P::Device, fileName, QStringLiteral("a device is in its place")};
}

// Why the file cannot be read; nothing when it can, or when there is none yet. Told before the
// file is opened: a named pipe would hold the start until something is written into it.
std::optional<SettingsFileProblem> readingProblem(const QString& fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat status = {};
    if (::stat(native.constData(), &status) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(problemOf(fileName, errno));
    if (std::optional<SettingsFileProblem> other = notAFile(fileName, status))
        return other;
    const int file = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0)
        return problemOf(fileName, errno);
    ::close(file);
    return std::nullopt;
}

// QSettings reads the file before it writes it, and wherever it changed when it syncs.
bool regularOrAbsent(const QString& fileName)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(fileName).constData(), &status) != 0 || S_ISREG(status.st_mode);
}

// Why a file of that many bytes would not fit in the file's place: the process's file size limit,
// or the room left on the disk. Judged without writing: the room is the recordings' too.
std::optional<int> noRoom(const QString& fileName, qint64 bytes)
{
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(bytes) > limit.rlim_cur)
        return EFBIG;
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(), &disk) == 0
        && qint64(disk.f_bavail) * qint64(disk.f_frsize) < bytes)
        return ENOSPC;
    return std::nullopt;
}

// Why the file cannot be written now, as far as it can be told without writing: what stands in
// its place, its permission and its folder's (by a file without a name and without bytes there,
// which goes when it is closed), the room for `bytes`.
SettingsFileProblem writingProblem(const QString& fileName, qint64 bytes)
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat status = {};
    if (::stat(native.constData(), &status) == 0) {
        if (std::optional<SettingsFileProblem> other = notAFile(fileName, status)) {
            other->writing = true;
            return *other;
        }
        const int file = ::open(native.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (file < 0)
            return problemOf(fileName, errno, true);
        ::close(file);
    }
    // QSettings makes the folders that are missing.
    QFileInfo folder(QFileInfo(fileName).absolutePath());
    while (!folder.exists() && !folder.isRoot())
        folder.setFile(folder.absolutePath());
    const int trial = ::open(QFile::encodeName(folder.absoluteFilePath()).constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (trial >= 0)
        ::close(trial);
    else if (errno != EOPNOTSUPP && errno != EISDIR)
        return problemOf(fileName, errno, true);
    if (const std::optional<int> error = noRoom(fileName, bytes))
        return problemOf(fileName, *error, true);
    return {SettingsFileProblem::Other, fileName, QStringLiteral("reason unknown"), true};
}

// What a write may need beyond the file's size for the values: escapes take up to four bytes a
// character; what has no text (a map) takes a kilobyte.
qint64 bytesFor(const QHash<QString, QVariant>& values)
{
    qint64 bytes = 0;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        qint64 text = 1024;
        if (value.value().canConvert<QString>())
            text = value.value().toString().size();
        else if (value.value().canConvert<QStringList>())
            text = value.value().toStringList().join(QStringLiteral(", ")).size();
        bytes += 4 * (value.key().size() + text) + 16;
    }
    return bytes;
}

// The path QSettings gives the file of the organization and the application on this platform.
QString settingsPath(const QString& organizationName, const QString& applicationName)
{
    return QStringLiteral("%1/%2/%3.ini")
        .arg(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), organizationName, applicationName);
}

// As QSettings reads a key: "\" is "/", and empty groups do not count.
QString normalizedKey(const QString& key)
{
    const QString slashes = QString(key).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return slashes.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool within(const QString& key, const QString& group)
{
    return key == group || key.startsWith(group + QLatin1Char('/'));
}

// "<name>.damaged.ini", or "<name>.damaged-2.ini" and so on when that exists.
QString damagedCopyName(const QString& fileName)
{
    const QFileInfo info(fileName);
    for (int number = 1;; ++number) {
        const QString copy = QStringLiteral("%1/%2.damaged%3.%4")
                                 .arg(info.path(), info.completeBaseName(),
                                      number == 1 ? QString() : QStringLiteral("-%1").arg(number), info.suffix());
        if (!QFileInfo::exists(copy))
            return copy;
    }
}

// What is damaged in the file; empty when nothing is, or when there is no file.
QString damageOf(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    return settingsFileDamage(file.readAll());
}

// Where the bytes stop being UTF-8 (overlong forms, surrogates and sequences cut short are not),
// -1 where they are.
qsizetype firstNonUtf8(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        qsizetype length = 1;
        char32_t lowest = 0;
        char32_t c = lead;
        if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            lowest = 0x10000;
            c = lead & 0x07;
        } else if (lead >= 0xe0 && lead < 0xf0) {
            length = 3;
            lowest = 0x800;
            c = lead & 0x0f;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2;
            lowest = 0x80;
            c = lead & 0x1f;
        } else if (lead >= 0x80) {
            return i;
        }
        if (i + length > bytes.size())
            return i;
        for (qsizetype k = 1; k < length; ++k) {
            const uchar next = uchar(bytes[i + k]);
            if ((next & 0xc0) != 0x80)
                return i;
            c = (c << 6) | (next & 0x3f);
        }
        if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return i;
        i += length;
    }
    return -1;
}

bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One line as QSettings reads it: line ends inside quotes, and the character after a backslash,
// belong to it; a ";" outside quotes ends it, and a line that begins with ";" is a comment, skipped
// with the blanks after it. `equals` is the first "=" outside quotes (-1: none).
struct IniLine
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    bool openQuotes = false;
};

bool readIniLine(QByteArrayView data, qsizetype& position, IniLine& line)
{
    const qsizetype size = data.size();
    line = IniLine();
    bool inQuotes = false;
    qsizetype start = position;
    while (start < size && isIniSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isIniSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    position = i;
    line.start = start;
    line.length = i - start;
    // Quotes stay open only up to the end of the data.
    line.openQuotes = inQuotes;
    return line.length > 0;
}

// Qt's replacement of the file: "<name>.XXXXXX", six letters of either case, written under the
// lock file "<name>.lock" and renamed over the file. A name of one case only, as a person might
// give a copy ("<name>.backup"), is left alone.
bool isTemporaryOf(const QString& entry, const QString& name)
{
    if (entry.size() != name.size() + 7 || !entry.startsWith(name) || entry.at(name.size()) != QLatin1Char('.'))
        return false;
    bool lower = false;
    bool upper = false;
    for (const QChar c : QStringView(entry).sliced(name.size() + 1)) {
        lower = lower || (c >= u'a' && c <= u'z');
        upper = upper || (c >= u'A' && c <= u'Z');
        if (!(c >= u'a' && c <= u'z') && !(c >= u'A' && c <= u'Z'))
            return false;
    }
    return lower && upper;
}

// "<name>.lock.rmlock", made by a copy that removes a stale "<name>.lock", and so on.
bool isRemoverOf(const QString& entry, const QString& name)
{
    const QString lock = name + QStringLiteral(".lock");
    if (!entry.startsWith(lock) || entry.size() == lock.size())
        return false;
    QStringView rest = QStringView(entry).sliced(lock.size());
    while (rest.startsWith(u".rmlock"))
        rest = rest.sliced(7);
    return rest.isEmpty();
}

// What writes of the file that were killed left beside it: lock files (QLockFiles: Qt takes one
// over only when its owner is gone) and replacements, removed only while no write can be under
// way, that is while the lock of the writes is held.
void removeLeftoversOfKilledWrites(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QDir folder = info.dir();
    const QString name = info.fileName();
    QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The remover of a remover first.
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& entry : std::as_const(entries)) {
        if (!isRemoverOf(entry, name))
            continue;
        QLockFile remover(folder.filePath(entry));
        if (!remover.tryLock(0))
            continue;
        remover.unlock();
        logLine(gui::common::Info, QStringLiteral("removed the lock file '%1' of a settings write that was ended")
                                       .arg(folder.filePath(entry)));
    }
    const QString lock = fileName + QStringLiteral(".lock");
    const bool locked = QFileInfo::exists(lock);
    QLockFile writes(lock);
    if (!writes.tryLock(0))
        return;
    if (locked)
        logLine(gui::common::Info, QStringLiteral("removed the lock file '%1' of a settings write that was ended").arg(lock));
    for (const QString& entry : std::as_const(entries)) {
        if (!isTemporaryOf(entry, name) || !QFile::remove(folder.filePath(entry)))
            continue;
        logLine(gui::common::Info, QStringLiteral("removed '%1', which a settings write that was ended left behind")
                                       .arg(folder.filePath(entry)));
    }
}

// The key lines of the bytes, as QSettings reads them.
qsizetype keyLines(QByteArrayView bytes)
{
    qsizetype keys = 0;
    qsizetype position = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    IniLine line;
    while (readIniLine(bytes, position, line))
        keys += bytes[line.start] != '[' && line.equals >= 0 ? 1 : 0;
    return keys;
}

// QSettings keeps a file it has read for the whole process and tells only its first reader that it
// is damaged: what the reading before the start saw, as long as the file stays as it was.
struct EarlierReading
{
    QString fileName;
    qint64 size = 0;
    QDateTime modified;
    QSettings::Status status = QSettings::NoError;

    bool saw(QSettings::Status seen, const QString& name) const
    {
        const QFileInfo file(name);
        return status == seen && fileName == name && file.size() == size && file.lastModified() == modified;
    }
};
std::optional<EarlierReading> earlierReading;

} // namespace

QString settingsFileDamage(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("it holds no bytes");
    const auto lineAt = [bytes](qsizetype position) {
        return QString::number(std::count(bytes.begin(), bytes.begin() + position, '\n') + 1);
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return QStringLiteral("line %1 holds a control character").arg(lineAt(i));
    }
    if (const qsizetype bad = firstNonUtf8(bytes); bad >= 0)
        return QStringLiteral("line %1 is no UTF-8 text").arg(lineAt(bad));
    qsizetype position = bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
    IniLine line;
    while (readIniLine(bytes, position, line)) {
        const QByteArrayView text = bytes.sliced(line.start, line.length);
        if (line.openQuotes)
            return QStringLiteral("the quotes of line %1 are still open at its end: it was cut short").arg(lineAt(line.start));
        if (text.startsWith('[')) {
            const qsizetype close = text.indexOf(']');
            if (close < 0)
                return QStringLiteral("line %1 is a group without its ']'").arg(lineAt(line.start));
            if (!text.sliced(close + 1).trimmed().isEmpty())
                return QStringLiteral("line %1 holds more than its group").arg(lineAt(line.start));
        } else if (line.equals < 0) {
            // A value without a key QSettings reads, and writes back, as the key "".
            return QStringLiteral("line %1 is neither a group nor a key with its value").arg(lineAt(line.start));
        }
    }
    if (bytes.back() != '\n' && bytes.back() != '\r')
        return QStringLiteral("its last line has no line end: it was cut short");
    return QString();
}

QVariant FileSettingsProxy::valueBeforeStart(const QString& organizationName, const QString& applicationName,
                                             const QString& key)
{
    // Opened by the names, it would take the system's locale at once.
    const QString path = settingsPath(organizationName, applicationName);
    const QFileInfo file(path);
    if (!file.isFile())
        return QVariant();
    const QSettings settings(path, QSettings::IniFormat);
    earlierReading = EarlierReading{settings.fileName(), file.size(), file.lastModified(), settings.status()};
    return settings.value(key);
}

FileSettingsProxy::FileSettingsProxy(ProblemHandler writeFailed)
    : organizationName(QCoreApplication::organizationName()),
      applicationName(QCoreApplication::applicationName()),
      m_fileName(settingsPath(organizationName, applicationName)),
      m_writeFailed(std::move(writeFailed))
{
    m_problem = readingProblem(m_fileName);
    if (!m_problem) {
        settings = open();
        // Qt 6 reads and writes INI files as UTF-8; no codec to set.
        settings->sync();
        m_fileName = settings->fileName();
        if (settings->status() == QSettings::AccessError)
            m_problem = SettingsFileProblem{SettingsFileProblem::Other, m_fileName, QStringLiteral("reason unknown")};
    }
    if (m_problem) {
        logLine(gui::common::Error,
                QStringLiteral("error: could not read settings file: '%1': %2").arg(m_fileName, m_problem->reason));
        // Nothing was read, and whatever the file holds must not be replaced by this run's settings.
        settings.reset();
        keepInMemory();
        return;
    }
    QString damage = damageOf(m_fileName);
    if (damage.isEmpty()
        && (settings->status() == QSettings::FormatError
            || (earlierReading && earlierReading->saw(QSettings::FormatError, m_fileName))))
        damage = QStringLiteral("a group without its ']'");
    if (!damage.isEmpty()) {
        m_problem = SettingsFileProblem{SettingsFileProblem::Damaged, m_fileName, damage};
        logLine(gui::common::Error, QStringLiteral("error: could not read corrupt settings file: '%1'").arg(m_fileName));
        logLine(gui::common::Info, QStringLiteral("damage in the settings file '%1': %2").arg(m_fileName, damage));
    }
    removeLeftoversOfKilledWrites(m_fileName);
}

FileSettingsProxy::~FileSettingsProxy()
{
    // The last chance for what could not be written yet; nobody is there to hear of a failure.
    m_writeFailed = nullptr;
    if (!m_memoryOnly && (!m_changed.isEmpty() || !m_removed.isEmpty()))
        writeChanges();
}

std::unique_ptr<QSettings> FileSettingsProxy::open() const
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organizationName,
                                       applicationName);
}

void FileSettingsProxy::refresh() const
{
    // QSettings reads the file again where its size or time changed; with a write of its own that
    // failed, it would try that again instead.
    if (!m_memoryOnly && !m_settingsUnwritten && regularOrAbsent(m_fileName))
        settings->sync();
}

QVariant FileSettingsProxy::value(const QString& key, const QVariant& defaultValue) const
{
    const QString normalized = normalizedKey(key);
    const auto changed = m_changed.constFind(normalized);
    if (changed != m_changed.constEnd())
        return *changed;
    for (const QString& group : m_removed)
        if (within(normalized, group))
            return defaultValue;
    if (!settings)
        return defaultValue;
    refresh();
    return settings->value(key, defaultValue);
}

QStringList FileSettingsProxy::keys(const QString& group)
{
    QStringList found;
    if (settings) {
        refresh();
        settings->beginGroup(group);
        found = settings->childKeys();
        settings->endGroup();
    }
    if (m_changed.isEmpty() && m_removed.isEmpty())
        return found;
    const QString prefix = normalizedKey(group);
    const auto fullKey = [&prefix](const QString& key) { return prefix.isEmpty() ? key : prefix + QLatin1Char('/') + key; };
    found.removeIf([&](const QString& key) {
        return std::any_of(m_removed.cbegin(), m_removed.cend(),
                           [&](const QString& removed) { return within(fullKey(key), removed); });
    });
    for (auto changed = m_changed.cbegin(); changed != m_changed.cend(); ++changed) {
        const QString& key = changed.key();
        const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
        if ((slash < 0 ? QString() : key.left(slash)) == prefix && !found.contains(key.mid(slash + 1)))
            found.append(key.mid(slash + 1));
    }
    found.sort();
    return found;
}

bool FileSettingsProxy::setValue(const QString& key, const QVariant& value)
{
    return setValues({{key, value}});
}

bool FileSettingsProxy::setValues(const QVariantMap& values)
{
    for (auto value = values.cbegin(); value != values.cend(); ++value)
        m_changed.insert(normalizedKey(value.key()), value.value());
    return mayWrite() && writeChanges();
}

bool FileSettingsProxy::remove(const QString& key)
{
    const QString group = normalizedKey(key);
    m_changed.removeIf([&group](const auto& entry) { return within(entry.key(), group); });
    m_removed.append(group);
    return mayWrite() && writeChanges();
}

bool FileSettingsProxy::mayWrite()
{
    if (!m_memoryOnly && m_problem && m_problem->kind == SettingsFileProblem::Damaged && !m_damagedFileKept)
        keepDamagedFileAside();
    return !m_memoryOnly;
}

void FileSettingsProxy::keepDamagedFileAside()
{
    const QString copy = damagedCopyName(m_fileName);
    QFile file(m_fileName);
    if (file.copy(copy)) {
        m_damagedFileKept = true;
        logLine(gui::common::Warning,
                QStringLiteral("kept the damaged settings file '%1' as '%2' before writing it").arg(m_fileName, copy));
        return;
    }
    logLine(gui::common::Error, QStringLiteral("error: could not keep the damaged settings file '%1' as '%2': %3")
                                    .arg(m_fileName, copy, file.errorString()));
    keepInMemory();
}

void FileSettingsProxy::keepInMemory()
{
    m_memoryOnly = true;
    logLine(gui::common::Warning,
            QStringLiteral("the settings of this run are kept in memory only: '%1' is not written").arg(m_fileName));
}

bool FileSettingsProxy::writeChanges()
{
    // QSettings replaces the file by a new one beside it; one the disk or the file size limit cut
    // short, it puts in the file's place all the same. So it is given no change without room for it:
    // what it holds, it would write when it goes.
    const qint64 bytes = QFileInfo(m_fileName).size() + bytesFor(m_changed) + 4096;
    QSettings::Status status = QSettings::AccessError;
    // What stands in the file's place now is not read: QSettings reads before it writes.
    if (regularOrAbsent(m_fileName) && !noRoom(m_fileName, bytes)) {
        // A group removed goes before what was set in it later.
        for (const QString& group : std::as_const(m_removed))
            settings->remove(group);
        for (auto changed = m_changed.cbegin(); changed != m_changed.cend(); ++changed)
            settings->setValue(changed.key(), changed.value());
        m_changed.clear();
        m_removed.clear();
        settings->sync();
        status = settings->status();
        if (status != QSettings::NoError) {
            // QSettings keeps the first error it met for good: after a corrupt file or one failed
            // write, its status says nothing about this write. A fresh object shares the values
            // in memory, retries the pending write in its constructor and reports that attempt;
            // a format error there means the corrupt file is still on disk, so the write failed too.
            settings = open();
            status = settings->status();
        }
        m_settingsUnwritten = status != QSettings::NoError;
    }
    if (status == QSettings::NoError && writtenWhole())
        return true;
    logLine(gui::common::Error, QStringLiteral("error: could not write settings file: '%1'").arg(m_fileName));
    writeFailed(bytes);
    return false;
}

bool FileSettingsProxy::writtenWhole()
{
    settings->setFallbacksEnabled(false);
    const qsizetype keys = settings->allKeys().size();
    settings->setFallbacksEnabled(true);
    // A copy that writes now writes what it read of this write too.
    QLockFile writes(m_fileName + QStringLiteral(".lock"));
    if (!writes.tryLock(lockWaitMs))
        return true;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return !file.exists() && keys == 0;
    const QByteArray written = file.readAll();
    // Settings without a key are written as a file of no bytes, which is what a crash may leave:
    // no file stands for them instead.
    if (written.isEmpty() && keys == 0)
        return QFile::remove(m_fileName);
    return settingsFileDamage(written).isEmpty() && keyLines(written) >= keys;
}

void FileSettingsProxy::writeFailed(qint64 bytes)
{
    if (std::exchange(m_writeFailureTold, true))
        return;
    // A file cut short is as large as there was room for.
    const SettingsFileProblem problem = writingProblem(m_fileName, std::max(bytes, QFileInfo(m_fileName).size() + 4096));
    logLine(gui::common::Info,
            QStringLiteral("why the settings file '%1' cannot be written: %2").arg(m_fileName, problem.reason));
    if (m_writeFailed)
        m_writeFailed(problem);
}

QString FileSettingsProxy::fileName() const
{
    return m_fileName;
}

} // namespace gui::controller
