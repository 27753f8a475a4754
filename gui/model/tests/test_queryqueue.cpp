/*
 * Exercises a per-stream queue of queries in which the head has been sent and waits for its OPC,
 * while the others wait behind it. Queries are written as short tokens, turned into objects for
 * the queue and back into text for comparison. Tables check which new queries are kept, dropped or
 * cancel one another, and further tests follow dequeuing, removal, discarding and failures. Copy,
 * stop and single-line OPC queries wait, so only they can open an entry.
 */
#include "gui/model/src/queryqueue.h"

#include "gui/common/tests/errorcheck.h"

#include <QtTest>

using gui::model::Query;
using gui::model::QueryQueue;
using testsupport::errorOf;

namespace {

// Tokens: R read, M command, C:<lines> copy (lines joined by '+'), S start, P stop,
// O single-line OPC, X an unknown kind.
Query makeQuery(const QString& token)
{
    Query query;
    const QChar kind = token.at(0);
    if (kind == QLatin1Char('R'))
        query.type = Query::Read;
    else if (kind == QLatin1Char('M'))
        query.type = Query::Command;
    else if (kind == QLatin1Char('C'))
        query.type = Query::Copy;
    else if (kind == QLatin1Char('S'))
        query.type = Query::StartFetching;
    else if (kind == QLatin1Char('P'))
        query.type = Query::StopFetching;
    else if (kind == QLatin1Char('O'))
        query.type = Query::SingleLineOpc;
    else
        query.type = 9;
    // The text after "C:" is split at each '+', so "C:A+B" gives a copy with the two lines A and
    // B.
    if (kind == QLatin1Char('C')) {
        for (const QString& line : token.mid(2).split(QLatin1Char('+')))
            query.lines.append(line.toLatin1());
    } else {
        // Other kinds get their own token as their one line, so two queries of the same kind are
        // equal in content.
        query.lines.append(token.toLatin1());
    }
    return query;
}

QString tokenOf(const Query& query)
{
    // Indexed by the type's number, so the letters must follow the order of the enum and the type
    // must lie between 0 and 5. An unknown kind from makeQuery() has to be dropped by the queue
    // before it gets here.
    static const char* const kinds = "RMCSPO";
    QString token(QLatin1Char(kinds[query.type]));
    if (query.type == Query::Copy) {
        QStringList lines;
        for (const QByteArray& line : query.lines)
            lines.append(QString::fromLatin1(line));
        token += QLatin1Char(':') + lines.join(QLatin1Char('+'));
    }
    return token;
}

QString tokensOf(const QList<Query>& queries)
{
    QStringList tokens;
    for (const Query& query : queries)
        tokens.append(tokenOf(query));
    return tokens.join(QLatin1Char(' '));
}

// "head|queued ..." by draining the queue; "" for a stream without an entry.
QString drain(QueryQueue& queue, uint16_t stream)
{
    if (queue.isEmpty(stream))
        return QString();
    // Read the head before draining, because the first dequeue removes it without returning it.
    const QString head = tokenOf(queue.head(stream));
    // Each call returns the queries up to the next waiting one, which then becomes the head. Since
    // that query is part of the returned list, collecting the lists gives every queued query once
    // and in order.
    QList<Query> behind;
    while (!queue.isEmpty(stream))
        behind += queue.dequeue(stream);
    return head + QLatin1Char('|') + tokensOf(behind);
}

} // namespace

