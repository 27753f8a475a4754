/*
 * Checks the GPIB link and the driver binding against the fake driver, by their results and by the
 * exact calls in its journal. The order of the tests matters: the first runs with a library path
 * that does not exist and then sets the usable one, and the second makes the first successful load
 * from eight threads. Before each test init() leaves one echoing listener at address 7 and an
 * empty journal, so the expected journals hold that test's calls alone.
 */
#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/com/hal/src/gpibcomhal.h"
#include "gui/com/hal/src/ni488.h"
#include "gui/com/hal/tests/fakegpib.h"
#include "gui/common/src/logger.h"

#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <vector>


using namespace gui::com;

namespace {

ConnectionParametersGPIB gpibParameters(int board, int address)
{
    ConnectionParametersGPIB parameters;
    parameters.setBoard(board);
    parameters.setPrimaryAddress(address);
    return parameters;
}

} // namespace

class TestGpib : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Runs first: the binding has not found a library yet.
    void missingLibrary();
    // Must follow missingLibrary(), while the library is still not loaded.
    void concurrentFirstUse();
    void invalidBoardCallsNothing();
    void openWriteReadClose();
    void noListenerReleasesDevice();
    void failedIbdev();
    void listenerDetection();
    void countsAreClamped_data();
    void countsAreClamped();

private:
    // Takes the logs, and as a fresh directory also ensures that the library name set in
    // initTestCase() does not exist.
    QTemporaryDir m_logDir;
};

void TestGpib::initTestCase()
{
    gui::common::Logger::setLogDirectory(m_logDir.path());
    qputenv("QVN_GPIB_LIBRARY", QByteArray(m_logDir.filePath("libqvn-no-such-gpib.so").toLocal8Bit()));
}

void TestGpib::init()
{
    fake_reset(7);
}

void TestGpib::missingLibrary()
{
    GPIBComHAL link;
    QVERIFY(!link.connect(gpibParameters(0, 7)));
    QVERIFY(!link.isOpen());
    // Without a library the binding itself supplies the results: ERR, error 0 and a count that is
    // not 0.
    QCOMPARE(ni488::ibsta(), ni488::ERR);
    QCOMPARE(ni488::iberr(), 0);
    QVERIFY(ni488::ibcnt() != 0);
    QCOMPARE(ni488::ibcntl(), long(ni488::ibcnt()));
    QCOMPARE(ni488::ThreadIbcnt(), ni488::missingThreadValue);
    QCOMPARE(ni488::ibrsc(0, 1), ni488::ERR);
    QVERIFY(!ni488::isLoaded());
    QVERIFY(fakeGpibJournal().isEmpty());

    // The load is tried again on the next call.
    qputenv("QVN_GPIB_LIBRARY", FAKE_GPIB_LIBRARY);
}

void TestGpib::concurrentFirstUse()
{
    // Starts at -2, so a thread that stored nothing fails the comparison below.
    std::vector<int> descriptors(8, -2);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is not resized, so no lock is needed.
    for (size_t i = 0; i < descriptors.size(); ++i)
        threads.emplace_back([&descriptors, i] { descriptors[i] = ni488::ibdev(0, 3, 0, 9, 1, 0); });
    // Joined before the first check: a failing QVERIFY returns at once, and destroying a running
    // std::thread ends the process.
    for (auto& thread : threads)
        thread.join();
    QVERIFY(ni488::isLoaded());
    // 16 + address 3; the repeated opens share one descriptor.
    for (int descriptor : descriptors)
        QCOMPARE(descriptor, 19);
}

void TestGpib::invalidBoardCallsNothing()
{
    GPIBComHAL link;
    QVERIFY(!link.open(gpibParameters(-1, 7)));
    QVERIFY(!link.open(ConnectionParametersUnix()));
    QVERIFY(!link.clearDevice());
    QVERIFY(link.close());
    QVERIFY(fakeGpibJournal().isEmpty());
}

