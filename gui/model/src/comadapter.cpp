#include "gui/model/src/comadapter.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/signalwait.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/model/src/imodel.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace gui::model {

using gui::common::SignalWait;

namespace {

const QByteArray opcQuery = QByteArrayLiteral("*opc?");

void logError(const QString& message)
{
    gui::common::Logger::instance()->log(gui::common::Error, message);
}

QString modelAddress(const IModel* model)
{
    return QString::number(reinterpret_cast<qintptr>(model));
}

// Once the program ends nothing the wait is for can come: it is given up, said once.
[[noreturn]] void giveUp(const QString& wait)
{
    const QString text = QStringLiteral("%1 was given up: the program ends").arg(wait);
    gui::common::Logger::instance()->log(gui::common::Info, text);
    THROW_WAIT_GIVEN_UP(text);
}

} // namespace

void ComAdapter::StreamModelMap::bind(uint16_t streamId, IModel* model)
{
    const auto it = forward.constFind(streamId);
    if (it != forward.constEnd() && *it)
        reverse.remove(*it);
    forward.insert(streamId, model);
    // A stream pending release is bound to no model; only real models are looked up backwards.
    if (model)
        reverse.insert(model, streamId);
}

IModel* ComAdapter::StreamModelMap::unbind(uint16_t streamId)
{
    IModel* model = forward.take(streamId);
    if (model)
        reverse.remove(model);
    return model;
}

ComAdapter::ComAdapter(QSharedPointer<gui::com::IStreamIdManager> idManager)
    : m_idManager(std::move(idManager))
{
    gui::common::registerCommonMetaTypes();
}

ComAdapter::~ComAdapter()
{
    for (const uint16_t streamId : m_lateReplies.keys())
        endLateReplies(streamId);
}

// ---------------------------------------------------------------------------------------------
// Requests of the models

void ComAdapter::startFetching(IModel* model, QByteArray request)
{
    const uint16_t streamId = streamIdFor(model);
    Query query;
    query.type = Query::StartFetching;
    query.model = model;
    query.lines.append(request);
    query.lines.append(m_idManager->startCommands(model->actionName(), model->actionText(), streamId));
    issue(streamId, query);
}

void ComAdapter::sendCopyQuery(IModel* model, QByteArray request)
{
    const uint16_t streamId = streamIdFor(model);
    issue(streamId, Query{Query::Copy, model, false, {request}});
}

void ComAdapter::sendReadQuery(IModel* model, QByteArray request)
{
    const uint16_t streamId = streamIdFor(model);
    issue(streamId, Query{Query::Read, model, false, {request}});
}

void ComAdapter::sendCommand(IModel* model, QByteArray command)
{
    const uint16_t streamId = streamIdFor(model);
    issue(streamId, Query{Query::Command, model, false, {command}});
}

void ComAdapter::stopFetching(IModel* model)
{
    const uint16_t streamId = boundStreamOf(model);
    QList<QByteArray> lines = m_idManager->stopCommands(model->actionName(), streamId, true);
    // The stop holds the stream until its "*opc?" is answered, so that answer must be asked
    // for on every generation.
    if (lines.isEmpty() || lines.last() != opcQuery)
        lines.append(opcQuery);
    issue(streamId, Query{Query::StopFetching, model, !model->blockMode(), lines});
}

void ComAdapter::stopFetchingForFreezing(IModel* model)
{
    const uint16_t streamId = boundStreamOf(model);
    if (m_queries.removePendingStart(streamId))
        return;
    issue(streamId, Query{Query::SingleLineOpc, model, false, {}});
}

uint16_t ComAdapter::deregisterModel(IModel* model)
{
    const auto it = m_streamModels.reverse.constFind(model);
    if (it == m_streamModels.reverse.constEnd())
        return gui::com::IStreamIdManager::noStreamId;
    const uint16_t streamId = *it;
    queueDeregistrationOpc(model, streamId);
    m_streamModels.bind(streamId, nullptr);
    m_releasePending.insert(streamId);
    updateLastRecordsAwaited();
    return streamId;
}

bool ComAdapter::isReleasePending(uint16_t streamId) const
{
    return m_releasePending.contains(streamId);
}

uint16_t ComAdapter::streamOf(IModel* model) const
{
    return m_streamModels.reverse.value(model, gui::com::IStreamIdManager::noStreamId);
}

