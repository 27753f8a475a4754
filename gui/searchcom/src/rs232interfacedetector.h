#pragma once

#include "gui/searchcom/src/iinterfacedetector.h"

namespace gui::searchcom {

// Serial ports (see serialPorts()), probed at 115200, 38400, 57600 and 230400 baud without
// flow control; a found instrument is reported with the rate that answered and RTS/CTS.
class RS232InterfaceDetector : public IInterfaceDetector
{
    Q_OBJECT

public:
    explicit RS232InterfaceDetector(QString sysfsRoot = QStringLiteral("/sys"));

    // One entry per port, at 115200 baud.
    QList<gui::com::PConnectionParameters> enumerateInterfaces() override;
    // Four copies of the port's parameters; throws for parameters of another kind.
    QList<gui::com::PConnectionParameters> makeParameterSets(gui::com::PConnectionParameters interface) override;
    // Switches the given parameters themselves to RTS/CTS.
    gui::com::PConnectionParameters finalizeParameters(gui::com::PConnectionParameters parameters) override;

private:
    QString m_sysfsRoot;
};

} // namespace gui::searchcom
