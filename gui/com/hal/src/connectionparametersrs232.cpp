/*
 * Stores a serial connection as three XML attributes and restores it from them. The port name is
 * written as it is, while baud rate and flow control pass through tables that pair each enum value
 * with a text. Reading uses the same tables in the other direction, so these texts are part of the
 * stored format: renaming one changes what older documents are matched against.
 */
#include "gui/com/hal/src/connectionparametersrs232.h"

namespace gui::com {

ENUM_NAME_TABLE(rs232BaudrateTable, RS232Baudrate, "gui::com",
                {RS232BaudrateInvalid, "invalid"},
                {RS232Baudrate9600, "9600"},
                {RS232Baudrate19200, "19200"},
                {RS232Baudrate38400, "38400"},
                {RS232Baudrate57600, "57600"},
                {RS232Baudrate115200, "115200"},
                {RS232Baudrate230400, "230400"},
                {RS232Baudrate460800, "460800"},
                {RS232Baudrate921600, "921600"})

ENUM_NAME_TABLE(rs232FlowProtocolTable, RS232FlowProtocol, "gui::com",
                {RS232NoFlowControl, "No flow control"},
                {RS232RtsCts, "RTS/CTS"},
                {RS232XonXoff, "Xon/Xoff"})

QString rs232BaudrateToString(int value)
{
    return rs232BaudrateTable().toString(static_cast<RS232Baudrate>(value));
}

int rs232BaudrateFromString(const QString& text)
{
    return rs232BaudrateTable().fromString(text);
}

QString rs232FlowProtocolToString(int value)
{
    return rs232FlowProtocolTable().toString(static_cast<RS232FlowProtocol>(value));
}

int rs232FlowProtocolFromString(const QString& text)
{
    return rs232FlowProtocolTable().fromString(text);
}

QString ConnectionParametersRS232::tagName() const
{
    return QStringLiteral("connectionParametersRS232");
}

void ConnectionParametersRS232::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("interface"), m_interface);
    element.setAttribute(QStringLiteral("baudrate"), rs232BaudrateToString(m_baudrate));
    // Stored by name, not by number: RS232RtsCts, which is 1, becomes "RTS/CTS".
    element.setAttribute(QStringLiteral("flowControl"), rs232FlowProtocolToString(m_flowControl));
}

void ConnectionParametersRS232::deserialize(const QDomElement& element)
{
    // Taken without a check; a missing attribute gives an empty name.
    m_interface = element.attribute(QStringLiteral("interface"));
    m_baudrate = rs232BaudrateFromString(element.attribute(QStringLiteral("baudrate")));
    m_flowControl = rs232FlowProtocolFromString(element.attribute(QStringLiteral("flowControl")));
}

bool ConnectionParametersRS232::equals(const IConnectionParameters& other) const
{
    // Settings of another connection type are unequal at once, before any cast.
    if (other.connectionType() != connectionType())
        return false;
    // Needed to reach the other object's members; if the cast yields null, the result is false.
    const auto* o = dynamic_cast<const ConnectionParametersRS232*>(&other);
    return o && o->m_interface == m_interface && o->m_baudrate == m_baudrate
           && o->m_flowControl == m_flowControl;
}

int ConnectionParametersRS232::connectionType() const
{
    return ConnectionTypeRS232;
}

QString ConnectionParametersRS232::describe() const
{
    // The baud rate is printed as its number, which works because each enum value is the rate
    // itself; only flow control needs its table. Port "ttyS0" with 9600 and RS232XonXoff gives
    // "RS232 connection, ttyS0, 9600 baud, Xon/Xoff".
    return QStringLiteral("RS232 connection, %1, %2 baud, %3")
        .arg(m_interface)
        .arg(m_baudrate)
        .arg(rs232FlowProtocolToString(m_flowControl));
}

} // namespace gui::com