bool ComAdapter::waitForRelease(ComAdapter* adapter, uint16_t streamId)
{
    if (!adapter || !adapter->isReleasePending(streamId))
        return true;
    QPointer<ComAdapter> guard(adapter);
    SignalWait wait(adapter->releaseTimeout());
    wait.succeedOn(adapter, &ComAdapter::streamFreed, [&guard, streamId] { return !guard->isReleasePending(streamId); });
    wait.abortOn(adapter, &QObject::destroyed, QString());
    if (wait.wait() || !guard)
        return true;
    if (wait.outcome() == SignalWait::Ended)
        giveUp(QStringLiteral("the wait for stream %1 to be given back").arg(streamId));
    return !adapter->isReleasePending(streamId);
}

bool ComAdapter::mayCarryLateRecords(IModel* model) const
{
    return m_unheardHolds.contains(streamOf(model));
}

bool ComAdapter::stillSendsAfterStop(IModel* model) const
{
    const auto flow = m_flows.constFind(streamOf(model));
    return flow != m_flows.constEnd() && flow->hold && flow->dropped > 0;
}

// ---------------------------------------------------------------------------------------------
// Streams

uint16_t ComAdapter::boundStreamOf(IModel* model) const
{
    const auto it = m_streamModels.reverse.constFind(model);
    if (it == m_streamModels.reverse.constEnd())
        THROW_ERROR(QStringLiteral("unknown model %1").arg(modelAddress(model)));
    return *it;
}

uint16_t ComAdapter::streamIdFor(IModel* model)
{
    const auto it = m_streamModels.reverse.constFind(model);
    if (it != m_streamModels.reverse.constEnd())
        return *it;

    const uint16_t streamId = acquireStreamId();
    // The wait for a free id runs the event loop; the model may have got a stream meanwhile.
    const auto again = m_streamModels.reverse.constFind(model);
    if (again != m_streamModels.reverse.constEnd()) {
        m_idManager->recycle(streamId);
        return *again;
    }
    m_streamModels.bind(streamId, model);
    m_givenBack.remove(streamId);
    endLateReplies(streamId);
    emit setupNewStream(streamId, model->blockMode());
    return streamId;
}

uint16_t ComAdapter::acquireStreamId()
{
    uint16_t streamId = m_idManager->newStreamId();
    if (streamId != gui::com::IStreamIdManager::noStreamId)
        return streamId;

    if (m_releasePending.isEmpty())
        THROW_ERROR("could not retrieve unused stream id");

    // Only a release that is already under way can free an id: waited for once, within the limit.
    // A request made meanwhile (from the wait's own event loop) waits inside this one, so it takes
    // the id first: this wait cannot go on before it has ended.
    const int waiter = ++m_nextIdWaiter;
    m_idWaiters.append(waiter);
    updateLastRecordsAwaited();
    const QPointer<ComAdapter> guard(this);
    SignalWait wait(m_releaseTimeoutMs);
    wait.succeedOn(this, &ComAdapter::streamFreed, [this, waiter, &streamId] {
        if (streamId != gui::com::IStreamIdManager::noStreamId)
            return true;
        if (m_idWaiters.isEmpty() || m_idWaiters.last() != waiter)
            return false;
        streamId = m_idManager->newStreamId();
        return streamId != gui::com::IStreamIdManager::noStreamId || m_releasePending.isEmpty();
    });
    wait.abortOn(this, &QObject::destroyed, QString());
    wait.wait();
    if (!guard)
        THROW_INSTRUMENT_UNAVAILABLE("connection closed while waiting for a stream id");
    m_idWaiters.removeOne(waiter);
    updateLastRecordsAwaited();
    if (wait.outcome() == SignalWait::Signalled) {
        if (streamId == gui::com::IStreamIdManager::noStreamId)
            THROW_ERROR("could not retrieve unused stream id");
        return streamId;
    }
    if (wait.outcome() == SignalWait::Ended)
        giveUp(QStringLiteral("the wait for a stream to be given back"));
    logError(QStringLiteral("no stream was given back within %1 ms").arg(m_releaseTimeoutMs));
    if (stillSending())
        throw InstrumentStillSending(base::shortFileName(__FILE__), __LINE__,
                                     "could not retrieve unused stream id: the instrument still sends the records of a "
                                     "stopped query");
    // The instrument has not answered the "*opc?" that gives a stream back.
    THROW_INSTRUMENT_UNAVAILABLE("could not retrieve unused stream id");
}

bool ComAdapter::stillSending() const
{
    for (auto flow = m_flows.cbegin(); flow != m_flows.cend(); ++flow)
        if (flow->hold && flow->dropped > 0 && m_releasePending.contains(flow.key()))
            return true;
    return false;
}

