#pragma once

#include "gui/controller/src/isettingsproxy.h"
#include "gui/controller/src/settingsfileproblem.h"

#include <QHash>
#include <QSettings>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace gui::controller {

// The settings as a UTF-8 INI file in the user's profile, named after the organization and the
// application that QCoreApplication holds at construction. Every write is on disk when
// setValue returns; failures are logged, never thrown. Reads see the file as it is now, with what
// other copies of the program wrote since.
// A file that cannot be read at construction is never written: the settings of the run live in
// memory only. Nothing but a regular file is opened. A damaged file is copied beside it
// ("<name>.damaged.ini", "<name>.damaged-2.ini" ...) before it is first written; when that copy
// cannot be made, it is not written either. The values that damage reached are not read: they
// have their defaults, and the first write leaves them out.
// What killed writes of other copies left beside the file is removed at construction.
class FileSettingsProxy : public ISettingsProxy
{
public:
    using ProblemHandler = std::function<void(const SettingsFileProblem&)>;

    // `writeFailed` hears of the first write of the run that fails.
    explicit FileSettingsProxy(ProblemHandler writeFailed = {});
    ~FileSettingsProxy() override;

    QVariant value(const QString& key, const QVariant& defaultValue) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    bool remove(const QString& key) override;
    bool setValues(const QVariantMap& values) override;
    QStringList keys(const QString& group) override;

    // A value of the file that the proxy of the organization and the application opens, read before
    // the application object exists (which reads the system's locale, that the value may change).
    // Invalid when there is no such file or value, or when it is no regular file.
    static QVariant valueBeforeStart(const QString& organizationName, const QString& applicationName, const QString& key);

    QString fileName() const;
    // Why the file could not be read at the start.
    const std::optional<SettingsFileProblem>& problem() const { return m_problem; }
    // Nothing is written to the file in this run.
    bool inMemoryOnly() const { return m_memoryOnly; }

private:
    std::unique_ptr<QSettings> open() const;
    // Reads the file again where it changed on disk.
    void refresh() const;
    // Before the first write: false when the settings stay in memory.
    bool mayWrite();
    // The damage of the file read at the start, if any: named, and what it reached set apart.
    void findDamage();
    void keepDamagedFileAside();
    void keepInMemory();
    // Writes the changes not written yet; logs a failed write, false after one.
    bool writeChanges();
    void writeFailed(qint64 bytes);
    bool lost(const QString& normalizedKey) const;

    QString organizationName;
    QString applicationName;
    QString m_fileName;
    ProblemHandler m_writeFailed;
    // Null when the file could not be read at all.
    std::unique_ptr<QSettings> settings;
    std::optional<SettingsFileProblem> m_problem;
    bool m_memoryOnly = false;
    bool m_damagedFileKept = false;
    bool m_writeFailureTold = false;
    // QSettings holds changes it could not write.
    bool m_settingsUnwritten = false;
    // Changes not written (in memory only, or until there is room for them), over what was read:
    // values, and keys or groups removed.
    QHash<QString, QVariant> m_changed;
    QStringList m_removed;
    // Keys of the damaged file read at the start whose lines are damaged: read as not there, and
    // removed by the first write.
    QStringList m_lost;
};

} // namespace gui::controller
