/*
 * Checks RecordFile from creation to reading back, on real files in temporary folders.
 * initTestCase() writes one recording of three rows and keeps its bytes; the tests of damaged
 * files cut or edit a copy of them and open the result. There outcome() puts a whole read into one
 * line of text, and expand() fills file offsets and the path into the text expected. Other tests
 * create files of their own to check the bytes on disk, failed creations and writes, and the
 * limits. The kept bytes and source.tvr are shared, so no test may change them.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"
#include "gui/file/tests/recordtestsupport.h"

#include "gui/file/src/recordfile.h"

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using gui::file::EmbeddedObjects;
using gui::file::IRecordHeader;
using gui::file::RecordFile;
using testsupport::errorOf;
using testsupport::fileRow;
using testsupport::floatCells;

namespace {

// Columns p (4 bytes at 0), utrms (4 at 4) and huam(1:3) (12 at 8): rows of 28 bytes.
const char* const fixtureColumns = "p utrms huam(1:3)";
// An 8-byte timestamp and 20 bytes of cells. The offsets in the expected errors, such as {D+28}
// for row 1 and {D+56} for row 2, follow from this size and must change with it.
constexpr int rowSize = 28;
// One for each fixture row; outcome() and the loops over the rows count on three.
const qint64 timestamps[] = {1000, 2000, 3000};

// The row data without the timestamp, different in each row: row 1 has base 10 and holds 10.5,
// 240.25, 11, 12 and 13. A row read in place of another therefore compares unequal.
QByteArray cellsOf(int row)
{
    const float base = float(row) * 10;
    return floatCells({base + 0.5f, base + 230.25f, base + 1, base + 2, base + 3});
}

// Writes its text as the element's content, line feeds and all.
class FreeText : public testsupport::Notes
{
public:
    void serialize(QDomElement& element) const override
    {
        // As text content the line feed is kept, so the header gets a line that a reader would
        // take for its end.
        element.appendChild(element.ownerDocument().createTextNode(QStringLiteral("a\nTVREOH")));
    }
};

// Writes the row count a second time, without leading zeros: its length changes with the count.
class UnpaddedCountHeader : public IRecordHeader
{
public:
    UnpaddedCountHeader() : IRecordHeader({}) {}
    QByteArray toXml() const override
    {
        // The number in the comment has one digit up to 9 rows and two from 10 on, while the
        // numRows attribute keeps its ten digits.
        return IRecordHeader::toXml() + "<!-- " + QByteArray::number(numRows()) + " -->\n";
    }
};

// "{D+28}" and the like: numbers relative to the fixture's data offset; "%F" the file path.
QString expand(QString text, qint64 dataOffset, const QString& path)
{
    // The signed distance is optional: with a data offset of 1000, {D+28} becomes 1028, and {D}
    // becomes 1000 because an empty text converts to 0.
    static const QRegularExpression number(QStringLiteral("\\{D([+-]\\d+)?\\}"));
    QRegularExpressionMatch m;
    while ((m = number.match(text)).hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(), QString::number(dataOffset + m.captured(1).toLongLong()));
    // The path goes in last, so that nothing in it is taken for a number to expand.
    return text.replace(QStringLiteral("%F"), path);
}

// What a reader gets from the file: the opening error, or how many of the counted rows read back
// whole and as written, the errors of the first one that does not, and a missing embedded element.
QString outcome(const QString& path)
{
    std::unique_ptr<RecordFile> file;
    // The error text is null when nothing was thrown, and only then is there a file to read from.
    const QString opening = errorOf([&] { file = std::make_unique<RecordFile>(path); });
    if (!opening.isNull())
        return QStringLiteral("open: ") + opening;
    uint whole = 0;
    QString firstMissing;
    // Ends at the first row that fails: a header that counts 2147483647 rows stops the loop at row
    // 3.
    for (uint r = 0; r < file->numRows() && firstMissing.isEmpty(); ++r) {
        qint64 timestamp = 0;
        QByteArray data;
        // Each way to read a row is tried on its own, since they check different things:
        // timestamp() and row() want the whole row inside the file, cell() wants a counted row and
        // only its own cell inside the file.
        const QString timestampError = errorOf([&] { timestamp = file->timestamp(r); });
        const QString rowError = errorOf([&] { data = file->row(r); });
        QString cellError;
        QByteArray cells;
        for (uint c = 0; c < uint(file->header()->columnCount()) && cellError.isNull(); ++c) {
            // Joined in column order, the cells must give the row data again: 4, 4 and 12 bytes.
            cellError = errorOf([&] {
                cells.append(file->cell(r, c), file->header()->column(c)->byteSize());
            });
        }
        if (timestampError.isNull() && rowError.isNull() && cellError.isNull()) {
            // The test for `r >= 3` comes first and keeps the index inside timestamps[].
            if (r >= 3 || timestamp != timestamps[r] || data != cellsOf(int(r)) || cells != data)
                firstMissing = QStringLiteral("row %1 differs").arg(r);
            else
                ++whole;
            continue;
        }
        // The three messages go in with one arg() call, so that a percent sign in one is not taken
        // for the place of the next.
        firstMissing = QStringLiteral("row %1: %2 | %3 | %4").arg(r).arg(timestampError, rowError, cellError);
    }
    QString text = QStringLiteral("%1 of %2 rows").arg(whole).arg(file->numRows());
    if (!firstMissing.isEmpty())
        text += QStringLiteral("; ") + firstMissing;
    // Asked for even after a row has failed, since opening a file does not show that the element
    // is missing.
    const QString embedded = errorOf([&] { file->header()->embeddedElement(); });
    if (!embedded.isNull())
        text += QStringLiteral("; ") + embedded;
    return text;
}

} // namespace

class TestRecordFile : public QObject
{
    Q_OBJECT

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The fixture's header text (H bytes), the whole file and its data offset D = H + 7.
    QByteArray m_headerText;
    QByteArray m_source;
    qint64 m_dataOffset = 0;
    QTemporaryDir m_dir;
    testsupport::TemporaryLog m_log;

private slots:
    // Qt Test runs this before the other tests and their data functions, which use the header
    // text, the bytes and source.tvr made here.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // damaged_data() looks for the date 2023-11-14 and the time 22:13:20 in the header, which
        // is the creation time in UTC, so the header is made under a fixed time zone.
        testsupport::setTimeZone("UTC0");
        const QString source = path(QStringLiteral("source.tvr"));
        {
            RecordFile file(testsupport::recordHeader(testsupport::measurands(QString::fromLatin1(fixtureColumns)),
                                                      EmbeddedObjects{QSharedPointer<testsupport::Notes>::create()}),
                            source);
            // Taken while the count is still 0, which blockCopy() relies on. At three rows the
            // text is just as long, so its size also gives the data offset of the finished file.
            m_headerText = file.header()->toXml();
            for (int r = 0; r < 3; ++r)
                file.writeRow(timestamps[r], cellsOf(r).constData(), cellsOf(r).size());
        }
        m_source = testsupport::fileContents(source);
        m_dataOffset = m_headerText.size() + 7;
        // Three rows make 84 bytes, and nothing may follow them.
        QCOMPARE(m_source.size(), m_dataOffset + 3 * rowSize);
    }

    // Follows a recording from the empty file to the reopened one and looks at the bytes on disk
    // after each row, while the file is still open for writing.
    void layout()
    {
        const QString name = path(QStringLiteral("layout.tvr"));
        RecordFile file(testsupport::recordHeader(testsupport::measurands(QString::fromLatin1(fixtureColumns))), name);
        IRecordHeader* header = file.header();
        const QByteArray headerText = header->toXml();
        QVERIFY(headerText.contains("numRows=\"0000000000\""));
        QCOMPARE(testsupport::fileContents(name), headerText + "TVREOH\n");

        QByteArray rows;
        for (int k = 0; k < 3; ++k) {
            file.writeRow(timestamps[k], cellsOf(k).constData(), cellsOf(k).size());
            rows += fileRow(timestamps[k], cellsOf(k));
            // Flushed at once, and as if the whole header had been written again.
            const QByteArray contents = testsupport::fileContents(name);
            // A header that grew with the count would run into the rows already written behind it.
            QCOMPARE(header->toXml().size(), headerText.size());
            QCOMPARE(contents, header->toXml() + "TVREOH\n" + rows);
            QVERIFY(contents.contains(QStringLiteral("numRows=\"%1\"").arg(k + 1, 10, 10, QLatin1Char('0')).toLatin1()));
        }

        // Read back while writing: the newest row from the cache, older ones from the file.
        QCOMPARE(file.numRows(), 3u);
        // Row 2 comes first, while it is still the row written last. Reading row 0 then takes its
        // place in the cache of one row, so the second request for row 2 has to go to the file.
        for (uint r : {2u, 0u, 1u, 2u}) {
            QCOMPARE(file.timestamp(r), timestamps[r]);
            QCOMPARE(file.row(r), cellsOf(int(r)));
            QCOMPARE(QByteArray(file.cell(r, 2), 12), cellsOf(int(r)).mid(8));
            QCOMPARE(QByteArray(file.cell(r, 1), 4), cellsOf(int(r)).mid(4, 4));
        }
        // A writable file has no map, only its one cached row, so there is no address behind which
        // all rows lie.
        QVERIFY_ERROR_MESSAGE(file.rawData(), "fast data copy is only possible for read-only files");

        // Reopened read-only: the same header, columns and rows, the rows in the map.
        RecordFile read(name);
        // `file` is still open for writing here, so this also shows that a recording in progress
        // can be opened and read.
        QCOMPARE(read.header()->toXml(), header->toXml());
        // The two columns before it take 4 bytes each; the offset counts from the row data, not
        // from the timestamp.
        QCOMPARE(read.header()->columnOffset(2), 8);
        QCOMPARE(read.header()->rowDataSize(), rowSize - 8);
        QCOMPARE(read.rawData(), rows);
        for (uint r = 0; r < 3; ++r) {
            QCOMPARE(read.timestamp(r), timestamps[r]);
            QCOMPARE(read.row(r), cellsOf(int(r)));
            // Compares addresses, not contents: the cell lies in the map itself, for row 1 at 1 *
            // 28 + 8, byte 36 behind the header. The next check shows in the same way that row()
            // makes no copy.
            QCOMPARE(read.cell(r, 0), read.rawData().constData() + r * rowSize + 8);
            QCOMPARE(read.row(r).constData(), read.cell(r, 0));
        }
    }

    // Each row holds the bytes of a file and the text that outcome() must give for it. {D+42} in
    // that text is the place 42 bytes behind the data offset of the undamaged file.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");

        const QByteArray source = m_source;
        const qsizetype h = m_headerText.size();
        const qint64 d = m_dataOffset;
        // Changes each occurrence of the text, of which the first must lie in the header. A text
        // that the fixture lacks ends the run, because the undamaged file would otherwise be
        // tested under the name of a damage.
        auto replaced = [&](const char* before, const char* after) {
            QByteArray bytes = source;
            const qsizetype at = bytes.indexOf(before);
            if (at < 0 || at >= h)
                qFatal("fixture lacks %s", before);
            return bytes.replace(before, after);
        };
        // "line L, column C: " of a place in a header text, `shift` characters behind the text.
        auto positionIn = [](const QByteArray& bytes, const char* text, qsizetype shift = 0) {
            const qsizetype at = bytes.indexOf(text) + shift;
            const qsizetype lineStart = bytes.lastIndexOf('\n', at - 1) + 1;
            return QStringLiteral("line %1, column %2: ").arg(bytes.left(at).count('\n') + 1).arg(at - lineStart + 1);
        };
        const QString noEnd = QStringLiteral("open: no end of header found in file: '%F'");
        // No bytes cannot be mapped, so the empty file fails before its header is looked for.
        QTest::newRow("empty") << QByteArray() << "open: error mapping file: '%F' (0 bytes)";
        QTest::newRow("cut in the header") << source.left(100) << noEnd;
        QTest::newRow("cut before TVREOH") << source.left(h) << noEnd;
        // Three letters of the line are left, which do not count as the end of the header.
        QTest::newRow("cut inside TVREOH") << source.left(h + 3) << noEnd;
        // The line feeds push TVREOH to h + 16777216, behind the 16777216 bytes that are searched.
        // The message then names the limit, as the line may well exist further on.
        QTest::newRow("TVREOH found only past 16 MiB")
            << m_headerText + QByteArray(16 * 1024 * 1024, '\n') + source.mid(h)
            << "open: no end of header found within the first 16 MiB of file: '%F': its header is longer than a "
               "recording's may be, or the file is damaged";
        // Without the line feed the data offset is the end of the file, D-1. Row 0 would run from
        // there to D+27, with its data from D+7 and its first cell up to D+11.
        QTest::newRow("TVREOH without line feed")
            << source.left(h + 6)
            << "0 of 3 rows; row 0: error accessing timestamp in row 0: offset {D-1}-{D+27} > {D-1} (filesize)"
               " | error accessing row 0: offset {D+7} > {D-1} (filesize)"
               " | error accessing cell [0, 0]: offset {D+7}-{D+11} > {D-1} (filesize)";
        // The file opens with a count of 3 and no data at all; the missing rows are noticed when
        // they are read.
        QTest::newRow("cut at the data offset")
            << source.left(d)
            << "0 of 3 rows; row 0: error accessing timestamp in row 0: offset {D}-{D+28} > {D} (filesize)"
               " | error accessing row 0: offset {D+8} > {D} (filesize)"
               " | error accessing cell [0, 0]: offset {D+8}-{D+12} > {D} (filesize)";
        // The 42 bytes are row 0 with 28, then the timestamp, the first cell and 2 bytes of the
        // second cell of row 1. timestamp() refuses row 1 although its own 8 bytes are there, and
        // cell() fails only at column 1.
        QTest::newRow("cut inside a cell")
            << source.left(d + 42)
            << "1 of 3 rows; row 1: error accessing timestamp in row 1: offset {D+28}-{D+56} > {D+42} (filesize)"
               " | error accessing row 1: offset {D+36} > {D+42} (filesize)"
               " | error accessing cell [1, 1]: offset {D+40}-{D+44} > {D+42} (filesize)";
        // Row 2 lacks its last 2 bytes. Its first two cells end at D+68 and D+72 and can still be
        // read; the third needs D+84.
        QTest::newRow("cut inside the last cell")
            << source.left(d + 82)
            << "2 of 3 rows; row 2: error accessing timestamp in row 2: offset {D+56}-{D+84} > {D+82} (filesize)"
               " | error accessing row 2: offset {D+64} > {D+82} (filesize)"
               " | error accessing cell [2, 2]: offset {D+72}-{D+84} > {D+82} (filesize)";
        // Two whole rows are left, and even the first cell of row 2 lies past the end.
        QTest::newRow("cut at a row boundary")
            << source.left(d + 56)
            << "2 of 3 rows; row 2: error accessing timestamp in row 2: offset {D+56}-{D+84} > {D+56} (filesize)"
               " | error accessing row 2: offset {D+64} > {D+56} (filesize)"
               " | error accessing cell [2, 0]: offset {D+64}-{D+68} > {D+56} (filesize)";
        // Opening does not compare the count with the length of the file. Row 3 would start at
        // D+84, where the file ends.
        QTest::newRow("count above the rows")
            << replaced("numRows=\"0000000003\"", "numRows=\"0000000005\"")
            << "3 of 5 rows; row 3: error accessing timestamp in row 3: offset {D+84}-{D+112} > {D+84} (filesize)"
               " | error accessing row 3: offset {D+92} > {D+84} (filesize)"
               " | error accessing cell [3, 0]: offset {D+92}-{D+96} > {D+84} (filesize)";
        // The 66 bytes are two rows and 10 bytes of a third. The torn row lies behind the count,
        // so outcome() does not ask for it.
        QTest::newRow("count below the rows, torn tail")
            << replaced("numRows=\"0000000003\"", "numRows=\"0000000002\"").left(d + 66) << "2 of 2 rows";
        // The data starts behind the line feed, here one byte later than in the fixture because of
        // the carriage return.
        QTest::newRow("TVREOH line ends in CR LF") << replaced("\nTVREOH\n", "\nTVREOH\r\n") << "3 of 3 rows";
        QTest::newRow("count not a number") << replaced("numRows=\"0000000003\"", "numRows=\"00000000x3\"")
                                            << "open: error parsing xml text to uint: '00000000x3'";
        // One more than a uint can hold: the count must be refused, not wrap around to 0.
        QTest::newRow("count beyond 32 bits") << replaced("numRows=\"0000000003\"", "numRows=\"4294967296\"")
                                              << "open: error parsing xml text to uint: '4294967296'";
        // The highest count that opens; one more is refused in the next case.
        QTest::newRow("count of an int") << replaced("numRows=\"0000000003\"", "numRows=\"2147483647\"")
            << "3 of 2147483647 rows; row 3: error accessing timestamp in row 3: offset {D+84}-{D+112} > {D+84} (filesize)"
               " | error accessing row 3: offset {D+92} > {D+84} (filesize)"
               " | error accessing cell [3, 0]: offset {D+92}-{D+96} > {D+84} (filesize)";
        // Views count rows in an int.
        QTest::newRow("count beyond an int") << replaced("numRows=\"0000000003\"", "numRows=\"2147483648\"")
                                             << "open: too many rows in file: '%F' (2147483648 rows, at most 2147483647)";
        const QByteArray broken = replaced("<table ", "<table <");
        // The 7 skips the tag's name and the space behind it, so the position is that of the
        // second opening bracket.
        QTest::newRow("broken XML") << broken << "open: error parsing record header xml: " + positionIn(broken, "<table <", 7) + "Expected '>' or '/', but got '<'.";
        // Each element is closed again, so the depth is all that is wrong with this text.
        const QByteArray deep =
            replaced("<embedded>\n", "<embedded>\n" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) + "\n");
        // The root and the embedded element are levels 1 and 2, so 62 elements more reach level 64
        // and the next one is refused. Its place is 11 bytes for the embedded tag with its line
        // feed and 62 times 3 bytes.
        QTest::newRow("nested 100,000 levels deep")
            << deep << "open: error parsing record header xml: " + positionIn(deep, "<embedded>\n", 11 + 62 * 3) + "elements nested deeper than 64 levels";
        // A comment whose opener overlaps its end runs on to the next "-->", as the parser reads it.
        for (const char* opener : {"<!-->", "<!--->"}) {
            // If the comment were taken to end within its opener, the end tag in it would be read
            // as markup that closes nothing.
            const QByteArray comment = QByteArray(opener) + " </x> -->";
            const QByteArray deepBehind = replaced("<embedded>\n", "<embedded>\n" + comment + QByteArray("<a>").repeated(100000)
                                                                      + QByteArray("</a>").repeated(100000) + "\n");
            // Counted from the start of the comment: all of the comment, then the 62 elements of 3
            // bytes that are still allowed.
            QTest::addRow("%s then 100,000 levels", opener)
                << deepBehind
                << "open: error parsing record header xml: " + positionIn(deepBehind, comment.constData(), comment.size() + 62 * 3)
                       + "elements nested deeper than 64 levels";
            QByteArray attributes = "<a";
            for (int i = 0; i < 40000; ++i)
                attributes += " v" + QByteArray::number(i) + "=\"1\"";
            const QByteArray manyBehind = replaced("<embedded>\n", "<embedded>\n" + comment + attributes + "/>\n");
            // v0 to v63 are the 64 attributes allowed, so v64 is the one refused; the 1 skips the
            // space before its name.
            QTest::addRow("%s then 40,000 attributes", opener)
                << manyBehind
                << "open: error parsing record header xml: " + positionIn(manyBehind, " v64=", 1)
                       + "more than 64 attributes in one element";
        }
        // One bit flipped in "comment", which may be missing: 'o' (0x6f) to DEL (0x7f), or 'e' (0x65)
        // to 0xe5, which is no UTF-8.
        const QByteArray flipped = replaced("comment=\"", "c\x7fmment=\"");
        // The position is that of the name's first letter, not of the changed byte behind it.
        QTest::newRow("attribute name with a flipped bit")
            << flipped << "open: error parsing record header xml: " + positionIn(flipped, "c\x7fmment") + "invalid attribute name";
        const QByteArray highBit = replaced("comment=\"", "comm\xe5nt=\"");
        // Here the position is that of the bad byte itself, 4 bytes into the name, since the text
        // already fails as UTF-8.
        QTest::newRow("attribute name with a flipped high bit")
            << highBit << "open: error parsing record header xml: " + positionIn(highBit, "comm\xe5nt", 4) + "invalid UTF-8";
        // Still well-formed XML: it parses, and the name of the root is refused with the text of
        // RecordHeaderFactory::parse().
        QTest::newRow("root renamed") << replaced("recordHeader", "recordFooter").replace("recordHeader", "recordFooter")
                                      << "open: error parsing record header contents";
        // Start and end tag are renamed together, which keeps the XML well-formed. The error then
        // comes from reading the table and not from the parser.
        QTest::newRow("table renamed") << replaced("<table ", "<tablx ").replace("</table>", "</tablx>")
                                       << "open: deserialization error: wrong tag name:  (expected: table)";
        QTest::newRow("columns renamed") << replaced("<columns>", "<column>").replace("</columns>", "</column>")
                                         << "open: error parsing polymorph collection node columns";
        QTest::newRow("applicationInfo renamed")
            << replaced("<applicationInfo ", "<applicationData ").replace("</applicationInfo>", "</applicationData>")
            << "open: deserialization error: wrong tag name:  (expected: applicationInfo)";
        // XML allows a comment in this place, but the columns are read as a plain run of elements,
        // so it is refused with its position.
        const QByteArray commented = replaced("<columns>\n", "<columns>\n<!-- p -->\n");
        QTest::newRow("comment among the columns")
            << commented << "open: error parsing record header xml: " + positionIn(commented, "<!-- p -->")
                                + "a comment inside <columns>, which holds elements only";
        QTest::newRow("unknown column tag") << replaced("measurandColumn", "measuredColumn").replace("measurandColumn", "measuredColumn")
                                            << "open: unregistered type: measuredColumn";
        QTest::newRow("unknown symbol") << replaced("symbol=\"utrms\"", "symbol=\"zz\"")
                                        << "open: unknown measurand request 'zz?'";
        QTest::newRow("unknown instrument type") << replaced("tarvotype=\"TarvoP7\"", "tarvotype=\"TarvoQ7\"")
                                                 << "open: invalid gui::common::TarvoType string value: TarvoQ7";
        QTest::newRow("bad idn") << replaced("idn=\"QVN,TarvoP7,000123,4.160\"", "idn=\"QVN,TarvoP7\"")
                                 << "open: invalid idn string: 'QVN,TarvoP7'";
        // A date with the day first and, in the next case, a time without seconds are errors and
        // are not converted.
        QTest::newRow("date 31.12.2024") << replaced("date=\"2023-11-14\"", "date=\"31.12.2024\"")
                                         << "open: error parsing xml text to date: '31.12.2024'";
        QTest::newRow("time 12:00") << replaced("time=\"22:13:20\"", "time=\"12:00\"")
                                    << "open: error parsing xml text to time: '12:00'";
        // The file opens without the element and all three rows read; the error comes only when
        // the element is asked for.
        QTest::newRow("no embedded element") << replaced("<embedded>\n<testDetails notes=\"n\"/>\n</embedded>\n", "")
                                             << "3 of 3 rows; no embedded elements";
    }

    void damaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString name = path(QStringLiteral("damaged.tvr"));
        QVERIFY(testsupport::writeFileContents(name, bytes));
        // The offsets always count from the undamaged file, also where the damage has moved the
        // data.
        QCOMPARE(outcome(name), expand(expected, m_dataOffset, name));
    }

    // A header written with characters that XML cannot hold, as the program wrote them before it
    // knew better, opens with U+FFFD in their place, logged once with the file; the file stays as
    // it is. In a name such a character is damage.
    void charactersXmlCannotHold_data()
    {
        QTest::addColumn<QByteArray>("notes"); // the attribute as written
        QTest::addColumn<QString>("outcome");  // the notes read, or the refusal
        QTest::addColumn<int>("replaced");

        const QString fffd(QChar::ReplacementCharacter);
        // The ends of the ranges that XML 1.0 leaves out, 0x0 to 0x8, 0xB and 0xC, 0xE to 0x1F,
        // 0xFFFE and 0xFFFF, and the escape character from between them.
        for (const char32_t c : {0x0, 0x1, 0x8, 0xB, 0xC, 0xE, 0x1B, 0x1F, 0xFFFE, 0xFFFF}) {
            const QByteArray name = "U+" + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
            // The character is written as raw UTF-8, not as a reference. 0xFFFE takes three bytes
            // there and must still count as one character replaced.
            QTest::newRow(name.constData()) << "notes=\"a" + QString::fromUcs4(&c, 1).toUtf8() + "b\"" << "a" + fffd + "b" << 1;
        }
        // A vertical tab, a form feed and an escape: each gets a U+FFFD of its own, and a single
        // warning counts all three.
        QTest::newRow("several") << QByteArray("notes=\"M 100\x0brev. B\x0c\x1b[0m\"")
                                 << "M 100" + fffd + "rev. B" + fffd + fffd + "[0m" << 3;
        // XML can hold these three, so they are read unchanged and nothing is logged.
        QTest::newRow("tab, line feed and return as written") << QByteArray("notes=\"a&#x9;&#xa;&#xd;b\"") << "a\t\n\rb" << 0;
        // The replaced character is logged although the file then fails to open, hence the count
        // of 1.
        QTest::newRow("in a name") << QByteArray("no\x0btes=\"n\"")
                                   << "open: error parsing record header xml: line 26, column 14: invalid attribute name" << 1;
    }

    void charactersXmlCannotHold()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QString, outcome);
        QFETCH(int, replaced);

        QByteArray bytes = m_source;
        // Without this check the replacement below could change nothing, and the undamaged file
        // would be tested.
        QVERIFY(bytes.contains("notes=\"n\""));
        bytes.replace("notes=\"n\"", notes);
        const QString name = path(QStringLiteral("characters.tvr"));
        QVERIFY(testsupport::writeFileContents(name, bytes));
        // Has to listen before the file is opened, because the warning is logged while the header
        // is read.
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);

        std::unique_ptr<RecordFile> file;
        const QString opening = errorOf([&] { file = std::make_unique<RecordFile>(name); });
        if (!opening.isNull()) {
            QCOMPARE(QStringLiteral("open: ") + opening, outcome);
        } else {
            QCOMPARE(file->header()->embeddedElement().firstChildElement().attribute(QStringLiteral("notes")), outcome);
            QCOMPARE(file->numRows(), 3u);
            for (uint r = 0; r < 3; ++r)
                QCOMPARE(file->row(r), cellsOf(int(r)));
        }
        const QStringList expected = replaced == 0 ? QStringList()
            : QStringList{QStringLiteral("%1: %2 characters that XML cannot hold in the header read as U+FFFD").arg(name).arg(replaced)};
        // Checked for a refused file as well; a second warning for the same file would fail here.
        QCOMPARE(testsupport::loggedMessages(log, QStringLiteral("Warning")), expected);
        // Closed first, so that a change made on closing would show in the comparison.
        file.reset();
        QCOMPARE(testsupport::fileContents(name), bytes);
    }

    void accessErrors_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only") << true;
        QTest::newRow("writable") << false;
    }

    // A read-only file answers from its map, a writable one by reading through its descriptor into
    // the row cache. Both must give the same data and the same errors.
    void accessErrors()
    {
        QFETCH(bool, readOnly);
        const QString name = path(QStringLiteral("access.tvr"));
        std::unique_ptr<RecordFile> file;
        if (readOnly) {
            QVERIFY(testsupport::writeFileContents(name, m_source));
            file = std::make_unique<RecordFile>(name);
        } else {
            file = std::make_unique<RecordFile>(testsupport::recordHeader(testsupport::measurands(QString::fromLatin1(fixtureColumns))), name);
            for (int r = 0; r < 3; ++r)
                file->writeRow(timestamps[r], cellsOf(r).constData(), cellsOf(r).size());
        }
        const qint64 size = QFileInfo(name).size();
        // Worked back from the end, since m_dataOffset does not fit both files: the writable one
        // has no embedded element and so a shorter header.
        const qint64 dataOffset = size - 3 * rowSize;
        QVERIFY_ERROR_MESSAGE(file->cell(3, 0), "error invalid row: 3 >= 3");
        QVERIFY_ERROR_MESSAGE(file->rowData(3), "error invalid row: 3 >= 3");
        // 20 bytes, as the timestamp is left out.
        QCOMPARE(QByteArray(file->rowData(1), rowSize - 8), cellsOf(1));
        QVERIFY_ERROR_MESSAGE(file->cell(0, 3), "error invalid column: 3 > 3");
        // The row before row 0, as the last row of an empty source asks for it: far past the end,
        // computed without wrapping.
        const qint64 last = dataOffset + qint64(rowSize) * 4294967295LL;
        // timestamp() does not check the row count, so the offset alone must show the row to be
        // outside. 28 * 4294967295 is 120259084260; in 32 bits it would wrap to 4294967268, which
        // as a signed number is -28, a place inside the header.
        QVERIFY_ERROR_MESSAGE(file->timestamp(4294967295u),
                              QStringLiteral("error accessing timestamp in row 4294967295: offset %1-%2 > %3 (filesize)")
                                  .arg(last).arg(last + rowSize).arg(size));
        // row() names the start of the data in its message, 8 bytes behind the start of the row.
        QVERIFY_ERROR_MESSAGE(file->row(4294967295u),
                              QStringLiteral("error accessing row 4294967295: offset %1 > %2 (filesize)").arg(last + 8).arg(size));
        // cell() compares the row with the count first, so no offset is worked out or reported.
        QVERIFY_ERROR_MESSAGE(file->cell(4294967295u, 0), "error invalid row: 4294967295 >= 3");
    }

    void createErrors_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("after");

        // header: good, none, no idn, TVREOH line, unpadded count; file: the target as found (none, old, folder
        // missing); after: the target afterwards (old, none, header).
        QTest::newRow("new") << "good" << false << "none" << QString() << "header";
        QTest::newRow("over an old file") << "good" << false << "old" << QString() << "header";
        QTest::newRow("exclusive, new") << "good" << true << "none" << QString() << "header";
        QTest::newRow("exclusive over an old file")
            << "good" << true << "old" << "error opening file: '%F': File exists" << "old";
        QTest::newRow("folder missing")
            << "good" << false << "folder missing" << "error opening file: '%F': No such file or directory" << "none";
        // A null header is refused before a file is made, so none is left behind.
        QTest::newRow("no header") << "none" << false << "none" << "error creating file '%F': header missing" << "none";
        // The old contents stay although they were to be replaced: the header has to give its text
        // before the target is emptied.
        QTest::newRow("no idn") << "no idn" << false << "old" << "invalid idn string" << "old";
        QTest::newRow("header with a TVREOH line")
            << "TVREOH line" << false << "old"
            << "error creating file '%F': the header holds a line beginning with \"TVREOH\"" << "old";
        // The counts 0 and 1111111111 are compared: nine digits more, and rows would be overwritten.
        QTest::newRow("header whose length follows the count")
            << "unpadded count" << false << "old" << "error updating header: written bytes 335, but should be 326" << "old";
    }

    void createErrors()
    {
        QFETCH(QString, header);
        QFETCH(bool, exclusive);
        QFETCH(QString, file);
        QFETCH(QString, error);
        QFETCH(QString, after);

        QTemporaryDir dir;
        // The folder of this path is not there, and creating a recording does not make it.
        const QString name = file == QLatin1String("folder missing") ? dir.filePath(QStringLiteral("missing/new.tvr"))
                                                                      : dir.filePath(QStringLiteral("new.tvr"));
        const QByteArray old("old contents");
        if (file == QLatin1String("old"))
            QVERIFY(testsupport::writeFileContents(name, old));
        IRecordHeader* made = nullptr;
        if (header == QLatin1String("unpadded count")) {
            made = new UnpaddedCountHeader();
            // Without an idn this header would be refused for that, as in the "no idn" case, and
            // its changing length would not be noticed.
            made->setInstrumentIdn(testsupport::fixtureIdn());
        } else if (header != QLatin1String("none")) {
            EmbeddedObjects embedded;
            if (header == QLatin1String("TVREOH line"))
                embedded << QSharedPointer<FreeText>::create();
            made = testsupport::recordHeader(testsupport::measurands(QStringLiteral("p")), embedded);
            if (header == QLatin1String("no idn"))
                made->setInstrumentIdn(gui::common::ScpiIdn());
        }
        // Taken before the constructor runs, because the file owns the header from then on and
        // deletes it. It is asked for only where creation succeeds; elsewhere `made` may be null.
        const QByteArray headerText = made && after == QLatin1String("header") ? made->toXml() : QByteArray();

        // The object is a temporary and is closed at the end of the expression, so the checks
        // below see the file as it is left on disk.
        const QString thrown = errorOf(
            [&] { RecordFile(made, name, exclusive ? QIODevice::NewOnly : QIODevice::Truncate); });
        QCOMPARE(thrown, error.isNull() ? QString() : expand(error, 0, name));
        if (after == QLatin1String("none"))
            QVERIFY(!QFileInfo::exists(name));
        else if (after == QLatin1String("old"))
            QCOMPARE(testsupport::fileContents(name), old);
        else
            QCOMPARE(testsupport::fileContents(name), headerText + "TVREOH\n");
    }

    // The longest header is written and read back; one byte more is refused by the writer, which
    // leaves the target as it was, and by the reader, which says where it looked.
    void longestHeader_data()
    {
        QTest::addColumn<QString>("road"); // create, create exclusive (a new file only), open (written by hand)
        QTest::addColumn<int>("beyond");   // bytes of header text beyond RecordFile::maxHeaderTextSize
        QTest::addColumn<QString>("error");

        // The search limit of 16777216 bytes less 6 for TVREOH leaves 16777210. The line feed
        // behind TVREOH is not part of the sum.
        const QString tooLong = QStringLiteral("error creating file '%F': the header takes 16777211 bytes, more than "
                                               "the 16777210 a recording's header may take");
        // road                                    beyond  error
        QTest::newRow("created at the limit") << "create" << 0 << QString();
        QTest::newRow("created one byte over, over an old file") << "create" << 1 << tooLong;
        QTest::newRow("created one byte over, exclusive") << "create exclusive" << 1 << tooLong;
        // TVREOH would begin at byte 16777211 and end at 16777217, one byte past what a reader
        // searches.
        QTest::newRow("opened one byte over")
            << "open" << 1
            << "no end of header found within the first 16 MiB of file: '%F': its header is longer than a "
               "recording's may be, or the file is damaged";
    }

    void longestHeader()
    {
        QFETCH(QString, road);
        QFETCH(int, beyond);
        QFETCH(QString, error);

        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("long.tvr"));
        const QByteArray old("old contents");
        if (road == QLatin1String("create"))
            QVERIFY(testsupport::writeFileContents(name, old));
        // The length of the notes sets the length of the header, as each x takes one byte in the
        // file.
        const auto header = [](qint64 notes) {
            return testsupport::recordHeader(testsupport::measurands(QStringLiteral("p")),
                                             testsupport::notes(QString(qsizetype(notes), QLatin1Char('x'))));
        };
        // The header's size with empty notes. If it were 500 bytes, a header at the limit would
        // need 16776710 letters.
        const qint64 otherBytes = std::unique_ptr<IRecordHeader>(header(0))->toXml().size();
        const qint64 notes = RecordFile::maxHeaderTextSize + beyond - otherBytes;

        QString thrown;
        if (road == QLatin1String("open")) {
            QByteArray text = std::unique_ptr<IRecordHeader>(header(notes))->toXml();
            // Confirms the sum above, since a header that missed the limit by a byte would test
            // something else.
            QCOMPARE(text.size(), RecordFile::maxHeaderTextSize + beyond);
            QVERIFY(testsupport::writeFileContents(name, text.append("TVREOH\n")));
        } else {
            thrown = errorOf([&] {
                RecordFile(header(notes), name, road == QLatin1String("create") ? QIODevice::Truncate : QIODevice::NewOnly);
            });
        }
        // Reads back what was created, or the file written by hand. When creation was refused,
        // `thrown` is set and there is nothing to read.
        if (thrown.isNull())
            thrown = errorOf([&] {
                const RecordFile read(name);
                // When this comparison fails it leaves only the lambda: the test is marked as
                // failed, but goes on behind it.
                QCOMPARE(read.header()->embeddedElement().firstChildElement().attribute(QStringLiteral("notes")).size(), notes);
                QCOMPARE(read.rawData(), QByteArray());
            });
        QCOMPARE(thrown, expand(error, 0, name));
        if (road == QLatin1String("create") && beyond > 0)
            QCOMPARE(testsupport::fileContents(name), old);
        // An exclusive creation that was refused must not leave even an empty file.
        if (road == QLatin1String("create exclusive"))
            QCOMPARE(testsupport::folderEntries(dir.path()), QStringList());
    }

    void writeErrors()
    {
        const QString name = path(QStringLiteral("write.tvr"));
        RecordFile file(testsupport::recordHeader(testsupport::measurands(QString::fromLatin1(fixtureColumns))), name);
        file.writeRow(timestamps[0], cellsOf(0).constData(), cellsOf(0).size());
        const QByteArray before = testsupport::fileContents(name);
        // 21 bytes, so that both wrong sizes lie inside the buffer.
        const QByteArray cells = cellsOf(1) + "x";
        QVERIFY_ERROR_MESSAGE(file.writeRow(1, cells.constData(), 19), "error writing row: size is 19, but should be 20");
        QVERIFY_ERROR_MESSAGE(file.writeRow(1, cells.constData(), 21), "error writing row: size is 21, but should be 20");
        // The size is checked before anything is written, so neither the file nor the count has
        // moved.
        QCOMPARE(testsupport::fileContents(name), before);
        QCOMPARE(file.numRows(), 1u);

        RecordFile read(path(QStringLiteral("source.tvr")));
        const QString readOnly = QStringLiteral("file '%1' is opened read-only").arg(read.fileName());
        QVERIFY_ERROR_MESSAGE(read.writeRow(1, cells.constData(), 20), readOnly);
        QVERIFY_ERROR_MESSAGE(read.writeRawData(read.rawData()), readOnly);
    }

    void writeProtectedFileOpens()
    {
        const QString name = path(QStringLiteral("protected.tvr"));
        QVERIFY(testsupport::writeFileContents(name, m_source));
        // Nobody has permission to write, which opening by path does not need.
        QVERIFY(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        RecordFile file(name);
        QCOMPARE(file.numRows(), 3u);
        QCOMPARE(file.row(2), cellsOf(2));
        QVERIFY_ERROR_MESSAGE(file.writeRow(1, cellsOf(0).constData(), 20),
                              QStringLiteral("file '%1' is opened read-only").arg(name));
    }

    void shortRowWriteLeavesCountedRowsOnly()
    {
        const QString name = path(QStringLiteral("short.tvr"));
        RecordFile file(testsupport::recordHeader(testsupport::measurands(QString::fromLatin1(fixtureColumns))), name);
        file.writeRow(timestamps[0], cellsOf(0).constData(), cellsOf(0).size());
        const QByteArray before = testsupport::fileContents(name);

        // The file may grow by 10 bytes more, so the next row is written in part.
        QString thrown;
        {
            // The limit holds for the whole process and is therefore in force for this one write
            // only. 10 of the row's 28 bytes fit, and the rest fails.
            const testsupport::FileSizeLimit limit(before.size() + 10);
            thrown = errorOf([&] { file.writeRow(timestamps[1], cellsOf(1).constData(), cellsOf(1).size()); });
        }

        QCOMPARE(thrown, QStringLiteral("error writing file: written bytes 10, but should be 28: File too large"));
        // The 10 bytes that did get written are cut off again, and the count in the header still
        // says 1.
        QCOMPARE(testsupport::fileContents(name), before);
        QCOMPARE(file.numRows(), 1u);
        // Row 0 must be what is read here, not something the failed write left in the row cache.
        QCOMPARE(file.row(0), cellsOf(0));
        // The next row lands where the failed one would have.
        file.writeRow(timestamps[1], cellsOf(1).constData(), cellsOf(1).size());
        file.writeRow(timestamps[2], cellsOf(2).constData(), cellsOf(2).size());
        // Compares the whole file, so that any remains of the short write between rows 0 and 1
        // would show.
        QCOMPARE(testsupport::fileContents(name), file.header()->toXml() + "TVREOH\n" + fileRow(timestamps[0], cellsOf(0))
                                                      + fileRow(timestamps[1], cellsOf(1)) + fileRow(timestamps[2], cellsOf(2)));
    }

    // A file that cannot take its header is not left behind half written; a device that was
    // there before stays.
    void createOnAFullDisk_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<QString>("error");

        // %D the header's length.
        QTest::newRow("new file")
            << "new" << false << "error writing file: written bytes 100, but should be %D: File too large";
        QTest::newRow("new file, exclusive")
            << "new" << true << "error writing file: written bytes 100, but should be %D: File too large";
        // On Linux this device answers each write with "No space left on device".
        QTest::newRow("device without space")
            << "/dev/full" << false << "error writing file: written bytes 0, but should be %D: No space left on device";
    }

    void createOnAFullDisk()
    {
        QFETCH(QString, target);
        QFETCH(bool, exclusive);
        QFETCH(QString, error);

        QTemporaryDir dir;
        const QString name = target == QLatin1String("new") ? dir.filePath(QStringLiteral("new.tvr")) : target;
        IRecordHeader* header = testsupport::recordHeader(testsupport::measurands(QString::fromLatin1(fixtureColumns)));
        // 7 bytes for TVREOH and its line feed, which the error counts together with the header
        // text. Measured here, as the header belongs to the file once the constructor is called.
        const qint64 headerBytes = header->toXml().size() + 7;
        QString thrown;
        {
            // Behind a pointer, so that the limit is set only for the new files and is lifted at
            // the end of the block, before the results are checked.
            std::unique_ptr<testsupport::FileSizeLimit> full;
            if (target == QLatin1String("new"))
                full = std::make_unique<testsupport::FileSizeLimit>(100);
            thrown = errorOf([&] { RecordFile(header, name, exclusive ? QIODevice::NewOnly : QIODevice::Truncate); });
        }
        QCOMPARE(thrown, QString(error).replace(QStringLiteral("%D"), QString::number(headerBytes)));
        // The new file was made before the write failed, so an empty folder means that it was
        // removed again.
        QCOMPARE(testsupport::folderEntries(dir.path()), QStringList());
        if (target != QLatin1String("new"))
            QVERIFY(QFileInfo(target).exists());
    }

    void openingErrors_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing") << "missing" << "error opening file: '%F': No such file or directory";
        QTest::newRow("not readable") << "not readable" << "error opening file: '%F': Permission denied";
    }

    void openingErrors()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        const QString name = path(QStringLiteral("unreadable.tvr"));
        // Both cases use this name: the first needs the file to be missing, the second sets
        // permissions on one it writes itself.
        QFile::remove(name);
        if (file == QLatin1String("not readable")) {
            QVERIFY(testsupport::writeFileContents(name, m_source));
            // The owner may write the file but not read it.
            QVERIFY(QFile::setPermissions(name, QFileDevice::WriteOwner));
        }
        QString thrown;
        {
            std::unique_ptr<testsupport::AsOrdinaryUser> user;
            // Root reads a file whatever its permissions say, so this case has to run with the
            // rights of an ordinary user.
            if (file == QLatin1String("not readable"))
                user = std::make_unique<testsupport::AsOrdinaryUser>();
            thrown = errorOf([&] { RecordFile read(name); });
        }
        QCOMPARE(thrown, expand(error, 0, name));
    }

    // A save killed before its rename leaves its temporary file; loading the target removes it,
    // but no other file and none that a running save holds.
    void loadingRemovesStaleTemporaries()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("loaded.tvr"));
        QVERIFY(testsupport::writeFileContents(name, m_source));
        // Each name differs from a stale temporary in one way: capital hex digits, another target,
        // a lock taken on it below, and no leading dot or digits.
        const QStringList kept{".loaded.tvr.0123456789ABCDEF.tmp", ".other.tvr.0123456789abcdef.tmp",
                               ".loaded.tvr.fedcba9876543210.tmp", "loaded.tvr.tmp"};
        // The name added here is the one to go: it has the target's name and 16 lower-case hex
        // digits, and no lock is held on it.
        for (const QString& entry : kept + QStringList{".loaded.tvr.0123456789abcdef.tmp"})
            QVERIFY(testsupport::writeFileContents(dir.filePath(entry), m_source));
        // A save under way holds its file locked.
        const int held = ::open(QFile::encodeName(dir.filePath(kept.at(2))).constData(), O_RDWR | O_CLOEXEC);
        // A flock() lock belongs to the open file and not to the process, so it also stands
        // against a second open made by this same process.
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);

        {
            // Opened for what the constructor does to the folder; the lock is released only after
            // that.
            const RecordFile file(name);
            QCOMPARE(file.numRows(), 3u);
        }
        ::close(held);
        QStringList expected = kept + QStringList{QStringLiteral("loaded.tvr")};
        expected.sort();
        QCOMPARE(testsupport::folderEntries(dir.path()), expected);
    }

    void rowsBehindTheCount()
    {
        // Whole rows behind the count: reached by row and timestamp, refused by cell.
        const QString name = path(QStringLiteral("behind.tvr"));
        QVERIFY(testsupport::writeFileContents(name, QByteArray(m_source).replace("numRows=\"0000000003\"", "numRows=\"0000000002\"")));
        RecordFile file(name);
        // Row 2 ends at D+84, which is the end of the file, and timestamp() and row() ask for no
        // more than that.
        QCOMPARE(file.timestamp(2), timestamps[2]);
        QCOMPARE(file.row(2), cellsOf(2));
        QVERIFY_ERROR_MESSAGE(file.cell(2, 0), "error invalid row: 2 >= 2");
        QVERIFY_ERROR_MESSAGE(file.rowData(2), "error invalid row: 2 >= 2");
        // All 84 bytes behind the header, not just the 56 of the two counted rows.
        QCOMPARE(file.rawData().size(), 3 * rowSize);
    }

    void rowsPastTheMappedLength()
    {
        // Rows added to the file after it was mapped are not read.
        const QString name = path(QStringLiteral("growing.tvr"));
        QByteArray bytes = m_source;
        // Counts one row more than there is, so that row 3 passes the check of the count and only
        // the mapped length can refuse it.
        bytes.replace("numRows=\"0000000003\"", "numRows=\"0000000004\"");
        QVERIFY(testsupport::writeFileContents(name, bytes));
        RecordFile file(name);
        QFile appending(name);
        QVERIFY(appending.open(QIODevice::Append));
        QCOMPARE(appending.write(fileRow(4000, cellsOf(0))), qint64(rowSize));
        // Closing writes out what QFile still buffers, so the fourth row is in the file from here
        // on.
        appending.close();
        const qint64 end = m_source.size();
        // `end` is the length at the time of mapping. Row 3 would start exactly there, although
        // the file now holds it.
        QVERIFY_ERROR_MESSAGE(file.timestamp(3), QStringLiteral("error accessing timestamp in row 3: offset %1-%2 > %1 (filesize)")
                                                     .arg(end).arg(end + rowSize));
        // The cell starts 16 bytes into the row: 8 for the timestamp and 8 for the two cells
        // before it.
        QVERIFY_ERROR_MESSAGE(file.cell(3, 2), QStringLiteral("error accessing cell [3, 2]: offset %1-%2 > %3 (filesize)")
                                                   .arg(end + 16).arg(end + rowSize).arg(end));
        QVERIFY_ERROR_MESSAGE(file.rowData(3), QStringLiteral("error accessing row 3: offset %1 > %2 (filesize)").arg(end + 8).arg(end));
    }

    void blockCopy()
    {
        // A copy made as the tools make it: a header that already counts the rows, then the rows in one block.
        RecordFile source(path(QStringLiteral("source.tvr")));
        const QString name = path(QStringLiteral("copy.tvr"));
        {
            IRecordHeader* header = gui::file::RecordHeaderFactory::parse(m_headerText);
            // m_headerText counts 0 rows, and writeRawData() adds none, so the count is set to 3
            // here, before the header is written.
            header->addRows(3);
            RecordFile copy(header, name);
            copy.writeRawData(source.rawData());
        }
        // Equal bytes also show that a header read and written again gives the same text, embedded
        // element included.
        QCOMPARE(testsupport::fileContents(name), m_source);
    }
};

// Runs without a window system, as only a core application is created.
QTEST_GUILESS_MAIN(TestRecordFile)
#include "test_recordfile.moc"
