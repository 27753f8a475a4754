/*
 * Checks that a record header written as XML reads back with the same values and the same text,
 * and that damaged text is refused with an exact message. Most cases build a header with
 * testsupport::recordHeader(), take its toXml() text, edit that text at a tag found by search, and
 * hand it to RecordHeaderFactory::parse() through parsed(). Expected line and column numbers
 * therefore follow from the one-tag-per-line form of the written text. Headers come as raw
 * pointers that the tests own. The time zone is state of the whole process, so it is set before
 * the first test and put back after each one.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"
#include "gui/file/tests/recordtestsupport.h"

#include "gui/common/src/xmlhelper.h"

#include <QtTest>

using gui::file::EmbeddedObjects;
using gui::file::IRecordHeader;
using gui::file::RecordHeaderFactory;
using testsupport::errorOf;
using testsupport::Notes;

namespace {

const char* const utc = "UTC0";
// A POSIX zone rule, in which the sign is reversed: -1 means one hour ahead of UTC. Summer time
// runs from the last Sunday of March to the last Sunday of October, so the fixture's date in
// November has the plain offset of 3600 seconds.
const char* const cet = "CET-1CEST,M3.5.0,M10.5.0/3";

// The text with the attributes of every tag in name order: the XML library writes them in an
// order of its own, which carries no meaning.
QString sortedAttributes(const QByteArray& xml)
{
    // A word character must follow the '<', so the XML declaration and closing tags do not match
    // and are copied unchanged. A '>' inside a quoted value does not end the match.
    static const QRegularExpression tag(QStringLiteral("<(\\w+)((?: \\w+=\"[^\"]*\")*)(/?)>"));
    static const QRegularExpression attribute(QStringLiteral(" \\w+=\"[^\"]*\""));
    QString text = QString::fromUtf8(xml);
    QString out;
    // The end of the last tag handled; the text between it and the next match is copied as it
    // stands.
    qsizetype done = 0;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QStringList attributes;
        // Each captured attribute keeps the blank in front of it, which is why the sorted list can
        // be joined without a separator.
        for (auto a = attribute.globalMatch(m.captured(2)); a.hasNext();)
            attributes << a.next().captured(0);
        attributes.sort();
        out += text.mid(done, m.capturedStart() - done) + QLatin1Char('<') + m.captured(1) + attributes.join(QString())
               + m.captured(3) + QLatin1Char('>');
        done = m.capturedEnd();
    }
    return out + text.mid(done);
}

// Returns a header the caller must delete, or lets the parser's error pass through to the caller.
IRecordHeader* parsed(const QByteArray& xml)
{
    return RecordHeaderFactory::parse(xml);
}

} // namespace

class TestRecordHeader : public QObject
{
    Q_OBJECT

    testsupport::TemporaryLog m_log;

private slots:
    void initTestCase() { testsupport::setTimeZone(utc); }
    // QtTest calls this after each data row too, and also when a check has ended the test early,
    // so a zone set by creationTime() cannot reach the tests that follow.
    void cleanup() { testsupport::setTimeZone(utc); }

    void headerText()
    {
        std::unique_ptr<IRecordHeader> header(testsupport::recordHeader(
            testsupport::measurands(QStringLiteral("p huam1(1:3)")),
            EmbeddedObjects{QSharedPointer<Notes>::create(QStringLiteral("a")), QSharedPointer<Notes>::create(QStringLiteral("b"))}));
        // The text is written before rows are added, so it carries the count of zero and serves
        // below as the measure for the text with 12 rows.
        const QByteArray xml = header->toXml();
        QCOMPARE(sortedAttributes(xml),
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<recordHeader comment=\"\" date=\"2023-11-14\" idn=\"QVN,TarvoP7,000123,4.160\" time=\"22:13:20\">\n"
                                "<applicationInfo appName=\"Didarad\" orgName=\"QVN\">\n"
                                "<applicationVersion major=\"1\" minor=\"8\"/>\n"
                                "</applicationInfo>\n"
                                "<table numRows=\"0000000000\">\n"
                                "<columns>\n"
                                "<measurandColumn>\n"
                                "<measurand tarvotype=\"TarvoP7\">\n"
                                "<channelMeasurandRequest channel=\"0\" symbol=\"p\"/>\n"
                                "</measurand>\n"
                                "</measurandColumn>\n"
                                "<measurandColumn>\n"
                                "<measurand tarvotype=\"TarvoP7\">\n"
                                "<listMeasurandRequest channel=\"1\" listMax=\"3\" listMin=\"1\" parameter=\"-1\" symbol=\"huam\"/>\n"
                                "</measurand>\n"
                                "</measurandColumn>\n"
                                "</columns>\n"
                                "</table>\n"
                                "<embedded>\n"
                                "<testDetails notes=\"a\"/>\n"
                                "<testDetails notes=\"b\"/>\n"
                                "</embedded>\n"
                                "</recordHeader>\n"));

        // Read back, it gives the same values and writes the same text.
        std::unique_ptr<IRecordHeader> read(parsed(xml));
        // Compared without sorting: the order of the attributes may be arbitrary, but a header
        // that was read must write them in the same order as the header it came from.
        QCOMPARE(read->toXml(), xml);
        QCOMPARE(read->creationTime(), testsupport::fixtureCreationTime);
        QCOMPARE(read->instrumentIdn().idn(), QStringLiteral("QVN,TarvoP7,000123,4.160"));
        QVERIFY(read->applicationInfo() == testsupport::fixtureApplication());
        QCOMPARE(read->columnCount(), 2);
        // One 4-byte value for p and three for the list indexes 1 to 3: 4 + 3 * 4 = 16.
        QCOMPARE(read->rowDataSize(), 16);
        QCOMPARE(read->embeddedElement().firstChildElement().attribute(QStringLiteral("notes")), QStringLiteral("a"));

        // Only the count changes, in place.
        header->addRows(12);
        const QByteArray counted = header->toXml();
        // The count is padded to ten digits, so a later count takes exactly the bytes of the
        // earlier one and nothing behind it moves.
        QCOMPARE(counted.size(), xml.size());
        QVERIFY(counted.contains("numRows=\"0000000012\""));
    }

    // Each row gives the zone in force while the header is made and written, the zone in force
    // while it is read, the local date and time expected in the text, and the seconds since the
    // epoch expected from reading.
    void creationTime_data()
    {
        QTest::addColumn<QByteArray>("writeZone");
        QTest::addColumn<QByteArray>("readZone");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<qint64>("readBack");

        QTest::newRow("UTC") << QByteArray(utc) << QByteArray(utc) << "2023-11-14 22:13:20" << qint64(1700000000);
        QTest::newRow("CET") << QByteArray(cet) << QByteArray(cet) << "2023-11-14 23:13:20" << qint64(1700000000);
        // Only the local date and time of day are kept, without the zone.
        QTest::newRow("written UTC, read CET") << QByteArray(utc) << QByteArray(cet) << "2023-11-14 22:13:20"
                                               << qint64(1700000000 - 3600);
        // 23:13:20 was local time one hour ahead of UTC; taken as UTC it names a moment 3600
        // seconds later than the one recorded. The row above shifts the other way for the same
        // reason.
        QTest::newRow("written CET, read UTC") << QByteArray(cet) << QByteArray(utc) << "2023-11-14 23:13:20"
                                               << qint64(1700000000 + 3600);
    }

    void creationTime()
    {
        QFETCH(QByteArray, writeZone);
        QFETCH(QByteArray, readZone);
        QFETCH(QString, dateTime);
        QFETCH(qint64, readBack);

        // Set before the header is made, so that making and writing both happen in the first zone.
        testsupport::setTimeZone(writeZone.constData());
        std::unique_ptr<IRecordHeader> header(testsupport::recordHeader({}));
        const QByteArray xml = header->toXml();
        QDomDocument document;
        // Depending on the Qt release, setContent() returns a bool or a result object that
        // converts to bool only explicitly; the cast fits both.
        QVERIFY(bool(document.setContent(xml)));
        const QDomElement root = document.documentElement();
        QCOMPARE(root.attribute(QStringLiteral("date")) + QLatin1Char(' ') + root.attribute(QStringLiteral("time")), dateTime);

        // The text is already fixed here, so the new zone can affect nothing but how its date and
        // time are understood.
        testsupport::setTimeZone(readZone.constData());
        std::unique_ptr<IRecordHeader> read(parsed(xml));
        QCOMPARE(read->creationTime(), readBack);
    }

    // A date with slashes and without leading zeros is accepted on reading, but written back in
    // the usual form with dashes and two digits.
    void slashedDate()
    {
        std::unique_ptr<IRecordHeader> header(testsupport::recordHeader({}));
        QByteArray xml = header->toXml();
        xml.replace("date=\"2023-11-14\"", "date=\"2023/1/4\"");
        std::unique_ptr<IRecordHeader> read(parsed(xml));
        // The time of day is still that of the fixture. UTC is right for the expected value
        // because this test runs in the zone that cleanup() restores.
        QCOMPARE(read->creationTime(), QDateTime(QDate(2023, 1, 4), QTime(22, 13, 20), Qt::UTC).toSecsSinceEpoch());
        QVERIFY(read->toXml().contains("date=\"2023-01-04\""));
    }

    // 0 is the one type accepted here. -1 stands for no type given and has a message of its own,
    // while 1 is reported as invalid with its number.
    void factory_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("error");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("none") << -1 << "error: no record file type given";
        QTest::newRow("1") << 1 << "error: invalid record file type: 1";
    }

    void factory()
    {
        QFETCH(int, type);
        QFETCH(QString, error);
        // Stays null when create() fails, so the checks on the header's contents are skipped for
        // the rows that expect an error.
        IRecordHeader* header = nullptr;
        QCOMPARE(errorOf([&] { header = RecordHeaderFactory::create(type, {}); }), error);
        std::unique_ptr<IRecordHeader> owned(header);
        if (header) {
            QCOMPARE(header->type(), 0);
            // Without embedded objects the element is there, empty.
            QCOMPARE(header->embeddedElement().tagName(), QStringLiteral("embedded"));
            QVERIFY(!header->embeddedElement().hasChildNodes());
            // A header without an instrument identification cannot be written.
            QVERIFY_ERROR_MESSAGE(header->toXml(), "invalid idn string");
        }
    }

    // A header text may lack the embedded element altogether. Reading it succeeds, asking for the
    // element is the error, and writing does not add an empty one. This differs from a header made
    // without embedded objects, which does have the element.
    void withoutEmbedded()
    {
        std::unique_ptr<IRecordHeader> header(testsupport::recordHeader({}));
        QByteArray xml = header->toXml();
        xml.replace("<embedded/>\n", "");
        std::unique_ptr<IRecordHeader> read(parsed(xml));
        QVERIFY_ERROR_MESSAGE(read->embeddedElement(), "no embedded elements");
        QCOMPARE(read->toXml(), xml);
    }

    void parseErrors_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error");
        // The text is 14 characters long, so the error is placed at its last character; for the
        // empty text in the next row the column is 0.
        QTest::newRow("not well-formed") << QByteArray("<recordHeader>")
                                         << "error parsing record header xml: line 1, column 14: Premature end of document.";
        QTest::newRow("empty") << QByteArray() << "error parsing record header xml: line 1, column 0: Premature end of document.";
        // The root is level 1, so the 64th <a> opens level 65. It begins behind the 14 characters
        // of the root tag and 63 tags of 3 characters: 14 + 63 * 3 + 1 = 204. The error comes at
        // that place, long before the deepest element.
        QTest::newRow("nested 100,000 levels deep")
            << "<recordHeader>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) + "</recordHeader>"
            << "error parsing record header xml: line 1, column 204: elements nested deeper than 64 levels";
        // 'd' is 0x64 and '$' is 0x24, one bit apart. The name begins at column 15, behind
        // "<recordHeader " with its 14 characters.
        QTest::newRow("attribute name with a flipped bit") << QByteArray("<recordHeader i$n=\"QVN,TarvoP7,000123,4.160\"/>")
                                                           << "error parsing record header xml: line 1, column 15: invalid attribute name";
        // This text is well-formed, so the message speaks of the contents and gives no position.
        QTest::newRow("other root") << QByteArray("<header idn=\"QVN,TarvoP7,000123,4.160\"/>")
                                    << "error parsing record header contents";
    }

    void parseErrors()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        // If the text is read against expectation, the delete frees the header and the check fails
        // for want of an error.
        QVERIFY_ERROR_MESSAGE(delete parsed(xml), error);
    }

    // A document type declaration inside the header is refused wherever it stands, among the
    // columns (read apart from the rest) as elsewhere; one in front of the header is read.
    void documentType_data()
    {
        QTest::addColumn<QByteArray>("before"); // the declaration is put in front of its last place
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QString>("error");

        const QString refused = QStringLiteral("error parsing record header xml: line %1, column 1: "
                                               "document type declaration after the root element begins");
        QTest::newRow("among the columns") << QByteArray("<measurandColumn>") << QByteArray("<!DOCTYPE x>\n") << refused.arg(13);
        QTest::newRow("among the columns, references behind it")
            << QByteArray("<measurandColumn>") << QByteArray("<!DOCTYPE x SYSTEM \"x.dtd\">\n&e;\n") << refused.arg(13);
        QTest::newRow("in the test details") << QByteArray("<testDetails") << QByteArray("<!DOCTYPE x>\n") << refused.arg(21);
        QTest::newRow("behind the header") << QByteArray() << QByteArray("<!DOCTYPE x>\n") << refused.arg(24);
        QTest::newRow("in front of the header") << QByteArray("<recordHeader") << QByteArray("<!DOCTYPE recordHeader>\n") << QString();
    }

    void documentType()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, declaration);
        QFETCH(QString, error);
        std::unique_ptr<IRecordHeader> header(
            testsupport::recordHeader(testsupport::measurands(QStringLiteral("p utrms")), testsupport::notes(QStringLiteral("n"))));
        QByteArray xml = header->toXml();
        // An empty `before` means the end of the text. Otherwise the last match is taken, which
        // for the column tag is the second column, so one column has already gone by when the
        // declaration is met.
        const qsizetype at = before.isEmpty() ? xml.size() : xml.lastIndexOf(before);
        QVERIFY(at >= 0);
        xml.insert(at, declaration);
        std::unique_ptr<IRecordHeader> read;
        // When parsing fails, reset() is not reached and `read` stays null; the column count may
        // be asked for only where no error is expected.
        QCOMPARE(errorOf([&] { read.reset(parsed(xml)); }), error);
        if (error.isEmpty())
            QCOMPARE(read->columnCount(), 2);
    }

    // The columns hold column elements only: anything else among them is refused where it stands,
    // as the reading of any other header is; inside a column, or between the header's other
    // elements, it is read. What is put in front of the last place of `before`, the error.
    void strayContentAmongTheColumns_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");

        // Builds the expected message from the place and the kind of content. The place is that in
        // the edited text, which equals the place of insertion unless blanks come first.
        const auto refused = [](int line, int column, const char* what) {
            return QStringLiteral("error parsing record header xml: line %1, column %2: %3 inside <columns>, which holds "
                                  "elements only").arg(line).arg(column).arg(QLatin1String(what));
        };
        QTest::newRow("comment") << QByteArray("<measurandColumn>") << QByteArray("<!-- p -->\n") << refused(13, 1, "a comment");
        QTest::newRow("processing instruction") << QByteArray("<measurandColumn>") << QByteArray("<?note p?>\n")
                                                << refused(13, 1, "a processing instruction");
        QTest::newRow("CDATA section") << QByteArray("<measurandColumn>") << QByteArray("<![CDATA[p]]>\n")
                                       << refused(13, 1, "a CDATA section");
        // Plain blanks between columns are accepted, but a CDATA section is refused even if it
        // holds nothing but a blank.
        QTest::newRow("CDATA section of a space") << QByteArray("<measurandColumn>") << QByteArray("<![CDATA[ ]]>\n")
                                                  << refused(13, 1, "a CDATA section");
        // The error is placed at the first character that is not blank, hence column 3 and not 1.
        QTest::newRow("text behind spaces") << QByteArray("<measurandColumn>") << QByteArray("  p\n") << refused(13, 3, "text");
        QTest::newRow("comment behind the last column") << QByteArray("</columns>") << QByteArray("<!-- p -->\n")
                                                        << refused(18, 1, "a comment");
        QTest::newRow("spaces and line feeds") << QByteArray("<measurandColumn>") << QByteArray(" \t\n\n") << QString();
        // The blank at the end of the search text keeps it from matching <measurandColumn>, so the
        // comment lands inside the second column.
        QTest::newRow("comment inside a column") << QByteArray("<measurand ") << QByteArray("<!-- p -->\n") << QString();
        QTest::newRow("comment in front of the table") << QByteArray("<table") << QByteArray("<!-- p -->\n") << QString();
    }

    void strayContentAmongTheColumns()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        std::unique_ptr<IRecordHeader> header(
            testsupport::recordHeader(testsupport::measurands(QStringLiteral("p utrms")), testsupport::notes(QStringLiteral("n"))));
        QByteArray xml = header->toXml();
        const qsizetype at = xml.lastIndexOf(before);
        QVERIFY(at >= 0);
        xml.insert(at, content);
        std::unique_ptr<IRecordHeader> read;
        QCOMPARE(errorOf([&] { read.reset(parsed(xml)); }), error);
        if (error.isEmpty())
            QCOMPARE(read->columnCount(), 2);
    }

    // The columns of a large header are read a batch at a time: with the same outcome as read
    // whole, and errors told at their place in the whole text.
    void manyColumns_data()
    {
        // `damage` selects the edit made in manyColumns(). The error "whole" is no message but a
        // mark: the expected text is then taken from parsing the same damaged XML in one piece.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("error");

        QTest::newRow("none") << "" << "";
        QTest::newRow("unknown tag in a late column") << "tag" << "unregistered type: measuredColumn";
        QTest::newRow("comment among late columns")
            << "comment" << "error parsing record header xml: line 12503, column 1: a comment inside <columns>, which holds elements only";
        QTest::newRow("attribute twice in a late column") << "attribute" << "whole";
        QTest::newRow("unknown entity in a late column") << "entity" << "whole";
        // The 3000 ordinary columns take 20000 bytes and each list 65536 * 4 = 262144. With 63
        // lists the row is still within the limit; the 64th brings it to 20000 + 64 * 262144 =
        // 16797216. Counted from zero, that list is column 3000 + 63 = 3063.
        QTest::newRow("row data beyond 16 MiB in a late column")
            << "lists" << "row data too large: 16797216 bytes up to column 3063 'huam (0:65535)', at most 16777216 bytes are allowed";
    }

    void manyColumns()
    {
        QFETCH(QString, damage);
        QFETCH(QString, error);

        QString tokens = QStringLiteral("p utrms2 huam1(1:3) ").repeated(1000);
        if (damage == QLatin1String("lists"))
            tokens += QStringLiteral("huam(0:65535) ").repeated(70);
        std::unique_ptr<IRecordHeader> header(testsupport::recordHeader(testsupport::measurands(tokens)));
        QByteArray xml = header->toXml();
        // Makes sure the text is long enough for reading in batches to matter; with a short text
        // the test could pass without trying it.
        QVERIFY(xml.size() > 5 * 64 * 1024);
        // The 2500th column.
        qsizetype late = -1;
        for (int k = 0; k < 2500; ++k)
            late = xml.indexOf("<measurandColumn>", late + 1);
        // Opening and closing tag are both renamed so that the text stays well-formed and the
        // unknown name is the only error. The first replacement shortens the text by one byte;
        // since C++17 it is done before the search for the closing tag, whose index therefore fits
        // the changed text.
        if (damage == QLatin1String("tag"))
            xml.replace(late, 17, "<measuredColumn>").replace(xml.indexOf("</measurandColumn>", late), 18, "</measuredColumn>");
        else if (damage == QLatin1String("comment"))
            xml.insert(late, "<!-- x -->\n");
        else if (damage == QLatin1String("attribute"))
            xml.insert(xml.indexOf("channel=", late), "channel=\"3\" ");
        else if (damage == QLatin1String("entity"))
            xml.insert(xml.indexOf("channel=", late), "e=\"&x;\" ");
        // Both damages break well-formedness. The place in the reason counts from the start of the
        // whole text, so a reader that counted from the start of a batch would not match.
        if (error == QLatin1String("whole")) {
            QDomDocument whole;
            QString reason;
            QVERIFY(!gui::common::parseXmlDocument(whole, xml, &reason));
            error = QStringLiteral("error parsing record header xml: ") + reason;
        }

        std::unique_ptr<IRecordHeader> read;
        QCOMPARE(errorOf([&] { read.reset(parsed(xml)); }), error.isEmpty() ? QString() : error);
        if (!error.isEmpty())
            return;
        QCOMPARE(read->toXml(), xml);
        QCOMPARE(read->columnCount(), 3000);
        // p and utrms2 take 4 bytes each and the list of three values 12, a thousand times over:
        // 20000 bytes. The last column is such a list and starts at 19988.
        QCOMPARE(read->rowDataSize(), 1000 * (4 + 4 + 12));
        QCOMPARE(read->columnOffset(2999), read->rowDataSize() - 12);
        // The columns repeat in threes, and 2998 leaves a remainder of 1, so this is the second of
        // its group.
        QCOMPARE(read->column(2998)->title(), QStringLiteral("utrms2"));
    }

    // What the header is given to hold that XML cannot hold is written as U+FFFD, logged once
    // however often the header is written, and the text reads back.
    void charactersXmlCannotHoldWritten()
    {
        // The '|' behind each bad character keeps the two lone surrogates at the end apart; side
        // by side they would form a valid pair and be no error. The control characters include the
        // neighbours of tab, line feed and carriage return.
        QString notes = QStringLiteral("M 100");
        for (const char16_t c : {0x0, 0x1, 0x8, 0xB, 0xC, 0xE, 0x1B, 0x1F, 0xFFFE, 0xFFFF, 0xD800, 0xDC00})
            notes += QChar(c) + QStringLiteral("|");
        // These must survive unchanged: a character outside the 16-bit range, stored as a proper
        // surrogate pair, and the three control characters XML allows.
        notes += QString::fromUcs4(U"\U0001F50C") + QStringLiteral("\t\n\r");
        // Listens before the header exists, so that a message logged while it is made would be
        // counted as well.
        QSignalSpy log(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        std::unique_ptr<IRecordHeader> header(testsupport::recordHeader({}, testsupport::notes(notes)));
        QByteArray xml;
        for (int i = 0; i < 3; ++i)
            xml = header->toXml();
        std::unique_ptr<IRecordHeader> read;
        QCOMPARE(errorOf([&] { read.reset(parsed(xml)); }), QString());
        const QString fffd(QChar::ReplacementCharacter);
        QCOMPARE(read->embeddedElement().firstChildElement().attribute(QStringLiteral("notes")),
                 QStringLiteral("M 100") + (fffd + QStringLiteral("|")).repeated(12) + QString::fromUcs4(U"\U0001F50C") + QStringLiteral("\t\n\r"));
        // Three writes give one message, and its number is that of a single write, 12 and not 36.
        QCOMPARE(testsupport::loggedMessages(log, QStringLiteral("Warning")),
                 QStringList{QStringLiteral("recording header: 12 characters that XML cannot hold written as U+FFFD")});
    }

    void noLineBeginsWithEndMarker()
    {
        // Line feeds in attribute values are written as character references.
        std::unique_ptr<IRecordHeader> header(testsupport::recordHeader(
            {}, EmbeddedObjects{QSharedPointer<Notes>::create(QStringLiteral("x\nTVREOH\r\nTVREOH"))}));
        QByteArray xml = header->toXml();
        // The comment is set by way of the text. The references become real line feeds on reading,
        // so the header then holds the marker at the start of a line in both its comment and its
        // notes.
        xml.replace("comment=\"\"", "comment=\"&#xa;TVREOH&#xa;\"");
        std::unique_ptr<IRecordHeader> read(parsed(xml));
        QCOMPARE(read->comment(), QStringLiteral("\nTVREOH\n"));
        const QByteArray written = read->toXml();
        // Without this check the next one would also pass if the marker had been lost altogether.
        QVERIFY(written.contains("TVREOH"));
        QVERIFY(!written.contains("\nTVREOH"));
    }
};

// Runs the tests without a GUI. The include behind it brings in the meta-object code, which a
// Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestRecordHeader)
#include "test_recordheader.moc"
