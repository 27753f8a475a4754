#pragma once

#include <QString>
#include <QVariant>

namespace gui::controller {

// Access to the per-user settings; keys use "/" between groups ("settings/lang").
class ISettingsProxy
{
public:
    virtual ~ISettingsProxy() = default;
    virtual QVariant value(const QString& key, const QVariant& defaultValue) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    // The key, or the group with every key in it.
    virtual void remove(const QString& key) = 0;
};

} // namespace gui::controller