class TestQueryQueue : public QObject
{
    Q_OBJECT

private slots:
    void enqueue_data()
    {
        QTest::addColumn<QStringList>("issued");
        QTest::addColumn<QString>("expected");

        // An idle stream has nothing to wait for, so a query that needs no OPC leaves no entry
        // behind.
        QTest::newRow("read on idle stream") << QStringList{"R"} << "";
        QTest::newRow("command on idle stream") << QStringList{"M"} << "";
        QTest::newRow("start on idle stream") << QStringList{"S"} << "";
        // A waiting query becomes the head even on an idle stream, so that later queries line up
        // behind it.
        QTest::newRow("copy opens entry") << QStringList{"C:A"} << "C:A|";
        QTest::newRow("stop opens entry") << QStringList{"P"} << "P|";
        QTest::newRow("single-line opc opens entry") << QStringList{"O"} << "O|";
        QTest::newRow("non-waiting kinds appended") << QStringList{"C:A", "R", "M", "O"} << "C:A|R M O";
        QTest::newRow("unknown kind dropped") << QStringList{"C:A", "X"} << "C:A|";

        QTest::newRow("copy equal to head dropped") << QStringList{"C:A", "C:A"} << "C:A|";
        // The third query equals the head, but the nearest copy before it is C:B, so it is kept.
        QTest::newRow("copy compared with nearest copy only") << QStringList{"C:A", "C:B", "C:A"} << "C:A|C:B C:A";
        // The search for the nearest copy passes over the read and finds C:B, which is equal.
        QTest::newRow("equal copy behind read dropped") << QStringList{"C:A", "C:B", "R", "C:B"} << "C:A|C:B R";
        // A shared first line is not enough: copies must agree in the number of lines as well.
        QTest::newRow("copy with more lines appended") << QStringList{"C:A", "C:A+B"} << "C:A|C:A+B";
        QTest::newRow("copy with fewer lines appended") << QStringList{"C:A+B", "C:A"} << "C:A+B|C:A";

        // The stop is taken out and the start is queued in its place.
        QTest::newRow("start cancels queued stop") << QStringList{"C:A", "P", "S"} << "C:A|S";
        // The start goes to the end of the queue, behind the read, not to the place of the removed
        // stop.
        QTest::newRow("start cancels stop across read") << QStringList{"C:A", "P", "R", "S"} << "C:A|R S";
        QTest::newRow("second start dropped") << QStringList{"C:A", "S", "S"} << "C:A|S";
        // Neither has been sent, so the pair cancels out: the start is removed and the stop is not
        // queued.
        QTest::newRow("stop cancels queued start") << QStringList{"C:A", "S", "P"} << "C:A|";
        QTest::newRow("stop cancels start, keeps read") << QStringList{"C:A", "S", "R", "P"} << "C:A|R";
        // The head is already under way and cannot be cancelled, so the start has to follow it.
        QTest::newRow("start behind stop at head") << QStringList{"P", "S"} << "P|S";

        // The start went out before the copy: the stop must still be sent at the copy's OPC.
        QTest::newRow("stop without queued start kept") << QStringList{"C:A", "P"} << "C:A|P";
        QTest::newRow("stop behind stop at head kept") << QStringList{"P", "P"} << "P|P";
        // The start first replaces the stop, then the second stop removes that start, which leaves
        // nothing behind the copy.
        QTest::newRow("stop cancels start that cancelled a stop") << QStringList{"C:A", "P", "S", "P"} << "C:A|";
        QTest::newRow("stop behind read kept") << QStringList{"O", "R", "P"} << "O|R P";
    }

    void enqueue()
    {
        QFETCH(QStringList, issued);
        QFETCH(QString, expected);
        QueryQueue queue;
        for (const QString& token : issued)
            queue.enqueue(3, makeQuery(token));
        // Work on stream 3 must not open an entry for another stream.
        QVERIFY(queue.isEmpty(4));
        QCOMPARE(drain(queue, 3), expected);
        QVERIFY(queue.isEmpty(3));
    }

    void streamingStopsAfterPendingCopy()
    {
        // Streaming runs (its start was sent), a copy waits for its OPC, the model stops.
        QueryQueue queue;
        queue.enqueue(1, makeQuery("S"));
        // The start leaves no trace in the queue, so the stop issued later finds no queued start
        // to cancel.
        QVERIFY(queue.isEmpty(1));
        queue.enqueue(1, makeQuery("C:A"));
        queue.enqueue(1, makeQuery("P"));
        const QList<Query> sent = queue.dequeue(1);
        QCOMPARE(tokensOf(sent), QStringLiteral("P"));
        QVERIFY(!queue.isEmpty(1));
        // The stop has been handed out for sending and is now the head, because it waits for an
        // OPC of its own.
        QCOMPARE(queue.head(1).type, int(Query::StopFetching));
        // Nothing stands behind the stop, so its own OPC returns an empty list and closes the
        // entry.
        QVERIFY(queue.dequeue(1).isEmpty());
        QVERIFY(queue.isEmpty(1));
    }

    void dequeueSendsUpToNextOpcWait()
    {
        QueryQueue queue;
        for (const char* token : {"C:A", "R", "M", "C:B", "R"})
            queue.enqueue(2, makeQuery(QLatin1String(token)));
        // The batch ends with C:B, since nothing after it may be sent before its OPC arrives.
        QCOMPARE(tokensOf(queue.dequeue(2)), QStringLiteral("R M C:B"));
        QCOMPARE(tokenOf(queue.head(2)), QStringLiteral("C:B"));
        QCOMPARE(tokensOf(queue.dequeue(2)), QStringLiteral("R"));
        QVERIFY(queue.isEmpty(2));
    }

    void dequeueLoneHeadClosesEntry()
    {
        QueryQueue queue;
        queue.enqueue(0, makeQuery("O"));
        QVERIFY(queue.dequeue(0).isEmpty());
        QVERIFY(queue.isEmpty(0));
    }

