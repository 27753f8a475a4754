/*
 * Holds the settings of a serial connection as a port name and two ints, with enums for the known
 * rates and handshakes. The setters store what they are given without consulting the tables; the
 * conversion functions link the ints to their texts when the settings are saved, loaded or, for
 * flow control, described.
 */
#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"
#include "gui/common/src/enumnametable.h"

namespace gui::com {

// Bits per second; every rate is its own value.
enum RS232Baudrate : int {
    // Zero can stand for "not set" because no real rate has that value.
    RS232BaudrateInvalid = 0,
    RS232Baudrate9600 = 9600,
    RS232Baudrate19200 = 19200,
    RS232Baudrate38400 = 38400,
    RS232Baudrate57600 = 57600,
    RS232Baudrate115200 = 115200,
    RS232Baudrate230400 = 230400,
    RS232Baudrate460800 = 460800,
    RS232Baudrate921600 = 921600,
};

// Unlike the baud rates, this has no invalid member: 0 is a real choice, no flow control.
enum RS232FlowProtocol : int {
    RS232NoFlowControl = 0,
    RS232RtsCts = 1,
    RS232XonXoff = 2,
};

const gui::common::EnumNameTable<RS232Baudrate>& rs232BaudrateTable();
const gui::common::EnumNameTable<RS232FlowProtocol>& rs232FlowProtocolTable();

// The int passed in is the rate itself, so 19200 stands for "19200"; it is not an index into the
// table.
QString rs232BaudrateToString(int value);
int rs232BaudrateFromString(const QString& text);
QString rs232FlowProtocolToString(int value);
int rs232FlowProtocolFromString(const QString& text);

// A serial port with its baud rate and handshake.
class ConnectionParametersRS232 : public IConnectionParameters
{
public:
    ConnectionParametersRS232() = default;
    ConnectionParametersRS232(const ConnectionParametersRS232& other) = default;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
    bool equals(const IConnectionParameters& other) const override;
    int connectionType() const override;
    QString describe() const override;

    const QString& interface() const { return m_interface; }
    void setInterface(const QString& interface) { m_interface = interface; }
    int baudrate() const { return m_baudrate; }
    void setBaudrate(int baudrate) { m_baudrate = baudrate; }
    int flowControl() const { return m_flowControl; }
    void setFlowControl(int flowControl) { m_flowControl = flowControl; }

private:
    QString m_interface;
    // A new object has an empty port name and no valid rate, so both must be set or loaded before
    // it describes a real port.
    int m_baudrate = RS232BaudrateInvalid;
    // Already a usable setting, unlike the rate above.
    int m_flowControl = RS232NoFlowControl;
};

} // namespace gui::com
