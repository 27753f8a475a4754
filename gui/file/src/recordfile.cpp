/*
 * Reads and writes recordings: an XML header, an end-of-header line, then rows of equal size, each
 * an 8-byte little-endian timestamp followed by its cells. openReadOnly() maps an existing file
 * whole, while create() opens a descriptor for appending; m_mapped tells the two modes apart.
 * writeRow() appends a row and then overwrites the row count inside the header, at the offset that
 * findRowCountDigits() worked out during creation. Reads from a writable file go through a single
 * cached row, m_rowCache, whose number is in m_cachedRow, or -1 if it holds none.
 */
#include "gui/file/src/recordfile.h"

#include "gui/common/src/atomicfile.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/file/src/recordheaderfactory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace gui::file {

namespace {

const char endOfHeader[] = "TVREOH";
// sizeof counts the terminating zero, so the six letters give 7 - 1 = 6.
static_assert(sizeof(endOfHeader) - 1 == RecordFile::endOfHeaderLength);

// The marker counts only at the start of a line. openReadOnly() stops at the first such line, so a
// header holding one would be cut off there.
bool holdsEndOfHeaderLine(const QByteArray& text)
{
    return text.startsWith(endOfHeader) || text.contains(QByteArray("\n") + endOfHeader);
}

} // namespace

RecordFile::RecordFile(const QString& path)
    : m_path(path)
    , m_file(path)
{
    gui::common::removeStaleTemporaries(path);
    openReadOnly();
}

// Takes ownership of the header. create() returns false only for a name that is already taken,
// hence the fixed EEXIST in the message.
RecordFile::RecordFile(IRecordHeader* header, const QString& path, QIODevice::OpenMode creation)
    : m_header(header)
    , m_path(path)
{
    if (!create(creation.testFlag(QIODevice::NewOnly)))
        THROW_ERROR(QStringLiteral("error opening file: '%1': %2").arg(fileName(), qt_error_string(EEXIST)));
}

RecordFile::RecordFile(const QString& path, Unopened)
    : m_path(path)
{
}

// Returns null if the name is taken and gives the header back through the reference, so the caller
// can try the next name with it. Other failures throw.
std::unique_ptr<RecordFile> RecordFile::createNew(std::unique_ptr<IRecordHeader>& header, const QString& path)
{
    std::unique_ptr<RecordFile> file(new RecordFile(path, Unopened()));
    file->m_header = std::move(header);
    if (file->create(true))
        return file;
    header = std::move(file->m_header);
    return nullptr;
}

