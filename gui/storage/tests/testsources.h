#pragma once

#include "gui/common/src/errormessage.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/measurand.h"
#include "gui/storage/src/measuringvaluesourcebase.h"

#include <QByteArray>
#include <vector>

namespace testing {

// A source that keeps every record, for a set of fixed-size measurands.
class RecordListSource : public gui::storage::MeasuringValueSourceBase
{
public:
    explicit RecordListSource(const QList<gui::measurand::Measurand>& measurands, bool withOffsets = true)
        : MeasuringValueSourceBase(measurands)
    {
        if (withOffsets)
            updateOffsets();
    }

    size_t valueCount() const override { return m_records.size(); }
    int64_t lastTimestamp() const override { return timestamp(valueCount() - 1); }
    int64_t timestamp(size_t valueIndex) const override { return *timestampPtr(valueIndex); }
    const int64_t* lastTimestampPtr() const override { return timestampPtr(valueCount() - 1); }
    const int64_t* timestampPtr(size_t valueIndex) const override { return &record(valueIndex).timestamp; }
    const char* lastRawValue(const gui::measurand::PMeasurandRequest& request) const override
    {
        return rawValue(request, valueCount() - 1);
    }
    const char* rawValue(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const override
    {
        const Record& r = record(valueIndex);
        return r.bytes.constData() + valueOffset(request);
    }
    QByteArray rawRecord(size_t valueIndex) const override { return record(valueIndex).bytes; }
    void storeValues(int64_t timestamp, const void* data, size_t size) override
    {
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
                                       const QString& unit = QString())
{
    return gui::measurand::Measurand(gui::measurand::PMeasurandRequest(request),
                                     gui::measurand::MeasurandData(gui::common::TarvoP7, 0, unit, QString(), type));
}

template <typename T>
QByteArray bytesOf(std::initializer_list<T> values)
{
    QByteArray bytes;
    for (T v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

} // namespace testing
