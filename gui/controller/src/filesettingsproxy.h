#pragma once

#include "gui/controller/src/isettingsproxy.h"

#include <QSettings>
#include <memory>

namespace gui::controller {

// The settings as a UTF-8 INI file in the user's profile, named after the organization and the
// application that QCoreApplication holds at construction. Every write is on disk when
// setValue returns; failures are logged, never thrown.
class FileSettingsProxy : public ISettingsProxy
{
public:
    FileSettingsProxy();
    ~FileSettingsProxy() override;

    QVariant value(const QString& key, const QVariant& defaultValue) const override;
    void setValue(const QString& key, const QVariant& value) override;

    QString fileName() const;

private:
    std::unique_ptr<QSettings> open() const;

    QString organizationName;
    QString applicationName;
    std::unique_ptr<QSettings> settings;
};

} // namespace gui::controller
