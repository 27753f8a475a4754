#pragma once

#include "gui/common/src/applicationversion.h"

#include <QString>

namespace gui::common {

// The software that made a piece of data; stored as <applicationInfo orgName=".." appName="..">
// with one <applicationVersion> child.
class ApplicationInfo : public IXmlSerializable
{
public:
    ApplicationInfo() = default;
    // Throws like ApplicationVersion for a minor number above 99.
    ApplicationInfo(const QString& orgName, const QString& appName, uint32_t majorVersion, uint32_t minorVersion);

    const QString& orgName() const { return m_orgName; }
    const QString& appName() const { return m_appName; }
    const ApplicationVersion& version() const { return m_version; }

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    bool operator==(const ApplicationInfo& other) const
    {
        return m_orgName == other.m_orgName && m_appName == other.m_appName && m_version == other.m_version;
    }
    bool operator!=(const ApplicationInfo& other) const { return !(*this == other); }

private:
    QString m_orgName;
    QString m_appName;
    ApplicationVersion m_version;
};

} // namespace gui::common
