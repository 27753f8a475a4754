/*
 * Tests both filters by feeding them bytes, draining the queue and comparing the replies or the
 * exact error texts. Most inputs come from tables, and the same input is also cut at many places,
 * because the parsers must give the same result however the bytes arrive. Two helpers drain the
 * queue, one by lines and one by blocks, so that both ways of reading can be checked against the
 * same stream.
 */
#include "gui/com/multistream/src/streamfilter.h"
#include "gui/common/tests/errorcheck.h"
#include "testhelpers.h"

#include <QScopedPointer>
#include <QTest>

using namespace gui::com;
using testsupport::errorOf;

namespace {

// Drains line by line with firstLine and popLine.
QList<QByteArray> takeLines(IFilter& filter)
{
    QList<QByteArray> lines;
    while (filter.hasLines()) {
        lines.append(filter.firstLine());
        filter.popLine();
    }
    return lines;
}

// Drains like the worker in block mode; "<end>" marks the end of a line.
QList<QByteArray> takeBlocks(IFilter& filter)
{
    QList<QByteArray> out;
    for (;;) {
        // Checked before a block is taken, since popBlock throws while an emptied line is still at
        // the front. After the pop, the same pass can go on with the next line's first block.
        const bool lineComplete = filter.isBlockLineComplete();
        if (!lineComplete && !filter.hasBlocks())
            break;
        if (lineComplete) {
            out.append(QByteArrayLiteral("<end>"));
            filter.popLine();
        }
        if (filter.hasBlocks()) {
            out.append(filter.firstBlock());
            filter.popBlock();
        }
    }
    return out;
}

// Four lines in 47 bytes: one block, two blocks, an empty block, and a line of three. In that last
// line "#210" announces ten bytes, "0\n#\n123456", whose '#' and line feeds are data; an empty
// block and "x" follow.
const QByteArray binaryStream = QByteArrayLiteral("#15hello\n#13abc#12de\n#10\n#2100\n#\n123456#10#11x\n");
const QList<QByteArray> expectedBinaryLines{"hello", "abcde", "", "0\n#\n123456x"};

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the test of
// the same name.
class TestFilters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testhelpers::useTemporaryLogDirectory(); }

    void textLines_data();
    void textLines();
    void textLineSplitOverCalls();

    void binaryLines_data();
    void binaryLines();
    void binaryBlockMode();
    void binaryEverySplitPoint_data();
    void binaryEverySplitPoint();
    void binaryErrors_data();
    void binaryErrors();
    void binaryStaysFailed();
    void binaryLengthLimits();

    void resetKeepsFinishedLines();
    void drainingOutOfTurnIsRefused();
    void factory();
};

void TestFilters::textLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("lines");

    // Just the final line feed is outside the quotes, so the six bytes before it form one line.
    QTest::newRow("quoted line feed stays") << QByteArray("a\"b\nc\"\n") << QList<QByteArray>{"a\"b\nc\""};
    QTest::newRow("lone line feed") << QByteArray("\n") << QList<QByteArray>{""};
    QTest::newRow("carriage return is a byte") << QByteArray("1.5\r\n2\n") << QList<QByteArray>{"1.5\r", "2"};
    // The quote is not closed, so both line feeds belong to a line that is still open.
    QTest::newRow("open quote swallows line feeds") << QByteArray("x\"\n\n") << QList<QByteArray>{};
    QTest::newRow("unfinished line waits") << QByteArray("ab\ncd") << QList<QByteArray>{"ab"};
}

void TestFilters::textLines()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, lines);

    // Whole, and split at every position: the lines must be the same.
    for (qsizetype split = 0; split <= input.size(); ++split) {
        // A new filter for each split, so nothing carries over. The first and last splits leave
        // one half empty, and draining between the halves shows that a finished line can be taken
        // before the rest arrives.
        TextFilter filter;
        QCOMPARE(filter.parse(input.left(split)), int(split));
        QList<QByteArray> got = takeLines(filter);
        QCOMPARE(filter.parse(input.mid(split)), int(input.size() - split));
        got += takeLines(filter);
        QCOMPARE(got, lines);
    }
}

