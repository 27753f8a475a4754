#include "gui/controller/src/settingswrites.h"

#include "gui/controller/src/inidamage.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace gui::controller {

namespace {

// How long the check of a write waits for another copy's write to end before it trusts that one.
constexpr int lockWaitMs = 1000;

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

} // namespace

SettingsFileProblem problemOf(const QString& fileName, int error, bool writing)
{
    SettingsFileProblem problem;
    problem.kind = kindOf(error);
    problem.fileName = fileName;
    problem.reason = qt_error_string(error);
    problem.writing = writing;
    return problem;
}

std::optional<SettingsFileProblem> notAFile(const QString& fileName, const struct stat& status)
{
    using P = SettingsFileProblem;
    if (S_ISREG(status.st_mode))
        return std::nullopt;
    P problem;
    problem.fileName = fileName;
    if (S_ISDIR(status.st_mode)) {
        problem.kind = P::Folder;
        problem.reason = QStringLiteral("a folder is in its place");
    } else if (S_ISFIFO(status.st_mode)) {
        problem.kind = P::NamedPipe;
        problem.reason = QStringLiteral("a named pipe is in its place");
    } else if (S_ISSOCK(status.st_mode)) {
        problem.kind = P::Socket;
        problem.reason = QStringLiteral("a socket is in its place");
    } else {
        problem.kind = P::Device;
        problem.reason = QStringLiteral("a device is in its place");
    }
    return problem;
}

bool regularOrAbsent(const QString& fileName)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(fileName).constData(), &status) != 0 || S_ISREG(status.st_mode);
}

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

bool writtenWhole(QSettings& settings, const QString& fileName)
{
    // A copy that writes now writes what it read of this write too.
    QLockFile writes(fileName + QStringLiteral(".lock"));
    if (!writes.tryLock(lockWaitMs))
        return true;
    // The keys the file holds now, with what another copy wrote since this write: QSettings reads
    // it again where it changed. With nothing of its own to write, its sync takes no lock.
    settings.sync();
    settings.setFallbacksEnabled(false);
    const QStringList keys = settings.allKeys();
    settings.setFallbacksEnabled(true);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return !file.exists() && keys.isEmpty();
    const QByteArray written = file.readAll();
    // Settings without a key are written as a file of no bytes, which is what a crash may leave:
    // no file stands for them instead.
    if (written.isEmpty() && keys.isEmpty())
        return QFile::remove(fileName);
    // QSettings ends what it writes with a line end: a last line without one was cut short.
    if (!written.endsWith('\n'))
        return false;
    const IniJudgement judged = judgeIni(written);
    // Where QSettings cannot be asked, its line end is all there is to go by.
    if (!judged.judged)
        return true;
    const QSet<QString> read(judged.read.cbegin(), judged.read.cend());
    return !judged.damage && std::all_of(keys.cbegin(), keys.cend(), [&read](const QString& key) { return read.contains(key); });
}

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
    SettingsFileProblem unknown;
    unknown.fileName = fileName;
    unknown.reason = QStringLiteral("reason unknown");
    unknown.writing = true;
    return unknown;
}

} // namespace gui::controller
