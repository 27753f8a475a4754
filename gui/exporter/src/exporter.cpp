/*
 * Turns the value sets of a source into comma-separated text and passes it to a device through a
 * 64 KiB buffer. begin() checks the measurands, fixes the columns and the number of records and
 * buffers the header line, writeNext() adds a line per record, and end() sends the rest;
 * exportValues() runs the three in this order. Between the calls the state lies in m_out,
 * m_columns, m_count, m_rangeDone and the iterator's position. A set m_out is what marks an export
 * as begun.
 */
#include "gui/exporter/src/exporter.h"

#include "format/src/exponentialformatter.h"
#include "format/src/timestampformatter.h"
#include "gui/common/src/errormessage.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/varlistmeasurandrequestbase.h"

#include <QFileDevice>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace gui::exporter {

using gui::measurand::Measurand;

// Collects the text and hands it to the device in large writes; every write is checked.
class Exporter::Output
{
public:
    explicit Output(QIODevice* device) : m_device(device) {}

    QIODevice* device() const { return m_device; }

    // Room for any one value text, the formatters' closing zero byte included.
    static constexpr size_t valueRoom = 256;

    // Where the next text goes, with at least `valueRoom` bytes free.
    char* reserve()
    {
        // A formatter needs its room in one piece, so the buffer is emptied early: with 65400 of
        // 65536 bytes used only 136 are free, and a flush comes first.
        if (sizeof m_buffer - m_used < valueRoom)
            flush();
        return m_buffer + m_used;
    }
    // Counts in what was written at the place reserve() gave; `length` may be at most valueRoom.
    void commit(size_t length) { m_used += length; }
    void append(const char* text, size_t length)
    {
        // A text longer than the free room is split over several flushes. Where commit() filled
        // the buffer exactly, the first round copies nothing but flushes, so the loop still gets
        // on.
        while (length > 0) {
            const size_t part = std::min(length, sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, text, part);
            m_used += part;
            text += part;
            length -= part;
            if (m_used == sizeof m_buffer)
                flush();
        }
    }
    void flush()
    {
        // A write that takes only part of the bytes counts as failed, like one that returns -1.
        if (m_used > 0 && m_device->write(m_buffer, qint64(m_used)) != qint64(m_used))
            THROW_ERROR(QStringLiteral("error writing export: %1").arg(m_device->errorString()));
        m_used = 0;
    }

private:
    QIODevice* m_device;
    size_t m_used = 0;
    char m_buffer[64 * 1024];
};

// What writeNext() needs of a measurand for each record, worked out once in begin().
struct Exporter::Column
{
    gui::measurand::PMeasurandRequest request;
    uint32_t values;  // 1 for a scalar
};

namespace {

// The header columns of one measurand, one per list element, each written as it is made: a list
// may hold tens of thousands of elements.
template <typename Output>
void writeColumnNames(Output& out, const Measurand& measurand)
{
    const gui::measurand::IMeasurandRequest& request = *measurand.request();
    // The slash stays when the unit is empty: "pf" becomes "pf/".
    const QByteArray unit = (QLatin1Char('/') + measurand.unit()).toLatin1();
    // Puts the separator before the name, so "Timestamp" must already stand in the line.
    const auto write = [&out, &unit](const QString& name) {
        const QByteArray text = name.toLatin1() + unit;
        out.append(Exporter::separator.constData(), size_t(Exporter::separator.size()));
        out.append(text.constData(), size_t(text.size()));
    };
    if (const auto* list = dynamic_cast<const gui::measurand::ListMeasurandRequest*>(&request)) {
        // The end is tested after the write and before ++k, so a list up to the largest uint ends
        // too, and one with equal bounds gets its one column.
        for (uint k = list->listMin();; ++k) {
            // Channel 0 is left out: element 4 is "huam:4" there and "huam1:4" on channel 1.
            write(list->channel() == 0 ? QStringLiteral("%1:%2").arg(list->symbol()).arg(k)
                                       : QStringLiteral("%1%2:%3").arg(list->symbol()).arg(list->channel()).arg(k));
            if (k == list->listMax())
                break;
        }
        return;
    }
    if (const auto* channel = dynamic_cast<const gui::measurand::ChannelMeasurandRequest*>(&request)) {
        if (channel->channel() != 0) {
            write(QStringLiteral("%1%2").arg(channel->symbol()).arg(channel->channel()));
            return;
        }
    }
    write(request.symbol());
}

} // namespace

