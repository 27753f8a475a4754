#pragma once

#include "gui/storage/src/measuringvaluesourcebase.h"

#include <memory>

namespace gui::storage {

// Keeps only the newest record; any record index addresses it. The layout may change from
// record to record when the set holds variable-length lists.
class VarCurrentValueSource : public MeasuringValueSourceBase
{
public:
    explicit VarCurrentValueSource(const QList<gui::measurand::Measurand>& measurands);
    ~VarCurrentValueSource() override;

    QList<gui::measurand::Measurand> measurands() const override;
    // 1 once a record is held, else 0.
    size_t valueCount() const override;
    int64_t lastTimestamp() const override;
    int64_t timestamp(size_t valueIndex) const override;
    // The same address for the source's lifetime.
    const int64_t* lastTimestampPtr() const override;
    const int64_t* timestampPtr(size_t valueIndex) const override;
    const char* lastRawValue(const gui::measurand::PMeasurandRequest& request) const override;
    const char* rawValue(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const override;
    QByteArray rawRecord(size_t valueIndex) const override;
    // Rejects a record that its measurands do not fit, keeping the one held.
    void storeValues(int64_t timestamp, const void* data, size_t size) override;
    // From the held record.
    void updateOffsets() override;

private:
    void checkHasValue() const;

    // The record's bytes; the buffer is reused while it is large enough.
    std::unique_ptr<char[]> m_record;
    size_t m_recordSize = 0;
    size_t m_capacity = 0;
    int64_t m_timestamp = 0;
    bool m_hasValue = false;
};

} // namespace gui::storage
