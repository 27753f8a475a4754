/*
 * Feeds blocks of reply data and line ends, stream by stream, to a small state machine and checks
 * what it hands on and where it ends. A line that consists of a single block "1" is swallowed as
 * an OPC answer; other lines pass through, with a held-back "1" put in front of the block after
 * it. A table drives the usual sequences on one stream, and the remaining tests cover separate
 * streams, refused line ends and removal.
 */
#include "gui/model/src/opcblockstate.h"

#include "gui/common/tests/errorcheck.h"

#include <QtTest>

using gui::model::OpcBlockState;
using testsupport::errorOf;

class TestOpcBlockState : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        // Events: a block, or "\n" for an end of line. passedOn: what each block hands on.
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("passedOn");
        QTest::addColumn<int>("finalState");

        QTest::newRow("opc answer") << QStringList{"1", "\n"} << QStringList{""} << int(OpcBlockState::S_Accept);
        // The "1" might be a whole OPC line, so it is withheld (empty entry) until "2.5" proves
        // otherwise; then both come out joined as "12.5".
        QTest::newRow("one then data") << QStringList{"1", "2.5", "\n"} << QStringList{"", "12.5"}
                                       << int(OpcBlockState::S_WaitForOne);
        QTest::newRow("one then one") << QStringList{"1", "1", "\n"} << QStringList{"", "11"}
                                      << int(OpcBlockState::S_WaitForOne);
        QTest::newRow("data then one") << QStringList{"D", "1", "\n"} << QStringList{"D", "1"}
                                       << int(OpcBlockState::S_WaitForOne);
        // After "D" the line can no longer be an OPC answer, so each "1" passes at once instead of
        // being held.
        QTest::newRow("ones inside data") << QStringList{"D", "1", "1", "E", "\n"} << QStringList{"D", "1", "1", "E"}
                                          << int(OpcBlockState::S_WaitForOne);
        QTest::newRow("two opc answers") << QStringList{"1", "\n", "1", "\n"} << QStringList{"", ""}
                                         << int(OpcBlockState::S_Accept);
        // The line end after "1D" resets the stream, so the lone "1" on the next line is accepted
        // again.
        QTest::newRow("opc after data line") << QStringList{"1", "D", "\n", "1", "\n"} << QStringList{"", "1D", ""}
                                             << int(OpcBlockState::S_Accept);
        QTest::newRow("data after opc") << QStringList{"1", "\n", "D", "\n"} << QStringList{"", "D"}
                                        << int(OpcBlockState::S_WaitForOne);
        QTest::newRow("one after opc then data") << QStringList{"1", "\n", "1", "D", "\n"} << QStringList{"", "", "1D"}
                                                 << int(OpcBlockState::S_WaitForOne);
        // Only the exact text "1" counts: numerically equal forms, or two ones in one block, are
        // handed on as data.
        QTest::newRow("other texts of one") << QStringList{"01", "\n", "1.0", "\n", "11", "\n"}
                                            << QStringList{"01", "1.0", "11"} << int(OpcBlockState::S_WaitForOne);
        // An empty block still counts as line content, since a line end with no block before it is
        // an error on a fresh stream.
        QTest::newRow("empty block") << QStringList{"", "\n"} << QStringList{""} << int(OpcBlockState::S_WaitForOne);
        QTest::newRow("pending one") << QStringList{"1"} << QStringList{""} << int(OpcBlockState::S_WaitForNewline2);
        QTest::newRow("inside data") << QStringList{"D"} << QStringList{"D"} << int(OpcBlockState::S_Data);
    }

    void lines()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, passedOn);
        QFETCH(int, finalState);

        OpcBlockState opc;
        QStringList output;
        for (const QString& event : events) {
            // Line ends add nothing to the output, so passedOn needs one entry per block, empty
            // for a withheld "1".
            if (event == QLatin1String("\n"))
                opc.newline(7);
            else
                output.append(QString::fromLatin1(opc.feed(7, event.toLatin1())));
        }
        QCOMPARE(output, passedOn);
        QCOMPARE(opc.state(7), finalState);
        QCOMPARE(opc.isAccepted(7), finalState == OpcBlockState::S_Accept);
    }

    void streamsAreIndependent()
    {
        OpcBlockState opc;
        QCOMPARE(opc.feed(1, "1"), QByteArray());
        QCOMPARE(opc.feed(2, "D"), QByteArray("D"));
        // The line ends come in the opposite order to the blocks, so a shared state would mix up
        // the results.
        opc.newline(2);
        opc.newline(1);
        QVERIFY(opc.isAccepted(1));
        QVERIFY(!opc.isAccepted(2));
    }

    void newlineFailures()
    {
        OpcBlockState opc;
        QCOMPARE(errorOf([&] { opc.newline(5); }),
                 QStringLiteral("cannot be in state S_WaitForOne and receive a newline!"));
        // The refused line end must not have created an entry for stream 5.
        QCOMPARE(errorOf([&] { opc.state(5); }), QStringLiteral("does not contain 5"));

        opc.feed(5, "1");
        opc.newline(5);
        // A second line end without a block is refused too, and the accepted state survives the
        // failure.
        QCOMPARE(errorOf([&] { opc.newline(5); }), QStringLiteral("cannot be in state S_Accept and receive a newline!"));
        QVERIFY(opc.isAccepted(5));
    }

    void removeForgetsStateAndSavedInput()
    {
        OpcBlockState opc;
        QCOMPARE(opc.feed(65535, "1"), QByteArray());
        opc.remove(65535);
        QCOMPARE(errorOf([&] { opc.state(65535); }), QStringLiteral("does not contain 65535"));
        QCOMPARE(errorOf([&] { opc.isAccepted(65535); }), QStringLiteral("does not contain 65535"));
        // A reused stream id starts afresh: the held-back "1" of the old stream is gone.
        QCOMPARE(opc.feed(65535, "D"), QByteArray("D"));
        // Had the saved "1" survived the removal, the feed above would have returned "1D".
        QCOMPARE(opc.state(65535), int(OpcBlockState::S_Data));
    }
};

QTEST_APPLESS_MAIN(TestOpcBlockState)
#include "test_opcblockstate.moc"
