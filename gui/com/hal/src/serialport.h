#pragma once

#include <QString>
#include <termios.h>

namespace gui::com {

// A serial port on POSIX termios: non-blocking, exclusive, raw 8N1. Failures are reported
// by the return value with errno set, so the link decides what is an error.
class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // A name that is not an absolute path is taken from "/dev/".
    static QString devicePath(const QString& portName);
    // The termios speed for a rate in bit/s; false for a rate the system cannot set.
    static bool speedFor(int baudrate, speed_t* speed);
    // Raw 8N1 without software flow control, non-blocking reads, at the rate; hardware
    // handshake when rtsCts. False when the rate cannot be set.
    static bool applyLineSettings(termios& settings, int baudrate, bool rtsCts);

    // Opens and configures the port; false (errno set) when it cannot be had or refuses the
    // settings, the port then being closed again.
    bool open(const QString& path, int baudrate, bool rtsCts);
    bool isOpen() const { return m_fd >= 0; }
    // False when nothing was open or the system reports a failure; closed either way.
    bool close();

    // Bytes waiting, at most maxSize, after waiting at most waitMs for the first; 0 when none;
    // -1 on failure (errno set).
    int readAvailable(char* data, int maxSize, int waitMs = 0);
    // Bytes the port accepts, waiting at most waitMs for room; -1 on failure (errno set).
    int writeSome(const char* data, int size, int waitMs);
    // Holds or releases the break condition; false on failure.
    bool setBreak(bool on);

private:
    int m_fd = -1;
};

} // namespace gui::com
