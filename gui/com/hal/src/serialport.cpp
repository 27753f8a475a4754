#include "gui/com/hal/src/serialport.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace gui::com {

namespace {

// Closes without disturbing the errno of the failure that made us give up.
void closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

SerialPort::~SerialPort()
{
    close();
}

QString SerialPort::devicePath(const QString& portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

bool SerialPort::speedFor(int baudrate, speed_t* speed)
{
    switch (baudrate) {
    case 9600: *speed = B9600; return true;
    case 19200: *speed = B19200; return true;
    case 38400: *speed = B38400; return true;
    case 57600: *speed = B57600; return true;
    case 115200: *speed = B115200; return true;
#ifdef B230400
    case 230400: *speed = B230400; return true;
#endif
#ifdef B460800
    case 460800: *speed = B460800; return true;
#endif
#ifdef B921600
    case 921600: *speed = B921600; return true;
#endif
    default: return false;
    }
}

bool SerialPort::applyLineSettings(termios& settings, int baudrate, bool rtsCts)
{
    speed_t speed;
    if (!speedFor(baudrate, &speed))
        return false;
    cfmakeraw(&settings);
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
    settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    if (rtsCts)
        settings.c_cflag |= CRTSCTS;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return cfsetispeed(&settings, speed) == 0 && cfsetospeed(&settings, speed) == 0;
}

bool SerialPort::open(const QString& path, int baudrate, bool rtsCts)
{
    close();
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    // Exclusive: no later open of the tty, and no other program that locks it as we do.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        closeKeepingErrno(fd);
        return false;
    }

    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        closeKeepingErrno(fd);
        return false;
    }
    if (!applyLineSettings(settings, baudrate, rtsCts)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        closeKeepingErrno(fd);
        return false;
    }

    // DTR on, and RTS on (with the handshake the driver takes RTS over). Pseudo-terminals and
    // some adapters have no modem lines; that is no reason to refuse the port.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        closeKeepingErrno(fd);
        return false;
    }

    m_fd = fd;
    return true;
}

bool SerialPort::close()
{
    if (m_fd < 0)
        return false;
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

int SerialPort::readAvailable(char* data, int maxSize, int waitMs)
{
    if (maxSize <= 0)
        return 0;
    bool waited = waitMs <= 0;
    for (;;) {
        const ssize_t count = ::read(m_fd, data, static_cast<size_t>(maxSize));
        if (count > 0)
            return static_cast<int>(count);
        if (count == 0) {
            // A raw non-blocking line reads 0 both when it is quiet and when the device has
            // gone (adapter unplugged, far end closed); only the latter reports a hang-up.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                errno = EIO;
                return -1;
            }
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        if (waited)
            return 0;
        waited = true;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) < 0 && errno != EINTR)
            return -1;
    }
}

int SerialPort::writeSome(const char* data, int size, int waitMs)
{
    if (size <= 0)
        return 0;
    bool waited = false;
    for (;;) {
        const ssize_t count = ::write(m_fd, data, static_cast<size_t>(size));
        if (count >= 0)
            return static_cast<int>(count);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (waited)
            return 0;
        // The output buffer is full (or CTS is off): give it a short while, then let the
        // caller's time limit decide whether to go on.
        pollfd p{m_fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready <= 0)
            return 0;
        waited = true;
    }
}

bool SerialPort::setBreak(bool on)
{
    return ::ioctl(m_fd, on ? TIOCSBRK : TIOCCBRK) == 0;
}

} // namespace gui::com
