/*
 * Checks how a table of columns lays out its rows and how it is written to and read from XML.
 * Tables are filled either by addColumn() or from an element's text through readTable(), and
 * layoutOf() turns the result into one string that shows types, sizes and offsets together.
 * Columns lie one behind the other without padding, so an offset is the sum of the sizes before
 * it. The reading tests also fix the limits on column and row size at their exact borders.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/xmlcheck.h"
#include "gui/file/tests/recordtestsupport.h"

#include "gui/file/src/simpletablecolumn.h"
#include "gui/file/src/tablemodel.h"

#include <QtTest>

using gui::file::ITableColumn;
using gui::file::TableModel;
using testsupport::errorOf;

namespace {

// The columns of a table as "title:type:size@offset", blank separated.
QString layoutOf(const TableModel& table)
{
    // An 8-byte integer behind a 4-byte float gives "p:f32:4@0 mode:i64:8@4". List titles contain
    // a blank themselves, so the result is meant for comparing, not for splitting.
    QStringList columns;
    for (int i = 0; i < table.columnCount(); ++i) {
        const ITableColumn* column = table.column(uint(i));
        columns << QStringLiteral("%1:%2:%3@%4")
                       .arg(column->title(), TarvoDataTypeSerializer(TarvoDataType(column->dataType())).toString())
                       .arg(column->byteSize())
                       .arg(table.columnOffset(uint(i)));
    }
    return columns.join(QLatin1Char(' '));
}

// Reads a table from its element's text.
QString readTable(TableModel& table, const QString& xml)
{
    // Declared here so that the document outlives the reading of the element that belongs to it.
    // The result is the error text, empty if the table was read.
    QDomDocument document;
    const QDomElement element = testsupport::parse(document, xml);
    return errorOf([&] { table.deserializeChecked(element); });
}

QString measurandColumn(const QString& symbol)
{
    return QStringLiteral("<measurandColumn><measurand tarvotype=\"TarvoP7\">"
                          "<channelMeasurandRequest symbol=\"%1\" channel=\"0\"/></measurand></measurandColumn>")
        .arg(symbol);
}

// The list measurand huam of the channel over the list indexes.
QString listColumns(uint channel, uint first, uint last)
{
    // Both bounds are included, so the column holds last - first + 1 values of 4 bytes.
    return QStringLiteral("<measurandColumn><measurand tarvotype=\"TarvoP7\"><listMeasurandRequest symbol=\"huam\" "
                          "channel=\"%1\" listMin=\"%2\" listMax=\"%3\"/></measurand></measurandColumn>")
        .arg(channel)
        .arg(first)
        .arg(last);
}

} // namespace

class TestTableModel : public QObject
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("measurands");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("rowDataSize");

        QTest::newRow("empty") << int(gui::common::TarvoP7) << "" << "" << 0;
        // The 8-byte value starts at offset 4, not at a multiple of 8: rows are packed, 4 + 8 + 4
        // = 16 bytes.
        QTest::newRow("4, 8 and 4 bytes") << int(gui::common::TarvoP9) << "p mode utrms"
                                          << "p:f32:4@0 mode:i64:8@4 utrms:f32:4@12" << 16;
        QTest::newRow("channels") << int(gui::common::TarvoP7) << "utrms2 itrms1"
                                  << "utrms2:f32:4@0 itrms1:f32:4@4" << 8;
        // 40 values of 4 bytes take 160, so q starts at 4 + 160 = 164 and the row ends at 168.
        QTest::newRow("40-element list") << int(gui::common::TarvoP7) << "p huam1(1:40) q"
                                         << "p:f32:4@0 huam1 (1:40):f32:160@4 q:f32:4@164" << 168;
        QTest::newRow("one-element list") << int(gui::common::TarvoP7) << "huam(0:0)" << "huam (0:0):f32:4@0" << 4;
    }

    void layout()
    {
        QFETCH(int, type);
        QFETCH(QString, measurands);
        QFETCH(QString, layout);
        QFETCH(int, rowDataSize);

        TableModel table;
        for (const auto& m : testsupport::measurands(measurands, gui::common::TarvoType(type)))
            table.addColumn(new gui::file::MeasurandTableColumn(m));
        // Rows change the count alone; the layout and the row size checked next must not depend on
        // them.
        table.addRows(12);
        QCOMPARE(layoutOf(table), layout);
        QCOMPARE(table.rowDataSize(), rowDataSize);
        // The first index that is out of range, which is 0 for the table without columns. Both
        // getters must refuse it with the same message.
        const uint past = uint(table.columnCount());
        QVERIFY_ERROR_MESSAGE(table.column(past), QStringLiteral("error getting column: invalid column index %1").arg(past));
        QVERIFY_ERROR_MESSAGE(table.columnOffset(past), QStringLiteral("error getting column: invalid column index %1").arg(past));

        // Written and read back: the same columns, sizes, offsets and count.
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("table"));
        table.serializeChecked(element);
        QCOMPARE(element.attribute(QStringLiteral("numRows")), QStringLiteral("0000000012"));
        QString text;
        QTextStream stream(&text);
        // Goes through real text rather than handing the element over, so that the reading starts
        // from what a file would hold.
        element.save(stream, 0);
        TableModel read;
        QCOMPARE(readTable(read, text), QString());
        QCOMPARE(layoutOf(read), layout);
        QCOMPARE(read.rowDataSize(), rowDataSize);
        QCOMPARE(read.numRows(), 12u);
    }

    void readColumns_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("error");

        const QString p = measurandColumn(QStringLiteral("p"));
        // The second column has no title, which is allowed and leaves the part before the first
        // colon empty. Its 2 bytes put p at offset 10.
        QTest::newRow("simple columns") << "<table numRows=\"0000000002\"><columns>"
                                           "<simpleColumn title=\"T\" dataType=\"ts64\"/>"
                                           "<simpleColumn dataType=\"i16\"/>" + p + "</columns></table>"
                                        << "T:ts64:8@0 :i16:2@8 p:f32:4@10" << QString();
        QTest::newRow("indentation between columns")
            << "<table numRows=\"0\"><columns>\n  " + p + "\n  " + p + "\n</columns></table>" << "p:f32:4@0 p:f32:4@4" << QString();
        // A missing count is read as empty text and refused, not taken as zero.
        QTest::newRow("numRows missing") << "<table><columns/></table>" << ""
                                         << "error parsing xml text to uint: ''";
        QTest::newRow("numRows negative") << "<table numRows=\"-1\"><columns/></table>" << ""
                                          << "error parsing xml text to uint: '-1'";
        // The columns element is required even for a table without rows; an empty one is enough,
        // as countKeepsTenDigits() shows.
        QTest::newRow("no columns") << "<table numRows=\"0\"/>" << ""
                                    << "error parsing polymorph collection node columns";
        QTest::newRow("text among columns") << "<table numRows=\"0\"><columns>" + p + "x</columns></table>" << ""
                                            << "error parsing polymorph xml nodes";
        QTest::newRow("simple column of no type") << "<table numRows=\"0\"><columns><simpleColumn dataType=\"f128\"/></columns></table>"
                                                  << "" << "TarvoDataTypeSerializer error: could not get enum value for string";
        QTest::newRow("measurand column without measurand")
            << "<table numRows=\"0\"><columns><measurandColumn/></columns></table>" << ""
            << "deserialization error: wrong tag name:  (expected: measurand)";
        // The indexes 0 to 600000000 make 600000001 values, whose 2400000004 bytes exceed a signed
        // 32-bit size. The limit on values refuses the column first.
        QTest::newRow("list beyond 32-bit rows")
            << "<table numRows=\"0\"><columns><measurandColumn><measurand tarvotype=\"TarvoP7\">"
               "<listMeasurandRequest symbol=\"huam\" channel=\"0\" listMin=\"0\" listMax=\"600000000\"/>"
               "</measurand></measurandColumn></columns></table>"
            << "" << "column 'huam (0:600000000)' holds 600000001 values, at most 65536 are allowed";
        // Each column alone would take 1200000004 bytes, which fits in 31 bits, while the two
        // together do not. The first column is already refused, so the message names huam and not
        // uils.
        QTest::newRow("row beyond 32-bit offsets")
            << "<table numRows=\"0\"><columns><measurandColumn><measurand tarvotype=\"TarvoP7\">"
               "<listMeasurandRequest symbol=\"huam\" channel=\"0\" listMin=\"0\" listMax=\"300000000\"/>"
               "</measurand></measurandColumn>"
               "<measurandColumn><measurand tarvotype=\"TarvoP7\">"
               "<listMeasurandRequest symbol=\"uils\" channel=\"0\" listMin=\"0\" listMax=\"300000000\"/>"
               "</measurand></measurandColumn></columns></table>"
            << "" << "column 'huam (0:300000000)' holds 300000001 values, at most 65536 are allowed";

        // A damaged header must not make readers allocate without bound: at most 65536 values
        // in a column and 16 MiB in a row.
        QTest::newRow("65536 values") << "<table numRows=\"0\"><columns>" + listColumns(0, 1, 65536) + "</columns></table>"
                                      << "huam (1:65536):f32:262144@0" << QString();
        // The limit counts values, not the highest index: 1 to 65536 is accepted above, while
        // starting at 0 makes one value too many.
        QTest::newRow("65537 values") << "<table numRows=\"0\"><columns>" + p + listColumns(0, 0, 65536) + "</columns></table>"
                                      << "" << "column 'huam (0:65536)' holds 65537 values, at most 65536 are allowed";
        QTest::newRow("500000000 values")
            << "<table numRows=\"0\"><columns>" + listColumns(0, 1, 500000000) + "</columns></table>" << ""
            << "column 'huam (1:500000000)' holds 500000000 values, at most 65536 are allowed";
        // 64 lists of 65536 * 4 = 262144 bytes make exactly 16777216, the largest row allowed. One
        // more 4-byte column goes beyond it and is reported with its index counted from zero, 64.
        QString sixtyFour;
        for (uint channel = 1; channel <= 64; ++channel)
            sixtyFour += listColumns(channel, 1, 65536);
        // With layout and error both empty, the row asks only that the table be read; its long
        // layout is not compared.
        QTest::newRow("row of 16 MiB") << "<table numRows=\"0\"><columns>" + sixtyFour + "</columns></table>"
                                       << "" << QString();
        QTest::newRow("row beyond 16 MiB")
            << "<table numRows=\"0\"><columns>" + sixtyFour + p + "</columns></table>" << ""
            << "row data too large: 16777220 bytes up to column 64 'p', at most 16777216 bytes are allowed";
    }

    void readColumns()
    {
        QFETCH(QString, xml);
        QFETCH(QString, layout);
        QFETCH(QString, error);

        TableModel table;
        QCOMPARE(readTable(table, xml), error);
        // An empty layout means that none is given, not that the table must have no columns.
        if (error.isEmpty() && !layout.isEmpty())
            QCOMPARE(layoutOf(table), layout);
    }

    void emptyModel()
    {
        TableModel table;
        QCOMPARE(table.rowDataSize(), 0);
        QCOMPARE(table.numRows(), 0u);
        // The offset of the first column is an error in an empty table, although the row size is a
        // valid 0.
        QVERIFY_ERROR_MESSAGE(table.columnOffset(0), "error getting column: invalid column index 0");
    }

    void countKeepsTenDigits_data()
    {
        QTest::addColumn<uint>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0u << "0000000000";
        QTest::newRow("12") << 12u << "0000000012";
        // The largest 32-bit count has exactly ten digits, so no count needs more room than the
        // padded form gives.
        QTest::newRow("largest") << 4294967295u << "4294967295";
    }

    void countKeepsTenDigits()
    {
        QFETCH(uint, count);
        QFETCH(QString, text);
        QCOMPARE(TableModel::numRowsText(count), text);
        TableModel table;
        // The leading zeros must not make the number octal: "0000000012" has to come back as 12,
        // not 10.
        QCOMPARE(readTable(table, QStringLiteral("<table numRows=\"%1\"><columns/></table>").arg(text)), QString());
        QCOMPARE(table.numRows(), count);
    }
};

QTEST_GUILESS_MAIN(TestTableModel)
#include "test_tablemodel.moc"
