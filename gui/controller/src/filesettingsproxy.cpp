#include "gui/controller/src/filesettingsproxy.h"

#include "gui/common/src/logger.h"

#include <QCoreApplication>

namespace gui::controller {

using gui::common::Logger;

FileSettingsProxy::FileSettingsProxy()
    : organizationName(QCoreApplication::organizationName()),
      applicationName(QCoreApplication::applicationName()),
      settings(open())
{
    // Qt 6 reads and writes INI files as UTF-8; no codec to set.
    settings->sync();
    if (settings->status() == QSettings::FormatError)
        Logger::instance()->log(gui::common::Error,
                                QStringLiteral("error: could not read corrupt settings file: '%1'")
                                    .arg(settings->fileName()));
}

FileSettingsProxy::~FileSettingsProxy() = default;

std::unique_ptr<QSettings> FileSettingsProxy::open() const
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, organizationName,
                                       applicationName);
}

QVariant FileSettingsProxy::value(const QString& key, const QVariant& defaultValue) const
{
    return settings->value(key, defaultValue);
}

void FileSettingsProxy::setValue(const QString& key, const QVariant& value)
{
    settings->setValue(key, value);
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
    if (status != QSettings::NoError)
        Logger::instance()->log(gui::common::Error,
                                QStringLiteral("error: could not write settings file: '%1'").arg(settings->fileName()));
}

QString FileSettingsProxy::fileName() const
{
    return settings->fileName();
}

} // namespace gui::controller
