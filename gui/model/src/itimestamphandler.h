#pragma once

#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurand.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <cstdint>
#include <optional>

namespace gui::model {

// Knows the timestamp measurands of one instrument generation, puts them in front of every
// measurand list, and takes the timestamp (in ms) off the first 8 bytes of each value record.
class ITimestampHandler
{
public:
    // Takes ownership of the validator, which creates the timestamp measurands.
    explicit ITimestampHandler(gui::measurand::IMeasurandValidator* validator);
    virtual ~ITimestampHandler();

    ITimestampHandler(const ITimestampHandler&) = delete;
    ITimestampHandler& operator=(const ITimestampHandler&) = delete;

    // Removes the 8 timestamp bytes from the record and returns the timestamp in ms (the
    // instrument counts µs). Throws for a record shorter than 8 bytes, leaving it unchanged.
    virtual int64_t timestampFromBinary(QByteArray& record) = 0;
    // The same for a text reply: its timestamp fields are converted and removed.
    virtual int64_t timestampFromText(QByteArray& reply) = 0;
    virtual void addTimestampMeasurands() = 0;

    // Like timestampFromBinary, but a record too short for its timestamp is dropped: an Error
    // line is logged and nothing is returned.
    std::optional<int64_t> takeTimestamp(QByteArray& record);

    // The timestamp measurands, then the given ones without any timestamp measurand.
    QList<gui::measurand::Measurand> withTimestampMeasurands(QList<gui::measurand::Measurand> measurands);
    QList<gui::measurand::Measurand> withoutTimestampMeasurands(QList<gui::measurand::Measurand> measurands);
    // The first 8 bytes of the reply's leading fields converted as the timestamp measurands.
    QByteArray timestampBytesFromText(QByteArray reply);

    const QList<gui::measurand::Measurand>& timestampMeasurands();

    static constexpr int TimestampBytes = 8;

protected:
    // The implementation shared by both generations.
    int64_t readTimestampFromBinary(QByteArray& record);
    int64_t readTimestampFromText(QByteArray& reply);
    void ensureTimestampMeasurands();

    QList<gui::measurand::Measurand> m_timestampMeasurands;
    QSharedPointer<gui::measurand::IMeasurandValidator> m_validator;
};

} // namespace gui::model
