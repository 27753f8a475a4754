/*
 * Gives tests a measuring value source held in memory, and short ways to build its input.
 * parseMeasurands turns a text into measurands, with typed joining each request to its data type,
 * unit and display name, and that list goes into RecordListSource. bytesOf packs element values
 * into raw bytes such as storeValues appends as one record. rawValue then finds a request's bytes
 * in a record by the offset the base class gives.
 */
#pragma once

#include "gui/common/src/errormessage.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/measurand.h"
#include "gui/storage/src/measuringvaluesourcebase.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace testing {

// A source that keeps every record, for a set of fixed-size measurands.
class RecordListSource : public gui::storage::MeasuringValueSourceBase
{
public:
    explicit RecordListSource(const QList<gui::measurand::Measurand>& measurands, bool withOffsets = true)
        : MeasuringValueSourceBase(measurands)
    {
        // rawValue adds the base class's valueOffset to the start of a record; with false this
        // constructor skips the step that updates those offsets.
        if (withOffsets)
            updateOffsets();
    }

    size_t valueCount() const override { return m_records.size(); }
    // On an empty source valueCount() - 1 wraps round to the largest size_t, so record() throws;
    // lastTimestampPtr and lastRawValue end the same way.
    int64_t lastTimestamp() const override { return timestamp(valueCount() - 1); }
    int64_t timestamp(size_t valueIndex) const override { return *timestampPtr(valueIndex); }
    const int64_t* lastTimestampPtr() const override { return timestampPtr(valueCount() - 1); }
    // Points into the vector's own storage: a later storeValues may reallocate it, so don't keep
    // the pointer across one.
    const int64_t* timestampPtr(size_t valueIndex) const override { return &record(valueIndex).timestamp; }
    const char* lastRawValue(const gui::measurand::PMeasurandRequest& request) const override
    {
        return rawValue(request, valueCount() - 1);
    }
    const char* rawValue(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const override
    {
        const Record& r = record(valueIndex);
        // Only the record index is checked, so the stored record must be long enough to hold the
        // request's offset and value.
        return r.bytes.constData() + valueOffset(request);
    }
    QByteArray rawRecord(size_t valueIndex) const override { return record(valueIndex).bytes; }
    void storeValues(int64_t timestamp, const void* data, size_t size) override
    {
        // Copies the bytes, so the caller may reuse its buffer at once. Records stay in call
        // order; timestamps are neither compared nor sorted.
        m_records.push_back(Record{timestamp, QByteArray(static_cast<const char*>(data), qsizetype(size))});
    }

private:
    struct Record
    {
        int64_t timestamp;
        QByteArray bytes;
    };
    const Record& record(size_t valueIndex) const
    {
        if (valueIndex >= m_records.size())
            THROW_ERROR("record index out of range");
        return m_records[valueIndex];
    }

    std::vector<Record> m_records;
};

inline gui::measurand::PMeasurandRequest channel(const QString& symbol, uint ch = 0)
{
    return gui::measurand::PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(symbol, ch));
}

inline gui::measurand::Measurand typed(TarvoDataType type, gui::measurand::IMeasurandRequest* request,
                                       const QString& unit = QString(), const QString& displayName = QString())
{
    // The raw pointer goes straight into a PMeasurandRequest, so pass a newly created request that
    // nothing else holds.
    return gui::measurand::Measurand(gui::measurand::PMeasurandRequest(request),
                                     gui::measurand::MeasurandData(gui::common::TarvoP7, 0, unit, displayName, type));
}

// A value of several elements whose request is no list request.
class FixedCountRequest : public gui::measurand::ChannelMeasurandRequest
{
public:
    FixedCountRequest(const QString& symbol, uint32_t count)
        : ChannelMeasurandRequest(symbol, 0)
        , m_count(count)
    {
    }
    // The count is fixed at construction and the raw data is ignored.
    uint32_t valueCount(const char*) const override { return m_count; }

private:
    uint32_t m_count;
};

template <typename T>
QByteArray bytesOf(std::initializer_list<T> values)
{
    QByteArray bytes;
    // Elements follow each other without gaps in the machine's own byte order: two floats give 8
    // bytes. T must be a plain value type, since its memory is copied as it is.
    for (T v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

// f32 measurands on channel 0 (unit "V") from a compact text, e.g. "p=P u=U<sub>trms</sub> huam[1-3]=U<sub>h</sub>":
// "[a-b]" makes a list request of the elements a to b, "{n}" a FixedCountRequest of n elements,
// "=" gives the display name (no blanks).
inline QList<gui::measurand::Measurand> parseMeasurands(const QString& text)
{
    // Group 1 is the symbol, 2 and 3 the list range, 4 the fixed count, 5 the display name.
    // "huam[1-3]=X" gives huam, 1, 3, nothing and X.
    static const QRegularExpression token(QStringLiteral("^(\\w+)(?:\\[(\\d+)-(\\d+)\\]|\\{(\\d+)\\})?(?:=(\\S*))?$"));
    QList<gui::measurand::Measurand> measurands;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = token.match(word);
        if (!m.hasMatch())
            THROW_ERROR(QStringLiteral("bad measurand token '%1'").arg(word));
        gui::measurand::IMeasurandRequest* request = nullptr;
        // An optional group that took no part has length 0 or less, so the lengths tell the three
        // forms apart: "a[1-3]" fills group 2, "a{4}" group 4, and a plain "a" neither.
        if (m.capturedLength(2) > 0)
            request = new gui::measurand::ListMeasurandRequest(m.captured(1), 0, m.captured(2).toUInt(),
                                                               m.captured(3).toUInt(), -1);
        else if (m.capturedLength(4) > 0)
            request = new FixedCountRequest(m.captured(1), m.captured(4).toUInt());
        else
            request = new gui::measurand::ChannelMeasurandRequest(m.captured(1), 0);
        measurands.append(typed(Float32DataType, request, QStringLiteral("V"), m.captured(5)));
    }
    return measurands;
}

} // namespace testing