void ComAdapter::updateLastRecordsAwaited()
{
    bool awaited = false;
    for (auto flow = m_flows.cbegin(); flow != m_flows.cend() && !awaited; ++flow)
        awaited = (flow->hold && !flow->deferred.isEmpty())
            || (!m_idWaiters.isEmpty() && m_releasePending.contains(flow.key()));
    if (awaited == m_lastRecordsAwaited)
        return;
    m_lastRecordsAwaited = awaited;
    emit lastRecordsAwaited(awaited);
}

// The instrument confirmed the last request on the stream. Records of a continuous query may
// trail that confirmation; the id goes back only once they have stopped coming, so that the next
// model's answer cannot be one of them.
void ComAdapter::release(uint16_t streamId)
{
    const auto flow = m_flows.constFind(streamId);
    if (flow == m_flows.constEnd()) {
        giveBack(streamId);
        return;
    }
    // Given back when the hold ends; a stream deregistered without a stop is held from now on.
    if (!flow->hold)
        hold(streamId);
}

// Only the pauses between records count: a stream may idle for minutes between its stop and its
// release, which says nothing about how long its last records may trail.
void ComAdapter::startFlow(uint16_t streamId)
{
    Flow& flow = m_flows[streamId];
    if (flow.streaming)
        return;
    m_unheardHolds.remove(streamId);
    flow.streaming = true;
    flow.sinceStart.start();
    flow.firstRecordMs = -1;
    flow.lastReply.invalidate();
}

void ComAdapter::heard(uint16_t streamId)
{
    const auto flow = m_flows.find(streamId);
    if (flow == m_flows.end() || !flow->streaming)
        return;
    if (flow->firstRecordMs < 0)
        flow->firstRecordMs = flow->sinceStart.elapsed();
    if (flow->lastReply.isValid()) {
        flow->longestPauseMs = std::max(flow->longestPauseMs, flow->lastReply.restart());
        flow->pauseMeasured = true;
    } else
        flow->lastReply.start();
}

void ComAdapter::hold(uint16_t streamId)
{
    Flow& flow = m_flows[streamId];
    flow.streaming = false;
    flow.sinceStop.start();
    flow.hold = new QTimer(this);
    flow.hold->setSingleShot(true);
    // A coarse timer may end up to 5 % early, before the last records measured within the lag.
    flow.hold->setTimerType(Qt::PreciseTimer);
    connect(flow.hold, &QTimer::timeout, this, [this, streamId] {
        // Queued behind the replies already delivered to this thread: one of them may be late.
        QMetaObject::invokeMethod(
            this,
            [this, streamId] {
                const auto held = m_flows.constFind(streamId);
                if (held != m_flows.constEnd() && held->hold && !held->hold->isActive())
                    endHold(streamId);
            },
            Qt::QueuedConnection);
    });
    planHoldEnd(streamId);
}

// A record measured at the stop comes the instrument's lag after it; the last ones come within
// that lag, and then the stream has to fall quiet. The lag is what the first record took, which
// includes at most one period more; before the instrument has shown any, the most it may be.
// Without a pause between two records before the stop, nothing says how long a pause among the
// late ones may be (a busy machine stalls their reading too): the longest quiet is awaited.
void ComAdapter::planHoldEnd(uint16_t streamId)
{
    Flow& flow = m_flows[streamId];
    const qint64 lagMs = flow.firstRecordMs < 0 ? maximumLagMs : std::min<qint64>(flow.firstRecordMs, maximumLagMs);
    const qint64 quietMs = flow.pauseMeasured ? std::clamp<qint64>(2 * flow.longestPauseMs, minimumQuietMs, maximumQuietMs)
                                              : maximumQuietMs;
    flow.hold->start(int(std::max<qint64>(0, lagMs - flow.sinceStop.elapsed()) + quietMs));
}

void ComAdapter::endHold(uint16_t streamId)
{
    const Flow flow = m_flows.take(streamId);
    flow.hold->deleteLater();
    // The longest lag has passed without one of them: they may still come, after the bound.
    if (flow.firstRecordMs < 0)
        m_unheardHolds.insert(streamId);
    else
        m_unheardHolds.remove(streamId);
    if (flow.dropped > 0)
        gui::common::Logger::instance()->log(gui::common::Info,
                                             QStringLiteral("stream %1: %2 records that came after the stop were dropped, "
                                                            "the last %3 ms after it")
                                                 .arg(streamId)
                                                 .arg(flow.dropped)
                                                 .arg(flow.lastDroppedMs));
    send(streamId, flow.deferred);
    if (m_queries.isEmpty(streamId) && m_releasePending.contains(streamId))
        giveBack(streamId);
    updateLastRecordsAwaited();
}

