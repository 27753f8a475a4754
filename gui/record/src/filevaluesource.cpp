/*
 * Serves a recording file's rows through the interface of a measuring value source. On
 * construction the measurand columns become the base class's measurand set; after that a raw value
 * is found by adding the request's offset to the start of a row's data. Reads by index first pass
 * through rowOf, and nothing but the last timestamp asked for by pointer is kept here.
 */
#include "gui/record/src/filevaluesource.h"

#include "gui/common/src/errormessage.h"
#include "gui/file/src/measurandtablecolumn.h"

#include <limits>

namespace gui::record {

using gui::measurand::Measurand;
using gui::measurand::PMeasurandRequest;

// The file must not be null: it is dereferenced for the base class before m_file is even set,
// which is why measurandsOf is static and gets the file as an argument.
FileValueSource::FileValueSource(gui::file::RecordFile* file)
    : MeasuringValueSourceBase(measurandsOf(*file))
    , m_file(file)
{
    updateOffsets();
}

FileValueSource::~FileValueSource() = default;

QList<Measurand> FileValueSource::measurandsOf(const gui::file::RecordFile& file)
{
    const gui::file::IRecordHeader& header = *file.header();
    QList<Measurand> measurands;
    // Growing would copy every measurand again and again: a header may hold a hundred thousand.
    measurands.reserve(header.columnCount());
    for (int i = 0; i < header.columnCount(); ++i) {
        // The cast also gives null for a null column, so that ends in the same error as a column
        // of another type.
        const auto* column = dynamic_cast<const gui::file::MeasurandTableColumn*>(header.column(uint(i)));
        if (!column)
            THROW_ERROR(QStringLiteral("column %1 in file '%2' is not a measurand column").arg(i).arg(file.fileName()));
        measurands.append(column->measurand());
    }
    return measurands;
}

// Only the width is checked: 4294967296 would become row 0 in the cast and is refused, while an
// index past the last row but within 32 bits goes on to the file.
uint FileValueSource::rowOf(size_t valueIndex) const
{
    if (valueIndex > std::numeric_limits<uint>::max())
        THROW_ERROR(QStringLiteral("error invalid row: %1 >= %2").arg(valueIndex).arg(m_file->numRows()));
    return uint(valueIndex);
}

size_t FileValueSource::valueCount() const
{
    return m_file->numRows();
}

int64_t FileValueSource::lastTimestamp() const
{
    return m_file->timestamp(lastRow());
}

int64_t FileValueSource::timestamp(size_t valueIndex) const
{
    return m_file->timestamp(rowOf(valueIndex));
}

const int64_t* FileValueSource::lastTimestampPtr() const
{
    m_timestampBuffer = m_file->timestamp(lastRow());
    return &m_timestampBuffer;
}

const int64_t* FileValueSource::timestampPtr(size_t valueIndex) const
{
    // This overwrites what an earlier pointer from here or from lastTimestampPtr shows, so a
    // caller comparing two timestamps must copy the first value before asking for the second.
    m_timestampBuffer = m_file->timestamp(rowOf(valueIndex));
    return &m_timestampBuffer;
}

const char* FileValueSource::lastRawValue(const PMeasurandRequest& request) const
{
    const size_t offset = valueOffset(request);
    return m_file->rowData(lastRow()) + offset;
}

const char* FileValueSource::rawValue(const PMeasurandRequest& request, size_t valueIndex) const
{
    const size_t offset = valueOffset(request);
    return m_file->rowData(rowOf(valueIndex)) + offset;
}

QByteArray FileValueSource::rawRecord(size_t valueIndex) const
{
    return m_file->row(rowOf(valueIndex));
}

void FileValueSource::storeValues(int64_t timestamp, const void* data, size_t size)
{
    // The file checks the size, as an int.
    if (size > size_t(std::numeric_limits<int>::max()))
        THROW_ERROR(QStringLiteral("error writing row: size is %1, but should be %2").arg(size).arg(m_file->header()->rowDataSize()));
    // The cast relies on the check above: 4294967300 bytes would otherwise arrive as 4 and could
    // pass for a short row.
    m_file->writeRow(timestamp, static_cast<const char*>(data), int(size));
}

} // namespace gui::record