// An exception leaving a destructor would end the program, so a failed unmap or sync is logged
// instead. Rows of a writable file are synced before its descriptor is closed.
RecordFile::~RecordFile()
{
    try {
        if (m_mapped) {
            if (!m_file.unmap(const_cast<uchar*>(m_mapped)))
                THROW_ERROR(QStringLiteral("error closing file: unmap memory failed: %1").arg(m_file.errorString()));
            m_mapped = nullptr;
        } else if (m_fd >= 0) {
            sync();
        }
    } catch (const base::ErrorMessage& e) {
        gui::common::Logger::instance()->log(gui::common::Error,
                                             QStringLiteral("%1: %2").arg(fileName(), QString::fromStdString(e.what()).trimmed()));
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_file.close();
}

void RecordFile::openReadOnly()
{
    if (!m_file.open(QIODevice::ReadOnly))
        THROW_ERROR(QStringLiteral("error opening file: '%1': %2").arg(fileName(), m_file.errorString()));
    const qint64 size = m_file.size();
    uchar* map = size > 0 ? m_file.map(0, size) : nullptr;
    if (!map) {
        QString message = QStringLiteral("error mapping file: '%1' (%2 bytes)").arg(fileName()).arg(size);
        // An empty file is not mapped at all, which has no reason of the system's.
        if (size > 0)
            message += QStringLiteral(": ") + m_file.errorString();
        THROW_ERROR(message);
    }
    m_mapped = map;
    m_mappedSize = size;

    const char* bytes = reinterpret_cast<const char*>(map);
    const qint64 window = qMin(size, headerSearchLimit);
    qint64 headerLength = -1;
    // A marker at the very first byte has no line feed before it, so the search below would miss
    // it; the header text is then empty.
    if (window >= endOfHeaderLength && std::memcmp(bytes, endOfHeader, endOfHeaderLength) == 0) {
        headerLength = 0;
    } else {
        const QByteArray needle = QByteArray("\n") + endOfHeader;
        const QByteArray head = QByteArray::fromRawData(bytes, qsizetype(window));
        const qsizetype at = head.indexOf(needle);
        // The header text includes its last line feed. With that line feed at offset 499 the
        // length is 500, the marker takes bytes 500 to 505, its own line feed is at 506, and the
        // data begins at 507.
        if (at >= 0)
            headerLength = at + 1;
    }
    if (headerLength < 0 && size > headerSearchLimit)
        THROW_ERROR(QStringLiteral("no end of header found within the first %1 MiB of file: '%2': its header is longer "
                                   "than a recording's may be, or the file is damaged")
                        .arg(headerSearchLimit / mebibyte)
                        .arg(fileName()));
    if (headerLength < 0)
        THROW_ERROR(QStringLiteral("no end of header found in file: '%1'").arg(fileName()));
    // The end-of-header line runs to its line feed, or to the end of the file.
    const void* lineFeed = std::memchr(bytes + headerLength, '\n', size_t(size - headerLength));
    m_dataOffset = lineFeed ? static_cast<const char*>(lineFeed) - bytes + 1 : size;

    // Written before the program knew better, a character that XML cannot hold would keep the
    // recording from opening for good; it is read as U+FFFD, and the file stays as it is.
    QByteArray headerText = QByteArray::fromRawData(bytes, qsizetype(headerLength));
    if (const qsizetype replaced = gui::common::replaceNonXmlCharacters(headerText); replaced > 0)
        gui::common::Logger::instance()->log(gui::common::Warning,
                                             QStringLiteral("%1: %2 characters that XML cannot hold in the header read as U+FFFD")
                                                 .arg(fileName())
                                                 .arg(replaced));
    m_header.reset(RecordHeaderFactory::parse(headerText));
    // Views count rows in an int. No recording comes near that many rows: the count is damaged.
    if (m_header->numRows() > uint(std::numeric_limits<int>::max()))
        THROW_ERROR(QStringLiteral("too many rows in file: '%1' (%2 rows, at most %3)")
                        .arg(fileName())
                        .arg(m_header->numRows())
                        .arg(std::numeric_limits<int>::max()));
    // The 8 bytes are the timestamp ahead of the cells: 12 bytes of cell data make a row of 20
    // bytes.
    m_rowSize = m_header->rowDataSize() + 8;
}

// Needs m_header to be set. Returns false, with nothing changed on disk, only if the creation is
// exclusive and the name exists; every other failure throws.
bool RecordFile::create(bool exclusive)
{
    if (!m_header)
        THROW_ERROR(QStringLiteral("error creating file '") + fileName() + QStringLiteral("': header missing"));
    const QByteArray name = QFile::encodeName(fileName());
    const auto openingFailed = [this](int error) {
        THROW_ERROR(QStringLiteral("error opening file: '%1': %2").arg(fileName(), qt_error_string(error)));
    };
    // A new file is made first: names are tried one after the other, and a taken one costs no
    // header text. A file made here goes again when it cannot be written.
    int fd = -1;
    if (exclusive) {
        // O_EXCL makes the check for the name and the creation one step, so two programs cannot
        // both get the same new file.
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            return false;
        if (fd < 0)
            openingFailed(errno);
    }
    bool made = exclusive;
    try {
        // Everything that can fail in the header fails before an existing file is touched.
        QByteArray text = m_header->toXml();
        if (holdsEndOfHeaderLine(text))
            THROW_ERROR(QStringLiteral("error creating file '%1': the header holds a line beginning with \"TVREOH\"")
                            .arg(fileName()));
        // No reader would find the end of a longer one.
        if (text.size() > maxHeaderTextSize)
            THROW_ERROR(QStringLiteral("error creating file '%1': the header takes %2 bytes, more than the %3 a recording's "
                                       "header may take")
                            .arg(fileName())
                            .arg(text.size())
                            .arg(maxHeaderTextSize));
        findRowCountDigits(text);
        m_rowSize = m_header->rowDataSize() + 8;
        // Sized once here; writeRow() and loadRow() fill the buffer in place.
        m_rowCache.resize(m_rowSize);
        if (!exclusive) {
            // Trying O_EXCL first shows whether the file is new. An existing one is then opened
            // and emptied, and since `made` stays false, a later failure does not delete it.
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            made = fd >= 0;
            if (!made && errno == EEXIST)
                fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0)
                openingFailed(errno);
        }
        // Added after findRowCountDigits(), which compares the bare header text. Appending at the
        // end does not move the digits it found.
        text.append(endOfHeader).append('\n');
        m_fd = fd;
        writeAt(0, text.constData(), text.size());
        m_dataOffset = text.size();
        m_writtenSize = m_dataOffset;
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        // The descriptor is already closed, so the destructor, which does run when createNew()
        // drops the object, must not sync or close it again.
        m_fd = -1;
        if (made)
            ::unlink(name.constData());
        throw;
    }
    return true;
}

