/*
 * Stores an IPv4 address and port as XML attributes and restores them, refusing any host text that
 * is not an IPv4 address. In memory the address is a 32-bit number; QHostAddress converts it to
 * dotted text for saving and describing, and back when reading.
 */
#include "gui/com/hal/src/connectionparameterstcp.h"

#include "gui/common/src/errormessage.h"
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
    // Any other address in its place would reach another device. The text can be damaged to any
    // length: the message keeps its start.
    if (!address.setAddress(hostText) || address.protocol() != QAbstractSocket::IPv4Protocol)
        THROW_ERROR(QStringLiteral("TCP host address '%1' is not an IPv4 address").arg(shortenedForMessage(hostText)));
    // Read into a local before either member is assigned, so an exception from the host check or
    // from here leaves the object as it was.
    const uint16_t port = gui::common::readUInt16Attribute(element, QStringLiteral("port"));
    m_hostAddress = address.toIPv4Address();
    m_port = port;
}

bool ConnectionParametersTCP::equals(const IConnectionParameters& other) const
{
    if (other.connectionType() != connectionType())
        return false;
    // Gives access to the other object's address and port; null means unequal.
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