void TestGpib::openWriteReadClose()
{
    GPIBComHAL link;
    QVERIFY(link.connect(gpibParameters(0, 7)));
    QVERIFY(link.isOpen());
    // Descriptor 23 is 16 + 7. The device clear comes last, after ibln has found the listener.
    QCOMPARE(fakeGpibJournal(), QStringLiteral("ibdev(0,7,0,9,1,0);ibrsc(0,1);ibsic(0);ibln(0,7,0);ibclr(23);"));

    // The listener echoes, so even this query comes back as text: 6 bytes written, 11 to read.
    QCOMPARE(link.write(QByteArray("*idn?\n"), 1000), 6);
    QByteArray line(64, '\0');
    const int count = link.readUntil(line, 1000, '\n');
    QCOMPARE(line.left(count), QByteArray("echo:*idn?\n"));

    // The bus time-out with nothing to read gives 0.
    char byte;
    QCOMPARE(link.read(&byte, 1), 0);
    QCOMPARE(ni488::ibsta() & ni488::ERR, ni488::ERR);

    // Empties the journal but keeps the device open, so the next check sees only the write and the
    // disconnect.
    fake_reset(7);
    // Leaves "echo:junk" unread, for the disconnect to deal with.
    QVERIFY(link.write(QByteArray("junk"), 0) == 4);
    QVERIFY(link.disconnect());
    QVERIFY(!link.isOpen());
    // Device clear, the pending echo drained, go-to-local, then the device released.
    QCOMPARE(fakeGpibJournal(), QStringLiteral("ibwrt(23,junk);ibclr(23);ibwrt(23,gtl\n);ibloc(23);ibonl(23,0);"));
    QVERIFY(!link.clearDevice());
}

void TestGpib::noListenerReleasesDevice()
{
    GPIBComHAL link;
    QVERIFY(!link.connect(gpibParameters(0, 5)));
    // Descriptor 21 is 16 + 5. The device is released without a device clear, as nobody listens
    // there.
    QCOMPARE(fakeGpibJournal(),
             QStringLiteral("ibdev(0,5,0,9,1,0);ibrsc(0,1);ibsic(0);ibln(0,5,0);ibloc(21);ibonl(21,0);"));
    QVERIFY(!link.clearDevice());
    // With the journal emptied, a second release by close() would show.
    fake_reset(7);
    QVERIFY(link.close());
    QVERIFY(fakeGpibJournal().isEmpty());
}

void TestGpib::failedIbdev()
{
    GPIBComHAL link;
    QVERIFY(!link.connect(gpibParameters(1, 7)));
    QCOMPARE(fakeGpibJournal(), QStringLiteral("ibdev(1,7,0,9,1,0);"));
    QVERIFY(!link.clearDevice());
    // The fake answers -2 here: any negative descriptor is none, so nothing is released.
    QVERIFY(link.close());
    QCOMPARE(fakeGpibJournal(), QStringLiteral("ibdev(1,7,0,9,1,0);"));
}

void TestGpib::listenerDetection()
{
    ni488::SendIFC(0);
    QCOMPARE(ni488::ibsta() & ni488::ERR, 0);
    ni488::SendIFC(1);
    QCOMPARE(ni488::ibsta() & ni488::ERR, ni488::ERR);

    ni488::Addr4882 addresses[32];
    // Addresses 1 to 30 in slots 0 to 29; the end mark follows in slot 30.
    for (int i = 0; i < 30; ++i)
        addresses[i] = ni488::Addr4882(i + 1);
    addresses[30] = ni488::NOADDR;
    ni488::Addr4882 results[31] = {};
    ni488::FindLstn(0, addresses, results, 31);
    QCOMPARE(ni488::ibsta() & ni488::ERR, 0);
    QCOMPARE(ni488::ibcntl(), 1L);
    QCOMPARE(int(results[0]), 7);

    // Starts as the opposite of the expected answer, so a call that stored nothing would fail the
    // test.
    short listening = 1;
    ni488::ibln(0, 8, 0, &listening);
    QCOMPARE(listening, short(0));
    ni488::ibln(0, 7, 0, &listening);
    QCOMPARE(listening, short(1));
}

void TestGpib::countsAreClamped_data()
{
    QTest::addColumn<int>("threadCount");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    // Too large a count is cut to the size asked for, 4 written and 16 read; a negative one
    // becomes 0.
    QTest::newRow("huge") << 0x7fffffff << 4 << 16;
    QTest::newRow("negative") << -5 << 0 << 0;
    // A library that cannot give the per-thread count: the count it published is used.
    QTest::newRow("missing") << ni488::missingThreadValue << 4 << 9;
}

void TestGpib::countsAreClamped()
{
    QFETCH(int, threadCount);
    QFETCH(int, written);
    QFETCH(int, read);
    GPIBComHAL link;
    QVERIFY(link.connect(gpibParameters(0, 7)));
    // Set after connecting, so that only the write and the read under test see the false count.
    fake_overrideThreadCount(threadCount);
    QCOMPARE(link.write("abcd", 4), written);
    char buffer[16];
    // In the "missing" row 9 is the length of "echo:abcd", the true count of this read.
    QCOMPARE(link.read(buffer, 16), read);
    // Lifts the override while link still exists, so its destructor runs with true counts.
    fake_reset(7);
}

QTEST_GUILESS_MAIN(TestGpib)
#include "test_gpib.moc"
