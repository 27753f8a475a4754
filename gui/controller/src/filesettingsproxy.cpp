#include "gui/controller/src/filesettingsproxy.h"

#include "gui/common/src/logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gui::controller {

using gui::common::Logger;

namespace {

void logLine(int level, const QString& message)
{
    Logger::instance()->log(level, message);
}

SettingsFileProblem problemOf(const QString& fileName, int error)
{
    const SettingsFileProblem::Kind kind =
        error == EACCES || error == EPERM ? SettingsFileProblem::NotPermitted : SettingsFileProblem::Unreadable;
    return {kind, fileName, qt_error_string(error)};
}

// Why the file cannot be read; nothing when it can, or when there is none yet.
std::optional<SettingsFileProblem> readingProblem(const QString& fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat status = {};
    if (::stat(native.constData(), &status) != 0)
        return errno == ENOENT ? std::nullopt : std::optional(problemOf(fileName, errno));
    if (S_ISDIR(status.st_mode))
        return SettingsFileProblem{SettingsFileProblem::Folder, fileName, QStringLiteral("a folder is in its place")};
    const int file = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file < 0)
        return problemOf(fileName, errno);
    ::close(file);
    return std::nullopt;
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

QVariant FileSettingsProxy::valueBeforeStart(const QString& organizationName, const QString& applicationName,
                                             const QString& key)
{
    // The path QSettings gives the file on this platform; opened by the names, it would take the
    // system's locale at once.
    const QString path = QStringLiteral("%1/%2/%3.ini")
                             .arg(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                                  organizationName, applicationName);
    const QFileInfo file(path);
    if (!file.isFile())
        return QVariant();
    const QSettings settings(path, QSettings::IniFormat);
    earlierReading = EarlierReading{settings.fileName(), file.size(), file.lastModified(), settings.status()};
    return settings.value(key);
}

FileSettingsProxy::FileSettingsProxy()
    : organizationName(QCoreApplication::organizationName()),
      applicationName(QCoreApplication::applicationName()),
      settings(open())
{
    // Qt 6 reads and writes INI files as UTF-8; no codec to set.
    settings->sync();
    m_fileName = settings->fileName();
    m_problem = readingProblem(m_fileName);
    if (!m_problem && settings->status() == QSettings::AccessError)
        m_problem = SettingsFileProblem{SettingsFileProblem::Unreadable, m_fileName, QStringLiteral("reason unknown")};
    if (m_problem) {
        logLine(gui::common::Error,
                QStringLiteral("error: could not read settings file: '%1': %2").arg(m_fileName, m_problem->reason));
        // Nothing was read, and whatever the file holds must not be replaced by this run's settings.
        settings.reset();
        keepInMemory();
        return;
    }
    const bool damaged = settings->status() == QSettings::FormatError
        || (earlierReading && earlierReading->saw(QSettings::FormatError, m_fileName));
    if (damaged) {
        m_problem = SettingsFileProblem{SettingsFileProblem::Damaged, m_fileName, QStringLiteral("damaged")};
        logLine(gui::common::Error, QStringLiteral("error: could not read corrupt settings file: '%1'").arg(m_fileName));
    }
}

FileSettingsProxy::~FileSettingsProxy() = default;

std::unique_ptr<QSettings> FileSettingsProxy::open() const
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organizationName,
                                       applicationName);
}

QVariant FileSettingsProxy::value(const QString& key, const QVariant& defaultValue) const
{
    if (m_memoryOnly) {
        const QString normalized = normalizedKey(key);
        const auto changed = m_changed.constFind(normalized);
        if (changed != m_changed.constEnd())
            return *changed;
        for (const QString& group : m_removed)
            if (within(normalized, group))
                return defaultValue;
        return settings ? settings->value(key, defaultValue) : defaultValue;
    }
    return settings->value(key, defaultValue);
}

bool FileSettingsProxy::setValue(const QString& key, const QVariant& value)
{
    if (!mayWrite()) {
        m_changed.insert(normalizedKey(key), value);
        return false;
    }
    settings->setValue(key, value);
    return sync();
}

bool FileSettingsProxy::remove(const QString& key)
{
    if (!mayWrite()) {
        const QString group = normalizedKey(key);
        m_changed.removeIf([&group](const auto& entry) { return within(entry.key(), group); });
        m_removed.append(group);
        return false;
    }
    settings->remove(key);
    return sync();
}

QStringList FileSettingsProxy::keys(const QString& group)
{
    QStringList found;
    if (settings) {
        // With nothing of this run pending, a sync reads the file again.
        if (!m_memoryOnly)
            settings->sync();
        settings->beginGroup(group);
        found = settings->childKeys();
        settings->endGroup();
    }
    if (!m_memoryOnly)
        return found;
    const QString normalized = normalizedKey(group);
    const QString prefix = normalized.isEmpty() ? QString() : normalized + QLatin1Char('/');
    found.removeIf([this, &prefix](const QString& key) {
        return std::any_of(m_removed.cbegin(), m_removed.cend(),
                           [&key, &prefix](const QString& removed) { return within(prefix + key, removed); });
    });
    for (auto change = m_changed.cbegin(); change != m_changed.cend(); ++change) {
        const QString key = change.key().mid(prefix.size());
        if (change.key().startsWith(prefix) && !key.contains(QLatin1Char('/')) && !found.contains(key))
            found.append(key);
    }
    return found;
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

bool FileSettingsProxy::sync()
{
    settings->sync();
    QSettings::Status status = settings->status();
    if (status != QSettings::NoError) {
        // QSettings keeps the first error it met for good: after a corrupt file or one failed
        // write, its status says nothing about this write. A fresh object shares the values
        // in memory, retries the pending write in its constructor and reports that attempt;
        // a format error there means the corrupt file is still on disk, so the write failed too.
        std::unique_ptr<QSettings> fresh = open();
        settings = std::move(fresh);
        status = settings->status();
    }
    if (status == QSettings::NoError)
        return true;
    logLine(gui::common::Error, QStringLiteral("error: could not write settings file: '%1'").arg(settings->fileName()));
    return false;
}

QString FileSettingsProxy::fileName() const
{
    return m_fileName;
}

} // namespace gui::controller