bool ComAdapter::isHeld(uint16_t streamId) const
{
    const auto flow = m_flows.constFind(streamId);
    return flow != m_flows.constEnd() && flow->hold;
}

bool ComAdapter::awaitedDuringHold(uint16_t streamId, bool opcAnswer)
{
    Flow& flow = m_flows[streamId];
    // Nothing is deferred while a request that went out waits for its answer.
    if (opcAnswer && flow.deferred.isEmpty() && !m_queries.isEmpty(streamId))
        return true;
    if (flow.dropped++ == 0)
        gui::common::Logger::instance()->log(
            gui::common::Warning,
            QStringLiteral("the instrument still sends on stream %1 after it confirmed the stop; what it sends is dropped "
                           "until the last records measured before the stop have come")
                .arg(streamId));
    flow.lastDroppedMs = flow.sinceStop.elapsed();
    if (flow.firstRecordMs < 0)
        flow.firstRecordMs = flow.sinceStart.elapsed();
    planHoldEnd(streamId);
    return false;
}

void ComAdapter::giveBack(uint16_t streamId)
{
    if (QTimer* held = m_flows.take(streamId).hold)
        held->deleteLater();
    m_streamModels.unbind(streamId);
    m_releasePending.remove(streamId);
    m_idManager->recycle(streamId);
    m_blockStates.remove(streamId);
    m_givenBack.insert(streamId);
    updateLastRecordsAwaited();
    emit streamFreed();
}

// ---------------------------------------------------------------------------------------------
// Sending

void ComAdapter::issue(uint16_t streamId, const Query& query)
{
    if (m_queries.isEmpty(streamId))
        send(streamId, {query});
    m_queries.enqueue(streamId, query);
}

void ComAdapter::send(uint16_t streamId, const QList<Query>& queries)
{
    const auto flow = m_flows.find(streamId);
    if (flow != m_flows.end() && flow->hold) {
        const bool loneOpc = flow->deferred.isEmpty()
            && std::all_of(queries.cbegin(), queries.cend(), [](const Query& query) { return query.type == Query::SingleLineOpc; });
        if (!loneOpc) {
            flow->deferred.append(queries);
            updateLastRecordsAwaited();
            return;
        }
    }
    for (const Query& query : queries)
        writeQuery(streamId, query);
}

void ComAdapter::sendLine(const QByteArray& line, uint16_t replyStreamId)
{
    QByteArray request = m_idManager->decorateQuery(line, replyStreamId);
    if (!request.endsWith('\n'))
        request.append('\n');
    gui::common::Logger::instance()->logComData(QStringLiteral("out"),
                                                QStringLiteral("Query (id=%1)").arg(replyStreamId), request);
    emit sendQuery(1, request);
}

void ComAdapter::writeQuery(uint16_t streamId, const Query& query)
{
    switch (query.type) {
    case Query::Read:
        sendLine(query.lines.value(0), streamId);
        break;
    case Query::Command: {
        QByteArray command = query.lines.value(0);
        if (!command.endsWith('\n'))
            command.append('\n');
        emit sendQuery(1, command);
        break;
    }
    case Query::Copy:
        sendLine(query.lines.value(0), streamId);
        sendLine(opcQuery, streamId);
        break;
    case Query::StartFetching:
        // Queued before its model went: nobody would take what it starts.
        if (m_releasePending.contains(streamId)) {
            logError(QStringLiteral("not sending startFetching with stream %1: waiting for deregister").arg(streamId));
            break;
        }
        startFlow(streamId);
        for (const QByteArray& line : query.lines)
            sendLine(line, streamId);
        break;
    case Query::StopFetching:
        if (const auto flow = m_flows.find(streamId); flow != m_flows.end())
            flow->streaming = false;
        for (const QByteArray& line : query.lines)
            sendLine(line, streamId);
        break;
    case Query::SingleLineOpc:
        if (!query.lines.isEmpty())
            sendLine(query.lines.first(), streamId);
        break;
    default:
        break;
    }
}

void ComAdapter::queueDeregistrationOpc(IModel* model, uint16_t streamId)
{
    m_queries.discardQueued(streamId);
    issue(streamId, Query{Query::SingleLineOpc, model, true, {opcQuery}});
}

