/*
 * Puts the timestamp measurands in front of a request list and turns their part of a reply back
 * into milliseconds. The list is filled by the virtual addTimestampMeasurands on first use, since
 * a base class constructor cannot reach a subclass's override. Text replies are first converted to
 * the 8 bytes of a binary record, so both kinds share one conversion.
 */
#include "gui/model/src/itimestamphandler.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/model/src/textlineimporter.h"

#include <QString>
#include <QtEndian>

namespace gui::model {

ITimestampHandler::ITimestampHandler(gui::measurand::IMeasurandValidator* validator)
    : m_validator(validator)
{
}

ITimestampHandler::~ITimestampHandler() = default;

std::optional<int64_t> ITimestampHandler::takeTimestamp(QByteArray& record)
{
    // Checked here so that a short record is logged and dropped instead of making the conversion
    // throw.
    if (record.size() < TimestampBytes) {
        gui::common::Logger::instance()->log(
            gui::common::Error,
            QStringLiteral("dropping a value record of %1 bytes: shorter than its %2 timestamp bytes")
                .arg(record.size())
                .arg(TimestampBytes));
        return std::nullopt;
    }
    return timestampFromBinary(record);
}

int64_t ITimestampHandler::readTimestampFromBinary(QByteArray& record)
{
    if (record.size() < TimestampBytes)
        THROW_ERROR(QStringLiteral("value record too short for its timestamp: %1 bytes, %2 needed")
                        .arg(record.size())
                        .arg(TimestampBytes));
    // P9: "tsus" in µs. P7: "TIME_MS" in the low and "DATE_MS" in the high 32 bits.
    const int64_t micro = qFromLittleEndian<qint64>(record.constData());
    record.remove(0, TimestampBytes);
    // Whole milliseconds, with the rest cut off: 1234567 µs become 1234.
    return micro / 1000;
}

int64_t ITimestampHandler::readTimestampFromText(QByteArray& reply)
{
    // Has to come first: it reads the fields before they are cut off, and fills
    // m_timestampMeasurands, whose size is used next.
    QByteArray bytes = timestampBytesFromText(reply);
    // One field per timestamp measurand: removing a fixed two would eat a P9 value.
    const int fields = static_cast<int>(m_timestampMeasurands.size());
    qsizetype cut = -1;
    // With two timestamp fields, "12;34;5.6" gives cuts at 2 and 5, and removing 6 characters
    // leaves "5.6". If a separator is missing, cut ends at -1 and the reply keeps its text.
    for (int i = 0; i < fields; ++i) {
        cut = reply.indexOf(';', cut + 1);
        if (cut < 0)
            break;
    }
    if (cut >= 0)
        reply.remove(0, cut + 1);
    return readTimestampFromBinary(bytes);
}

void ITimestampHandler::ensureTimestampMeasurands()
{
    if (m_timestampMeasurands.isEmpty())
        addTimestampMeasurands();
}

const QList<gui::measurand::Measurand>& ITimestampHandler::timestampMeasurands()
{
    ensureTimestampMeasurands();
    return m_timestampMeasurands;
}

QList<gui::measurand::Measurand> ITimestampHandler::withTimestampMeasurands(QList<gui::measurand::Measurand> measurands)
{
    ensureTimestampMeasurands();
    QList<gui::measurand::Measurand> result = m_timestampMeasurands;
    // Stripping the list first makes a repeated call harmless: the result is the same list again.
    result += withoutTimestampMeasurands(std::move(measurands));
    return result;
}

QList<gui::measurand::Measurand> ITimestampHandler::withoutTimestampMeasurands(QList<gui::measurand::Measurand> measurands)
{
    ensureTimestampMeasurands();
    for (const auto& timestamp : std::as_const(m_timestampMeasurands))
        measurands.removeIf([&timestamp](const gui::measurand::Measurand& m) { return m == timestamp; });
    return measurands;
}

QByteArray ITimestampHandler::timestampBytesFromText(QByteArray reply)
{
    ensureTimestampMeasurands();
    // left() returns fewer than 8 bytes if the import gave fewer, and readTimestampFromBinary then
    // throws.
    return TextLineImporter::import(reply, m_timestampMeasurands).left(TimestampBytes);
}

} // namespace gui::model
