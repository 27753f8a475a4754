#pragma once

#include "gui/controller/src/isettingsproxy.h"

#include <QHash>
#include <QSettings>
#include <QStringList>
#include <memory>
#include <optional>

namespace gui::controller {

// Why the settings file could not be read when the program started.
struct SettingsFileProblem
{
    enum Kind {
        Folder,       // a folder is in its place
        NotPermitted, // the user may not read it (or its folder)
        Unreadable,   // any other reason the system gives
        Damaged       // read as far as it could be (QSettings::FormatError)
    };
    Kind kind = Unreadable;
    QString fileName;
    // The system's words, for the log.
    QString reason;
};

// The settings as a UTF-8 INI file in the user's profile, named after the organization and the
// application that QCoreApplication holds at construction. Every write is on disk when
// setValue returns; failures are logged, never thrown.
// A file that cannot be read at construction is never written: the settings of the run live in
// memory only. A damaged file is copied beside it ("<name>.damaged.ini", "<name>.damaged-2.ini"
// ...) before it is first written; when that copy cannot be made, it is not written either.
class FileSettingsProxy : public ISettingsProxy
{
public:
    FileSettingsProxy();
    ~FileSettingsProxy() override;

    QVariant value(const QString& key, const QVariant& defaultValue) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    bool remove(const QString& key) override;
    QStringList keys(const QString& group) override;

    // A value of the file that the proxy of the organization and the application opens, read before
    // the application object exists (which reads the system's locale, that the value may change).
    // Invalid when there is no such file or value.
    static QVariant valueBeforeStart(const QString& organizationName, const QString& applicationName, const QString& key);

    QString fileName() const;
    const std::optional<SettingsFileProblem>& problem() const { return m_problem; }
    // Nothing is written to the file in this run.
    bool inMemoryOnly() const { return m_memoryOnly; }

private:
    std::unique_ptr<QSettings> open() const;
    // Before the first write: false when the settings stay in memory.
    bool mayWrite();
    void keepDamagedFileAside();
    void keepInMemory();
    // Syncs a change and logs a failed write; false after one.
    bool sync();

    QString organizationName;
    QString applicationName;
    QString m_fileName;
    // Null when the file could not be read at all.
    std::unique_ptr<QSettings> settings;
    std::optional<SettingsFileProblem> m_problem;
    bool m_memoryOnly = false;
    bool m_damagedFileKept = false;
    // Changes of a run kept in memory, over what was read: values, and keys or groups removed.
    QHash<QString, QVariant> m_changed;
    QStringList m_removed;
};

} // namespace gui::controller