void TestFilters::textLineSplitOverCalls()
{
    TextFilter filter;
    QCOMPARE(filter.parse(QByteArray()), 0);
    filter.parse("ab");
    // The quote opens in this call and closes in the next, so the quote state must survive between
    // calls.
    filter.parse("c\"d");
    QVERIFY(!filter.hasLines());
    QCOMPARE(errorOf([&] { filter.firstLine(); }), QStringLiteral("no filtered lines available"));
    filter.parse("\"\n");
    QVERIFY(filter.hasLines());
    QCOMPARE(filter.firstLine(), QByteArray("abc\"d\""));
}

void TestFilters::binaryLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("lines");

    QTest::newRow("one block") << QByteArray("#15hello\n") << QList<QByteArray>{"hello"};
    QTest::newRow("two blocks") << QByteArray("#13abc#12de\n") << QList<QByteArray>{"abcde"};
    // Six bytes are announced, "#1\n#\n\n"; the line feed after them is the one that ends the
    // line.
    QTest::newRow("data read by length") << QByteArray("#16#1\n#\n\n\n") << QList<QByteArray>{"#1\n#\n\n"};
    // The longest length field the format allows; its leading zeros do not change the length of 3.
    QTest::newRow("nine length digits") << QByteArray("#9000000003xyz\n") << QList<QByteArray>{"xyz"};
    QTest::newRow("empty block ends at once") << QByteArray("#10\n#11a\n") << QList<QByteArray>{"", "a"};
    QTest::newRow("empty block among others") << QByteArray("#12ab#10#11c\n") << QList<QByteArray>{"abc"};
    // Both blocks are complete, but without a line feed there is no reply to take.
    QTest::newRow("line still open") << QByteArray("#12ab#11c") << QList<QByteArray>{};
}

void TestFilters::binaryLines()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, lines);
    BinaryFilter filter;
    QCOMPARE(filter.parse(input), int(input.size()));
    QCOMPARE(takeLines(filter), lines);

    // Taking lines in one step, as the worker does, gives the same lines.
    BinaryFilter taken;
    taken.parse(input);
    QList<QByteArray> got;
    while (taken.hasLines())
        got.append(taken.takeLine());
    QCOMPARE(got, lines);
}

// The mode is a stored flag that the filter does not act on itself; it is popBlock that turns a
// line into one taken by blocks.
void TestFilters::binaryBlockMode()
{
    BinaryFilter filter;
    filter.setBlockMode(true);
    QVERIFY(filter.blockMode());
    filter.parse("#13abc#12de");
    QVERIFY(filter.hasBlocks());
    QVERIFY(!filter.hasLines());
    QCOMPARE(filter.firstBlock(), QByteArray("abc"));
    filter.popBlock();
    QCOMPARE(filter.firstBlock(), QByteArray("de"));
    filter.popBlock();
    QVERIFY(!filter.hasBlocks());
    // The line is not over before its line feed.
    QVERIFY(!filter.isBlockLineComplete());
    // The line feed closes the line emptied above, and "f" already belongs to the next one.
    filter.parse("\n#11f");
    QVERIFY(filter.isBlockLineComplete());
    // The first line was taken by blocks, so it does not come back as a whole line although it is
    // finished.
    QVERIFY(!filter.hasLines());
    filter.popLine();
    QCOMPARE(filter.firstBlock(), QByteArray("f"));
    QCOMPARE(errorOf([&] { BinaryFilter().firstBlock(); }), QStringLiteral("no filtered blocks available"));
}

void TestFilters::binaryEverySplitPoint_data()
{
    QTest::addColumn<bool>("blockMode");
    QTest::newRow("line mode") << false;
    QTest::newRow("block mode") << true;
}

