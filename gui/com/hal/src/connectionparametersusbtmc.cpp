/*
 * Represents a USBTMC connection that carries no settings: nothing is written to or read from the
 * XML element, and the connection type alone decides equality, so any two of these objects are
 * equal.
 */
#include "gui/com/hal/src/connectionparametersusbtmc.h"

namespace gui::com {

QString ConnectionParametersUSBTMC::tagName() const
{
    return QStringLiteral("connectionParametersUSBTMC");
}

void ConnectionParametersUSBTMC::serialize(QDomElement&) const {}

void ConnectionParametersUSBTMC::deserialize(const QDomElement&) {}

bool ConnectionParametersUSBTMC::equals(const IConnectionParameters& other) const
{
    return other.connectionType() == connectionType();
}

int ConnectionParametersUSBTMC::connectionType() const
{
    return ConnectionTypeUSBTMC;
}

QString ConnectionParametersUSBTMC::describe() const
{
    return QStringLiteral("USBTMC connection, ");
}

} // namespace gui::com
