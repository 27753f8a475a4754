#pragma once

#include "gui/file/src/recordfile.h"
#include "gui/storage/src/measuringvaluesourcebase.h"

namespace gui::record {

// The records of a recording file: record i is row i, the measurand set that of the file's
// measurand columns. New records are appended to the file as rows. The file is not owned and
// must outlive the source.
class FileValueSource : public gui::storage::MeasuringValueSourceBase
{
public:
    // Throws "column %1 in file '%2' is not a measurand column" for any other column.
    explicit FileValueSource(gui::file::RecordFile* file);
    ~FileValueSource() override;

    size_t valueCount() const override;
    // The newest row: row 4294967295 of a file without rows, which fails.
    int64_t lastTimestamp() const override;
    int64_t timestamp(size_t valueIndex) const override;
    // The address of one buffer, holding the timestamp asked for last.
    const int64_t* lastTimestampPtr() const override;
    const int64_t* timestampPtr(size_t valueIndex) const override;
    const char* lastRawValue(const gui::measurand::PMeasurandRequest& request) const override;
    // An address in the row's data: in the map of a read-only file, else in the file's row cache.
    const char* rawValue(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const override;
    QByteArray rawRecord(size_t valueIndex) const override;
    // Appends the record as a row.
    void storeValues(int64_t timestamp, const void* data, size_t size) override;

private:
    static QList<gui::measurand::Measurand> measurandsOf(const gui::file::RecordFile& file);
    // Record indexes beyond the 32-bit rows of a file are refused, never wrapped to another row.
    uint rowOf(size_t valueIndex) const;
    uint lastRow() const { return m_file->numRows() - 1u; }

    gui::file::RecordFile* m_file;
    mutable int64_t m_timestampBuffer = 0;
};

} // namespace gui::record
