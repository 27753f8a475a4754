/*
 * Reads P7-generation timestamps through the readers inherited from ITimestampHandler and
 * registers the two measurands that together carry the time.
 */
#include "gui/model/src/p7timestamphandler.h"

#include "gui/measurand/src/fakemeasurandrequest.h"

namespace gui::model {

P7TimestampHandler::P7TimestampHandler(gui::measurand::IMeasurandValidator* validator)
    : ITimestampHandler(validator)
{
}

int64_t P7TimestampHandler::timestampFromBinary(QByteArray& record)
{
    return readTimestampFromBinary(record);
}

int64_t P7TimestampHandler::timestampFromText(QByteArray& reply)
{
    return readTimestampFromText(reply);
}

void P7TimestampHandler::addTimestampMeasurands()
{
    using gui::measurand::FakeMeasurandRequest;
    using gui::measurand::PMeasurandRequest;
    // Each request pairs a symbol with a fixed query text. The calls append without clearing, so
    // running this method twice on one handler would list both measurands twice.
    m_timestampMeasurands.append(m_validator->createMeasurand(
        PMeasurandRequest(new FakeMeasurandRequest(QStringLiteral("TIME_MS"), QStringLiteral("*TST? 21")))));
    m_timestampMeasurands.append(m_validator->createMeasurand(
        PMeasurandRequest(new FakeMeasurandRequest(QStringLiteral("DATE_MS"), QStringLiteral("*TST? 20")))));
}

} // namespace gui::model
