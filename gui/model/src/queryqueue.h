#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <cstdint>

namespace gui::model {

class IModel;

// One request of a model on its stream, as the ComAdapter sends and queues it.
struct Query
{
    enum QueryType {
        Read = 0,
        Command = 1,
        Copy = 2,
        StartFetching = 3,
        StopFetching = 4,
        SingleLineOpc = 5,
    };

    int type = Read;
    // Receives the replies while this query is the head of its stream's queue; not owned.
    IModel* model = nullptr;
    bool discardReplies = false;
    // Undecorated request lines; the sender adds the line ends.
    QList<QByteArray> lines;

    // Copy, StopFetching and SingleLineOpc end with "*opc?" and hold the stream until "1" arrives.
    static bool waitsForOpc(int type);
};

// Per stream, the query whose operation-complete answer is awaited (the head, already sent) and
// the queries issued since (not yet sent), merging or cancelling redundant ones.
class QueryQueue
{
public:
    bool isEmpty(uint16_t streamId) const;

    // Called after the query was sent on an idle stream, or instead of sending it on a busy one.
    void enqueue(uint16_t streamId, const Query& query);

    // The head's OPC answer arrived: drops the head and returns what is to be sent now, the next
    // OPC-waiting query (the new head) last.
    QList<Query> dequeue(uint16_t streamId);

    Query& head(uint16_t streamId);

    // Removes the newest StartFetching queued behind the head; true when there was one.
    bool removePendingStart(uint16_t streamId);

    // Flags everything of the stream to drop its replies and forgets queued Read and Copy queries.
    void discardQueued(uint16_t streamId);

private:
    QHash<uint16_t, QList<Query>> m_queues;
};

} // namespace gui::model