void ComAdapter::completeOpc(uint16_t streamId)
{
    // What the instrument says out of turn must not end the program; it is dropped.
    if (m_queries.isEmpty(streamId)) {
        logError(QStringLiteral("stream %1 sent us an OPC, but we didn't expect one!").arg(streamId));
        return;
    }
    // A confirmed stop: what the instrument measured before it may still come.
    const bool stopped =
        m_queries.head(streamId).type == Query::StopFetching && m_flows.contains(streamId) && !isHeld(streamId);
    const QList<Query> next = m_queries.dequeue(streamId);
    if (stopped)
        hold(streamId);
    send(streamId, next);
    if (m_queries.isEmpty(streamId) && m_releasePending.contains(streamId))
        release(streamId);
}

// ---------------------------------------------------------------------------------------------
// Replies

bool ComAdapter::checkStream(uint16_t streamId, const char* what)
{
    if (m_streamModels.forward.contains(streamId))
        return true;
    if (m_givenBack.contains(streamId)) {
        LateReplies& late = m_lateReplies[streamId];
        if (late.count++ == 0) {
            gui::common::Logger::instance()->log(gui::common::Warning,
                                                 QStringLiteral("dropping a late %1 for stream %2, which was already given back")
                                                     .arg(QLatin1String(what))
                                                     .arg(streamId));
            late.quiet = new QTimer(this);
            late.quiet->setSingleShot(true);
            late.quiet->setInterval(maximumQuietMs);
            connect(late.quiet, &QTimer::timeout, this, [this, streamId] {
                // They have come and ended.
                m_unheardHolds.remove(streamId);
                endLateReplies(streamId);
            });
        }
        late.quiet->start();
        return false;
    }
    logError(QStringLiteral("dropping a %1 on unknown stream id %2").arg(QLatin1String(what)).arg(streamId));
    return false;
}

void ComAdapter::endLateReplies(uint16_t streamId)
{
    const LateReplies late = m_lateReplies.take(streamId);
    if (!late.quiet)
        return;
    late.quiet->deleteLater();
    gui::common::Logger::instance()->log(
        gui::common::Warning,
        QStringLiteral("%1 late replies for stream %2 were dropped, which had already been given back").arg(late.count).arg(streamId));
}

void ComAdapter::processLine(uint16_t streamId, QByteArray reply)
{
    if (!checkStream(streamId, "reply"))
        return;
    const bool opcAnswer = qstrcmp(reply, "1") == 0;
    if (isHeld(streamId)) {
        if (awaitedDuringHold(streamId, opcAnswer))
            completeOpc(streamId);
        return;
    }
    heard(streamId);
    if (m_queries.isEmpty(streamId)) {
        if (IModel* model = m_streamModels.forward.value(streamId))
            model->processReply(reply);
        return;
    }
    if (opcAnswer) {
        completeOpc(streamId);
        return;
    }
    const Query& head = m_queries.head(streamId);
    if (!head.discardReplies && head.model)
        head.model->processReply(reply);
}

void ComAdapter::processBlock(uint16_t streamId, QByteArray reply)
{
    if (!checkStream(streamId, "block"))
        return;
    const QByteArray block = m_blockStates.feed(streamId, reply);
    // Its line is judged when it ends.
    if (isHeld(streamId))
        return;
    heard(streamId);
    if (m_queries.isEmpty(streamId)) {
        if (IModel* model = m_streamModels.forward.value(streamId))
            model->processReply(block);
        return;
    }
    const Query& head = m_queries.head(streamId);
    if (!head.discardReplies && head.model)
        head.model->processReply(block);
}

void ComAdapter::processBlockLine(uint16_t streamId)
{
    if (!checkStream(streamId, "end of a block line"))
        return;
    m_blockStates.newline(streamId);
    const bool opcAnswer = m_blockStates.isAccepted(streamId);
    if (isHeld(streamId)) {
        if (awaitedDuringHold(streamId, opcAnswer))
            completeOpc(streamId);
        return;
    }
    if (opcAnswer) {
        completeOpc(streamId);
        return;
    }
    if (m_queries.isEmpty(streamId)) {
        if (IModel* model = m_streamModels.forward.value(streamId))
            model->processBlockLine();
        return;
    }
    const Query& head = m_queries.head(streamId);
    if (!head.discardReplies && head.model)
        head.model->processBlockLine();
}

} // namespace gui::model
