/*
 * Runs an Exporter in slices into a temporary file that replaces the target at the end. prepare()
 * opens that file and writes the header, advance() adds records, and complete() finishes the text
 * and commits the replacement; abandon() drops it instead.
 */
#include "gui/exporter/src/fileexport.h"

#include "gui/common/src/atomicfile.h"
#include "gui/common/src/errormessage.h"

#include <cerrno>
#include <unistd.h>

namespace gui::exporter {

FileExport::FileExport(QSharedPointer<gui::storage::IMeasuringValueSource> source, const QString& fileName,
                       QObject* parent)
    : LongWork(QStringLiteral("the export to '%1'").arg(fileName), source ? source->valueCount() : 0, parent)
    , m_source(std::move(source))
    , m_fileName(fileName)
    , m_exporter(m_source.data(), nullptr)
{
    // For an empty source count - 1 would wrap, so the range is 0 to 0, and the exporter stops
    // there because index 0 is not below 0 records.
    const size_t count = records();
    m_exporter.setIterator(new ValueIndexIterator(new IndexRange(0, count == 0 ? 0 : uint32_t(count - 1))));
}

FileExport::~FileExport()
{
    abandon();
}

void FileExport::prepare()
{
    const QString failure = QStringLiteral("error opening file: '%1'").arg(m_fileName);
    m_replacement = std::make_unique<gui::common::FileReplacement>(m_fileName, failure);
    m_file.setFileName(m_replacement->temporaryPath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Text))
        THROW_ERROR(QStringLiteral("%1: %2").arg(failure, m_file.errorString()));
    m_exporter.begin(&m_file);
}

size_t FileExport::advance(size_t, size_t count)
{
    return m_exporter.writeNext(count);
}

void FileExport::complete()
{
    m_exporter.end();
    // Synced before commit(), so that the target's name never passes to data that is not yet on
    // disk.
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0)
        THROW_ERROR(QStringLiteral("error syncing file: '%1': %2").arg(m_file.fileName(), qt_error_string(errno)));
    m_file.close();
    m_replacement->commit();
    m_replacement.reset();
    m_source.reset();
}

void FileExport::abandon() noexcept
{
    m_file.close();
    // Removes the temporary file.
    m_replacement.reset();
    m_source.reset();
}

} // namespace gui::exporter
