/*
 * Holds a single record of raw bytes with its timestamp and answers reads for whatever index from
 * it. Reads of bytes or timestamp go through checkHasValue and throw until storeValues has
 * accepted a record; the place of a value in the bytes comes from the base class offsets. A store
 * computes those offsets first and only then replaces bytes, size and timestamp.
 */
#include "gui/storage/src/varcurrentvaluesource.h"

#include <cstring>

namespace gui::storage {

using gui::measurand::Measurand;
using gui::measurand::PMeasurandRequest;

VarCurrentValueSource::VarCurrentValueSource(const QList<Measurand>& measurands)
    : MeasuringValueSourceBase(measurands)
{
}

VarCurrentValueSource::~VarCurrentValueSource() = default;

void VarCurrentValueSource::checkHasValue() const
{
    if (!m_hasValue)
        THROW_ERROR("source does not contain any values");
}

QList<Measurand> VarCurrentValueSource::measurands() const
{
    return MeasuringValueSourceBase::measurands();
}

size_t VarCurrentValueSource::valueCount() const
{
    return m_hasValue ? 1 : 0;
}

int64_t VarCurrentValueSource::lastTimestamp() const
{
    checkHasValue();
    return m_timestamp;
}

int64_t VarCurrentValueSource::timestamp(size_t) const
{
    return lastTimestamp();
}

const int64_t* VarCurrentValueSource::lastTimestampPtr() const
{
    checkHasValue();
    return &m_timestamp;
}

const int64_t* VarCurrentValueSource::timestampPtr(size_t) const
{
    return lastTimestampPtr();
}

const char* VarCurrentValueSource::lastRawValue(const PMeasurandRequest& request) const
{
    checkHasValue();
    return m_record.get() + valueOffset(request);
}

const char* VarCurrentValueSource::rawValue(const PMeasurandRequest& request, size_t) const
{
    return lastRawValue(request);
}

QByteArray VarCurrentValueSource::rawRecord(size_t) const
{
    checkHasValue();
    return QByteArray(m_record.get(), qsizetype(m_recordSize));
}

void VarCurrentValueSource::storeValues(int64_t timestamp, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    if (!bytes && size != 0)
        THROW_ERROR("value record without data");
    // Sized on the incoming bytes first: a record that does not fit leaves the held one and
    // its offsets as they were.
    computeOffsets(bytes ? bytes : "", size);
    // The capacity only grows: after a 24-byte record, one of 12 bytes reuses the buffer and
    // m_recordSize alone marks where the valid bytes end.
    if (size > m_capacity) {
        // A new buffer, so a record given from the old one stays readable while it is copied.
        std::unique_ptr<char[]> buffer(new char[size]);
        std::memcpy(buffer.get(), bytes, size);
        m_record = std::move(buffer);
        m_capacity = size;
    } else if (size != 0) {
        // The input may lie inside m_record itself, for example a pointer from lastRawValue, so
        // the ranges can overlap and memcpy would not do.
        std::memmove(m_record.get(), bytes, size);
    }
    m_recordSize = size;
    m_timestamp = timestamp;
    m_hasValue = true;
}

void VarCurrentValueSource::updateOffsets()
{
    // A held record of size 0 may have no buffer; the empty literal then gives computeOffsets a
    // non-null pointer.
    if (m_hasValue)
        computeOffsets(m_record ? m_record.get() : "", m_recordSize);
    else
        invalidateOffsets();
}

} // namespace gui::storage
