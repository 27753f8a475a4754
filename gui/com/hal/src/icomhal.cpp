/*
 * Builds timed transfers and an orderly shutdown on the five primitives of a concrete link, and
 * creates links and parameter copies by connection type. connect() stores a copy of the
 * parameters, and the timed reads and writes refuse to run without it, so disconnect() drops it
 * only after its last write and a successful close. A timed transfer repeats the primitive until
 * the size is reached or a timer thread raises a local flag.
 */
#include "gui/com/hal/src/icomhal.h"

#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/com/hal/src/connectionparametersusbtmc.h"
#include "gui/com/hal/src/gpibcomhal.h"
#include "gui/com/hal/src/rs232comhal.h"
#include "gui/com/hal/src/socketcomhal.h"
#include "gui/com/hal/src/timeoutthread.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"

#include <QElapsedTimer>
#include <algorithm>
#include <climits>
#include <optional>

namespace gui::com {

namespace {

constexpr int drainChunkSize = 4096;
constexpr int drainQuietMs = 100;
// An instrument that never stops sending must not keep a disconnect from finishing.
constexpr qint64 drainLimitMs = 2000;

// Starts a timer thread on construction; finishes and joins it on every way out.
class TimerGuard
{
public:
    // The thread gets a pointer to the caller's flag, so declare the flag before the guard: locals
    // are destroyed in reverse order, and the join then comes before the flag goes away.
    TimerGuard(int timeoutMs, std::atomic<bool>* flag) : m_thread(static_cast<unsigned long>(timeoutMs), flag)
    {
        m_thread.start();
    }
    ~TimerGuard()
    {
        m_thread.finish();
        m_thread.wait();
    }

private:
    TimeoutThread m_thread;
};

// The cast checks that the reported connection type matches the real class; a mismatch throws
// instead of copying the wrong kind. The caller owns the result.
template <typename Parameters>
IConnectionParameters* cloneAs(const IConnectionParameters& parameters)
{
    const auto* concrete = dynamic_cast<const Parameters*>(&parameters);
    if (!concrete)
        THROW_ERROR(QStringLiteral("invalid connection parameters: %1").arg(parameters.describe()));
    return new Parameters(*concrete);
}

} // namespace

IComHAL::IComHAL() = default;

IComHAL::~IComHAL() = default;

bool IComHAL::connect(const IConnectionParameters& parameters)
{
    m_open = open(parameters);
    if (m_open)
        m_parameters.reset(cloneConnectionParameters(parameters));
    return m_open;
}

bool IComHAL::disconnect()
{
    if (!m_open)
        return true;
    // A scope object resets the flag even when one of the steps below throws.
    struct Flag {
        bool& value;
        explicit Flag(bool& v) : value(v) { value = true; }
        ~Flag() { value = false; }
    } disconnecting(m_disconnecting);

    // The order matters: the device is cleared before its leftover output is drained, and the
    // farewell needs both the open link and the stored parameters.
    clearDevice();
    flushInput();
    write(QByteArrayLiteral("gtl\n"), 1000);
    const bool closed = close();
    // If close() reports failure, the flag and parameters stay, so isOpen() remains true and a
    // later disconnect() repeats the whole sequence.
    if (closed) {
        m_open = false;
        m_parameters.reset();
    }
    return closed;
}

void IComHAL::disconnectQuietly() noexcept
{
    // An exception leaving a noexcept function ends the process, hence the second handler for
    // anything not derived from std::exception.
    try {
        disconnect();
    } catch (const std::exception& e) {
        gui::common::Logger::instance()->log(gui::common::Error,
                                             QStringLiteral("error closing link: %1").arg(QString::fromUtf8(e.what()).trimmed()));
    } catch (...) {
        gui::common::Logger::instance()->log(gui::common::Error, QStringLiteral("unknown error closing link"));
    }
}

const IConnectionParameters& IComHAL::parameters() const
{
    if (!m_parameters)
        THROW_ERROR("no device connected, cannot get parameters");
    return *m_parameters;
}

int IComHAL::readPrimitive(char* data, unsigned maxSize)
{
    // The primitives count in int, so a larger request is cut to INT_MAX here and the timed loops
    // ask for the rest in later rounds.
    const int request = static_cast<int>(std::min<unsigned>(maxSize, INT_MAX));
    return std::clamp(read(data, request), 0, request);
}

int IComHAL::writePrimitive(const char* data, unsigned size)
{
    const int request = static_cast<int>(std::min<unsigned>(size, INT_MAX));
    return std::clamp(write(data, request), 0, request);
}

unsigned IComHAL::write(const char* data, unsigned size, int timeoutMs)
{
    if (!m_parameters)
        THROW_ERROR("Cannot write to device not opened");
    // This path makes a single attempt and can return less than size; the caller has to check the
    // count.
    if (timeoutMs == 0)
        return static_cast<unsigned>(writePrimitive(data, size));

    std::atomic<bool> timeUp{false};
    TimerGuard timer(timeoutMs, &timeUp);
    unsigned count = 0;
    // A primitive that moves nothing does not end the loop, only the time limit or the full size
    // does. For size 10 and primitives that take 4, 0, 4 and 2 bytes, count goes 4, 4, 8, 10.
    while (!timeUp.load() && count < size)
        count += static_cast<unsigned>(writePrimitive(data + count, size - count));
    return count;
}

unsigned IComHAL::read(char* data, unsigned size, int timeoutMs)
{
    if (!m_parameters)
        THROW_ERROR("Cannot read from device not opened");
    if (timeoutMs == 0)
        return static_cast<unsigned>(readPrimitive(data, size));

    std::atomic<bool> timeUp{false};
    TimerGuard timer(timeoutMs, &timeUp);
    unsigned count = 0;
    // Waits for the full size, not for a message end: a reply shorter than size is returned only
    // once the time is up.
    while (!timeUp.load() && count < size)
        count += static_cast<unsigned>(readPrimitive(data + count, size - count));
    return count;
}

int IComHAL::write(const QByteArray& data, int timeoutMs)
{
    return static_cast<int>(write(data.constData(), static_cast<unsigned>(data.size()), timeoutMs));
}

int IComHAL::read(QByteArray& buffer, int timeoutMs)
{
    return static_cast<int>(read(buffer.data(), static_cast<unsigned>(buffer.size()), timeoutMs));
}

int IComHAL::readUntil(QByteArray& buffer, int timeoutMs, char terminator)
{
    const qsizetype capacity = buffer.size();
    char* data = buffer.data();
    qsizetype count = 0;
    bool found = false;

    // Without a limit, take what is there: stop at the first read that brings nothing.
    std::atomic<bool> timeUp{false};
    // Optional, because the guard must live until the function returns yet must not exist when
    // there is no limit.
    std::optional<TimerGuard> timer;
    if (timeoutMs != 0)
        timer.emplace(timeoutMs, &timeUp);
    while (count < capacity) {
        if (timeUp.load())
            break;
        // One byte per call leaves whatever follows the terminator in the link for the next read.
        // Passing 0 avoids a timer thread per byte; the limit is checked by this loop. With '\n'
        // as terminator, "OK\n" returns 3.
        if (read(data + count, 1u, 0) == 1) {
            const bool isTerminator = data[count] == terminator;
            ++count;
            if (isTerminator) {
                found = true;
                break;
            }
        } else if (timeoutMs == 0) {
            break;
        }
    }
    // On 0 the bytes already taken are gone from the link but still lie at the start of the
    // buffer.
    return found ? static_cast<int>(count) : 0;
}

void IComHAL::flushInput()
{
    QByteArray scratch(drainChunkSize, '\0');
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        const qint64 remaining = drainLimitMs - elapsed.elapsed();
        if (remaining <= 0)
            break;
        // The timed read tries to fill the whole chunk, so 0 means the full wait passed in
        // silence. At 1950 ms elapsed the wait shrinks from 100 to 50 ms; it never reaches 0,
        // which would mean an untimed call.
        if (read(scratch, static_cast<int>(std::min<qint64>(drainQuietMs, remaining))) == 0)
            break;
    }
}

