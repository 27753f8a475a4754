/*
 * Drives one instrument through a board number and a device descriptor. open() obtains the
 * descriptor, takes control of the bus and probes for a listener; transfers then take their byte
 * count from lastCount(), since the calls themselves return a status word. A negative descriptor
 * means closed, and close() restores that state.
 */
#include "gui/com/hal/src/gpibcomhal.h"

#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/ni488.h"

#include <algorithm>

namespace gui::com {

namespace {
constexpr int timeout100ms = 9;
constexpr int assertEoi = 1;
constexpr int noEndOfString = 0;
} // namespace

GPIBComHAL::GPIBComHAL() = default;

GPIBComHAL::~GPIBComHAL()
{
    // Has to run here: in the base destructor the virtual close() and write() would no longer
    // reach this class.
    disconnectQuietly();
}

bool GPIBComHAL::clearDevice()
{
    if (m_descriptor < 0)
        return false;
    ni488::ibclr(m_descriptor);
    return true;
}

bool GPIBComHAL::open(const IConnectionParameters& parameters)
{
    if (parameters.connectionType() != ConnectionTypeGPIB)
        return false;
    const auto* gpib = dynamic_cast<const ConnectionParametersGPIB*>(&parameters);
    if (!gpib || gpib->board() == GPIBBoardInvalid)
        return false;

    m_board = gpib->board();
    m_descriptor = ni488::ibdev(m_board, gpib->primaryAddress(), 0, timeout100ms, assertEoi, noEndOfString);
    if (m_descriptor < 0)
        return false;

    // System control comes first, because only the system controller may pulse interface clear
    // with ibsic.
    ni488::ibrsc(m_board, 1);
    ni488::ibsic(m_board);

    // Starting at 0 makes a probe that never reaches the library count as no listener.
    short listening = 0;
    ni488::ibln(m_board, gpib->primaryAddress(), 0, &listening);
    if (listening == 0) {
        close();
        return false;
    }
    ni488::ibclr(m_descriptor);
    return true;
}

bool GPIBComHAL::close()
{
    if (m_descriptor < 0)
        return true;
    ni488::ibloc(m_descriptor);
    ni488::ibonl(m_descriptor, 0);
    m_descriptor = -1;
    m_board = -1;
    return true;
}

int GPIBComHAL::read(char* data, int maxSize)
{
    if (maxSize <= 0)
        return 0;
    ni488::ibrd(m_descriptor, data, maxSize);
    return lastCount(maxSize);
}

int GPIBComHAL::write(const char* data, int size)
{
    if (size <= 0)
        return 0;
    ni488::ibwrt(m_descriptor, data, size);
    return lastCount(size);
}

int GPIBComHAL::lastCount(int requested)
{
    // Without a library the published count is a system error code, not a count.
    const long count = ni488::isLoaded() ? ni488::lastCallStatus().count : 0;
    // For requested = 10, a count of 12 gives 10 and -1 gives 0.
    return static_cast<int>(std::clamp<long>(count, 0, requested));
}

} // namespace gui::com
