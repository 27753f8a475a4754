/*
 * Writes settings to the instrument, keeps them or writes them back, one operation at a time. A
 * request method sends its queries and then sets m_mode; the answer comes later through
 * processReply, where LineModel takes the timestamp off, and processValues compares or stores the
 * rest according to m_mode. finishOperation then goes back to Idle and emits the completion
 * signal, after configFailed if something went wrong. A restore with nothing saved takes a shorter
 * path: it sends nothing and just reports completion. Saved values and saved record are replaced
 * together, after the whole record has been decoded.
 */
#include "gui/model/src/configurationmodel.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/model/src/comadapter.h"
#include "gui/model/src/querybuilder.h"

#include <QTimer>

#include <exception>

namespace gui::model {

namespace {

// The bytes the record holds for each measurand, or an empty list when the record is too short
// for them (or longer: a reply for another request).
bool splitRecord(const QList<gui::measurand::Measurand>& measurands, const QByteArray& data, QList<QByteArray>& parts)
{
    // When false is returned, parts can still hold the pieces cut before the failure, so a caller
    // may use it only after true.
    qsizetype offset = 0;
    try {
        for (const gui::measurand::Measurand& measurand : measurands) {
            const uint32_t size = measurand.byteSize(data.constData() + offset, size_t(data.size() - offset));
            parts.append(data.mid(offset, size));
            offset += size;
        }
    } catch (const std::exception&) {
        return false;
    }
    // Leftover bytes count as a misfit: with measurands of 4 and 8 bytes the offset ends at 12, so
    // a record of 12 bytes fits and one of 13 does not.
    return offset == data.size();
}

// For the log: what printConfigVariant refuses is named so.
QString shownValue(const gui::common::ConfigVariant& value)
{
    try {
        return gui::common::printConfigVariant(value);
    } catch (const std::exception&) {
        return QStringLiteral("<invalid>");
    }
}

} // namespace

ConfigurationModel::ConfigurationModel(QSharedPointer<ITimestampHandler> handler)
    : LineModel(std::move(handler))
{
}

ConfigurationModel::~ConfigurationModel() = default;

void ConfigurationModel::setConfigValues(const QList<gui::common::ConfigVariant>& configValues)
{
    // processValues compares the answer to a configure with this list, so it has to stay as it was
    // sent until that answer has come.
    m_configValues = configValues;
}

void ConfigurationModel::abandonOperation()
{
    if (m_mode != Idle) {
        gui::common::Logger::instance()->log(gui::common::Info,
                                             QStringLiteral("configuration model: operation %1 abandoned").arg(m_mode));
        setMode(Idle);
    }
    // Done in Idle too, where it stops a running fetch and gives the stream back.
    releaseStream();
}

void ConfigurationModel::setMode(int mode)
{
    // A change between two operations has to pass through Idle: Saving to Restoring throws, while
    // Saving to Idle and Idle to Idle are accepted.
    if (m_mode != Idle && mode != Idle)
        THROW_ERROR(QStringLiteral("cannot move from non-default state (%1) to non-default (%2)").arg(m_mode).arg(mode));
    m_mode = mode;
}

ComAdapter* ConfigurationModel::prepareOperation(int mode)
{
    // processValues takes whatever record arrives during an operation as its answer, so a
    // continuous query must be stopped before one starts.
    if (isFetching())
        stopFetching(false);
    ComAdapter* adapter = requireComAdapter();
    // Refused before anything goes out: a second operation's reply would be taken for the
    // first one's.
    if (m_mode != Idle)
        THROW_ERROR(QStringLiteral("cannot move from non-default state (%1) to non-default (%2)").arg(m_mode).arg(mode));
    // The mode is not set here but by the caller after its sends, so that a send that throws
    // leaves the model Idle and ready for another try.
    return adapter;
}

void ConfigurationModel::sendConfiguration(ComAdapter* adapter, const QList<gui::common::ConfigVariant>& values)
{
    // Both texts are built before the first send, so an exception from building them leaves the
    // instrument untouched. The query uses requestMeasurands(), which includes the timestamp
    // measurands, because processReply expects a timestamp in front of the answer.
    const QByteArray commands = QueryBuilder::configCommands(measurands(), values, false);
    const QByteArray readBack = QueryBuilder::fetchQuery(requestMeasurands());
    // The commands go out before the query: the answer is checked against the new values, and a
    // query sent first would ask for the old ones.
    adapter->sendCommand(this, commands);
    adapter->sendReadQuery(this, readBack);
}

void ConfigurationModel::configureDevice()
{
    ComAdapter* adapter = prepareOperation(Configuring);
    sendConfiguration(adapter, m_configValues);
    // Reached when both sends went through; if one throws, the outcome of the operation before
    // stays readable.
    m_lastFailed = false;
    m_lateRecordTaken = false;
    setMode(Configuring);
}

void ConfigurationModel::configureDevice(QList<gui::common::ConfigVariant> configValues)
{
    setConfigValues(configValues);
    configureDevice();
}

void ConfigurationModel::saveConfiguration()
{
    ComAdapter* adapter = prepareOperation(Saving);
    // Nothing is written for a save. The answer goes to store(), which keeps the values of the
    // writable measurands.
    adapter->sendReadQuery(this, QueryBuilder::fetchQuery(requestMeasurands()));
    m_lastFailed = false;
    m_lateRecordTaken = false;
    setMode(Saving);
}

void ConfigurationModel::restoreConfiguration()
{
    ComAdapter* adapter = prepareOperation(Restoring);
    // Cleared before the check for saved values, because the empty case also ends in
    // restoreComplete and must not show the failure of an earlier operation.
    m_lastFailed = false;
    m_lateRecordTaken = false;
    if (m_savedValues.isEmpty()) {
        gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("no configuration values to restore"));
        // The delay lets the caller return before the signal comes, as with a real restore. The
        // mode stays Idle meanwhile. With this as the context object, the timer does nothing once
        // the model is destroyed.
        QTimer::singleShot(100, this, [this] { emit restoreComplete(); });
        return;
    }
    sendConfiguration(adapter, m_savedValues);
    setMode(Restoring);
}

