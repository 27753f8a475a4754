#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"

#include <QByteArray>
#include <QObject>
#include <memory>

namespace gui::com {

// One link to an instrument. Concrete kinds supply five primitives; this class adds
// connect/disconnect bookkeeping and reads and writes with a time limit (milliseconds,
// 0 = one primitive call without a limit). Used by one thread at a time.
//
// Beware: write("text", n) with a string literal picks the primitive write(const char*, int);
// pass a QByteArray for the timed write of a whole array.
class IComHAL : public QObject
{
    Q_OBJECT

public:
    IComHAL();
    ~IComHAL() override;

    // Resets the instrument's interface; true when done.
    virtual bool clearDevice() = 0;
    virtual bool open(const IConnectionParameters& parameters) = 0;
    virtual bool close() = 0;
    // The bytes that can be had now, at most maxSize; waits at most the kind's own short wait.
    virtual int read(char* data, int maxSize) = 0;
    // The bytes handed to the link, at most size.
    virtual int write(const char* data, int size) = 0;

    // open(); on success keeps a copy of the parameters. Returns the open flag.
    bool connect(const IConnectionParameters& parameters);
    // Clears the device, drains input, sends "gtl\n" and closes. True when closed (or never open).
    bool disconnect();
    bool isOpen() const { return m_open; }
    // The copy kept by the last successful connect(); throws when there is none.
    const IConnectionParameters& parameters() const;

    unsigned write(const char* data, unsigned size, int timeoutMs);
    unsigned read(char* data, unsigned size, int timeoutMs);
    int write(const QByteArray& data, int timeoutMs);
    // Reads into the buffer's existing bytes; the buffer is neither resized nor cleared.
    int read(QByteArray& buffer, int timeoutMs);
    // Reads into the buffer's existing bytes up to and including the terminator. Returns the
    // count when the terminator came, else 0 (time up or buffer full).
    int readUntil(QByteArray& buffer, int timeoutMs, char terminator);
    // Drops pending input until 100 ms pass without a byte, or at most about 2 s.
    void flushInput();

protected:
    // True while disconnect() runs, so a kind can tolerate a link that is already gone.
    bool isDisconnecting() const { return m_disconnecting; }
    // For destructors of the concrete kinds: disconnect() that logs failures instead of
    // throwing them out of a destructor.
    void disconnectQuietly() noexcept;

private:
    // Clamps a primitive's count to [0, requested].
    int readPrimitive(char* data, unsigned maxSize);
    int writePrimitive(const char* data, unsigned size);

    bool m_open = false;
    std::unique_ptr<IConnectionParameters> m_parameters;
    bool m_disconnecting = false;
};

// A new, unconnected link of the kind the parameters name; the caller owns it.
IComHAL* createComHAL(const IConnectionParameters& parameters);
// A new copy made by the copy constructor of the class the connection type names.
IConnectionParameters* cloneConnectionParameters(const IConnectionParameters& parameters);

} // namespace gui::com
