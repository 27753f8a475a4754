#include "gui/controller/src/settingsleftovers.h"

#include "gui/common/src/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace gui::controller {

namespace {

// A write makes its replacement this soon after it takes the lock: it looks at the file and reads
// it again where it changed (a few kilobytes) in between, nothing more.
constexpr qint64 replacementWithinNs = 10LL * 1000 * 1000 * 1000;

void logLine(const QString& message)
{
    gui::common::Logger::instance()->log(gui::common::Info, message);
}

// When an entry was made, last written and last changed, in nanoseconds. When it was made is
// unknown where the file system keeps no such time.
struct EntryTimes
{
    std::optional<qint64> made;
    qint64 written = 0;
    qint64 changed = 0;
};

std::optional<EntryTimes> timesOf(const QString& path)
{
    struct statx status = {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BTIME | STATX_MTIME | STATX_CTIME, &status) != 0)
        return std::nullopt;
    const auto ns = [](const struct statx_timestamp& time) { return qint64(time.tv_sec) * 1000000000LL + time.tv_nsec; };
    EntryTimes times;
    if (status.stx_mask & STATX_BTIME)
        times.made = ns(status.stx_btime);
    times.written = ns(status.stx_mtime);
    times.changed = ns(status.stx_ctime);
    return times;
}

bool sameBytes(const QString& path, const QString& otherPath)
{
    QFile file(path);
    QFile other(otherPath);
    if (!file.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly) || file.size() != other.size())
        return false;
    while (!file.atEnd())
        if (file.read(1 << 16) != other.read(1 << 16))
            return false;
    return true;
}

// A write killed under the lock made at most one replacement, before anything else it made:
// the entry of that name made first after the lock was taken, in the moments after. The write
// filled it after making it, with what it was to put in the place of the file, which it left as
// it found it. An entry that does not fit all of this, or that the file system cannot place in
// that order, is none the program can know it made: a person's copy made beside the lock (of the
// file, or of an older one that kept its times) stays, and so does all when the file was changed
// since, by someone who may have made copies too. A replacement left behind harms nobody; a
// person's file removed does.
std::optional<QString> replacementOfKilledWrite(const QDir& folder, const QString& name, const QStringList& entries,
                                                qint64 lockMade)
{
    const QString file = folder.filePath(name);
    if (const std::optional<EntryTimes> fileTimes = timesOf(file); fileTimes && fileTimes->changed > lockMade)
        return std::nullopt;
    std::optional<QString> first;
    EntryTimes firstTimes;
    bool sameMoment = false;
    for (const QString& entry : entries) {
        if (!isReplacementName(entry, name))
            continue;
        const std::optional<EntryTimes> times = timesOf(folder.filePath(entry));
        if (!times)
            continue;
        if (!times->made)
            return std::nullopt;
        if (*times->made < lockMade)
            continue;
        if (first && *times->made == *firstTimes.made) {
            sameMoment = true;
        } else if (!first || *times->made < *firstTimes.made) {
            first = entry;
            firstTimes = *times;
            sameMoment = false;
        }
    }
    if (!first || sameMoment || *firstTimes.made - lockMade > replacementWithinNs || firstTimes.written < *firstTimes.made
        || sameBytes(file, folder.filePath(*first)))
        return std::nullopt;
    return first;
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

void removeRemoversNobodyHolds(const QDir& folder, const QString& name, QStringList entries)
{
    // The remover of a remover first.
    std::stable_sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& entry : std::as_const(entries)) {
        if (!isRemoverOf(entry, name))
            continue;
        QLockFile remover(folder.filePath(entry));
        if (!remover.tryLock(0))
            continue;
        remover.unlock();
        logLine(QStringLiteral("removed the lock file '%1' of a settings write that was ended").arg(folder.filePath(entry)));
    }
}

} // namespace

bool isReplacementName(const QString& entry, const QString& name)
{
    if (entry.size() != name.size() + 7 || !entry.startsWith(name) || entry.at(name.size()) != QLatin1Char('.'))
        return false;
    const QStringView letters = QStringView(entry).sliced(name.size() + 1);
    return std::all_of(letters.begin(), letters.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

void removeLeftoversOfKilledWrites(const QString& fileName)
{
    const QFileInfo info(fileName);
    const QDir folder = info.dir();
    const QString name = info.fileName();
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    removeRemoversNobodyHolds(folder, name, entries);

    const QString lock = fileName + QStringLiteral(".lock");
    // Taken before the lock is: a stale one goes when it is taken over.
    const std::optional<EntryTimes> killedLock = timesOf(lock);
    QLockFile writes(lock);
    if (!writes.tryLock(0) || !killedLock)
        return;
    logLine(QStringLiteral("removed the lock file '%1' of a settings write that was ended").arg(lock));
    if (!killedLock->made)
        return;
    const std::optional<QString> replacement = replacementOfKilledWrite(folder, name, entries, *killedLock->made);
    if (!replacement || !QFile::remove(folder.filePath(*replacement)))
        return;
    logLine(QStringLiteral("removed '%1', which a settings write that was ended left behind").arg(folder.filePath(*replacement)));
}

} // namespace gui::controller
