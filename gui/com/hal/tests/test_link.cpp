/*
 * Drives the timed reads and writes, the flushing and the disconnect logic of IComHAL without a
 * device, and the TimeoutThread on its own. ScriptedLink overrides the primitives that the base
 * class builds on, so a test sets its public fields, calls a timed overload and then checks the
 * count, the bytes, the elapsed time and the journal. Fields are scripted after connect(), except
 * where the open itself has to fail. The journal is declared before the link because the link's
 * destructor disconnects and may still append to it; some tests therefore put the fields back
 * before they end.
 */
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/icomhal.h"
#include "gui/com/hal/src/timeoutthread.h"
#include "gui/common/src/logger.h"
#include "gui/common/tests/errorcheck.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace gui::com;

namespace {

// A link whose primitives are scripted by the test and recorded in a journal that outlives it.
class ScriptedLink : public IComHAL
{
public:
    explicit ScriptedLink(QStringList* journal) : m_journal(journal) {}
    // Disconnecting has to happen in this class: once the base destructor runs, virtual calls no
    // longer reach the overrides below.
    ~ScriptedLink() override { disconnectQuietly(); }

    using IComHAL::read;
    using IComHAL::write;

    // Leaves the input alone, so it is the reading during a disconnect that empties it, not this
    // call.
    bool clearDevice() override
    {
        m_journal->append(QStringLiteral("clear"));
        return true;
    }
    // A refused attempt is journalled too; the parameters are ignored, so no port is touched.
    bool open(const IConnectionParameters&) override
    {
        m_journal->append(QStringLiteral("open"));
        return openResult;
    }
    bool close() override
    {
        m_journal->append(QStringLiteral("close"));
        return closeResult;
    }
    // The script is checked in a fixed order: failure, then readCount, then endless, then input.
    // It returns at once, with 0 when nothing is there, so waiting up to a limit is left to the
    // caller.
    int read(char* data, int maxSize) override
    {
        ++readCalls;
        if (failReads)
            THROW_ERROR("read failed");
        // The data is not touched here, so a test can report more bytes than maxSize without
        // anything being written past the buffer.
        if (readCount)
            return readCount(maxSize);
        if (endless) {
            std::fill(data, data + maxSize, 'x');
            return maxSize;
        }
        // The smallest of free room, waiting input and chunk wins: 11 waiting bytes with room for
        // 11 and a chunk of 2 give 2 bytes.
        const int n = std::min<int>({maxSize, int(input.size()), readChunk});
        std::copy(input.constData(), input.constData() + n, data);
        input.remove(0, n);
        return n;
    }
    int write(const char* data, int size) override
    {
        if (writeCount)
            return writeCount(size);
        // A chunk of 0 plays a stalled device: nothing is taken and 0 is returned.
        const int n = std::min(size, writeChunk);
        output.append(data, n);
        // The number of unread input bytes is recorded with the text, which lets a test prove that
        // the input was drained before the write. Writes of 0 bytes stay out of the journal.
        if (n > 0)
            m_journal->append(QStringLiteral("write ") + QString::fromLatin1(data, n)
                              + QStringLiteral(" pending ") + QString::number(input.size()));
        return n;
    }

    bool openResult = true;
    bool closeResult = true;
    bool endless = false;
    bool failReads = false;
    // 1048576 bytes, above the 10000 of the largest scripted input, so the chunk does not limit
    // until a test lowers it.
    int readChunk = 1 << 20;
    int writeChunk = 1 << 20;
    // While empty, the normal path runs; once set, it replaces that path and gets the requested
    // size.
    std::function<int(int)> readCount;
    std::function<int(int)> writeCount;
    QByteArray input;
    QByteArray output;
    // Counts a call before it can throw, so failed reads are included.
    int readCalls = 0;

private:
    QStringList* m_journal;
};

ConnectionParametersRS232 serialParameters()
{
    ConnectionParametersRS232 parameters;
    parameters.setInterface(QStringLiteral("ttyS7"));
    parameters.setBaudrate(9600);
    return parameters;
}

} // namespace

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void neverConnected();
    void failedConnect();
    void connectKeepsOwnCopy();
    void timedRead_data();
    void timedRead();
    void timedWrite_data();
    void timedWrite();
    void primitiveCountsAreClamped_data();
    void primitiveCountsAreClamped();
    void readUntil_data();
    void readUntil();
    void readUntilWithoutLimit();
    void flushQuietLink();
    void drainEndsWhileInstrumentKeepsSending();
    void disconnectSequence();
    void failedCloseKeepsLinkOpen();
    void primitiveErrorPassesThrough();
    void destructorDisconnects();
    void timeoutThread();