// Finds where the row count stands in the header text, so that writeRow() can overwrite the digits
// without rendering the header again. The header's count is the same afterwards, whether this
// returns or throws.
void RecordFile::findRowCountDigits(const QByteArray& headerText)
{
    // The text for a count whose every digit differs from the current one differs from the
    // current text in exactly the count's ten digits, if the header keeps its length.
    const uint count = m_header->numRows();
    const QByteArray digits = TableModel::numRowsText(count).toLatin1();
    // Count 5 is "0000000005" and becomes "1111111110". The result holds only zeros and ones, so
    // it is at most 1111111111, which fits into 32 bits.
    QByteArray otherDigits = digits;
    for (char& digit : otherDigits)
        digit = digit == '0' ? '1' : '0';
    const uint other = otherDigits.toUInt();
    // Counts add modulo 2^32, so this sets the count to `other` and back.
    m_header->addRows(int(other - count));
    QByteArray otherText;
    try {
        otherText = m_header->toXml();
    } catch (...) {
        m_header->addRows(int(count - other));
        throw;
    }
    m_header->addRows(int(count - other));

    if (otherText.size() != headerText.size())
        THROW_ERROR(QStringLiteral("error updating header: written bytes %1, but should be %2")
                        .arg(otherText.size() + endOfHeaderLength + 1)
                        .arg(headerText.size() + endOfHeaderLength + 1));
    // Since the first digit differs too, the first difference is where the count begins. The check
    // after the loop then requires everything behind the ten digits to be equal, which refuses a
    // header that depends on the count in a second place.
    qsizetype at = 0;
    while (at < headerText.size() && headerText.at(at) == otherText.at(at))
        ++at;
    if (headerText.mid(at, 10) != digits || otherText.mid(at, 10) != otherDigits
        || headerText.mid(at + 10) != otherText.mid(at + 10))
        THROW_ERROR(QStringLiteral("error creating file '%1': the row count is not found in the header").arg(fileName()));
    m_countOffset = at;
}

// pwrite() may take fewer bytes than asked for: if 60 of 100 are written, the next pass writes the
// other 40 at offset + 60. A call interrupted by a signal is repeated.
void RecordFile::writeAt(qint64 offset, const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const ssize_t count = ::pwrite(m_fd, data + written, size_t(size - written), off_t(offset + written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Nothing written and no error: nowhere left to write to.
            const int error = count < 0 ? errno : ENOSPC;
            THROW_ERROR(QStringLiteral("error writing file: written bytes %1, but should be %2: %3")
                            .arg(written)
                            .arg(size)
                            .arg(qt_error_string(error)));
        }
        written += count;
    }
}