void ConfigurationModel::fail(const QString& message)
{
    // Set before the signal, so that a directly connected slot already sees lastConfigFailed() as
    // true. The mode is left alone: finishOperation has to follow, or the next operation is
    // refused.
    m_lastFailed = true;
    emit configFailed(message);
}

void ConfigurationModel::finishOperation()
{
    const int mode = m_mode;
    // Idle is set before the signal goes out, because a slot may start the next operation at once
    // and prepareOperation would refuse it in the old mode. The copy in mode still tells which
    // signal is due.
    setMode(Idle);
    switch (mode) {
    case Configuring:
        emit configComplete();
        break;
    case Saving:
        emit saveComplete();
        break;
    case Restoring:
        emit restoreComplete();
        break;
    default:
        break;
    }
}

void ConfigurationModel::processReply(const QByteArray& reply)
{
    // LineModel would drop such a reply without calling processValues, and the mode would then
    // never return to Idle. In Idle the drop is enough. A reply of exactly 8 bytes goes on, with
    // an empty record.
    if (m_mode != Idle && reply.size() < ITimestampHandler::TimestampBytes) {
        // Too short even for its timestamp: the operation waiting for it has failed.
        fail(QStringLiteral("configuration reply too short (%1 bytes)").arg(reply.size()));
        finishOperation();
        return;
    }
    LineModel::processReply(reply);
}

bool ConfigurationModel::compare(const QByteArray& data, const QList<gui::common::ConfigVariant>& values)
{
    const QList<gui::measurand::Measurand> own = measurands();
    QList<QByteArray> parts;
    if (!splitRecord(own, data, parts)) {
        fail(QStringLiteral("configuration reply does not fit its measurands (%1 bytes)").arg(data.size()));
        return false;
    }
    // Counts writable measurands, while i counts all of them. With one read-only measurand
    // followed by two writable ones, values 0 and 1 belong to parts 1 and 2.
    qsizetype valueIndex = 0;
    for (qsizetype i = 0; i < own.size(); ++i) {
        const gui::measurand::Measurand& measurand = own.at(i);
        if (!measurand.isWritable())
            continue;
        // value() gives a default-constructed variant when the list is shorter than the writable
        // measurands, where at() would read past its end.
        const gui::common::ConfigVariant value = values.value(valueIndex);
        bool matches = false;
        try {
            matches = measurand.matchesValue(value, parts.at(i));
        } catch (const std::exception&) {
            // A value that cannot be compared is treated as one that was not set, and is reported
            // below.
            matches = false;
        }
        if (!matches) {
            // Stays empty when the value cannot be printed; the failure is still reported with the
            // measurand's symbol.
            QString wanted;
            try {
                wanted = gui::common::printConfigVariant(value);
            } catch (const std::exception&) {
            }
            fail(QStringLiteral("configuration value '%1' could not be set to '%2'").arg(measurand.symbol(), wanted));
            // True although the setting differs: the record itself fits its measurands, so
            // processValues still hands it on as values.
            return true;
        }
        ++valueIndex;
    }
    return true;
}