IComHAL* createComHAL(const IConnectionParameters& parameters)
{
    const int type = parameters.connectionType();
    switch (type) {
    case ConnectionTypeRS232:
        return new RS232ComHAL();
    case ConnectionTypeGPIB:
        return new GPIBComHAL();
    // This kind can be cloned below but has no link class, so asking for one throws.
    case ConnectionTypeUSBTMC:
        THROW_ERROR("USB connection type not implemented yet");
    case ConnectionTypeTCP:
        return new TCPComHAL();
    case ConnectionTypeUnix:
        return new UnixComHAL();
    case NoConnectionType:
        THROW_ERROR("no connection type");
    default:
        THROW_ERROR(QStringLiteral("invalid connection type: %1").arg(type));
    }
}

// Has to cover each kind that connect() may open, since connect() clones the parameters after a
// successful open.
IConnectionParameters* cloneConnectionParameters(const IConnectionParameters& parameters)
{
    const int type = parameters.connectionType();
    switch (type) {
    case ConnectionTypeRS232:
        return cloneAs<ConnectionParametersRS232>(parameters);
    case ConnectionTypeGPIB:
        return cloneAs<ConnectionParametersGPIB>(parameters);
    case ConnectionTypeUSBTMC:
        return cloneAs<ConnectionParametersUSBTMC>(parameters);
    case ConnectionTypeTCP:
        return cloneAs<ConnectionParametersTCP>(parameters);
    case ConnectionTypeUnix:
        return cloneAs<ConnectionParametersUnix>(parameters);
    case NoConnectionType:
        THROW_ERROR("no connection type");
    default:
        THROW_ERROR(QStringLiteral("invalid connection type: %1").arg(type));
    }
}

} // namespace gui::com
