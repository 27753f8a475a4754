/*
 * Keeps, for each stream, the query whose operation-complete answer is due and the queries held
 * back behind it. enqueue() adds to a busy stream, dropping or cancelling what has become
 * redundant, and dequeue() is called on each answer to release the next batch. A stream has an
 * entry only while it is busy, and the first element of its list has already been sent, so the
 * merging of starts and stops leaves index 0 alone.
 */
#include "gui/model/src/queryqueue.h"

#include "gui/common/src/errormessage.h"

#include <QString>

namespace gui::model {

bool Query::waitsForOpc(int type)
{
    // 0x34 has bits 2, 4 and 5 set: Copy, StopFetching and SingleLineOpc. The range check comes
    // first because shifting by a negative or too large count is undefined.
    return type >= 0 && type < 32 && ((0x34u >> type) & 1u) != 0;
}

bool QueryQueue::isEmpty(uint16_t streamId) const
{
    return !m_queues.contains(streamId);
}

void QueryQueue::enqueue(uint16_t streamId, const Query& query)
{
    auto it = m_queues.find(streamId);
    if (it == m_queues.end()) {
        // Other types need no answer, so the stream stays idle and nothing is stored.
        if (Query::waitsForOpc(query.type))
            m_queues.insert(streamId, QList<Query>{query});
        return;
    }

    QList<Query>& queue = *it;
    const int headType = queue.first().type;
    if (!Query::waitsForOpc(headType))
        THROW_ERROR(QStringLiteral("type '%1' queries don't OPC-wait. Why are they at the head!?").arg(headType));

    switch (query.type) {
    case Query::Read:
    case Query::Command:
    case Query::SingleLineOpc:
        queue.append(query);
        break;

    case Query::Copy:
        // Only the nearest Copy counts: an identical request right before would return the same data.
        for (qsizetype i = queue.size() - 1; i >= 0; --i) {
            if (queue.at(i).type == Query::Copy) {
                if (queue.at(i).lines == query.lines)
                    return;
                // An older identical Copy does not count: with A then B queued, another A is
                // appended.
                break;
            }
        }
        queue.append(query);
        break;

    case Query::StartFetching:
        // The scan runs from the newest entry, so the latest start or stop decides: a waiting
        // start makes this one redundant, and a waiting stop is cancelled before the start is
        // appended.
        for (qsizetype i = queue.size() - 1; i >= 1; --i) {
            const int type = queue.at(i).type;
            if (type == Query::StartFetching)
                return;
            if (type == Query::StopFetching) {
                queue.removeAt(i);
                break;
            }
        }
        queue.append(query);
        break;

    case Query::StopFetching:
        for (qsizetype i = queue.size() - 1; i >= 1; --i) {
            if (queue.at(i).type == Query::StartFetching) {
                // That start was never sent, so there is nothing to stop.
                queue.removeAt(i);
                return;
            }
        }
        // The start went out earlier: the stop must follow once the pending OPC is answered,
        // or the stream would keep streaming after the model stopped.
        queue.append(query);
        break;

    default:
        break;
    }
}

// With Copy, Read, Command, StopFetching, Read queued, the Copy is dropped and Read, Command,
// StopFetching are returned. StopFetching stays as the new head, with the last Read behind it.
QList<Query> QueryQueue::dequeue(uint16_t streamId)
{
    auto it = m_queues.find(streamId);
    if (it == m_queues.end() || it->isEmpty())
        THROW_ERROR(QStringLiteral("dequeuing the query (for stream %1) requires a non-empty queue").arg(streamId));

    QList<Query>& queue = *it;
    queue.removeFirst();

    QList<Query> toSend;
    while (!queue.isEmpty()) {
        toSend.append(queue.first());
        if (Query::waitsForOpc(queue.first().type))
            return toSend;
        queue.removeFirst();
    }
    // Nothing is awaited any more; erasing the entry is what makes isEmpty() report the stream as
    // idle.
    m_queues.erase(it);
    return toSend;
}

// The reference points into the stored list, so use it before the next call that changes the
// queue.
Query& QueryQueue::head(uint16_t streamId)
{
    auto it = m_queues.find(streamId);
    if (it == m_queues.end() || it->isEmpty())
        THROW_ERROR(QStringLiteral("no query waits for an OPC on stream %1").arg(streamId));
    return it->first();
}

bool QueryQueue::removePendingStart(uint16_t streamId)
{
    auto it = m_queues.find(streamId);
    if (it == m_queues.end())
        return false;
    for (qsizetype i = it->size() - 1; i >= 1; --i) {
        if (it->at(i).type == Query::StartFetching) {
            it->removeAt(i);
            return true;
        }
    }
    return false;
}

void QueryQueue::discardQueued(uint16_t streamId)
{
    auto it = m_queues.find(streamId);
    if (it == m_queues.end())
        return;
    QList<Query>& queue = *it;
    // The head is already sent and its answer still has to be matched, so it is flagged but never
    // removed.
    queue.first().discardReplies = true;
    // Going backwards keeps the indexes still to be visited valid after a removal. Commands,
    // starts and stops stay queued and will still be sent.
    for (qsizetype i = queue.size() - 1; i >= 1; --i) {
        queue[i].discardReplies = true;
        if (queue.at(i).type == Query::Read || queue.at(i).type == Query::Copy)
            queue.removeAt(i);
    }
}

} // namespace gui::model
