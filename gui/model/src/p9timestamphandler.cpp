/*
 * Reads P9 timestamps through the readers inherited from ITimestampHandler and registers the
 * measurand that carries the time.
 */
#include "gui/model/src/p9timestamphandler.h"

#include "gui/measurand/src/channelmeasurandrequest.h"

namespace gui::model {

P9TimestampHandler::P9TimestampHandler(gui::measurand::IMeasurandValidator* validator)
    : ITimestampHandler(validator)
{
}

int64_t P9TimestampHandler::timestampFromBinary(QByteArray& record)
{
    return readTimestampFromBinary(record);
}

int64_t P9TimestampHandler::timestampFromText(QByteArray& reply)
{
    return readTimestampFromText(reply);
}

void P9TimestampHandler::addTimestampMeasurands()
{
    using gui::measurand::ChannelMeasurandRequest;
    using gui::measurand::PMeasurandRequest;
    // One entry is enough here, where P7TimestampHandler needs two. It is appended without a check
    // for an earlier one, so a second call would duplicate it.
    m_timestampMeasurands.append(
        m_validator->createMeasurand(PMeasurandRequest(new ChannelMeasurandRequest(QStringLiteral("tsus"), 0))));
}

} // namespace gui::model
