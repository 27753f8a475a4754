#include "gui/common/src/atomicfile.h"

#include "gui/common/src/errormessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <climits>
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

// The temporary files being written, for removeTemporariesBeingWritten(), which may run in a
// signal handler at any moment: it neither allocates nor locks, and takes a path only when the
// slot's version is even and the same before and after reading it.
struct TemporarySlot
{
    std::atomic<bool> taken{false};
    // Odd while the path changes.
    std::atomic<unsigned> version{0};
    std::atomic<char> path[PATH_MAX];
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free
                  && std::atomic<char>::is_always_lock_free,
              "read in a signal handler");

// As many as replacements may run at once in all threads; one more is not removed at an end at
// once, as before.
TemporarySlot temporarySlots[16];

void setSlotPath(TemporarySlot& slot, const char* path)
{
    slot.version.fetch_add(1);
    size_t i = 0;
    for (; path[i] != 0; ++i)
        slot.path[i].store(path[i], std::memory_order_relaxed);
    slot.path[i].store(0, std::memory_order_relaxed);
    slot.version.fetch_add(1);
}

TemporarySlot* claimSlot(const QByteArray& path)
{
    if (path.size() >= PATH_MAX)
        return nullptr;
    for (TemporarySlot& slot : temporarySlots) {
        bool taken = false;
        if (slot.taken.compare_exchange_strong(taken, true)) {
            setSlotPath(slot, path.constData());
            return &slot;
        }
    }
    return nullptr;
}

void releaseSlot(TemporarySlot* slot)
{
    if (!slot)
        return;
    setSlotPath(*slot, "");
    slot->taken.store(false);
}

bool sameFile(int fd, const QByteArray& path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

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

// A new, empty temporary file beside the target, locked for as long as the object lives: a
// cleanup takes a temporary file whose lock it gets for the leftover of a killed replacement.
// While it lives, a program that ends at once removes it.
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
            m_slot = claimSlot(encoded);
            return;
        }
    }
    ~HeldTemporary()
    {
        releaseSlot(m_slot);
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
    TemporarySlot* m_slot = nullptr;
};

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

void removeTemporariesBeingWritten() noexcept
{
    for (TemporarySlot& slot : temporarySlots) {
        const unsigned version = slot.version.load();
        if (version % 2 != 0)
            continue;
        char path[PATH_MAX];
        for (size_t i = 0; i < PATH_MAX; ++i) {
            path[i] = slot.path[i].load(std::memory_order_relaxed);
            if (path[i] == 0)
                break;
        }
        path[PATH_MAX - 1] = 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.version.load() == version && path[0] != 0)
            ::unlink(path);
    }
}

FileReplacement::FileReplacement(const QString& target, const QString& failure)
    : m_target(target)
    , m_real(realTarget(target))
{
    removeStaleTemporaries(m_real);
    m_temporary = std::make_unique<HeldTemporary>(m_real);
    if (!m_temporary->isOpen())
        THROW_ERROR(QStringLiteral("%1: %2").arg(failure, qt_error_string(m_temporary->error())));
}

FileReplacement::~FileReplacement()
{
    if (!m_committed && m_temporary->isOpen())
        ::unlink(QFile::encodeName(m_temporary->path()).constData());
}

const QString& FileReplacement::temporaryPath() const
{
    return m_temporary->path();
}

void FileReplacement::commit()
{
    const QByteArray temporaryPath = QFile::encodeName(m_temporary->path());
    const QByteArray realPath = QFile::encodeName(m_real);
    struct stat existing;
    if (::stat(realPath.constData(), &existing) == 0 && ::fchmod(m_temporary->handle(), existing.st_mode & 07777) != 0) {
        const int error = errno;
        THROW_ERROR(QStringLiteral("error setting the permissions of '%1': %2").arg(m_target, qt_error_string(error)));
    }
    if (::rename(temporaryPath.constData(), realPath.constData()) != 0) {
        const int error = errno;
        THROW_ERROR(QStringLiteral("error renaming temporary file to '%1': %2").arg(m_target, qt_error_string(error)));
    }
    m_committed = true;
}

void replaceFile(const QString& target, const std::function<void(const QString&)>& write, const QString& failure)
{
    FileReplacement replacement(target, failure);
    write(replacement.temporaryPath());
    replacement.commit();
}

} // namespace gui::common
