#include "gui/com/hal/src/rs232comhal.h"

#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/errormessage.h"

#include <QThread>
#include <cerrno>

namespace gui::com {

namespace {
// Room in the output buffer is awaited this long per call; the timed write loops on.
constexpr int writeWaitMs = 10;
// A quiet line is waited on this long per read, so that reading until a time limit does not
// keep a core busy.
constexpr int readWaitMs = 1;
constexpr unsigned long breakMs = 250;
} // namespace

RS232ComHAL::RS232ComHAL() = default;

RS232ComHAL::~RS232ComHAL()
{
    disconnectQuietly();
}

bool RS232ComHAL::clearDevice()
{
    if (!m_port.isOpen() || !m_port.setBreak(true))
        return false;
    QThread::msleep(breakMs);
    return m_port.setBreak(false);
}

bool RS232ComHAL::open(const IConnectionParameters& parameters)
{
    if (parameters.connectionType() != ConnectionTypeRS232)
        THROW_ERROR("inapplicable connection parameters");
    const auto* rs232 = dynamic_cast<const ConnectionParametersRS232*>(&parameters);
    if (!rs232)
        THROW_ERROR("invalid connection parameters");
    if (rs232->baudrate() == RS232BaudrateInvalid)
        THROW_ERROR("invalid baudrate");
    // Xon/Xoff is asked for by no caller; it gets the plain settings.
    return m_port.open(SerialPort::devicePath(rs232->interface()), rs232->baudrate(),
                       rs232->flowControl() == RS232RtsCts);
}

bool RS232ComHAL::close()
{
    return m_port.close();
}

int RS232ComHAL::read(char* data, int maxSize)
{
    const int count = m_port.readAvailable(data, maxSize, readWaitMs);
    if (count < 0)
        throwSystemError();
    return count;
}

int RS232ComHAL::write(const char* data, int size)
{
    const int count = m_port.writeSome(data, size, writeWaitMs);
    if (count < 0)
        throwSystemError();
    return count;
}

void RS232ComHAL::throwSystemError() const
{
    const int code = errno;
    THROW_ERROR(QStringLiteral("error in rs232: %1 (system error %2)").arg(qt_error_string(code)).arg(code));
}

} // namespace gui::com
