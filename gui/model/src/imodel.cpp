/*
 * Sends a model's queries through its ComAdapter and turns the replies into dataArrived signals.
 * setMeasurands builds the list that the queries are made from, timestamp measurands first, and
 * LineModel::processReply takes that timestamp off again before processValues emits the rest. The
 * adapter is either in use or parked: suspendComAdapter moves it aside after giving the stream
 * back, resumeComAdapter returns it, and a request made in between throws. m_fetching follows what
 * was sent, and guards the measurand list against changes during a continuous query.
 */
#include "gui/model/src/imodel.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/signalwait.h"
#include "gui/common/src/tarvodatatypes.h"
#include "gui/model/src/comadapter.h"
#include "gui/model/src/linemodel.h"
#include "gui/model/src/querybuilder.h"
#include "gui/model/src/timestamphandlerfactory.h"

#include <exception>

namespace gui::model {

IModel::IModel(QSharedPointer<ITimestampHandler> handler)
    : m_timestampHandler(std::move(handler))
{
    gui::common::registerCommonMetaTypes();
    // dataArrived names its argument type int64_t, and a queued connection finds the type by that
    // name.
    qRegisterMetaType<int64_t>("int64_t");
}

IModel::~IModel()
{
    // Nothing may escape a destructor; a stop or deregistration that cannot be sent is logged.
    try {
        // The stop comes first, while the model still has its stream. It has a try block of its
        // own, so that the deregistration is attempted even when the stop throws, for example
        // because the adapter is already gone.
        if (m_fetching)
            stopFetching(false);
    } catch (const std::exception& e) {
        gui::common::Logger::instance()->log(gui::common::Warning,
                                             QStringLiteral("model destroyed while fetching: %1").arg(QString::fromStdString(e.what()).trimmed()));
    }
    try {
        if (m_comAdapter)
            m_comAdapter->deregisterModel(this);
    } catch (const std::exception& e) {
        gui::common::Logger::instance()->log(gui::common::Warning,
                                             QStringLiteral("model destroyed, stream not given back: %1").arg(QString::fromStdString(e.what()).trimmed()));
    }
}

void IModel::setMeasurands(QList<gui::measurand::Measurand> measurands)
{
    if (m_fetching)
        THROW_ERROR("cannot change measurand list while fetching");
    if (measurands.isEmpty())
        THROW_ERROR("measurand list must not be empty");
    // The first measurand decides the handler for the whole list, and the handler given to the
    // constructor is replaced. The emptiness check above must stay ahead of first().
    QSharedPointer<ITimestampHandler> handler(TimestampHandlerFactory::create(measurands.first().tarvoType()));
    // Timestamp measurands already in the given list are taken out before the handler's own go in
    // front, so they do not appear twice.
    m_measurands = handler->withTimestampMeasurands(std::move(measurands));
    m_timestampHandler = handler;
}

QList<gui::measurand::Measurand> IModel::measurands() const
{
    if (!m_timestampHandler)
        return m_measurands;
    return m_timestampHandler->withoutTimestampMeasurands(m_measurands);
}

void IModel::setComAdapter(ComAdapter* adapter)
{
    // Changes the pointer and nothing else: a stream held through the adapter before is not given
    // back here.
    m_comAdapter = adapter;
}

ComAdapter* IModel::comAdapter() const
{
    return m_comAdapter.data();
}

ComAdapter* IModel::suspendedComAdapter() const
{
    return m_suspendedAdapter.data();
}

void IModel::suspendComAdapter()
{
    if (m_fetching)
        stopFetching(false);
    // An adapter parked earlier stays parked, so a second call in a row changes nothing.
    if (!m_comAdapter)
        return;
    const uint16_t streamId = m_comAdapter->deregisterModel(this);
    // Needed on all three ways out: stream free, time limit passed, wait given up. After either
    // error the adapter is parked as well, and resumeComAdapter can bring it back.
    const auto park = [this] {
        m_suspendedAdapter = m_comAdapter;
        m_comAdapter = nullptr;
    };
    // Only this model's own stream is awaited, and only when it has one to give back.
    bool freed = true;
    try {
        // A model without a stream gets noStreamId, and the wait is skipped.
        freed = streamId == gui::com::IStreamIdManager::noStreamId || ComAdapter::waitForRelease(m_comAdapter, streamId);
    } catch (const gui::common::WaitGivenUp&) {
        park();
        throw;
    }
    park();
    // Thrown after parking, so the time limit has to be read from m_suspendedAdapter; m_comAdapter
    // is null by now.
    if (!freed)
        THROW_INSTRUMENT_UNAVAILABLE(QStringLiteral("stream %1 was not given back within %2 ms")
                        .arg(streamId)
                        .arg(m_suspendedAdapter ? m_suspendedAdapter->releaseTimeout() : 0));
}

void IModel::resumeComAdapter()
{
    if (m_comAdapter)
        return;
    // Also the case when the parked adapter was destroyed meanwhile, since a QPointer then turns
    // null.
    if (!m_suspendedAdapter)
        THROW_ERROR(QStringLiteral("no suspended com adapter for model %1").arg(reinterpret_cast<qintptr>(this)));
    m_comAdapter = m_suspendedAdapter;
    m_suspendedAdapter = nullptr;
}

void IModel::releaseStream()
{
    if (m_fetching)
        stopFetching(false);
    if (m_comAdapter)
        m_comAdapter->deregisterModel(this);
}

void IModel::processBlockLine()
{
}

ComAdapter* IModel::requireComAdapter() const
{
    if (!m_comAdapter)
        THROW_ERROR("no registered com adapter");
    return m_comAdapter.data();
}

void IModel::sendCopyQuery()
{
    ComAdapter* adapter = requireComAdapter();
    // m_measurands rather than measurands(): the reply needs the timestamp fields that the list
    // without them would not ask for.
    adapter->sendCopyQuery(this, QueryBuilder::copyQuery(m_measurands));
}

void IModel::startFetching()
{
    ComAdapter* adapter = requireComAdapter();
    adapter->startFetching(this, QueryBuilder::startFetchingQuery(m_measurands));
    // Set after the send, so that a start that throws does not leave the model marked as fetching.
    m_fetching = true;
}

void IModel::sendReadQuery()
{
    ComAdapter* adapter = requireComAdapter();
    adapter->sendReadQuery(this, QueryBuilder::readQuery(m_measurands));
}

void IModel::sendFetchQuery()
{
    ComAdapter* adapter = requireComAdapter();
    adapter->sendReadQuery(this, QueryBuilder::fetchQuery(m_measurands));
}

void IModel::stopFetching(bool forFreezing)
{
    if (!m_fetching)
        return;
    ComAdapter* adapter = requireComAdapter();
    if (forFreezing)
        adapter->stopFetchingForFreezing(this);
    else
        adapter->stopFetching(this);
    // Not reached when the adapter is missing or the stop throws; the model then still counts as
    // fetching, and a later call tries again.
    m_fetching = false;
}

void IModel::sendCommand(QByteArray command)
{
    ComAdapter* adapter = requireComAdapter();
    adapter->sendCommand(this, command);
}

// ---------------------------------------------------------------------------------------------

LineModel::LineModel(QSharedPointer<ITimestampHandler> handler)
    : IModel(std::move(handler))
{
}

void LineModel::processReply(const QByteArray& reply)
{
    // takeTimestamp cuts bytes off its argument, so it works on a copy of the const reply.
    QByteArray record = reply;
    const std::optional<int64_t> timestamp = timestampHandler().takeTimestamp(record);
    if (!timestamp)
        return;
    // Virtual, so a subclass such as ConfigurationModel can examine the record, already without
    // its timestamp, before dataArrived goes out.
    processValues(*timestamp, record);
}

void LineModel::processValues(int64_t timestamp, const QByteArray& data)
{
    emit dataArrived(timestamp, data);
}

} // namespace gui::model
