/*
 * Turns serial port names into RS232 parameters to open, probe and report. A port from
 * serialPorts() is listed at 115200 baud, then copied once per rate to be probed, and the copy
 * that found an instrument is switched to RTS/CTS. Parameters handed in from outside pass through
 * rs232(), which throws on another kind.
 */
#include "gui/searchcom/src/rs232interfacedetector.h"

#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/errormessage.h"
#include "gui/searchcom/src/serialports.h"

namespace gui::searchcom {

using gui::com::ConnectionParametersRS232;
using gui::com::PConnectionParameters;

namespace {

ConnectionParametersRS232& rs232(const PConnectionParameters& parameters)
{
    // A null pointer casts to null as well, so it ends in the same error, with an empty
    // description.
    auto* serial = dynamic_cast<ConnectionParametersRS232*>(parameters.data());
    if (!serial)
        THROW_ERROR(QStringLiteral("invalid connection parameters: %1").arg(parameters ? parameters->describe() : QString()));
    return *serial;
}

} // namespace

RS232InterfaceDetector::RS232InterfaceDetector(QString sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

QList<PConnectionParameters> RS232InterfaceDetector::enumerateInterfaces()
{
    QList<PConnectionParameters> interfaces;
    for (const QString& port : serialPorts(m_sysfsRoot)) {
        auto parameters = QSharedPointer<ConnectionParametersRS232>::create();
        parameters->setInterface(port);
        parameters->setBaudrate(gui::com::RS232Baudrate115200);
        interfaces << parameters;
    }
    return interfaces;
}

QList<PConnectionParameters> RS232InterfaceDetector::makeParameterSets(PConnectionParameters interface)
{
    const ConnectionParametersRS232& port = rs232(interface);
    QList<PConnectionParameters> sets;
    // Probing stops at the first rate that answers, so the order sets the cost: an instrument at
    // 57600 baud is reached on the third probe.
    for (const int baudrate : {gui::com::RS232Baudrate115200, gui::com::RS232Baudrate38400, gui::com::RS232Baudrate57600,
                               gui::com::RS232Baudrate230400}) {
        // Each rate needs an object of its own: a shared one would end up with the last rate in
        // all four sets.
        auto parameters = QSharedPointer<ConnectionParametersRS232>::create(port);
        parameters->setBaudrate(baudrate);
        parameters->setFlowControl(gui::com::RS232NoFlowControl);
        sets << parameters;
    }
    return sets;
}

PConnectionParameters RS232InterfaceDetector::finalizeParameters(PConnectionParameters parameters)
{
    rs232(parameters).setFlowControl(gui::com::RS232RtsCts);
    return parameters;
}

} // namespace gui::searchcom