private:
    QTemporaryDir m_logDir;
};

void TestLink::initTestCase()
{
    gui::common::Logger::setLogDirectory(m_logDir.path());
}

// An unopened link disconnects successfully without calling a primitive. The inner scope ends the
// link first, so the journal check covers its destructor as well.
void TestLink::neverConnected()
{
    QStringList journal;
    {
        ScriptedLink link(&journal);
        QVERIFY(!link.isOpen());
        QVERIFY(link.disconnect());
    }
    QVERIFY(journal.isEmpty());
}

void TestLink::failedConnect()
{
    QStringList journal;
    ScriptedLink link(&journal);
    link.openResult = false;
    QVERIFY(!link.connect(serialParameters()));
    QVERIFY(!link.isOpen());
    QVERIFY_ERROR_MESSAGE(link.parameters(), QStringLiteral("no device connected, cannot get parameters"));

    // The buffer may stay uninitialised because these calls must throw before they reach a
    // primitive, which the readCalls check confirms for the reads.
    char buffer[4];
    QVERIFY_ERROR_MESSAGE(link.read(buffer, 4u, 0), QStringLiteral("Cannot read from device not opened"));
    QVERIFY_ERROR_MESSAGE(link.write(buffer, 4u, 0), QStringLiteral("Cannot write to device not opened"));
    QByteArray array(4, '\0');
    QVERIFY_ERROR_MESSAGE(link.read(array, 100), QStringLiteral("Cannot read from device not opened"));
    QVERIFY_ERROR_MESSAGE(link.readUntil(array, 100, '\n'), QStringLiteral("Cannot read from device not opened"));
    QCOMPARE(link.readCalls, 0);
}

void TestLink::connectKeepsOwnCopy()
{
    QStringList journal;
    ScriptedLink link(&journal);
    ConnectionParametersRS232 parameters = serialParameters();
    QVERIFY(link.connect(parameters));
    QVERIFY(link.isOpen());
    // The link must hold its own object: changing the caller's baud rate to 19200 afterwards still
    // leaves 9600 in the link's description.
    QVERIFY(&link.parameters() != &parameters);
    QVERIFY(link.parameters().equals(parameters));
    parameters.setBaudrate(19200);
    QCOMPARE(link.parameters().describe(), QStringLiteral("RS232 connection, ttyS7, 9600 baud, No flow control"));
}

// waitsForLimit marks rows where too little data arrives, so the read has to last the full time.
// In "pieces", 11 bytes in chunks of 2 take six calls. With a limit of 0 a single call is made, so
// "hello" with a chunk of 2 yields "he".
void TestLink::timedRead_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("waitsForLimit");

    QTest::newRow("all there") << QByteArray("hello world") << 1000 << 5 << 2000 << QByteArray("hello") << false;
    QTest::newRow("pieces") << QByteArray("hello world") << 2 << 11 << 2000 << QByteArray("hello world") << false;
    QTest::newRow("short") << QByteArray("abc") << 1000 << 10 << 150 << QByteArray("abc") << true;
    QTest::newRow("silent") << QByteArray() << 1000 << 10 << 150 << QByteArray() << true;
    QTest::newRow("no limit, one call") << QByteArray("hello") << 2 << 5 << 0 << QByteArray("he") << false;
    QTest::newRow("no limit, nothing") << QByteArray() << 2 << 5 << 0 << QByteArray() << false;
}

