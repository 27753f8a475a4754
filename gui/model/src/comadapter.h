#pragma once

#include "gui/com/multistream/src/streamidmanager.h"
#include "gui/common/src/errormessage.h"
#include "gui/model/src/opcblockstate.h"
#include "gui/model/src/queryqueue.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <cstdint>

namespace gui::model {

class IModel;

// The instrument cannot take a request now: a stream it was to give back did not come within the
// time limit (it hangs), or the connection closed while waiting. The operation that needed it
// fails; it can be tried again once the instrument answers.
class InstrumentUnavailable : public base::ErrorMessage
{
public:
    using base::ErrorMessage::ErrorMessage;
};

#define THROW_INSTRUMENT_UNAVAILABLE(message)                                                                    \
    throw ::gui::model::InstrumentUnavailable(::base::shortFileName(__FILE__), __LINE__, ::base::messageText(message))

// The instrument answers, but a stream it was to give back is still held for the records of a
// stopped continuous query, which keep coming: its output lags more than the hold allows for, or
// it does not stop.
class InstrumentStillSending : public InstrumentUnavailable
{
public:
    using InstrumentUnavailable::InstrumentUnavailable;
};

// The GUI-thread half of one open connection. Each model gets a stream of its own on its first
// request; requests that must wait for the instrument's "*opc?" answer hold their stream, and
// what is issued meanwhile is queued behind them. Replies are routed back to the model that
// waits for them.
class ComAdapter : public QObject
{
    Q_OBJECT

public:
    // The longest an instrument's records may trail its answers (its output lag). After the stop
    // of a continuous query its last records are awaited for as long as its first record took to
    // come, at most this long, and this long when none came before the stop; meanwhile nothing
    // else goes out on the stream, and what comes on it is dropped.
    static constexpr int maximumLagMs = 5000;
    // ...and then until the instrument has said nothing on the stream for twice the longest pause
    // between two of its records, within these bounds (the upper one when it sent no two before the
    // stop).
    static constexpr int minimumQuietMs = 100;
    static constexpr int maximumQuietMs = 2000;
    // How long a caller waits for a stream of a deregistered model to be given back: the longest
    // wait for the last records, and a second for the instrument's answers. Less than the 10 s a
    // range change is given, so that a change refused for a hanging instrument says so.
    static constexpr int defaultReleaseTimeoutMs = maximumLagMs + maximumQuietMs + 1000;

    explicit ComAdapter(QSharedPointer<gui::com::IStreamIdManager> idManager);
    ~ComAdapter() override;

    void startFetching(IModel* model, QByteArray request);
    void sendCopyQuery(IModel* model, QByteArray request);
    void sendReadQuery(IModel* model, QByteArray request);
    void sendCommand(IModel* model, QByteArray command);
    void stopFetching(IModel* model);
    void stopFetchingForFreezing(IModel* model);
    // Queues a final "*opc?" on the model's stream and forgets the model; the stream is given
    // back once that answer arrives. Returns the stream now pending release, or
    // IStreamIdManager::noStreamId when the model held none.
    uint16_t deregisterModel(IModel* model);

    bool isReleasePending(uint16_t streamId) const;
    // The model's stream, or IStreamIdManager::noStreamId.
    uint16_t streamOf(IModel* model) const;

    void setReleaseTimeout(int milliseconds) { m_releaseTimeoutMs = milliseconds; }
    int releaseTimeout() const { return m_releaseTimeoutMs; }

    // Runs a local event loop without user input until the stream is released, the adapter is
    // destroyed or the release time limit is over. True when the stream is no longer pending.
    // Throws gui::common::WaitGivenUp when the program ends meanwhile.
    static bool waitForRelease(ComAdapter* adapter, uint16_t streamId);