void TestFilters::binaryEverySplitPoint()
{
    QFETCH(bool, blockMode);
    auto drain = [&](IFilter& filter) { return blockMode ? takeBlocks(filter) : takeLines(filter); };

    BinaryFilter whole;
    whole.setBlockMode(blockMode);
    whole.parse(binaryStream);
    // The result of one uncut call is checked against a written list first, so the pieces below
    // are not just compared with a result that could be wrong in the same way.
    const QList<QByteArray> expected = drain(whole);
    if (!blockMode)
        QCOMPARE(expected, expectedBinaryLines);
    else
        QCOMPARE(expected, (QList<QByteArray>{"hello", "<end>", "abc", "de", "<end>", "", "<end>",
                                              "0\n#\n123456", "", "x", "<end>"}));

    // Two cuts make three pieces, some of them empty. For 47 bytes that is 1176 pairs in each
    // mode, with cuts inside length digits, inside data and just before a line feed.
    for (qsizetype first = 0; first <= binaryStream.size(); ++first) {
        for (qsizetype second = first; second <= binaryStream.size(); ++second) {
            BinaryFilter filter;
            filter.setBlockMode(blockMode);
            QList<QByteArray> got;
            for (const QByteArray& piece : {binaryStream.left(first), binaryStream.mid(first, second - first),
                                            binaryStream.mid(second)}) {
                filter.parse(piece);
                // Draining after each piece takes blocks from lines that are still open, yet
                // "<end>" must come once for each line.
                got += drain(filter);
            }
            QCOMPARE(got, expected);
        }
    }
}

// The bytes in "before" are parsed first and must be accepted; the position in the message counts
// from the start of "input".
void TestFilters::binaryErrors_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    QTest::newRow("no number sign at line start")
        << QByteArray() << QByteArray("x#11a\n") << QStringLiteral("binary parser error on char #0('x'): 'x#11a\\n'");
    QTest::newRow("digit count 0")
        << QByteArray() << QByteArray("#0") << QStringLiteral("binary parser error on char #1('0'): '#0'");
    QTest::newRow("non-digit in length")
        << QByteArray() << QByteArray("#2a") << QStringLiteral("binary parser error on char #2('a'): '#2a'");
    // After a block just '#' or a line feed may follow, so a carriage return is refused here,
    // while the text filter keeps it as data.
    QTest::newRow("junk after a block")
        << QByteArray() << QByteArray("#11a\r\n") << QStringLiteral("binary parser error on char #4('\\r'): '#11a\\r\\n'");
    QTest::newRow("position within this call")
        << QByteArray("#11a\n#11b") << QByteArray("\n\x01") << QStringLiteral("binary parser error on char #1('\\d[1]'): '\\n\\d[1]'");
    // All three length digits are at hand, so the quick read meets the 'a' first and leaves it to
    // the slower path, which reports position 3.
    QTest::newRow("non-digit among length digits at hand")
        << QByteArray() << QByteArray("#31a2xyz\n") << QStringLiteral("binary parser error on char #3('a'): '#31a2xyz\\n'");
    // One byte more than the limit of 16777216. The length is judged when its last digit is read,
    // hence position 9.
    QTest::newRow("length above 16 MiB")
        << QByteArray() << QByteArray("#816777217") << QStringLiteral("binary parser error on char #9('7'): '#816777217'");
}

void TestFilters::binaryErrors()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    BinaryFilter filter;
    filter.parse(before);
    QCOMPARE(errorOf([&] { filter.parse(input); }), message);
}

void TestFilters::binaryStaysFailed()
{
    BinaryFilter filter;
    QCOMPARE(errorOf([&] { filter.parse("#11a\n#11b\n!"); }), QStringLiteral("binary parser error on char #10('!'): '#11a\\n#11b\\n!'"));
    // Lines completed before the failure stay; the filter fails at once until reset.
    QCOMPARE(takeLines(filter), (QList<QByteArray>{"a", "b"}));
    // A '#' is right at the start of a line, so this error comes from the failed state alone.
    QCOMPARE(errorOf([&] { filter.parse("#"); }), QStringLiteral("binary parser error on char #0('#'): '#'"));
    filter.reset();
    filter.parse("#11c\n");
    QCOMPARE(takeLines(filter), QList<QByteArray>{"c"});
}

