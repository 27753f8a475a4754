#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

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
    // Every key and its value in one write: the settings hold all of them or none.
    virtual void setValues(const QVariantMap& values) = 0;
    // The keys directly in the group ("" for those outside any group), by name.
    virtual QStringList childKeys(const QString& group) const = 0;
};

} // namespace gui::controller