const QByteArray Exporter::separator(",");

Exporter::Exporter(gui::storage::IMeasuringValueSource* source, QObject* parent)
    : QObject(parent)
    , m_source(source)
{
}

Exporter::~Exporter() = default;

void Exporter::setIterator(ValueIndexIterator* iterator)
{
    // Given the iterator it already holds, reset() would delete it and keep the dangling pointer.
    if (iterator != m_iterator.get())
        m_iterator.reset(iterator);
}

void Exporter::exportValues(QIODevice* device)
{
    begin(device);
    // The first call writes the whole range, the second returns 0.
    while (writeNext(std::numeric_limits<size_t>::max()) > 0) {
    }
    end();
}

void Exporter::begin(QIODevice* device)
{
    // Drops an export that was not ended, with its buffered text; if a check below throws, none is
    // begun.
    m_out.reset();
    if (!m_source)
        THROW_ERROR("no value source set for export");
    const QList<Measurand> measurands = m_source->measurands();
    std::vector<Column> columns;
    for (const Measurand& measurand : measurands) {
        if (measurand.dataType() != Float32DataType)
            THROW_ERROR("wrong datatype for export: expected Float32DataType!");
        const gui::measurand::IMeasurandRequest& request = *measurand.request();
        // writeNext() finds the values at steps of four bytes from the first, as many in each
        // record. A header or a varying count would break that.
        if (request.headerSize() != 0 || dynamic_cast<const gui::measurand::VarListMeasurandRequestBase*>(&request))
            THROW_ERROR(QStringLiteral("measurand '%1' has no fixed number of values").arg(measurand.symbol()));
        columns.push_back(Column{measurand.request(), measurand.valueCount(nullptr)});
    }
    // Both ends are included, so up to 101 value sets are written.
    if (!m_iterator)
        m_iterator = std::make_unique<ValueIndexIterator>(new IndexRange(0, 100));

    m_columns = std::move(columns);
    m_out = std::make_unique<Output>(device);
    m_out->append("Timestamp", 9);
    for (const Measurand& measurand : measurands)
        writeColumnNames(*m_out, measurand);
    m_count = m_source->valueCount();
    // Lets the same exporter run again after an export that left the iterator at its end.
    m_iterator->toFirst();
    m_rangeDone = false;
}

size_t Exporter::writeNext(size_t count)
{
    if (!m_out)
        THROW_ERROR("no export begun");
    if (!m_source)
        THROW_ERROR("no value source set for export");
    format::TimestampFormatter timestampFormatter(8);
    format::ExponentialFormatter<0> valueFormatter(6);
    Output& out = *m_out;
    size_t written = 0;
    for (; written < count && !m_rangeDone; ++written) {
        // With 3 records and the range 1 to 9, indexes 1 and 2 are written and 3 ends the export;
        // a range of 2 to 1 ends before its first line.
        if (!m_iterator->isValid() || m_iterator->index() >= m_count) {
            m_rangeDone = true;
            break;
        }
        const size_t index = m_iterator->index();
        out.append("\n", 1);
        char* text = out.reserve();
        out.commit(timestampFormatter.writeValue(m_source->timestampPtr(index), text));
        for (const Column& column : m_columns) {
            // Fixed-size elements lie one after the other behind the first.
            const char* value = m_source->rawValue(column.request, index);
            for (uint32_t k = 0; k < column.values; ++k, value += sizeof(float)) {
                out.append(separator.constData(), size_t(separator.size()));
                // Asked for anew for each value, as the pointer from before is stale once commit()
                // or append() has moved the end.
                text = out.reserve();
                out.commit(valueFormatter.writeValue(value, text));
            }
        }
        // The index would wrap past the largest one.
        if (index == m_iterator->range().last())
            m_rangeDone = true;
        else
            m_iterator->next();
    }
    return written;
}

void Exporter::end()
{
    if (!m_out)
        THROW_ERROR("no export begun");
    // Moved out first, so the export is over even if a flush below throws.
    const std::unique_ptr<Output> out = std::move(m_out);
    out->flush();
    // A file keeps a buffer of its own, whose failure would only show when it is closed.
    if (auto* file = qobject_cast<QFileDevice*>(out->device()); file && !file->flush())
        THROW_ERROR(QStringLiteral("error writing export: %1").arg(file->errorString()));
}

} // namespace gui::exporter