void TestFilters::binaryLengthLimits()
{
    // The largest accepted block arrives in pieces; nothing is lost or added.
    BinaryFilter filter;
    const int length = BinaryFilter::maxBlockLength;
    // The limit has eight digits, which matches the "8" in front of it.
    filter.parse("#8" + QByteArray::number(length));
    const QByteArray piece(1 << 20, 'z');
    // Fifteen full pieces of 1 MiB and a last one that is a byte short, so the block stays
    // unfinished until the single "z" below.
    for (int sent = 0; sent < length; sent += piece.size())
        filter.parse(sent + piece.size() < length ? piece : piece.chopped(1));
    QVERIFY(!filter.hasBlocks());
    filter.parse("z");
    QVERIFY(filter.hasBlocks());
    QVERIFY(!filter.hasLines());
    filter.parse("\n");
    QVERIFY(filter.hasLines());
    QCOMPARE(filter.firstLine().size(), length);

    // A declared length far above the limit is refused on its last digit, before any data.
    BinaryFilter huge;
    // Nine digits give 999999999, which still fits an int, so the range check sees the true value.
    QCOMPARE(errorOf([&] { huge.parse("#9999999999"); }), QStringLiteral("binary parser error on char #10('9'): '#9999999999'"));
}

void TestFilters::resetKeepsFinishedLines()
{
    BinaryFilter filter;
    // Leaves one finished line, then an open line with two blocks and a third block cut off in its
    // header. The reset must drop all of the open part, or "d" would be joined to "b" and "c".
    filter.parse("#11a\n#11b#11c#1");
    filter.reset();
    filter.parse("#11d\n");
    QCOMPARE(takeLines(filter), (QList<QByteArray>{"a", "d"}));

    TextFilter text;
    // Stops inside quotes. If reset kept the quote state, the line feed after "three" would be
    // taken as text.
    text.parse("one\ntw\"o");
    text.reset();
    text.parse("three\n");
    QCOMPARE(takeLines(text), (QList<QByteArray>{"one", "three"}));
}

void TestFilters::drainingOutOfTurnIsRefused()
{
    BinaryFilter filter;
    filter.parse("#11a");
    // The first line is open: its blocks may be taken, the line may not.
    QVERIFY(filter.hasBlocks());
    QCOMPARE(errorOf([&] { filter.firstLine(); }), QStringLiteral("no filtered lines available"));
    QCOMPARE(errorOf([&] { filter.popLine(); }), QStringLiteral("no filtered lines available"));
    QCOMPARE(errorOf([&] { filter.takeLine(); }), QStringLiteral("no filtered lines available"));
    // Allowed on an open line; it empties the line, which is why the next call is refused.
    filter.popBlock();
    QCOMPARE(errorOf([&] { filter.popBlock(); }), QStringLiteral("no filtered blocks available"));

    // A finished first line with no blocks left keeps the next line's blocks on their line.
    filter.parse("\n#11b");
    QVERIFY(filter.isBlockLineComplete());
    // Block "b" is held, but it belongs to the second line. Once popLine removes the emptied first
    // line, it can be read.
    QCOMPARE(errorOf([&] { filter.popBlock(); }), QStringLiteral("no filtered blocks available"));
    filter.popLine();
    QCOMPARE(filter.firstBlock(), QByteArray("b"));
}

void TestFilters::factory()
{
    // The factory hands over ownership, so the scoped pointer deletes the filter at the end of the
    // test.
    QScopedPointer<IFilter> text(FilterFactory::create(gui::common::TextDataFormat));
    QVERIFY(dynamic_cast<TextFilter*>(text.data()));
    QScopedPointer<IFilter> binary(FilterFactory::create(gui::common::BinaryDataFormat));
    QVERIFY(dynamic_cast<BinaryFilter*>(binary.data()));
    // The value 2 matches neither format, so create throws and the delete is not reached.
    QCOMPARE(errorOf([] { delete FilterFactory::create(gui::common::DataFormat(2)); }), QStringLiteral("invalid data format: 2"));
}

// Starts the tests with a core application, so no display is needed. The moc file is included here
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestFilters)
#include "test_filters.moc"
