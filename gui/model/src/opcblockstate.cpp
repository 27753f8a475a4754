/*
 * Runs one small state machine per stream that finds out, block by block, whether a line is the
 * lone block "1". feed() classifies each block and returns what may go on to the model, while
 * newline() closes the line; isAccepted() then gives the verdict and keeps it until the next
 * feed() on that stream. State and held-back block share the stream id as key and change together
 * in enterState() and remove().
 */
#include "gui/model/src/opcblockstate.h"

#include "gui/common/src/errormessage.h"

#include <QString>

namespace gui::model {

namespace {

bool isOne(const QByteArray& block)
{
    return qstrcmp(block, "1") == 0;
}

} // namespace

QByteArray OpcBlockState::feed(uint16_t streamId, const QByteArray& block)
{
    const bool one = isOne(block);
    switch (currentState(streamId)) {
    case S_WaitForOne:
    case S_Accept:
        // After S_Accept a fresh line begins just as after S_WaitForOne, so a first "1" is held
        // back in both.
        return enterState(streamId, one ? S_WaitForNewline2 : S_Data, block);
    case S_Data:
    case S_WaitForNewline2:
    default:
        // A second block rules the answer out: "1" then "5" returns nothing first and "15"
        // afterwards.
        return enterState(streamId, S_Data, block);
    }
}

void OpcBlockState::newline(uint16_t streamId)
{
    switch (currentState(streamId)) {
    case S_WaitForOne:
        THROW_ERROR("cannot be in state S_WaitForOne and receive a newline!");
    case S_Accept:
        THROW_ERROR("cannot be in state S_Accept and receive a newline!");
    case S_WaitForNewline2:
        enterState(streamId, S_Accept, QByteArray());
        break;
    case S_Data:
    default:
        enterState(streamId, S_WaitForOne, QByteArray());
        break;
    }
}

bool OpcBlockState::isAccepted(uint16_t streamId) const
{
    return state(streamId) == S_Accept;
}

int OpcBlockState::state(uint16_t streamId) const
{
    const auto it = m_states.constFind(streamId);
    // Unlike currentState(), which takes an unknown stream as S_WaitForOne, this throws, and so
    // does isAccepted().
    if (it == m_states.constEnd())
        THROW_ERROR(QStringLiteral("does not contain %1").arg(streamId));
    return *it;
}

void OpcBlockState::remove(uint16_t streamId)
{
    m_states.remove(streamId);
    m_savedInput.remove(streamId);
}

int OpcBlockState::currentState(uint16_t streamId) const
{
    return m_states.value(streamId, S_WaitForOne);
}

QByteArray OpcBlockState::enterState(uint16_t streamId, int newState, const QByteArray& input)
{
    QByteArray passOn;
    if (newState == S_WaitForNewline2) {
        if (m_savedInput.contains(streamId))
            THROW_ERROR("cannot contain saved input in states yielding S_WaitForNewline2!");
        m_savedInput.insert(streamId, input);
    } else if (newState == S_Accept) {
        m_savedInput.remove(streamId);
    } else {
        // take() empties the slot too, so a held "1" is delivered once; without one it adds
        // nothing.
        passOn = m_savedInput.take(streamId) + input;
    }
    m_states.insert(streamId, newState);
    return passOn;
}

} // namespace gui::model
