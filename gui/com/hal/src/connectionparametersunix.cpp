#include "gui/com/hal/src/connectionparametersunix.h"

namespace gui::com {

QString ConnectionParametersUnix::tagName() const
{
    return QStringLiteral("connectionParametersUnix");
}

void ConnectionParametersUnix::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("serverName"), m_serverName);
}

void ConnectionParametersUnix::deserialize(const QDomElement& element)
{
    m_serverName = element.attribute(QStringLiteral("serverName"));
}

bool ConnectionParametersUnix::equals(const IConnectionParameters& other) const
{
    if (other.connectionType() != connectionType())
        return false;
    const auto* o = dynamic_cast<const ConnectionParametersUnix*>(&other);
    return o && o->m_serverName == m_serverName;
}

int ConnectionParametersUnix::connectionType() const
{
    return ConnectionTypeUnix;
}

QString ConnectionParametersUnix::describe() const
{
    return QStringLiteral("Unix connection, server '%1'").arg(m_serverName);
}

} // namespace gui::com
