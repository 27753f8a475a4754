#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

// The whole file; empty when it cannot be read.
inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's contents; false when it cannot be written.
inline bool writeFileContents(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The same bytes for the same seed, any of the 256 values.
inline QByteArray randomBytes(int count, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Every entry of the folder, hidden ones too, by name.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Files are reached with the rights of an ordinary user while this exists. Root, as tests often
// run in containers, passes every permission check and would never see "Permission denied".
// For the calling thread only.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
    {
        if (::geteuid() != 0)
            return;
        m_switched = true;
        ::setfsgid(nobody);
        ::setfsuid(nobody);
    }
    ~AsOrdinaryUser()
    {
        if (!m_switched)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    static constexpr unsigned nobody = 65534;
    bool m_switched = false;
};

// How often the file is written whole, made or put in its place by a rename, while this exists;
// as the system saw it happen. Nothing counts where the system cannot watch the folder.
class FileWrites
{
public:
    explicit FileWrites(const QString& path)
        : m_name(QFile::encodeName(QFileInfo(path).fileName())),
          m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_watch >= 0)
            ::inotify_add_watch(m_watch, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                IN_CREATE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (m_watch >= 0)
            ::close(m_watch);
    }
    FileWrites(const FileWrites&) = delete;
    FileWrites& operator=(const FileWrites&) = delete;

    bool watching() const { return m_watch >= 0; }

    // The writes since the previous call.
    int count()
    {
        int writes = 0;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t length; (length = ::read(m_watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && m_name == event->name)
                    ++writes;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return writes;
    }

private:
    QByteArray m_name;
    int m_watch;
};

} // namespace testsupport