    // Whether what comes on the model's stream may still be records of a continuous query stopped
    // on it before: its hold ended at the longest lag without any of them having come.
    bool mayCarryLateRecords(IModel* model) const;
    // Whether the model's stream is held for the last records of its stopped continuous query,
    // and they are still coming.
    bool stillSendsAfterStop(IModel* model) const;

signals:
    void sendQuery(uint16_t streamId, QByteArray request);
    void setupNewStream(uint16_t streamId, bool blockMode);
    void resetStream(uint16_t streamId);
    void streamFreed();
    // A request waits (true) for a stream held for the last records of a stopped continuous
    // query, or no longer does (false).
    void lastRecordsAwaited(bool waiting);

protected slots:
    void processLine(uint16_t streamId, QByteArray reply);
    void processBlock(uint16_t streamId, QByteArray reply);
    void processBlockLine(uint16_t streamId);

private:
    // Stream ids and their models, both ways. A stream of a deregistered model stays bound to
    // no model until it is released.
    struct StreamModelMap
    {
        QHash<uint16_t, IModel*> forward;
        QHash<IModel*, uint16_t> reverse;

        void bind(uint16_t streamId, IModel* model);
        IModel* unbind(uint16_t streamId);
    };

    uint16_t streamIdFor(IModel* model);
    uint16_t acquireStreamId();
    uint16_t boundStreamOf(IModel* model) const;
    void issue(uint16_t streamId, const Query& query);
    // Writes the queries, unless the stream is held for the last records of a stop: then they wait
    // for its end, except a lone "*opc?", whose answer no record can be taken for.
    void send(uint16_t streamId, const QList<Query>& queries);
    void sendLine(const QByteArray& line, uint16_t replyStreamId);
    void writeQuery(uint16_t streamId, const Query& query);
    void queueDeregistrationOpc(IModel* model, uint16_t streamId);
    void completeOpc(uint16_t streamId);
    void release(uint16_t streamId);
    void startFlow(uint16_t streamId);
    void hold(uint16_t streamId);
    void planHoldEnd(uint16_t streamId);
    void endHold(uint16_t streamId);
    void giveBack(uint16_t streamId);
    // Notes a record of a stream that streams.
    void heard(uint16_t streamId);
    bool isHeld(uint16_t streamId) const;
    // A reply that comes while its stream is held for the last records of a stop; true when it is
    // the answer to an "*opc?" that went out meanwhile.
    bool awaitedDuringHold(uint16_t streamId, bool opcAnswer);
    // False when the reply is to be dropped: a late one for a stream already given back, or one on
    // a stream that was never set up (logged as an error of the instrument).
    bool checkStream(uint16_t streamId, const char* what);
    void endLateReplies(uint16_t streamId);
    // A stream a release under way would free is held for records that keep coming.
    bool stillSending() const;
    void updateLastRecordsAwaited();

    QSharedPointer<gui::com::IStreamIdManager> m_idManager;
    StreamModelMap m_streamModels;
    OpcBlockState m_blockStates;
    QSet<uint16_t> m_releasePending;
    QueryQueue m_queries;
    // Streams given back and not handed out again; their late replies are dropped, and counted
    // until they stop coming.
    QSet<uint16_t> m_givenBack;
    struct LateReplies
    {
        qint64 count = 0;
        QTimer* quiet = nullptr;
    };
    QHash<uint16_t, LateReplies> m_lateReplies;
    // Streams that carried a continuous query since they were handed out: the instrument may
    // still send its records after it confirmed their stop.
    struct Flow
    {
        QElapsedTimer sinceStart;
        // How long the first record took to come: the instrument's lag and at most one period.
        qint64 firstRecordMs = -1;
        QElapsedTimer lastReply;
        qint64 longestPauseMs = 0;
        bool pauseMeasured = false;
        // Between a start and a stop of the continuous query.
        bool streaming = false;
        // From the confirmed stop until its last records have come.
        QTimer* hold = nullptr;
        QElapsedTimer sinceStop;
        qint64 dropped = 0;
        qint64 lastDroppedMs = 0;
        // Requests issued behind the stop, sent when the hold ends.
        QList<Query> deferred;
    };
    QHash<uint16_t, Flow> m_flows;
    // Streams whose last hold ended at the longest lag before any record of its query came.
    QSet<uint16_t> m_unheardHolds;
    // The requests waiting for a free stream id, innermost last: a freed id goes to the innermost,
    // whose nested wait has to end before any outer one can go on.
    QList<int> m_idWaiters;
    int m_nextIdWaiter = 0;
    bool m_lastRecordsAwaited = false;
    int m_releaseTimeoutMs = defaultReleaseTimeoutMs;
};

} // namespace gui::model
