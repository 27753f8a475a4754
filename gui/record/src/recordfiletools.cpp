/*
 * Builds record headers and writes them, alone or followed by copied rows, to files that
 * replaceFile puts in place. Headers travel as raw pointers between the functions, but each
 * function holds its header in a unique_ptr until it returns it or a RecordFile takes it over.
 * Copying runs in a fixed order: header, row count, then the rows as one block.
 */
#include "gui/record/src/recordfiletools.h"

#include "gui/common/src/atomicfile.h"
#include "gui/file/src/measurandtablecolumn.h"
#include "gui/file/src/recordheaderfactory.h"
#include "gui/record/src/filevaluesource.h"

#include <QDateTime>
#include <memory>

namespace gui::record {

using gui::file::IRecordHeader;
using gui::file::RecordFile;

namespace {

QString openingFailure(const QString& path)
{
    return QStringLiteral("error opening file: '%1'").arg(path);
}

} // namespace

IRecordHeader* RecordFileTools::createHeader(const gui::common::ApplicationInfo& applicationInfo,
                                             const gui::common::ScpiIdn& instrumentIdn,
                                             const gui::file::EmbeddedObjects& embedded)
{
    std::unique_ptr<IRecordHeader> header(gui::file::RecordHeaderFactory::create(0, embedded));
    header->setInstrumentIdn(instrumentIdn);
    header->setCreationTime(uint32_t(QDateTime::currentSecsSinceEpoch()));
    header->setApplicationInfo(applicationInfo);
    return header.release();
}

void RecordFileTools::createFile(IRecordHeader* header, const QString& path)
{
    // Taking ownership before anything else means the header is deleted even if replaceFile fails
    // without running the callback.
    std::unique_ptr<IRecordHeader> owned(header);
    gui::common::replaceFile(
        path,
        [&](const QString& temporary) {
            // After the release the pointer is empty, so this callback can serve for one run only.
            RecordFile file(owned.release(), temporary);
            file.sync();
        },
        openingFailure(path));
}

IRecordHeader* RecordFileTools::copyHeader(RecordFile* source, const gui::file::EmbeddedObjects& embedded)
{
    const IRecordHeader& from = *source->header();
    std::unique_ptr<IRecordHeader> header(gui::file::RecordHeaderFactory::create(from.type(), embedded));
    header->setInstrumentIdn(from.instrumentIdn());
    header->setCreationTime(from.creationTime());
    header->setApplicationInfo(from.applicationInfo());
    // The value source is made just to read the measurands; its constructor throws on any other
    // kind of column, so such a file fails here, before copyFile touches the target.
    const FileValueSource columns(source);
    for (const gui::measurand::Measurand& measurand : columns.measurands())
        header->addColumn(new gui::file::MeasurandTableColumn(measurand));
    return header.release();
}

void RecordFileTools::copyFile(const QString& sourcePath, const QString& targetPath, const gui::file::EmbeddedObjects& embedded)
{
    // The source stays mapped while its path may be replaced: the map keeps the old file.
    RecordFile source(sourcePath);
    std::unique_ptr<IRecordHeader> header(copyHeader(&source, embedded));
    // Whole counted rows only: a torn last row or rows behind the count are not carried over.
    const QByteArray all = source.rawData();
    // A stored row is 8 bytes longer than its data. With 12 data bytes a row takes 20, so 93 bytes
    // under a count of 5 give min(5, 93 / 20) = 4 rows: 80 bytes are copied and 13 left out.
    const int rowSize = header->rowDataSize() + 8;
    const qint64 rows = qMin<qint64>(source.numRows(), all.size() / rowSize);
    // The count has to be set while the header is still held here, since the callback gives it
    // away.
    header->addRows(int(rows));
    // The block shares the bytes of `all` instead of copying them, so `all` must stay alive and
    // unchanged until the rows are written.
    const QByteArray block = QByteArray::fromRawData(all.constData(), qsizetype(rows * rowSize));
    gui::common::replaceFile(
        targetPath,
        [&](const QString& temporary) {
            RecordFile target(header.release(), temporary);
            target.writeRawData(block);
            target.sync();
        },
        openingFailure(targetPath));
}

} // namespace gui::record
