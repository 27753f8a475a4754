#pragma once

#include "gui/com/hal/src/icomhal.h"

namespace gui::com {

// Link to an instrument on a GPIB bus through the NI-488.2 binding. Reads and writes end on
// the instrument's end-of-message, the count or the bus time-out of 100 ms; they report the
// bytes moved, never more than asked for.
class GPIBComHAL : public IComHAL
{
    Q_OBJECT

public:
    GPIBComHAL();
    ~GPIBComHAL() override;

    using IComHAL::read;
    using IComHAL::write;

    bool clearDevice() override;
    // True when an instrument listens at the board and primary address; never throws.
    bool open(const IConnectionParameters& parameters) override;
    bool close() override;
    int read(char* data, int maxSize) override;
    int write(const char* data, int size) override;

private:
    // The calling thread's count of its last library call, clamped to [0, requested].
    static int lastCount(int requested);

    int m_board = -1;
    int m_descriptor = -1;
};

} // namespace gui::com