void TestLink::timedRead()
{
    QFETCH(QByteArray, input);
    QFETCH(int, chunk);
    QFETCH(int, size);
    QFETCH(int, timeoutMs);
    QFETCH(QByteArray, expected);
    QFETCH(bool, waitsForLimit);

    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.input = input;
    link.readChunk = chunk;
    QByteArray buffer(size, '-');
    QElapsedTimer timer;
    timer.start();
    const int count = link.read(buffer, timeoutMs);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(count, expected.size());
    // The array keeps its size even after a short read, so a caller must go by the returned count.
    QCOMPARE(buffer.size(), size);
    QCOMPARE(buffer.left(count), expected);
    // The 5 ms allow for timer rounding. The upper bound of 1000 lies below the 2000 ms limit of
    // the rows that fill the buffer, so it shows that they return early.
    if (waitsForLimit)
        QVERIFY2(elapsed >= timeoutMs - 5, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    if (timeoutMs == 0)
        QCOMPARE(link.readCalls, 1);
}

// Ten bytes in pieces of 3 take four calls: 3, 3, 3 and 1. The stalled row gives up after 100 ms
// and reports 0.
void TestLink::timedWrite_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("expected");

    QTest::newRow("at once") << 1000 << 1000 << 10;
    QTest::newRow("in pieces") << 3 << 1000 << 10;
    QTest::newRow("stalled") << 0 << 100 << 0;
    QTest::newRow("no limit, one call") << 4 << 0 << 4;
}

void TestLink::timedWrite()
{
    QFETCH(int, chunk);
    QFETCH(int, timeoutMs);
    QFETCH(int, expected);

    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.writeChunk = chunk;
    const QByteArray data("0123456789");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(link.write(data, timeoutMs), expected);
    QCOMPARE(link.output, data.left(expected));
    QVERIFY(timer.elapsed() < 1000);
    // The destructor still sends its closing line, which a chunk of 0 would hold up.
    link.writeChunk = 1 << 20;
}

void TestLink::primitiveCountsAreClamped_data()
{
    QTest::addColumn<int>("excess");
    QTest::newRow("too many") << 100;
    QTest::newRow("negative") << -1000;
}

// Counts reported by a primitive are forced into the range from 0 to the requested size: 8 + 100
// becomes 8, and -1000 becomes 0. This must hold with and without a time limit.
void TestLink::primitiveCountsAreClamped()
{
    QFETCH(int, excess);
    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.readCount = [excess](int maxSize) { return excess > 0 ? maxSize + excess : excess; };
    link.writeCount = link.readCount;
    const int expected = excess > 0 ? 8 : 0;

    char buffer[8];
    QCOMPARE(link.read(buffer, 8u, 0), unsigned(expected));
    QCOMPARE(link.read(buffer, 8u, 50), unsigned(expected));
    QCOMPARE(link.write(buffer, 8u, 0), unsigned(expected));
    QCOMPARE(link.write(buffer, 8u, 50), unsigned(expected));
    // Without this, the disconnect in the destructor would work with the false counts.
    link.readCount = nullptr;
    link.writeCount = nullptr;
}

// The expected count includes the terminator, so 12 characters and a newline give 13. It is 0 when
// no terminator was found, yet the bytes taken from the link are still in the buffer, as "stored"
// shows. "left" proves that nothing behind the terminator is consumed.
void TestLink::readUntil_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("line") << QByteArray("TARVO,P9,1,2\nnext") << 64 << 13 << QByteArray("TARVO,P9,1,2\n")
                          << QByteArray("next");
    QTest::newRow("terminator fills buffer") << QByteArray("abc\n") << 4 << 4 << QByteArray("abc\n") << QByteArray();
    QTest::newRow("full without terminator") << QByteArray("abcdef") << 4 << 0 << QByteArray("abcd")
                                             << QByteArray("ef");
    QTest::newRow("time up") << QByteArray("abc") << 10 << 0 << QByteArray("abc") << QByteArray();
    QTest::newRow("empty buffer") << QByteArray("abc\n") << 0 << 0 << QByteArray() << QByteArray("abc\n");
}

void TestLink::readUntil()
{
    QFETCH(QByteArray, input);
    QFETCH(int, capacity);
    QFETCH(int, expected);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, left);

    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.input = input;
    QByteArray buffer(capacity, '\0');
    QCOMPARE(link.readUntil(buffer, 100, '\n'), expected);
    QCOMPARE(buffer.size(), capacity);
    // Compared by the length of the stored bytes, since the count is 0 in the rows without a
    // terminator.
    QCOMPARE(buffer.left(stored.size()), stored);
    QCOMPARE(link.input, left);
}

// A limit of 0 still works through the input that is already there. "partial" fits the 8 bytes, so
// it is consumed in full although the result is 0.
void TestLink::readUntilWithoutLimit()
{
    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.input = "ok\n";
    QByteArray buffer(8, '\0');
    QCOMPARE(link.readUntil(buffer, 0, '\n'), 3);
    link.input = "partial";
    QCOMPARE(link.readUntil(buffer, 0, '\n'), 0);
    QVERIFY(link.input.isEmpty());
}

