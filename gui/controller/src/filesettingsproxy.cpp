#include "gui/controller/src/filesettingsproxy.h"

#include "gui/common/src/logger.h"
#include "gui/controller/src/inidamage.h"
#include "gui/controller/src/settingsleftovers.h"
#include "gui/controller/src/settingswrites.h"

#include <QCoreApplication>
#include <QDir>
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

// QSettings' value() and remove() take away empty groups of a key first: one read as "paths//x"
// or "/x" is reached only by removing a group that holds it. What else that group holds is set
// again, but for the keys in `alsoGone`.
void removeAsRead(QSettings& settings, const QString& key, const QStringList& alsoGone)
{
    // QSettings' remove() reads only the group that the key's first part names: a key of the
    // general group that holds '/' is reached once every group is read.
    settings.setFallbacksEnabled(false);
    settings.allKeys();
    settings.setFallbacksEnabled(true);
    if (normalizedKey(key) == key) {
        settings.remove(key);
        return;
    }
    const QStringList parts = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString group;
    for (qsizetype i = 1; i <= parts.size() && key.startsWith(parts.first(i).join(QLatin1Char('/')) + QLatin1Char('/')); ++i)
        group = parts.first(i).join(QLatin1Char('/'));
    QVariantMap kept;
    settings.setFallbacksEnabled(false);
    const QStringList keys = settings.allKeys();
    settings.setFallbacksEnabled(true);
    for (const QString& other : keys)
        if ((group.isEmpty() || within(other, group)) && normalizedKey(other) == other && !alsoGone.contains(other))
            kept.insert(other, settings.value(other));
    if (group.isEmpty())
        settings.clear();
    else
        settings.remove(group);
    for (auto value = kept.cbegin(); value != kept.cend(); ++value)
        settings.setValue(value.key(), value.value());
}

QString visibleKeys(const QStringList& keys)
{
    QStringList visible;
    for (const QString& key : keys)
        visible << visibleKey(key);
    return visible.join(QStringLiteral(", "));
}

} // namespace

QVariant FileSettingsProxy::valueBeforeStart(const QString& organizationName, const QString& applicationName,
                                             const QString& key)
{
    // Opened by the names, it would take the system's locale at once.
    const QString path = settingsPath(organizationName, applicationName);
    const QFileInfo file(path);
    if (!file.isFile())
        return QVariant();
    const QSettings settings(path, QSettings::IniFormat);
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
            m_problem = SettingsFileProblem{SettingsFileProblem::Other, m_fileName, QStringLiteral("reason unknown"), false, {}, {}, {}};
    }
    if (m_problem) {
        logLine(gui::common::Error,
                QStringLiteral("error: could not read settings file: '%1': %2").arg(m_fileName, m_problem->reason));
        // Nothing was read, and whatever the file holds must not be replaced by this run's settings.
        settings.reset();
        keepInMemory();
        return;
    }
    findDamage();
    removeLeftoversOfKilledWrites(m_fileName);
}

void FileSettingsProxy::findDamage()
{
    QFile file(m_fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const IniJudgement judged = judgeIni(file.readAll());
    if (!judged.judged)
        logLine(gui::common::Warning, QStringLiteral("the settings file '%1' could not be judged for damage: no temporary "
                                                     "file could be written in '%2'")
                                          .arg(m_fileName, QDir::tempPath()));
    if (!judged.damage)
        return;
    m_lost = judged.lost + judged.madeUp;
    QStringList kept = judged.read;
    kept.removeIf([this](const QString& key) { return m_lost.contains(key); });
    m_problem = SettingsFileProblem{SettingsFileProblem::Damaged, m_fileName, judged.damage->text(), false, judged.damage,
                                    kept, judged.lost};
    logLine(gui::common::Error, QStringLiteral("error: could not read corrupt settings file: '%1'").arg(m_fileName));
    logLine(gui::common::Info, QStringLiteral("damage in the settings file '%1': %2").arg(m_fileName, judged.damage->text()));
    if (!m_lost.isEmpty())
        logLine(gui::common::Warning, QStringLiteral("settings of '%1' that the damage reached have their default values and "
                                                     "are not written back: %2")
                                          .arg(m_fileName, visibleKeys(m_lost)));
}

bool FileSettingsProxy::lost(const QString& normalizedKey) const
{
    return m_lost.contains(normalizedKey);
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
    if (!settings || lost(normalized))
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
    if (m_changed.isEmpty() && m_removed.isEmpty() && m_lost.isEmpty())
        return found;
    const QString prefix = normalizedKey(group);
    const auto fullKey = [&prefix](const QString& key) { return prefix.isEmpty() ? key : prefix + QLatin1Char('/') + key; };
    found.removeIf([&](const QString& key) {
        return lost(fullKey(key))
            || std::any_of(m_removed.cbegin(), m_removed.cend(),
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
        // A group removed goes before what was set in it later; what damage reached is not
        // written back.
        for (const QString& group : std::as_const(m_removed))
            settings->remove(group);
        for (const QString& key : std::as_const(m_lost))
            if (!m_changed.contains(key))
                removeAsRead(*settings, key, m_lost);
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
    if (status == QSettings::NoError && writtenWhole(*settings, m_fileName)) {
        m_lost.clear();
        return true;
    }
    logLine(gui::common::Error, QStringLiteral("error: could not write settings file: '%1'").arg(m_fileName));
    writeFailed(bytes);
    return false;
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
