/*
 * Saves and restores a program's identity in XML: the two names become attributes of the given
 * element, while the version is handed to serializeChild() and deserializeChild().
 */
#include "gui/common/src/applicationinfo.h"

namespace gui::common {

ApplicationInfo::ApplicationInfo(const QString& orgName, const QString& appName, uint32_t majorVersion,
                                 uint32_t minorVersion)
    : m_orgName(orgName), m_appName(appName), m_version(majorVersion, minorVersion)
{
}

QString ApplicationInfo::tagName() const
{
    return QStringLiteral("applicationInfo");
}

void ApplicationInfo::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("orgName"), m_orgName);
    element.setAttribute(QStringLiteral("appName"), m_appName);
    serializeChild(element, m_version);
}

void ApplicationInfo::deserialize(const QDomElement& element)
{
    // QDomElement::attribute() gives an empty string for a missing attribute, so an absent name
    // raises no error here.
    m_orgName = element.attribute(QStringLiteral("orgName"));
    m_appName = element.attribute(QStringLiteral("appName"));
    deserializeChild(element, m_version);
}

} // namespace gui::common
