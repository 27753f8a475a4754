#include "gui/com/hal/src/connectionparameterstcp.h"

#include "gui/common/src/logger.h"
#include "gui/common/src/xmlhelper.h"

#include <QHostAddress>

namespace gui::com {

QString ConnectionParametersTCP::tagName() const
{
    return QStringLiteral("connectionParametersTCP");
}

void ConnectionParametersTCP::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("hostAddress"), QHostAddress(m_hostAddress).toString());
    element.setAttribute(QStringLiteral("port"), QString::number(m_port));
}

void ConnectionParametersTCP::deserialize(const QDomElement& element)
{
    const QString hostText = element.attribute(QStringLiteral("hostAddress"));
    QHostAddress address;
    if (address.setAddress(hostText) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        m_hostAddress = address.toIPv4Address();
    } else {
        // Stored settings keep working with the null address, but the reason must be visible.
        m_hostAddress = 0;
        gui::common::Logger::instance()->log(
            gui::common::Warning,
            QStringLiteral("TCP host address '%1' is not an IPv4 address, using 0.0.0.0").arg(hostText));
    }
    m_port = gui::common::readUInt16Attribute(element, QStringLiteral("port"));
}

bool ConnectionParametersTCP::equals(const IConnectionParameters& other) const
{
    if (other.connectionType() != connectionType())
        return false;
    const auto* o = dynamic_cast<const ConnectionParametersTCP*>(&other);
    return o && o->m_hostAddress == m_hostAddress && o->m_port == m_port;
}

int ConnectionParametersTCP::connectionType() const
{
    return ConnectionTypeTCP;
}

QString ConnectionParametersTCP::describe() const
{
    return QStringLiteral("TCP connection, %1:%2").arg(QHostAddress(m_hostAddress).toString()).arg(m_port);
}

} // namespace gui::com
