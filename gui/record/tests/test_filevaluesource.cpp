/*
 * Reads record files through FileValueSource and compares values, timestamps and whole records
 * with what was written, down to the exact text of each refusal. initTestCase writes two files
 * that later tests open: one of three rows and one of none. A cell's number tells its row and
 * position, so a read from the wrong place shows up as a wrong number. Appending builds a second
 * file that must equal the three-row one byte for byte, so both have to use the same timestamps
 * and cells. The tests of damaged headers rewrite the header's text in a file of their own and
 * open it again.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/file/tests/recordtestsupport.h"

#include "gui/record/src/filevaluesource.h"

#include <QTemporaryDir>
#include <QtTest>

using gui::file::RecordFile;
using gui::record::FileValueSource;
using gui::storage::IMeasuringValueSource;
using testsupport::errorOf;
using testsupport::floatAt;

namespace {

// Columns: p at 0, utrms2 at 4, huam1(1:40) at 8 (160 bytes); rows of 168 data bytes.
const QString columns = QStringLiteral("p utrms2 huam1(1:40)");
// 42 floats of four bytes: 1 for p, 1 for utrms2 and 40 for huam1. The 8-byte timestamp of a row
// is not counted here and is added where file offsets are worked out.
constexpr int rowDataSize = 168;

// Cell i of a row holds row * 100 + i, so row 2 runs from 200 to 241. With 42 cells a row, no
// number occurs in two rows.
QByteArray cellsOf(int row)
{
    QByteArray cells;
    for (int i = 0; i < rowDataSize / 4; ++i) {
        const float v = float(row * 100 + i);
        cells.append(reinterpret_cast<const char*>(&v), 4);
    }
    return cells;
}


} // namespace

class TestFileValueSource : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Must stay as written: appending compares its own file with these bytes, and
    // onlyMeasurandColumns starts from a copy of them.
    QString m_threeRows;
    QString m_empty;

    // Row r is stamped 1000 * (r + 1), so three rows carry 1000, 2000 and 3000. The file object is
    // gone before the caller uses the path, and with 0 rows the file holds its header alone.
    QString writeFile(const QString& name, int rows)
    {
        const QString path = m_dir.filePath(name);
        RecordFile file(testsupport::recordHeader(testsupport::measurands(columns)), path);
        for (int r = 0; r < rows; ++r)
            file.writeRow(1000 * (r + 1), cellsOf(r).constData(), rowDataSize);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_threeRows = writeFile(QStringLiteral("three.tvr"), 3);
        m_empty = writeFile(QStringLiteral("empty.tvr"), 0);
    }

    void values_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("offset");   // from the start of the row's data
        QTest::addColumn<int>("elements");
        QTest::addColumn<QString>("error");

        QTest::newRow("first column") << "p" << 0 << 1 << QString();
        QTest::newRow("second column, behind the first cell") << "utrms2" << 4 << 1 << QString();
        QTest::newRow("whole list") << "huam1(1:40)" << 8 << 40 << QString();
        // Element 5 lies four cells behind the list's start, so its offset is 8 + 4 * 4 = 24, and
        // elements 5 to 8 give four pointers.
        QTest::newRow("part of the list") << "huam1(5:8)" << 8 + 16 << 4 << QString();
        // Element 40 lies 39 cells behind the list's start: 8 + 156 = 164, the last four bytes of
        // the 168.
        QTest::newRow("last element") << "huam1(40:40)" << 8 + 156 << 1 << QString();
        // In the rows with an error the offset and the count are fillers, as the request throws
        // before they are compared.
        QTest::newRow("not recorded") << "q" << 0 << 0 << "request 'q?' is not part of the measurand set";
        QTest::newRow("other channel") << "utrms" << 0 << 0 << "request 'utrms?' is not part of the measurand set";
        // Elements 30 to 40 are recorded and 41 is not: a list that fits in part is refused as a
        // whole.
        QTest::newRow("list past the recorded one") << "huam1(30:41)" << 0 << 0
                                                    << "request 'huam1? (30:41)' is not part of the measurand set";
    }

    void values()
    {
        QFETCH(QString, request);
        QFETCH(int, offset);
        QFETCH(int, elements);
        QFETCH(QString, error);

        RecordFile file(m_threeRows);
        FileValueSource source(&file);
        const gui::measurand::PMeasurandRequest asked = testsupport::request(request);
        // errorOf hands back the text of what the lambda throws, or a null string when nothing is
        // thrown, which equals the empty error of the good rows. A comparison that fails in here
        // leaves only the lambda, but the test still counts as failed.
        const QString thrown = errorOf([&] {
            for (uint row = 0; row < 3; ++row) {
                const char* address = source.rawValue(asked, row);
                QCOMPARE(address, file.cell(row, 0) + offset);
                const QList<const void*> pointers = source.valuePointers(asked, row);
                QCOMPARE(pointers.size(), elements);
                // The last pointer shows that the list has the right end as well as the right
                // length: huam1(5:8) in row 2 ends at 200 + 24 / 4 + 4 - 1 = 209.
                QCOMPARE(floatAt(static_cast<const char*>(pointers.last())), float(row * 100 + offset / 4 + elements - 1));
            }
            QCOMPARE(source.lastRawValue(asked), file.cell(2, 0) + offset);
        });
        QCOMPARE(thrown, error);
    }

    void measurandsAndTimestamps()
    {
        RecordFile file(m_threeRows);
        FileValueSource source(&file);
        QCOMPARE(source.measurands(), testsupport::measurands(columns));
        QCOMPARE(source.valueCount(), size_t(3));
        QCOMPARE(source.timestamp(1), int64_t(2000));
        QCOMPARE(source.lastTimestamp(), int64_t(3000));
        QCOMPARE(source.rawRecord(1), cellsOf(1));
        // One buffer, holding the timestamp asked for last.
        const int64_t* first = source.timestampPtr(0);
        const int64_t* second = source.timestampPtr(1);
        QCOMPARE(first, second);
        QCOMPARE(*second, int64_t(2000));
        // Asking for the last timestamp fills the same buffer again, so `first`, fetched for row
        // 0, now reads 3000. A caller that needs two timestamps at once must copy the first before
        // asking for the second.
        QCOMPARE(source.lastTimestampPtr(), first);
        QCOMPARE(*first, int64_t(3000));
    }

    void indexesPastTheRows()
    {
        RecordFile three(m_threeRows);
        FileValueSource source(&three);
        const auto p = testsupport::request(QStringLiteral("p"));
        // A 64-bit index whose lower half names row 1 is refused, not read as row 1.
        QVERIFY_ERROR_MESSAGE(source.rawValue(p, 4294967297u), "error invalid row: 4294967297 >= 3");
        QVERIFY_ERROR_MESSAGE(source.timestamp(4294967297u), "error invalid row: 4294967297 >= 3");
        // Three rows have the indexes 0 to 2, so 3 is the first one refused.
        QVERIFY_ERROR_MESSAGE(source.rawValue(p, 3), "error invalid row: 3 >= 3");

        // The newest record of a file without rows is row 4294967295.
        RecordFile empty(m_empty);
        FileValueSource none(&empty);
        QCOMPARE(none.valueCount(), size_t(0));
        // The newest row is the count less one, which for a count of 0 wraps round in 32 bits to
        // 4294967295. The value is refused by the row check, the timestamps below by the size of
        // the file.
        QVERIFY_ERROR_MESSAGE(none.lastRawValue(p), "error invalid row: 4294967295 >= 0");
        const qint64 size = QFileInfo(m_empty).size();
        // A row takes 176 bytes with its timestamp, and a file without rows ends where row 0 would
        // begin, so its size is the base. The product is about 756 billion and needs the 64-bit
        // type.
        const qint64 start = size + qint64(rowDataSize + 8) * 4294967295LL;
        const QString timestampError = QStringLiteral("error accessing timestamp in row 4294967295: offset %1-%2 > %3 (filesize)")
                                           .arg(start).arg(start + rowDataSize + 8).arg(size);
        QVERIFY_ERROR_MESSAGE(none.lastTimestamp(), timestampError);
        QVERIFY_ERROR_MESSAGE(none.lastTimestampPtr(), timestampError);
    }

    void appending()
    {
        // A loaded file takes no records, and nothing is announced.
        RecordFile loaded(m_threeRows);
        FileValueSource source(&loaded);
        QList<size_t> announced;
        // Both sources below report into the same list, so it has to be still empty when the
        // second one is connected.
        const auto collect = [&announced](const IMeasuringValueSource&, size_t index) { announced.append(index); };
        connect(&source, &IMeasuringValueSource::newValues, this, collect);
        QVERIFY_ERROR_MESSAGE(source.appendValues(4000, cellsOf(3)), QStringLiteral("file '%1' is opened read-only").arg(m_threeRows));
        QCOMPARE(announced, QList<size_t>());

        // A new file: each record becomes a row, announced with its index and readable at once.
        const QString path = m_dir.filePath(QStringLiteral("new.tvr"));
        RecordFile written(testsupport::recordHeader(testsupport::measurands(columns)), path);
        FileValueSource writing(&written);
        connect(&writing, &IMeasuringValueSource::newValues, this, collect);
        const auto list = testsupport::request(QStringLiteral("huam1(5:8)"));
        // The checks follow each append directly, without an event loop: the announcement has to
        // come from inside appendValues, and the row has to be readable when it returns.
        for (int r = 0; r < 3; ++r) {
            writing.appendValues(1000 * (r + 1), cellsOf(r));
            QCOMPARE(announced.size(), r + 1);
            QCOMPARE(announced.last(), size_t(r));
            // huam1(5:8) begins at byte 24, which is cell 6, so record r gives r * 100 + 6.
            QCOMPARE(floatAt(writing.lastRawValue(list)), float(r * 100 + 6));
            QCOMPARE(*writing.lastTimestampPtr(), int64_t(1000 * (r + 1)));
        }
        QCOMPARE(floatAt(writing.rawValue(list, 0)), 6.0f);
        // One byte short of a row. The record must be refused before anything of it is written or
        // announced, which the two comparisons below confirm.
        QVERIFY_ERROR_MESSAGE(writing.appendValues(4000, cellsOf(3).left(167)), "error writing row: size is 167, but should be 168");
        QCOMPARE(announced.size(), 3);
        // Read while `written` is still open, so the appended rows must have reached the file by
        // now without a close.
        QCOMPARE(testsupport::fileContents(path), testsupport::fileContents(m_threeRows));
    }

    // A damaged header may declare columns of any size; a recording opens only when its
    // readers need at most 65536 values a column and 16 MiB a row.
    void sizeLimits_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("damage"); // "65536" in the header becomes this
        QTest::addColumn<QString>("outcome");

        // 64 columns of 65536 floats take 64 * 262144 = 16777216 bytes, exactly the limit of 16
        // MiB. The one float of a further "p" makes it 16777220, and counted from 0 that column is
        // number 64.
        QString sixtyFour;
        for (int channel = 1; channel <= 64; ++channel)
            sixtyFour += QStringLiteral(" huam%1(1:65536)").arg(channel);
        // p takes cell 0, so element 65536 of the list is cell 65536 and holds that number.
        // Without a p in front, the 4194304 cells of the 16 MiB row end at 4194303.
        QTest::newRow("65536 values") << "p huam(1:65536)" << QString() << "last value 65536";
        QTest::newRow("65537 values") << "p huam(1:65536)" << "65537"
                                      << "column 'huam (1:65537)' holds 65537 values, at most 65536 are allowed";
        QTest::newRow("500000000 values") << "p huam(1:65536)" << "500000000"
                                          << "column 'huam (1:500000000)' holds 500000000 values, at most 65536 are allowed";
        QTest::newRow("row of 16 MiB") << sixtyFour << QString() << "last value 4194303";
        QTest::newRow("row beyond 16 MiB")
            << sixtyFour + " p" << QString()
            << "row data too large: 16777220 bytes up to column 64 'p', at most 16777216 bytes are allowed";
    }

    void sizeLimits()
    {
        QFETCH(QString, columns);
        QFETCH(QString, damage);
        QFETCH(QString, outcome);

        const QList<gui::measurand::Measurand> measurands = testsupport::measurands(columns);
        const QString path = m_dir.filePath(QStringLiteral("large.tvr"));
        {
            // The block closes the file before its bytes are read, changed and written back.
            RecordFile file(testsupport::recordHeader(measurands), path);
            // One row whose values count up, when it is not to be refused anyway.
            if (outcome.startsWith(QLatin1String("last"))) {
                QByteArray cells(file.header()->rowDataSize(), Qt::Uninitialized);
                for (int i = 0; i < cells.size() / 4; ++i) {
                    // The count stays below 2^24, up to which a float holds each whole number
                    // exactly.
                    const float v = float(i);
                    std::memcpy(cells.data() + 4 * i, &v, 4);
                }
                file.writeRow(1000, cells.constData(), int(cells.size()));
            }
        }
        if (!damage.isEmpty()) {
            const QByteArray bytes = testsupport::fileContents(path);
            // Changes only what the header declares. No row was written for these cases, so the
            // refusal has to come from the header alone.
            const QByteArray damaged = QByteArray(bytes).replace("listMax=\"65536\"", "listMax=\"" + damage.toLatin1() + "\"");
            QVERIFY(testsupport::writeFileContents(path, damaged));
        }

        QString read;
        // Both constructors are inside, so the test accepts the refusal from either of them.
        const QString thrown = errorOf([&] {
            RecordFile file(path);
            FileValueSource source(&file);
            const gui::measurand::PMeasurandRequest last = measurands.last().request();
            const QList<const void*> values = source.valuePointers(last, 0);
            QCOMPARE(values.size(), 65536);
            // Format 'f' without decimals writes 4194303 in full, where the default format would
            // shorten it to an exponent.
            read = QStringLiteral("last value %1").arg(double(floatAt(static_cast<const char*>(values.last()))), 0, 'f', 0);
        });
        QCOMPARE(thrown.isNull() ? read : thrown, outcome);
    }

    void onlyMeasurandColumns()
    {
        // The second column turned into a plain one.
        const QString path = m_dir.filePath(QStringLiteral("simple.tvr"));
        QByteArray bytes = testsupport::fileContents(m_threeRows);
        // The inner search finds the first column and the outer one starts a character behind it,
        // so this is the second column. The end is taken behind its closing tag, so that the whole
        // element is replaced.
        const qsizetype start = bytes.indexOf("<measurandColumn>", bytes.indexOf("<measurandColumn>") + 1);
        const qsizetype end = bytes.indexOf("</measurandColumn>", start) + int(strlen("</measurandColumn>"));
        bytes.replace(start, end - start, "<simpleColumn title=\"utrms2\" dataType=\"f32\"/>");
        QVERIFY(testsupport::writeFileContents(path, bytes));
        RecordFile file(path);
        // The file itself has opened above, so it is the source that refuses. Columns count from
        // 0, hence 1 for the second.
        QVERIFY_ERROR_MESSAGE(FileValueSource source(&file), QStringLiteral("column 1 in file '%1' is not a measurand column").arg(path));
    }
};

QTEST_GUILESS_MAIN(TestFileValueSource)
#include "test_filevaluesource.moc"