void RecordFile::readBlock(qint64 offset, char* out, qint64 size) const
{
    qint64 read = 0;
    while (read < size) {
        const ssize_t count = ::pread(m_fd, out + read, size_t(size - read), off_t(offset + read));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Saved at once, because building the message may change errno. A count of 0 means
            // that the file ended before the block was complete.
            const int error = errno;
            THROW_ERROR(QStringLiteral("error reading file: read bytes %1, but should be %2: %3")
                            .arg(read)
                            .arg(size)
                            .arg(count < 0 ? qt_error_string(error) : QStringLiteral("end of file")));
        }
        read += count;
    }
}

void RecordFile::writeRow(qint64 timestamp, const char* data, int size)
{
    if (m_mapped)
        THROW_ERROR(QStringLiteral("file '%1' is opened read-only").arg(fileName()));
    if (size != m_header->rowDataSize())
        THROW_ERROR(QStringLiteral("error writing row: size is %1, but should be %2").arg(size).arg(m_header->rowDataSize()));
    // Both values are taken before anything is written: `end` is where a failed write is cut off,
    // and the old count is the new row's index, so the row after 7 others has index 7.
    const qint64 end = m_writtenSize;
    const uint row = m_header->numRows();
    // The cache serves as the write buffer, so it stands for no row until the write has succeeded.
    m_cachedRow = -1;
    qToLittleEndian<qint64>(timestamp, m_rowCache.data());
    if (size > 0)
        std::memcpy(m_rowCache.data() + 8, data, size_t(size));
    try {
        // The row goes first and the count second: a program that stops between the two leaves an
        // uncounted row, not a count for a row that is missing.
        writeAt(end, m_rowCache.constData(), m_rowSize);
        m_writtenSize = end + m_rowSize;
        m_header->addRows(1);
        try {
            const QByteArray digits = TableModel::numRowsText(m_header->numRows()).toLatin1();
            writeAt(m_countOffset, digits.constData(), digits.size());
        } catch (...) {
            // Takes back only the count; the outer handler cuts off the row's bytes and resets
            // m_writtenSize.
            m_header->addRows(-1);
            throw;
        }
    } catch (...) {
        // No bytes may stay behind the counted rows.
        [[maybe_unused]] const int cut = ::ftruncate(m_fd, end);
        m_writtenSize = end;
        throw;
    }
    // The buffer still holds the row just written, so reading it back needs no file access.
    m_cachedRow = row;
}

// Appends the bytes as they are and leaves the header's row count alone. m_writtenSize moves on
// only after the whole block is written, so after an error it still gives the old end.
void RecordFile::writeRawData(const QByteArray& data)
{
    if (m_mapped)
        THROW_ERROR(QStringLiteral("file '%1' is opened read-only").arg(fileName()));
    const qint64 end = m_writtenSize;
    m_cachedRow = -1;
    try {
        writeAt(end, data.constData(), data.size());
    } catch (...) {
        [[maybe_unused]] const int cut = ::ftruncate(m_fd, end);
        throw;
    }
    m_writtenSize = end + data.size();
}

void RecordFile::sync()
{
    if (m_fd >= 0 && ::fsync(m_fd) != 0) {
        const int error = errno;
        THROW_ERROR(QStringLiteral("error flushing file: sync failed: %1").arg(qt_error_string(error)));
    }
}

void RecordFile::throwTimestampOutside(uint row) const
{
    const qint64 start = rowStart(row);
    THROW_ERROR(QStringLiteral("error accessing timestamp in row %1: offset %2-%3 > %4 (filesize)")
                    .arg(row)
                    .arg(start)
                    .arg(start + m_rowSize)
                    .arg(fileSize()));
}

