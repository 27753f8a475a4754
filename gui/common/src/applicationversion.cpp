/*
 * Holds a two-part version number, limits the minor part on construction, and converts the pair to
 * display text or XML attributes.
 */
#include "gui/common/src/applicationversion.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/xmlhelper.h"

namespace gui::common {

ApplicationVersion::ApplicationVersion(uint32_t majorVersion, uint32_t minorVersion)
    : m_major(majorVersion), m_minor(minorVersion)
{
    if (minorVersion > 99)
        THROW_ERROR(QStringLiteral("app version minor number must be <99, was: %1").arg(minorVersion));
}

QString ApplicationVersion::toString() const
{
    // Width 2 is a minimum, filled with zeros: 2 and 5 give "2.05", 2 and 15 give "2.15".
    return QStringLiteral("%1.%2").arg(m_major).arg(m_minor, 2, 10, QLatin1Char('0'));
}

QString ApplicationVersion::tagName() const
{
    return QStringLiteral("applicationVersion");
}

void ApplicationVersion::serialize(QDomElement& element) const
{
    // Stored as plain numbers without the padding of toString(): 2.05 gets minor="5".
    element.setAttribute(QStringLiteral("major"), qulonglong(m_major));
    element.setAttribute(QStringLiteral("minor"), qulonglong(m_minor));
}

void ApplicationVersion::deserialize(const QDomElement& element)
{
    m_major = readUIntAttribute(element, QStringLiteral("major"));
    m_minor = readUIntAttribute(element, QStringLiteral("minor"));
}

} // namespace gui::common
