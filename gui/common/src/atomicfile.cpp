#include "gui/common/src/atomicfile.h"

#include "gui/common/src/errormessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gui::common {

namespace {

const QLatin1String temporarySuffix(".tmp");
constexpr qsizetype randomDigits = 16;

// The file a target path stands for: a symbolic link's final target, or the path itself.
QString realTarget(const QString& target)
{
    const QString canonical = QFileInfo(target).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(target).absoluteFilePath() : canonical;
}

QString temporaryName(const QString& name, quint64 random)
{
    return QStringLiteral(".%1.%2").arg(name).arg(random, int(randomDigits), 16, QLatin1Char('0')) + temporarySuffix;
}

// Whether the folder entry is ".<name>.<16 lower-case hex digits>.tmp".
bool isTemporaryOf(const QString& entry, const QString& name)
{
    const qsizetype digits = name.size() + 2;
    if (entry.size() != digits + randomDigits + temporarySuffix.size() || !entry.startsWith(QLatin1Char('.'))
        || QStringView(entry).mid(1, name.size()) != name || entry.at(digits - 1) != QLatin1Char('.')
        || !entry.endsWith(temporarySuffix))
        return false;
    for (qsizetype i = digits; i < digits + randomDigits; ++i) {
        const char16_t c = entry.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

bool sameFile(int fd, const QByteArray& path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

// A new, empty temporary file beside the target, locked for as long as the object lives: a
// cleanup takes a temporary file whose lock it gets for the leftover of a killed replacement.
class HeldTemporary
{
public:
    explicit HeldTemporary(const QString& target)
    {
        const QFileInfo info(target);
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString path =
                info.dir().filePath(temporaryName(info.fileName(), QRandomGenerator::global()->generate64()));
            const QByteArray encoded = QFile::encodeName(path);
            const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                m_error = errno;
                if (m_error == EEXIST)
                    continue;
                return;
            }
            // Where the file system has no such locks, the file is used unlocked: cleanups then
            // leave every temporary file alone.
            const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            // A cleanup may have removed the file between its creation and the lock.
            if (taken || !sameFile(fd, encoded)) {
                ::close(fd);
                m_error = EEXIST;
                continue;
            }
            m_fd = fd;
            m_path = path;
            return;
        }
    }
    ~HeldTemporary()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldTemporary(const HeldTemporary&) = delete;
    HeldTemporary& operator=(const HeldTemporary&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }
    int handle() const { return m_fd; }
    const QString& path() const { return m_path; }

private:
    int m_fd = -1;
    int m_error = 0;
    QString m_path;
};

void removeIfStale(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat status;
    // Removed while the lock is held, which a running replacement keeps until its file has its
    // final name.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && sameFile(fd, encoded))
        ::unlink(encoded.constData());
    ::close(fd);
}

} // namespace

void removeStaleTemporaries(const QString& target)
{
    const QFileInfo real(realTarget(target));
    const QString name = real.fileName();
    const QDir folder = real.dir();
    const QStringList candidates = folder.entryList(QStringList{QStringLiteral(".*") + temporarySuffix},
                                                    QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& entry : candidates) {
        if (isTemporaryOf(entry, name))
            removeIfStale(folder.filePath(entry));
    }
}

void replaceFile(const QString& target, const std::function<void(const QString&)>& write, const QString& failure)
{
    const QString real = realTarget(target);
    removeStaleTemporaries(real);
    const HeldTemporary temporary(real);
    if (!temporary.isOpen())
        THROW_ERROR(QStringLiteral("%1: %2").arg(failure, qt_error_string(temporary.error())));
    const QByteArray temporaryPath = QFile::encodeName(temporary.path());
    try {
        write(temporary.path());
        const QByteArray realPath = QFile::encodeName(real);
        struct stat existing;
        if (::stat(realPath.constData(), &existing) == 0 && ::fchmod(temporary.handle(), existing.st_mode & 07777) != 0) {
            const int error = errno;
            THROW_ERROR(QStringLiteral("error setting the permissions of '%1': %2").arg(target, qt_error_string(error)));
        }
        if (::rename(temporaryPath.constData(), realPath.constData()) != 0) {
            const int error = errno;
            THROW_ERROR(QStringLiteral("error renaming temporary file to '%1': %2").arg(target, qt_error_string(error)));
        }
    } catch (...) {
        ::unlink(temporaryPath.constData());
        throw;
    }
}

} // namespace gui::common