void RecordFile::throwRowOutside(uint row) const
{
    THROW_ERROR(QStringLiteral("error accessing row %1: offset %2 > %3 (filesize)").arg(row).arg(rowStart(row) + 8).arg(fileSize()));
}

// For callers that already know one index is wrong: the row is tested first, and if it is valid,
// the column is reported.
void RecordFile::throwInvalidIndex(uint row, uint column) const
{
    if (row >= numRows())
        THROW_ERROR(QStringLiteral("error invalid row: %1 >= %2").arg(row).arg(numRows()));
    THROW_ERROR(QStringLiteral("error invalid column: %1 > %2").arg(column).arg(m_header->columnCount()));
}

void RecordFile::throwCellOutside(uint row, uint column) const
{
    // Cell positions count from the first cell, so the timestamp's 8 bytes are added to the row's
    // start.
    const qint64 start = rowStart(row) + 8;
    const TableModel& table = m_header->table();
    THROW_ERROR(QStringLiteral("error accessing cell [%1, %2]: offset %3-%4 > %5 (filesize)")
                    .arg(row)
                    .arg(column)
                    .arg(start + table.cellStart(column))
                    .arg(start + table.cellEnd(column))
                    .arg(fileSize()));
}

void RecordFile::loadRow(uint row) const
{
    if (rowStart(row) + m_rowSize > m_writtenSize)
        throwRowOutside(row);
    // A read that fails halfway leaves mixed bytes in the buffer, so the cache is marked empty
    // until the whole row has arrived.
    m_cachedRow = -1;
    readBlock(rowStart(row), m_rowCache.data(), m_rowSize);
    m_cachedRow = row;
}

qint64 RecordFile::writableTimestamp(uint row) const
{
    // Widened to qint64, a row number is never negative, so it cannot match the -1 of an empty
    // cache, not even row 4294967295.
    if (m_cachedRow != qint64(row))
        loadRow(row);
    return qFromLittleEndian<qint64>(m_rowCache.constData());
}

// The pointer leads into the row cache and holds until another row is loaded or written. A cell
// that starts at 4 is at byte 12 of the buffer, behind the timestamp.
const char* RecordFile::writableCell(uint row, uint column) const
{
    const TableModel& table = m_header->table();
    if (rowStart(row) + 8 + table.cellEnd(column) > m_writtenSize)
        throwCellOutside(row, column);
    if (m_cachedRow != qint64(row))
        loadRow(row);
    return m_rowCache.constData() + 8 + table.cellStart(column);
}

// Points at the first cell in the row cache, with the same short lifetime as the pointer from
// writableCell().
const char* RecordFile::writableRowData(uint row) const
{
    if (m_cachedRow != qint64(row))
        loadRow(row);
    return m_rowCache.constData() + 8;
}

QByteArray RecordFile::row(uint row) const
{
    const qint64 start = rowStart(row) + 8;
    const int size = m_rowSize - 8;
    if (start + size > fileSize())
        throwRowOutside(row);
    // For a mapped file the result refers to the mapping without a copy, so it must not be used
    // after this object is gone. The writable case below copies, because the next row overwrites
    // the cache.
    if (m_mapped)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(m_mapped) + start, size);
    if (m_cachedRow != qint64(row))
        loadRow(row);
    return QByteArray(m_rowCache.constData() + 8, size);
}

// Gives everything behind the end-of-header line up to the end of the file, timestamps included,
// whatever the row count says. The bytes are not copied and last as long as the mapping.
QByteArray RecordFile::rawData() const
{
    if (!m_mapped)
        THROW_ERROR("fast data copy is only possible for read-only files");
    return QByteArray::fromRawData(reinterpret_cast<const char*>(m_mapped) + m_dataOffset,
                                   qsizetype(m_mappedSize - m_dataOffset));
}

} // namespace gui::file
