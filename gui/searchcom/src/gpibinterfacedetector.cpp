/*
 * Finds GPIB instruments by probing the bus: each of two boards is initialised and asked which
 * primary addresses have a listener, and every address found becomes a parameter set of its own.
 * Those sets are already complete, so expanding one just returns it.
 */
#include "gui/searchcom/src/gpibinterfacedetector.h"

#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/ni488.h"

#include <QSet>

namespace gui::searchcom {

using gui::com::ConnectionParametersGPIB;
using gui::com::PConnectionParameters;
namespace ni488 = gui::com::ni488;

namespace {

constexpr int firstAddress = 1;
constexpr int lastAddress = 30;
// Addresses 1 to 30 plus the end mark make 31 entries.
constexpr int listLength = lastAddress - firstAddress + 2; // with the end mark

bool failed()
{
    // Reflects the latest driver call only, so ask before making another.
    return (ni488::lastCallStatus().status & ni488::ERR) != 0;
}

} // namespace

GPIBInterfaceDetector::GPIBInterfaceDetector() = default;

QList<PConnectionParameters> GPIBInterfaceDetector::enumerateInterfaces()
{
    QList<PConnectionParameters> interfaces;
    for (const int board : {gui::com::GPIBBoard0, gui::com::GPIBBoard1}) {
        ConnectionParametersGPIB parameters;
        parameters.setBoard(board);
        parameters.setPrimaryAddress(gui::com::GPIBPrimaryAddressFirst);
        interfaces << findListeners(parameters);
    }
    return interfaces;
}

QList<PConnectionParameters> GPIBInterfaceDetector::makeParameterSets(PConnectionParameters interface)
{
    return {interface};
}

QList<PConnectionParameters> GPIBInterfaceDetector::findListeners(const ConnectionParametersGPIB& board)
{
    const int b = board.board();
    ni488::ibrsc(b, 1);
    ni488::ibsic(b);
    ni488::SendIFC(b);
    if (failed()) {
        // A board that cannot clear the bus counts as having no listeners; it is still taken
        // offline.
        ni488::ibonl(b, 0);
        return {};
    }

    ni488::Addr4882 addresses[listLength];
    for (int address = firstAddress; address <= lastAddress; ++address)
        addresses[address - firstAddress] = ni488::Addr4882(address);
    addresses[listLength - 1] = ni488::NOADDR;
    ni488::Addr4882 results[listLength] = {};
    ni488::FindLstn(b, addresses, results, listLength);
    const ni488::CallStatus found = ni488::lastCallStatus();

    QList<PConnectionParameters> listeners;
    // The bound on the count keeps the loop inside results.
    if ((found.status & ni488::ERR) == 0 && found.count >= 0 && found.count <= listLength) {
        QSet<int> seen;
        for (long i = 0; i < found.count; ++i) {
            // The high byte carries a secondary address; the probe addresses the primary one.
            const int address = results[i] & 0xff;
            // Entries 0x6005 and 0x6105 both reduce to primary address 5, so the second is
            // dropped.
            if (address < firstAddress || address > lastAddress || seen.contains(address))
                continue;
            seen.insert(address);
            // Copying the board's parameters keeps its board number; only the address differs.
            auto listener = QSharedPointer<ConnectionParametersGPIB>::create(board);
            listener->setPrimaryAddress(address);
            listeners << listener;
        }
    }
    // Reached on a failed search too, so the board is not left online.
    ni488::ibonl(b, 0);
    return listeners;
}

} // namespace gui::searchcom
