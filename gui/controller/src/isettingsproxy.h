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
    // False when the change did not reach the file; it holds for this run all the same.
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    // The key, or the group with every key in it.
    virtual bool remove(const QString& key) = 0;
    // Every key and its value in one write: the file holds all of them or none.
    virtual bool setValues(const QVariantMap& values) = 0;
    // The keys directly in the group (not in its subgroups), as the file holds them now: another
    // copy of the program may have written it since it was read.
    virtual QStringList keys(const QString& group) = 0;
};

} // namespace gui::controller