    void streamsAreIndependent()
    {
        QueryQueue queue;
        queue.enqueue(1, makeQuery("C:A"));
        queue.enqueue(2, makeQuery("R"));
        queue.enqueue(1, makeQuery("R"));
        // The read went to an idle stream; the waiting copy on stream 1 must not hold it back.
        QVERIFY(queue.isEmpty(2));
        QCOMPARE(drain(queue, 1), QStringLiteral("C:A|R"));
    }

    void headCarriesModelAndDiscardFlag()
    {
        QueryQueue queue;
        Query copy = makeQuery("C:A");
        // A made-up address that is only compared for identity; it must not be dereferenced.
        auto* model = reinterpret_cast<gui::model::IModel*>(0x1000);
        copy.model = model;
        queue.enqueue(5, copy);
        QCOMPARE(queue.head(5).model, model);
        QVERIFY(!queue.head(5).discardReplies);
        // The head is handed out by reference, so the flag set here is seen by the next call.
        queue.head(5).discardReplies = true;
        QVERIFY(queue.head(5).discardReplies);
    }

    void failures()
    {
        QueryQueue queue;
        QCOMPARE(errorOf([&] { queue.dequeue(65535); }),
                 QStringLiteral("dequeuing the query (for stream 65535) requires a non-empty queue"));
        QVERIFY(!errorOf([&] { queue.head(4); }).isNull());
        // The failed access must not leave an empty entry for stream 4.
        QVERIFY(queue.isEmpty(4));

        queue.enqueue(4, makeQuery("C:A"));
        queue.enqueue(4, makeQuery("R"));
        // Writing through the reference forces a state that enqueue() itself does not produce: a
        // head that waits for no OPC.
        queue.head(4).type = Query::StartFetching;
        QCOMPARE(errorOf([&] { queue.enqueue(4, makeQuery("M")); }),
                 QStringLiteral("type '3' queries don't OPC-wait. Why are they at the head!?"));
        queue.head(4).type = Query::Copy;
        // The refused command was not added, and the entry works again once the head's type is
        // restored.
        QCOMPARE(drain(queue, 4), QStringLiteral("C:A|R"));
    }

    void removePendingStart()
    {
        QueryQueue queue;
        QVERIFY(!queue.removePendingStart(1));
        queue.enqueue(1, makeQuery("P"));
        QVERIFY(!queue.removePendingStart(1)); // the head is never removed
        queue.enqueue(1, makeQuery("S"));
        queue.enqueue(1, makeQuery("R"));
        QVERIFY(queue.removePendingStart(1));
        QVERIFY(!queue.removePendingStart(1));
        // Only the start is gone; the read queued after it keeps its place.
        QCOMPARE(drain(queue, 1), QStringLiteral("P|R"));
    }

    void discardQueued()
    {
        QueryQueue queue;
        // A stream without an entry is accepted silently, and none is created for it.
        queue.discardQueued(1);
        QVERIFY(queue.isEmpty(1));

        for (const char* token : {"C:A", "R", "M", "C:B", "O"})
            queue.enqueue(1, makeQuery(QLatin1String(token)));
        // The head stays because it is already under way, but its replies are marked for
        // discarding. Of the queue behind it the read and the copy go, while the command and the
        // single-line OPC remain.
        queue.discardQueued(1);
        QVERIFY(queue.head(1).discardReplies);
        QCOMPARE(tokenOf(queue.head(1)), QStringLiteral("C:A"));
        const QList<Query> rest = queue.dequeue(1);
        // Both come in one batch, since the removed C:B no longer splits the queue.
        QCOMPARE(tokensOf(rest), QStringLiteral("M O"));
        for (const Query& query : rest)
            QVERIFY(query.discardReplies);
    }

    void opcWaitingKinds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("waits");
        QTest::newRow("Read") << int(Query::Read) << false;
        QTest::newRow("Command") << int(Query::Command) << false;
        QTest::newRow("Copy") << int(Query::Copy) << true;
        QTest::newRow("StartFetching") << int(Query::StartFetching) << false;
        QTest::newRow("StopFetching") << int(Query::StopFetching) << true;
        QTest::newRow("SingleLineOpc") << int(Query::SingleLineOpc) << true;
        // Numbers outside the enum must give false, so an unknown type does not count as one that
        // waits.
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("beyond") << 37 << false;
    }
    void opcWaitingKinds()
    {
        QFETCH(int, type);
        QFETCH(bool, waits);
        QCOMPARE(Query::waitsForOpc(type), waits);
    }
};

QTEST_APPLESS_MAIN(TestQueryQueue)
#include "test_queryqueue.moc"
