#pragma once

#include "gui/file/src/irecordheader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <memory>

namespace gui::file {

// One data recording file: the header's XML text, the line "TVREOH", then fixed-size rows of
// a little-endian int64 timestamp and the cells of all columns. A file is either created here
// and appended to row by row (writable), or opened by path and mapped whole (read-only).
//
// Row and cell addresses of a read-only file point into the map and stay valid until the file
// is closed; in a writable file a cell address is valid until another row is read or written.
//
// File errors end in the system's reason: "error writing file: written bytes 0, but should be
// 120: No space left on device".
class RecordFile
{
public:
    static constexpr qint64 mebibyte = 1024 * 1024;
    // A reader looks for the end-of-header line within the first bytes of a file only: a header
    // is a few kilobytes, and a file without that line is not read whole.
    static constexpr qint64 headerSearchLimit = 16 * mebibyte;
    // "TVREOH"
    static constexpr qint64 endOfHeaderLength = 6;
    // The longest header text: no file is created whose end of header a reader would not find.
    static constexpr qint64 maxHeaderTextSize = headerSearchLimit - endOfHeaderLength;

    // Opens an existing file read-only. Temporary files that killed saves of it left beside it
    // are removed (see gui::common::replaceFile). Characters that XML cannot hold in the header
    // are read as U+FFFD, which is logged with the file's name.
    explicit RecordFile(const QString& path);
    // Creates a file from the header, which it owns from now on. `creation` is
    // QIODevice::Truncate (an existing file is replaced) or QIODevice::NewOnly (an existing file
    // is an error). A file it made and could not write goes again.
    RecordFile(IRecordHeader* header, const QString& path, QIODevice::OpenMode creation = QIODevice::Truncate);
    // Closes the file; a written file is synced to the disk first. Failures are logged.
    ~RecordFile();

    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Creates a file from the header where no file of that name exists. Null when one does:
    // the header then stays with the caller. Otherwise the file owns the header, and failures
    // throw as the creating constructor's do.
    static std::unique_ptr<RecordFile> createNew(std::unique_ptr<IRecordHeader>& header, const QString& path);

    IRecordHeader* header() const { return m_header.get(); }
    QString fileName() const { return m_path; }
    uint numRows() const { return m_header->numRows(); }

    // Appends a row, then brings the header's count up to date in place.
    void writeRow(qint64 timestamp, const char* data, int size);
    // Rows of the header's table past the current end (a copy whose header already counts them).
    void writeRawData(const QByteArray& data);
    // Makes what was written durable (writable files); throws "error flushing file: sync failed".
    void sync();

    // The row must lie whole inside the file; the row count is not checked.
    qint64 timestamp(uint row) const;
    // The row must be below the row count and the cell inside the file.
    const char* cell(uint row, uint column) const;
    // The row's data without the timestamp; read-only files give it without copying.
    QByteArray row(uint row) const;
    // The address of the row's data; the row must be below the row count and lie whole in the file.
    const char* rowData(uint row) const;
    // Every byte behind the header, a torn last row too, without copying (read-only files only).
    QByteArray rawData() const;

private:
    struct Unopened
    {
    };
    RecordFile(const QString& path, Unopened);

    void openReadOnly();
    // False, with nothing changed, when `exclusive` and a file of the name exists.
    bool create(bool exclusive);
    void findRowCountDigits(const QByteArray& headerText);
    void readBlock(qint64 offset, char* out, qint64 size) const;
    void writeAt(qint64 offset, const char* data, qint64 size);
    void loadRow(uint row) const;
    // The file's size: the mapped length, or what this object has written.
    qint64 fileSize() const { return m_mapped ? m_mappedSize : m_writtenSize; }
    qint64 rowStart(uint row) const { return qint64(m_dataOffset) + qint64(m_rowSize) * qint64(row); }

    [[noreturn]] Q_DECL_COLD_FUNCTION void throwTimestampOutside(uint row) const;
    [[noreturn]] Q_DECL_COLD_FUNCTION void throwRowOutside(uint row) const;
    [[noreturn]] Q_DECL_COLD_FUNCTION void throwCellOutside(uint row, uint column) const;
    [[noreturn]] Q_DECL_COLD_FUNCTION void throwInvalidIndex(uint row, uint column) const;
    // Cold for the compiler: bulk reads go through the map, and a call it must expect in their
    // loops would keep the caller's values out of registers.
    Q_DECL_COLD_FUNCTION const char* writableCell(uint row, uint column) const;
    Q_DECL_COLD_FUNCTION qint64 writableTimestamp(uint row) const;
    Q_DECL_COLD_FUNCTION const char* writableRowData(uint row) const;

    std::unique_ptr<IRecordHeader> m_header;
    qint64 m_dataOffset = 0;
    int m_rowSize = 0;
    QString m_path;
    // Read-only files: the mapped file.
    QFile m_file;
    // Writable files: written at offsets, so that each failure keeps the system's reason.
    int m_fd = -1;
    const uchar* m_mapped = nullptr;
    qint64 m_mappedSize = 0;
    // Writable files: where the row count's ten digits lie in the header, and the file's length.
    qint64 m_countOffset = 0;
    qint64 m_writtenSize = 0;
    // Writable files: one whole row, timestamp included; the row written last or read last.
    mutable QByteArray m_rowCache;
    mutable qint64 m_cachedRow = -1;
};

inline qint64 RecordFile::timestamp(uint row) const
{
    const qint64 start = rowStart(row);
    if (start + m_rowSize > fileSize())
        throwTimestampOutside(row);
    if (!m_mapped)
        return writableTimestamp(row);
    return qFromLittleEndian<qint64>(m_mapped + start);
}

inline const char* RecordFile::cell(uint row, uint column) const
{
    const TableModel& table = m_header->table();
    if (row >= table.numRows() || column >= uint(table.columnCount()))
        throwInvalidIndex(row, column);
    if (!m_mapped)
        return writableCell(row, column);
    const qint64 start = rowStart(row) + 8;
    if (start + table.cellEnd(column) > m_mappedSize)
        throwCellOutside(row, column);
    return reinterpret_cast<const char*>(m_mapped) + start + table.cellStart(column);
}

inline const char* RecordFile::rowData(uint row) const
{
    if (row >= numRows())
        throwInvalidIndex(row, 0);
    if (!m_mapped)
        return writableRowData(row);
    const qint64 start = rowStart(row);
    if (start + m_rowSize > m_mappedSize)
        throwRowOutside(row);
    return reinterpret_cast<const char*>(m_mapped) + start + 8;
}

} // namespace gui::file