bool ConfigurationModel::decode(const QByteArray& data, QList<gui::common::ConfigVariant>& values, QString& failure) const
{
    const QList<gui::measurand::Measurand> own = measurands();
    QList<QByteArray> parts;
    if (!splitRecord(own, data, parts)) {
        failure = QStringLiteral("configuration reply does not fit its measurands (%1 bytes)").arg(data.size());
        return false;
    }
    // An exception can leave values partly filled, so callers read it only after true. It then
    // holds one entry for each writable measurand, in their order.
    try {
        for (qsizetype i = 0; i < own.size(); ++i) {
            const gui::measurand::Measurand& measurand = own.at(i);
            if (measurand.isWritable())
                values.append(measurand.decodeValue(parts.at(i)));
        }
    } catch (const std::exception& e) {
        failure = QStringLiteral("configuration values could not be read: %1").arg(QString::fromStdString(e.what()).trimmed());
        return false;
    }
    return true;
}

bool ConfigurationModel::store(const QByteArray& data)
{
    QList<gui::common::ConfigVariant> values;
    QString failure;
    if (!decode(data, values, failure)) {
        fail(failure);
        return false;
    }
    // The log lines are made before anything is kept: a value that cannot be printed fails the
    // save, and the values saved earlier stay in place.
    QStringList lines;
    try {
        qsizetype valueIndex = 0;
        for (const gui::measurand::Measurand& measurand : measurands()) {
            if (!measurand.isWritable())
                continue;
            lines.append(QStringLiteral("config model save value '%1' = %2")
                             .arg(QString::fromLatin1(measurand.queryCommand()),
                                  gui::common::printConfigVariant(values.at(valueIndex++))));
        }
    } catch (const std::exception& e) {
        fail(QStringLiteral("configuration values could not be read: %1").arg(QString::fromStdString(e.what()).trimmed()));
        return false;
    }
    m_savedValues = values;
    m_savedRecord = data;
    for (const QString& line : lines)
        gui::common::Logger::instance()->log(gui::common::Debug, line);
    return true;
}

bool ConfigurationModel::takeSavedRecord(const QByteArray& record, const QList<gui::common::ConfigRange>& ranges)
{
    QList<gui::common::ConfigVariant> values;
    QString failure;
    // ranges.value() gives a default range for an index without an entry, so an empty list of
    // ranges is accepted.
    if (decode(record, values, failure)) {
        // A value the instrument's setting cannot hold is a record spoilt where it was kept.
        const auto impossible = [&](qsizetype index) { return !ranges.value(index).holds(values.at(index)); };
        // Stops at the first value out of range. If the second of three is, index ends at 1; if
        // all hold, or there are none, it equals the size and the record is taken.
        qsizetype index = 0;
        while (index < values.size() && !impossible(index))
            ++index;
        if (index == values.size()) {
            m_savedValues = values;
            m_savedRecord = record;
            return true;
        }
        // Without the read-only measurands, the list has the same order and length as values, so
        // index names the right setting.
        QList<gui::measurand::Measurand> settings = measurands();
        settings.removeIf([](const gui::measurand::Measurand& measurand) { return !measurand.isWritable(); });
        failure = QStringLiteral("the setting '%1' cannot be %2").arg(settings.at(index).symbol(), shownValue(values.at(index)));
    }
    // Only logged, without configFailed: no operation is waiting for this result, and
    // lastConfigFailed() keeps its state.
    gui::common::Logger::instance()->log(gui::common::Warning,
                                         QStringLiteral("configuration model: saved record not taken: %1").arg(failure));
    return false;
}

void ConfigurationModel::processValues(int64_t timestamp, const QByteArray& data)
{
    if (m_mode != Idle) {
        // Not an answer, but a record the instrument still sends for a query stopped before.
        QList<QByteArray> parts;
        ComAdapter* adapter = comAdapter();
        // Worked out before the switch, because slots that run inside finishOperation may already
        // ask lateRecordTaken(). A record that fits the measurands is never counted as late, and
        // without an adapter the answer is false.
        m_lateRecordTaken = !splitRecord(measurands(), data, parts) && adapter && adapter->mayCarryLateRecords(this);
    }
    // Stays true in Idle, so records of ordinary queries pass straight on. After an operation,
    // dataArrived follows the completion signal, since finishOperation runs first.
    bool usable = true;
    switch (m_mode) {
    case Configuring:
        usable = compare(data, m_configValues);
        finishOperation();
        break;
    case Saving:
        usable = store(data);
        finishOperation();
        break;
    case Restoring:
        usable = compare(data, m_savedValues);
        finishOperation();
        break;
    default:
        break;
    }
    // A record that does not fit the measurands is not handed on as values.
    if (usable)
        LineModel::processValues(timestamp, data);
}

} // namespace gui::model
