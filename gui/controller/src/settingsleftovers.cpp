#include "gui/controller/src/settingsleftovers.h"

#include "gui/common/src/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace gui::controller {

namespace {

// A write makes and fills its replacement this soon after it takes the lock: it reads the file
// again (a few kilobytes) in between, nothing more. A file changed later is not taken for one:
// a replacement left behind harms nobody, a person's file removed does.
constexpr qint64 replacementWithinNs = 10LL * 1000 * 1000 * 1000;

void logLine(const QString& message)
{
    gui::common::Logger::instance()->log(gui::common::Info, message);
}

// When the entry's inode last changed, in nanoseconds: what no one sets by hand.
std::optional<qint64> changedNs(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return qint64(status.st_ctim.tv_sec) * 1000000000LL + status.st_ctim.tv_nsec;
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
    const std::optional<qint64> killedWriteBegan = changedNs(lock);
    QLockFile writes(lock);
    if (!writes.tryLock(0) || !killedWriteBegan)
        return;
    logLine(QStringLiteral("removed the lock file '%1' of a settings write that was ended").arg(lock));
    for (const QString& entry : entries) {
        if (!isReplacementName(entry, name))
            continue;
        const QString path = folder.filePath(entry);
        const std::optional<qint64> made = changedNs(path);
        if (!made || *made < *killedWriteBegan || *made - *killedWriteBegan > replacementWithinNs || !QFile::remove(path))
            continue;
        logLine(QStringLiteral("removed '%1', which a settings write that was ended left behind").arg(path));
    }
}

} // namespace gui::controller
