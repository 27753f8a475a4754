/*
 * Tests how stream ids are handed out and taken back, and which command texts are built from them.
 * P7 has a single id, 0, while P9 counts up from 3 and turns to recycled ids after 65534. Both
 * answer 65535 when no id is left. The managers keep state between calls, so the expected ids
 * depend on the order of the calls.
 */
#include "gui/com/multistream/src/streamidmanager.h"
#include "testhelpers.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <memory>

using namespace gui::com;

class TestStreamIds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testhelpers::useTemporaryLogDirectory(); }

    void p7Ids();
    void p7Commands();
    void p9Ids();
    void p9IdsReusedOnlyWhenFreshAreGone();
    void p9IdsUniqueAcrossThreads();
    void p9Commands();
    void decorateQuery_data();
    void decorateQuery();
};

void TestStreamIds::p7Ids()
{
    StreamIdManagerP7 manager;
    QSignalSpy spy(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
    QCOMPARE(manager.newStreamId(), uint16_t(0));
    QCOMPARE(manager.newStreamId(), uint16_t(65535));
    // The P7 manager frees its one stream whatever id is passed, so 0 is available again below.
    manager.recycle(17);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(manager.newStreamId(), uint16_t(0));
    manager.recycle(0);
    // The first call frees the stream; this one finds none and logs the warning.
    manager.recycle(0);
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(0).toString().endsWith(QStringLiteral("[Warning] recycling p7 stream but none exists")));
    QCOMPARE(manager.newStreamId(), uint16_t(0));
}

void TestStreamIds::p7Commands()
{
    StreamIdManagerP7 manager;
    QCOMPARE(manager.startCommands("abc", "Q", 0), QList<QByteArray>{"cont on"});
    // The flag adds "*opc?" for P7; the P9 stop command is the same with and without it.
    QCOMPARE(manager.stopCommands("abc", 0, true), (QList<QByteArray>{"cont off", "*opc?"}));
    QCOMPARE(manager.stopCommands("abc", 0, false), QList<QByteArray>{"cont off"});
    QCOMPARE(manager.decorateQuery("x?\n", 0), QByteArray("x?\n"));
}

void TestStreamIds::p9Ids()
{
    StreamIdManagerP9 manager;
    QCOMPARE(manager.newStreamId(), uint16_t(3));
    QCOMPARE(manager.newStreamId(), uint16_t(4));
    QCOMPARE(manager.newStreamId(), uint16_t(5));
    // The returned 4 is not used while fresh ids remain, so 6 comes next.
    manager.recycle(4);
    QCOMPARE(manager.newStreamId(), uint16_t(6));
}

void TestStreamIds::p9IdsReusedOnlyWhenFreshAreGone()
{
    StreamIdManagerP9 manager;
    // Recycling 9 early must not disturb the fresh sequence; it comes back after 65534 has been
    // handed out.
    manager.recycle(9);
    for (int expected = 3; expected <= 65534; ++expected) {
        if (manager.newStreamId() != uint16_t(expected))
            QFAIL(qPrintable(QStringLiteral("fresh id %1 not handed out in order").arg(expected)));
    }
    manager.recycle(40);
    QCOMPARE(manager.newStreamId(), uint16_t(9));
    QCOMPARE(manager.newStreamId(), uint16_t(40));
    QCOMPARE(manager.newStreamId(), uint16_t(65535));
    QCOMPARE(manager.newStreamId(), uint16_t(65535));
}

// Each thread keeps the ids of its even turns and recycles the others. The 8000 requests stay
// below the 65532 fresh ids, so recycled ones are not needed.
void TestStreamIds::p9IdsUniqueAcrossThreads()
{
    StreamIdManagerP9 manager;
    constexpr int perThread = 2000;
    QList<uint16_t> got[4];
    std::unique_ptr<QThread> threads[4];
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread writes to its
        // own list, so the manager is the only object they all change.
        threads[t].reset(QThread::create([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const uint16_t id = manager.newStreamId();
                got[t].append(id);
                if (i % 2)
                    manager.recycle(id);
            }
        }));
        threads[t]->start();
    }
    QSet<uint16_t> held;
    for (int t = 0; t < 4; ++t) {
        // The list of a thread may be read only after that thread has ended.
        QVERIFY(threads[t]->wait(10000));
        for (int i = 0; i < perThread; i += 2)
            held.insert(got[t].at(i));
    }
    // Ids kept by the threads were never handed out twice.
    QCOMPARE(held.size(), 4 * perThread / 2);
}

void TestStreamIds::p9Commands()
{
    StreamIdManagerP9 manager;
    // The stream number is part of the name, so "abc" on streams 3 and 5 gives abcP3P and abcP5P.
    QCOMPARE(manager.startCommands("abc", "Q", 5), (QList<QByteArray>{"actnam abcP5P", "actstr 5", "cont abcP5P on Q"}));
    QCOMPARE(manager.stopCommands("abc", 5, true), QList<QByteArray>{"cont abcP5P off"});
    QCOMPARE(manager.stopCommands("abc", 5, false), QList<QByteArray>{"cont abcP5P off"});
    QCOMPARE(StreamIdManagerP9::streamName("abc", 3), QByteArray("abcP3P"));
}

void TestStreamIds::decorateQuery_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QByteArray>("decorated");
    QTest::newRow("plain") << QByteArray("x?") << 7 << QByteArray("x? @> 7");
    QTest::newRow("line feed stays last") << QByteArray("x?\n") << 7 << QByteArray("x? @> 7\n");
    // The suffix goes before the final line feed, and the earlier one stays part of the request.
    QTest::newRow("only the last line feed") << QByteArray("a\n\n") << 65534 << QByteArray("a\n @> 65534\n");
    QTest::newRow("empty") << QByteArray() << 3 << QByteArray(" @> 3");
}

void TestStreamIds::decorateQuery()
{
    QFETCH(QByteArray, request);
    QFETCH(int, stream);
    QFETCH(QByteArray, decorated);
    StreamIdManagerP9 manager;
    QCOMPARE(manager.decorateQuery(request, uint16_t(stream)), decorated);
}

QTEST_GUILESS_MAIN(TestStreamIds)
#include "test_streamids.moc"
