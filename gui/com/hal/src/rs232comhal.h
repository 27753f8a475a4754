#pragma once

#include "gui/com/hal/src/icomhal.h"
#include "gui/com/hal/src/serialport.h"

namespace gui::com {

// Link over a serial port: raw 8N1 at the parameters' rate, DTR and RTS on, optional
// RTS/CTS handshake. A read waits at most 1 ms for data; a write at most a few milliseconds
// for room.
class RS232ComHAL : public IComHAL
{
    Q_OBJECT

public:
    RS232ComHAL();
    ~RS232ComHAL() override;

    using IComHAL::read;
    using IComHAL::write;

    // A 250 ms break; false when no port is open or the break cannot be set.
    bool clearDevice() override;
    // Throws for parameters of another kind or a baud rate of 0; false when the port cannot
    // be opened or configured.
    bool open(const IConnectionParameters& parameters) override;
    bool close() override;
    int read(char* data, int maxSize) override;
    int write(const char* data, int size) override;

private:
    [[noreturn]] void throwSystemError() const;

    SerialPort m_port;
};

} // namespace gui::com
