#pragma once

#include <QByteArray>
#include <QHash>
#include <cstdint>

namespace gui::model {

// Recognises, per stream in block mode, a line that is the single block "1" (the answer to
// "*opc?") and keeps its "1" from the model; every other block is passed on, a leading "1"
// only once it is clear that more follows in the same line.
class OpcBlockState
{
public:
    enum State {
        S_WaitForOne = 0,
        S_Data = 1,
        S_WaitForNewline2 = 2,
        S_Accept = 3,
    };

    // Returns what is to be handed to the model for this block (possibly empty).
    QByteArray feed(uint16_t streamId, const QByteArray& block);
    void newline(uint16_t streamId);
    bool isAccepted(uint16_t streamId) const;
    int state(uint16_t streamId) const;
    void remove(uint16_t streamId);

private:
    QByteArray enterState(uint16_t streamId, int newState, const QByteArray& input);
    int currentState(uint16_t streamId) const;

    QHash<uint16_t, int> m_states;
    QHash<uint16_t, QByteArray> m_savedInput;
};

} // namespace gui::model