void TestLink::flushQuietLink()
{
    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.input = QByteArray(10000, 'j');
    link.readChunk = 700;
    QElapsedTimer timer;
    timer.start();
    link.flushInput();
    QVERIFY(link.input.isEmpty());
    // The lower bound shows that the flush keeps listening for a while after the 10000 bytes are
    // gone, instead of stopping at the first empty read.
    QVERIFY2(timer.elapsed() >= 95 && timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
}

// Waiting for silence would not end here because the scripted input has no end. The disconnect
// must give up draining in time and still close the link.
void TestLink::drainEndsWhileInstrumentKeepsSending()
{
    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.endless = true;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(link.disconnect());
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!link.isOpen());
    QCOMPARE(journal.last(), QStringLiteral("close"));
}

void TestLink::disconnectSequence()
{
    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.input = "stale reply\n";
    // Drops the "open" entry so that the comparison starts with the disconnect.
    journal.clear();
    QVERIFY(link.disconnect());
    // The order matters: clear, drain, send, close. The pending count of 0 shows that the 12 stale
    // bytes were read before the line was sent.
    QCOMPARE(journal, QStringList({"clear", "write gtl\n pending 0", "close"}));
    QVERIFY(!link.isOpen());
    QVERIFY_ERROR_MESSAGE(link.parameters(), QStringLiteral("no device connected, cannot get parameters"));

    // A link can be connected again after it was closed.
    QVERIFY(link.connect(serialParameters()));
    QVERIFY(link.isOpen());
}

// After a failed close the link stays open with its parameters, so the disconnect can be tried
// again.
void TestLink::failedCloseKeepsLinkOpen()
{
    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.closeResult = false;
    QVERIFY(!link.disconnect());
    QVERIFY(link.isOpen());
    QVERIFY(link.parameters().equals(serialParameters()));
    link.closeResult = true;
}

void TestLink::primitiveErrorPassesThrough()
{
    QStringList journal;
    ScriptedLink link(&journal);
    QVERIFY(link.connect(serialParameters()));
    link.failReads = true;
    QByteArray buffer(4, '\0');
    QVERIFY_ERROR_MESSAGE(link.read(buffer, 5000), QStringLiteral("read failed"));
    QVERIFY_ERROR_MESSAGE(link.readUntil(buffer, 5000, '\n'), QStringLiteral("read failed"));
    // The error comes up while draining, before close() is reached, so the link still counts as
    // open.
    QVERIFY_ERROR_MESSAGE(link.disconnect(), QStringLiteral("read failed"));
    QVERIFY(link.isOpen());
    link.failReads = false;
}

void TestLink::destructorDisconnects()
{
    QStringList journal;
    {
        ScriptedLink link(&journal);
        QVERIFY(link.connect(serialParameters()));
    }
    QCOMPARE(journal.last(), QStringLiteral("close"));
    QVERIFY(journal.contains(QStringLiteral("write gtl\n pending 0")));

    // A failing primitive during destruction is logged, not thrown out of the destructor.
    journal.clear();
    {
        ScriptedLink link(&journal);
        QVERIFY(link.connect(serialParameters()));
        link.failReads = true;
    }
    // The failing read comes right after the clear, so neither the closing line nor "close" is
    // journalled.
    QCOMPARE(journal, QStringList({"open", "clear"}));
}

void TestLink::timeoutThread()
{
    std::atomic<bool> flag{true};
    {
        TimeoutThread thread(60000, &flag);
        // The constructor lowers the flag, which was set to true above.
        QVERIFY(!flag.load());
        // A finish() before start() must not be lost: the thread ends at once instead of after 60
        // seconds, and it still raises the flag.
        thread.finish();
        QElapsedTimer timer;
        timer.start();
        thread.start();
        QVERIFY(thread.wait(60000));
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(flag.load());
    }
    {
        TimeoutThread thread(50, &flag);
        thread.start();
        QTRY_VERIFY_WITH_TIMEOUT(flag.load(), 60000);
        // The thread must have ended before its object leaves the scope, because destroying a
        // running QThread aborts the program.
        QVERIFY(thread.wait(60000));
    }
}

QTEST_GUILESS_MAIN(TestLink)
#include "test_link.moc"
