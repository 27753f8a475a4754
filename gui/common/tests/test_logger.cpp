/*
 * Checks a process-wide logger from two sides: its announced lines, caught through
 * logMessageAdded, and the bytes in qvn.log. Most cases run in the test process and share one
 * logger whose file is opened once, so they look at the newest line or at what was added, and put
 * back any log directory they change. Cases that need a fresh logger start this same executable
 * again with an environment variable set; main() then runs a short scenario instead of the tests.
 * The parent judges such a run by its exit code, its two output streams and the file it leaves.
 */
#include "gui/common/src/logger.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/common/tests/logcheck.h"

#include <QtTest>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace gui::common;

namespace {

// Child-process scenarios: the logger is a process singleton, so whatever depends on the first
// use of the log file (creation, emptying, recovery) runs in a fresh process.
const char childModeVariable[] = "QVN_LOGGER_TEST_CHILD";

// Opened without QIODevice::Text, so bytes arrive untranslated and a stray carriage return would
// show. A file that can't be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Returns 0 when the scenario ran, 2 for an unknown mode and 3 when the blocking file could not be
// removed, so the parent's exit code check tells these apart.
int runChild(const QByteArray& mode)
{
    const QString directory = qEnvironmentVariable("QVN_LOGGER_TEST_DIR");
    // Set before the first instance() call, so the logger's first use of the file already sees the
    // scenario's directory.
    Logger::setLogDirectory(directory);
    Logger* logger = Logger::instance();
    int announced = 0;
    // Without a receiver object the lambda runs directly in the emitting call, so the count is
    // right although the child never enters an event loop.
    QObject::connect(logger, &Logger::logMessageAdded, [&announced](const QString&) { ++announced; });

    if (mode == "plain") {
        logger->log(Info, qEnvironmentVariable("QVN_LOGGER_TEST_MESSAGE"));
    } else if (mode == "blocked") {
        // The directory lies below a regular file, so it cannot be made until the file goes.
        logger->log(Info, QStringLiteral("lost one"));
        // A second failing line is needed to tell one report per outage from one report per line.
        logger->log(Error, QStringLiteral("lost two"));
        const QString blocker = qEnvironmentVariable("QVN_LOGGER_TEST_BLOCKER");
        // With the regular file gone the directory can be made, so the next log() call has to
        // recover without a restart.
        if (!QFile::remove(blocker))
            return 3;
        logger->log(Warning, QStringLiteral("after recovery"));
    } else if (mode == "full") {
        // Three failing writes, while the parent expects a single report on the error stream.
        for (int i = 0; i < 3; ++i)
            logger->log(Error, QStringLiteral("into a full disk %1").arg(i));
    } else {
        return 2;
    }
    // The parent searches standard output for this exact wording, so the two must change together.
    std::printf("announced %d\n", announced);
    return 0;
}

struct ChildResult {
    // Stays -1 when the child could not start, timed out or crashed. Both texts are then empty, so
    // callers compare the exit code first.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs this executable again with the mode and directory passed through the environment, and waits
// for it to end. Pairs in `extra` are inserted last and so win over variables of the same name.
ChildResult runChildProcess(const QByteArray& mode, const QString& directory,
                            const QList<QPair<QString, QString>>& extra = {})
{
    QProcess process;
    // Starts from the parent's environment, so that settings such as library paths still reach the
    // child.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childModeVariable), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("QVN_LOGGER_TEST_DIR"), directory);
    for (const auto& pair : extra)
        environment.insert(pair.first, pair.second);
    process.setProcessEnvironment(environment);
    testsupport::endWithTest(process);
    // No arguments are passed: the mode variable alone makes main() take the child branch, so the
    // child can't start the test suite again.
    process.start(QCoreApplication::applicationFilePath(), {});
    ChildResult result;
    // Up to 30 seconds are allowed. On the early return the QProcess destructor kills a child that
    // is still running.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Anchored at the start only, so it checks the prefix and leaves the message to each test. The
// stamp inside the first brackets has 23 characters, which is why the tests cut it out with mid(1,
// 23).
const QRegularExpression linePattern(QStringLiteral(
    R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[(Fatal|Error|Warning|Info|Debug|Invalid)\] )"));

// Writes lines from a worker thread.
class Writer : public QThread
{
public:
    // The id also serves the tests as an index into their per-thread tables, so ids have to run
    // from 0 without gaps.
    Writer(int id, int count) : m_id(id), m_count(count) {}

protected:
    void run() override
    {
        // The long filler and the closing "end" make a cut or interleaved line fail the pattern
        // for whole lines.
        const QString padding(120, QLatin1Char('x'));
        // Numbering from 0 lets a reader of the log find missing, doubled and reordered lines per
        // thread.
        for (int i = 0; i < m_count; ++i)
            Logger::instance()->log(Info, QStringLiteral("thread %1 line %2 %3 end").arg(m_id).arg(i).arg(padding));
    }

private:
    int m_id;
    int m_count;
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_temp;
    // Directory of the file the logger keeps open. A test that calls setLogDirectory() must return
    // to it, because the helpers below find the file through logFilePath().
    QString m_logDirectory;

    // Reads the file anew on each call. The closing line feed leaves an empty last element:
    // "a\nb\n" gives "a", "b" and "", three elements for two lines.
    QStringList fileLines() const
    {
        return QString::fromLatin1(readFile(Logger::logFilePath())).split(QLatin1Char('\n'));
    }

    // Takes the element before the empty one that follows the last line feed. An empty file splits
    // into a single element and gives a null string.
    QString lastFileLine() const
    {
        const QStringList lines = fileLines();
        return lines.size() >= 2 ? lines.at(lines.size() - 2) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Neither "data" nor "logs" exists yet, so the logger has to make both levels itself.
        m_logDirectory = m_temp.filePath(QStringLiteral("data/logs"));
        Logger::setLogDirectory(m_logDirectory);
        Logger::instance()->setLogLevel(Info);
    }

    // Qt Test calls this before each test function and each data row, so a threshold of Debug or
    // -1 left by one case does not reach the next.
    void init() { Logger::instance()->setLogLevel(Info); }

    // Runs first after the setup, before any test has logged a line, so the file must exist
    // without one.
    void fileIsCreatedInLogDirectory()
    {
        QCOMPARE(Logger::logFilePath(), m_logDirectory + QStringLiteral("/qvn.log"));
        QVERIFY(QFile::exists(m_logDirectory + QStringLiteral("/qvn.log")));
    }

    void lineFormatInFileAndSignal()
    {
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        const QDateTime before = QDateTime::currentDateTime();
        // The "%1" has no argument to fill it and must come through unchanged, which shows that
        // the message is not used as a format string.
        Logger::instance()->log(Warning, QStringLiteral("hello %1 world"));
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(spy.count(), 1);
        const QString line = spy.at(0).at(0).toString();
        QVERIFY2(line.contains(linePattern), qPrintable(line));
        QVERIFY(line.endsWith(QStringLiteral("] [Warning] hello %1 world")));
        const QDateTime stamp = QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        QVERIFY(stamp.isValid());
        // The line's time lies between the clock read before and after it, however long that took.
        QVERIFY(before.msecsTo(stamp) >= 0 && stamp.msecsTo(after) >= 0);
        // The file and the signal must carry the same text; the file adds just the line feed.
        QCOMPARE(lastFileLine(), line);
        const QByteArray raw = readFile(Logger::logFilePath());
        QVERIFY(raw.endsWith(line.toLatin1() + '\n'));
        QVERIFY(!raw.contains('\r'));
    }

    // A signal handler's line reads as log() writes it, at the time it is made, and never runs
    // past its buffer.
    void signalHandlerLine_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("ending");
        QTest::newRow("info") << int(Info) << 256 << "] [Info] termination requested (SIGTERM)\n";
        QTest::newRow("warning") << int(Warning) << 256 << "] [Warning] termination requested (SIGTERM)\n";
        // The stamp and its opening bracket take 24 characters and the ending "] [Info] te" takes
        // 11, which fills the 35 bytes exactly. No line feed fits any more.
        QTest::newRow("cut to the buffer") << int(Info) << 35 << "] [Info] te";
    }

    void signalHandlerLine()
    {
        QFETCH(int, level);
        QFETCH(int, size);
        QFETCH(QString, ending);
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        Logger::instance()->log(Info, QStringLiteral("before"));
        // Eight extra '#' bytes behind the size handed over; if any of them changes, the formatter
        // wrote past its limit.
        QByteArray buffer(size + 8, '#');
        const std::size_t length = Logger::formatInSignalHandler(buffer.data(), std::size_t(size), LogLevel(level),
                                                                 "termination requested (SIGTERM)");
        Logger::instance()->log(Info, QStringLiteral("after"));
        // A line that fits is 24 characters plus its ending, for the info row 24 + 41 = 65. A cut
        // line has no line feed and fills the buffer completely.
        QCOMPARE(int(length), ending.endsWith(QLatin1Char('\n')) ? 24 + ending.size() : size);
        QCOMPARE(buffer.mid(size), QByteArray(8, '#'));
        const QString line = QString::fromLatin1(buffer.left(qsizetype(length)));
        QVERIFY2(line.contains(linePattern), qPrintable(line));
        QVERIFY2(line.endsWith(ending), qPrintable(line));
        const auto time = [](const QString& text) {
            return QDateTime::fromString(text.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        };
        const QDateTime stamp = time(line);
        QVERIFY(stamp.isValid());
        // Two signals for the lines "before" and "after": formatting alone announces nothing.
        // Their stamps then enclose the one made in between.
        QCOMPARE(spy.count(), 2);
        QVERIFY(time(spy.at(0).at(0).toString()).msecsTo(stamp) >= 0 && stamp.msecsTo(time(spy.at(1).at(0).toString())) >= 0);
    }

    // Written to the file as it is made; the listeners hear of it when it is announced.
    void signalHandlerLineWrittenThenAnnounced()
    {
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        char buffer[256];
        const std::size_t length = Logger::formatInSignalHandler(buffer, sizeof buffer, Info, "SIGHUP taken as part");
        Logger::writeInSignalHandler(buffer, length);
        // The formatted text ends in a line feed, which belongs to the file and not to an
        // announced line, hence one byte less.
        const QString line = QString::fromLatin1(buffer, qsizetype(length) - 1);
        QCOMPARE(lastFileLine(), line);
        QCOMPARE(spy.count(), 0);
        Logger::instance()->announce(line);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), line);
        QCOMPARE(lastFileLine(), line);
    }

    // A level passes when its number is not above the threshold. So -1, shown as "Invalid", passes
    // at threshold -1, while Fatal is dropped there.
    void threshold_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("levelText");
        QTest::addColumn<bool>("written");
        QTest::newRow("fatal at info") << int(Info) << int(Fatal) << "Fatal" << true;
        QTest::newRow("error at info") << int(Info) << int(Error) << "Error" << true;
        QTest::newRow("warning at info") << int(Info) << int(Warning) << "Warning" << true;
        QTest::newRow("info at info") << int(Info) << int(Info) << "Info" << true;
        QTest::newRow("debug at info") << int(Info) << int(Debug) << "Debug" << false;
        QTest::newRow("debug at debug") << int(Debug) << int(Debug) << "Debug" << true;
        QTest::newRow("warning at error") << int(Error) << int(Warning) << "Warning" << false;
        QTest::newRow("invalid at invalid") << -1 << -1 << "Invalid" << true;
        QTest::newRow("fatal at invalid") << -1 << int(Fatal) << "Fatal" << false;
    }

    void threshold()
    {
        QFETCH(int, threshold);
        QFETCH(int, level);
        QFETCH(QString, levelText);
        QFETCH(bool, written);
        Logger::instance()->setLogLevel(threshold);
        QCOMPARE(Logger::instance()->logLevel(), threshold);
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        // The row's name makes the message unique. Without it, a dropped line could be mistaken
        // for an equal one left in the file by an earlier row.
        const QString message = QStringLiteral("threshold %1").arg(QTest::currentDataTag());
        Logger::instance()->log(level, message);
        QCOMPARE(spy.count(), written ? 1 : 0);
        QCOMPARE(lastFileLine().endsWith(QStringLiteral("[%1] %2").arg(levelText, message)), written);
    }

    void unregisteredLevelIsDroppedWithoutThrowing()
    {
        Logger::instance()->setLogLevel(Debug);
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        const QByteArray before = readFile(Logger::logFilePath());
        // Tried at threshold Debug. A bare "not above the threshold" test would let -2 through, so
        // the logger must also refuse numbers that have no level name.
        Logger::instance()->log(5, QStringLiteral("no such level"));
        Logger::instance()->log(-2, QStringLiteral("no such level"));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(readFile(Logger::logFilePath()), before);
    }

    void comData_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        // The expected text is a raw string: the carriage return and line feed appear as the
        // visible escapes \r and \n, while the count stays at the 3 real bytes.
        QTest::newRow("idn reply") << "in" << "read idn" << QByteArray("A\r\n")
                                   << R"(Com[in] read idn: 3 bytes, 'A\r\n')";
        QTest::newRow("empty") << "out" << "written packet" << QByteArray() << "Com[out] written packet: 0 bytes, ''";
        // Filling in the parts one after another would replace a "%1" or "%2" that came in with
        // the data or the description; all must stay as given.
        QTest::newRow("placeholders stay") << "out" << "%2 %4" << QByteArray("%1")
                                           << "Com[out] %2 %4: 2 bytes, '%1'";
    }

    void comData()
    {
        QFETCH(QString, direction);
        QFETCH(QString, description);
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        Logger::instance()->logComData(direction, description, data);
        QCOMPARE(spy.count(), 0); // Info drops traces
        Logger::instance()->setLogLevel(Debug);
        Logger::instance()->logComData(direction, description, data);
        QCOMPARE(spy.count(), 1);
        QVERIFY2(spy.at(0).at(0).toString().endsWith(QStringLiteral("] [Debug] ") + expected),
                 qPrintable(spy.at(0).at(0).toString()));
    }

    void comMessage()
    {
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        Logger::instance()->logComMessage(QStringLiteral("opened %1"));
        QCOMPARE(spy.count(), 0);
        Logger::instance()->setLogLevel(Debug);
        Logger::instance()->logComMessage(QStringLiteral("opened %1"));
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(0).toString().endsWith(QStringLiteral("] [Debug] Com[] opened %1")));
    }

    // The signal carries the full Unicode text, while the file holds Latin-1: é becomes the byte
    // E9 and the euro sign, which has no Latin-1 code, becomes "?". The line feed inside the
    // message is kept, so one message fills two file lines and the second has no stamp.
    void textOutsideLatin1AndLineFeeds()
    {
        QSignalSpy spy(Logger::instance(), &Logger::logMessageAdded);
        Logger::instance()->log(Info, QStringLiteral("caf\u00e9 \u20ac5\nsecond part"));
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.at(0).at(0).toString().endsWith(QStringLiteral("caf\u00e9 \u20ac5\nsecond part")));
        const QByteArray raw = readFile(Logger::logFilePath());
        QVERIFY(raw.endsWith("] [Info] caf\xe9 ?5\nsecond part\n"));
        QCOMPARE(Logger::logFileLines().constLast(), QString());
        QCOMPARE(Logger::logFileLines().at(Logger::logFileLines().size() - 2), QStringLiteral("second part"));
    }

    void pathFollowsDirectoryButFileStays_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expectedSuffix");
        QTest::newRow("plain") << "other" << "other/qvn.log";
        QTest::newRow("one slash") << "other/" << "other/qvn.log";
        // A slash is added only where the directory does not end in one, and existing slashes are
        // not tidied: "other//" stays "other//qvn.log".
        QTest::newRow("two slashes") << "other//" << "other//qvn.log";
        QTest::newRow("nested") << "a/b/c" << "a/b/c/qvn.log";
    }

    void pathFollowsDirectoryButFileStays()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, expectedSuffix);
        const QString base = m_temp.path() + QLatin1Char('/');
        Logger::setLogDirectory(base + suffix);
        const QString path = Logger::logFilePath();
        QCOMPARE(path, base + expectedSuffix);
        QVERIFY(QFileInfo(path).absoluteDir().exists());

        // The open file does not move.
        Logger::instance()->log(Info, QStringLiteral("still in the first file"));
        // Going back comes before the check, since lastFileLine() reads whatever path is set.
        // Finding the line here proves it was written to the file opened first.
        Logger::setLogDirectory(m_logDirectory);
        QCOMPARE(lastFileLine().endsWith(QStringLiteral("still in the first file")), true);
    }

    void emptyDirectoryMeansWorkingDirectory()
    {
        Logger::setLogDirectory(QString());
        QCOMPARE(Logger::logFilePath(), QStringLiteral("./qvn.log"));
        Logger::setLogDirectory(m_logDirectory);
    }

    void readLinesStopsAtZeroByte()
    {
        const QString other = m_temp.filePath(QStringLiteral("handmade"));
        QVERIFY(QDir().mkpath(other));
        QFile file(other + QStringLiteral("/qvn.log"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is given because the text contains a zero byte, where a plain C string would
        // end. Reading stops there, so "c" is lost, and so is the empty element a closing line
        // feed would give.
        file.write(QByteArray("a\nb\0c\n", 6));
        file.close();
        Logger::setLogDirectory(other);
        QCOMPARE(Logger::logFileLines(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        Logger::setLogDirectory(m_temp.filePath(QStringLiteral("missing")));
        // A missing file gives a list with no elements, unlike an empty text split at line feeds,
        // which gives one empty element.
        QCOMPARE(Logger::logFileLines(), QStringList{});
        Logger::setLogDirectory(m_logDirectory);
    }

    void unwritableDirectoryIsReportedOnceAndRetried()
    {
        const QString directory = m_temp.filePath(QStringLiteral("blockedcase"));
        QVERIFY(QDir().mkpath(directory));
        const QString blocker = directory + QStringLiteral("/blocker");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A path below a regular file can't be created whatever the user's rights are, so the case
        // also holds when run as root.
        const QString logDirectory = blocker + QStringLiteral("/logs");

        const ChildResult result = runChildProcess(
            "blocked", logDirectory, {{QStringLiteral("QVN_LOGGER_TEST_BLOCKER"), blocker}});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err.count(QStringLiteral("error creating log path")), 1);
        // Three lines were logged but one announced: a line that did not reach the file is not
        // announced either.
        QVERIFY(result.out.contains(QStringLiteral("announced 1")));
        const QStringList lines = QString::fromLatin1(readFile(logDirectory + QStringLiteral("/qvn.log"))).split('\n');
        // One line and the empty element after its line feed: the two lost lines are not written
        // later, once the directory can be made.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral("[Warning] after recovery")));
    }

    void fullDiskIsReportedOnce()
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        const QString directory = m_temp.filePath(QStringLiteral("fullcase"));
        QVERIFY(QDir().mkpath(directory));
        // /dev/full can be opened, but each write to it fails for lack of space. The link makes it
        // the log file, so the failure comes from writing and not from opening.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), directory + QStringLiteral("/qvn.log")));
        const ChildResult result = runChildProcess("full", directory);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err.count(QStringLiteral("error writing log file: written bytes -1, but should be")), 1);
        QVERIFY(result.out.contains(QStringLiteral("announced 0")));
    }

    void eachRunStartsEmpty()
    {
        const QString directory = m_temp.filePath(QStringLiteral("restart"));
        // Two processes in turn use the same directory. The file must end up with the second
        // message alone, so a new run empties it rather than appending.
        for (const QString& message : {QStringLiteral("first run"), QStringLiteral("second run")}) {
            const ChildResult result =
                runChildProcess("plain", directory, {{QStringLiteral("QVN_LOGGER_TEST_MESSAGE"), message}});
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(result.err, QString());
        }
        const QStringList lines = QString::fromLatin1(readFile(directory + QStringLiteral("/qvn.log"))).split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral("[Info] second run")));
    }

    void concurrentWritersKeepEveryLineWhole()
    {
        constexpr int threads = 8;
        constexpr int perThread = 300;
        // Counts the empty last element too, so index linesBefore - 1 is where the first new line
        // will stand.
        const int linesBefore = fileLines().size();

        QThread* const mainThread = QThread::currentThread();
        int received = 0;
        bool allInMainThread = true;
        QObject listener;
        // The listener lives in the main thread, so signals emitted in the writers are queued to
        // it. That lets the lambda change its plain counters without a lock.
        connect(Logger::instance(), &Logger::logMessageAdded, &listener, [&](const QString& line) {
            if (line.contains(QStringLiteral("] [Info] thread "))) {
                ++received;
                allInMainThread = allInMainThread && QThread::currentThread() == mainThread;
            }
        });

        std::vector<std::unique_ptr<Writer>> writers;
        for (int id = 0; id < threads; ++id)
            writers.push_back(std::make_unique<Writer>(id, perThread));
        for (auto& writer : writers)
            writer->start();
        // Waiting here runs no event loop, so the queued lines pile up until the QTRY_COMPARE
        // below processes events.
        for (auto& writer : writers)
            QVERIFY(writer->wait(60000));

        QTRY_COMPARE(received, threads * perThread);
        QVERIFY(allInMainThread);

        const QStringList lines = fileLines().mid(linesBefore - 1);
        // 8 threads with 300 lines each give 2400, plus the empty element after the last line
        // feed.
        QCOMPARE(lines.size(), threads * perThread + 1);
        QCOMPARE(lines.constLast(), QString());
        const QRegularExpression whole(QStringLiteral(R"(\] \[Info\] thread (\d+) line (\d+) x{120} end$)"));
        // One counter per thread and line number. Ending with 1 in each shows that no line was
        // lost or doubled; the order is not checked here.
        std::vector<std::vector<int>> seen(threads, std::vector<int>(perThread, 0));
        for (int i = 0; i < lines.size() - 1; ++i) {
            QVERIFY2(lines.at(i).contains(linePattern), qPrintable(lines.at(i)));
            const QRegularExpressionMatch match = whole.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            ++seen[match.captured(1).toInt()][match.captured(2).toInt()];
        }
        for (const auto& perWriter : seen)
            for (int count : perWriter)
                QCOMPARE(count, 1);
    }

    // A test's log lines are read in its own thread while other threads log, as the communication
    // thread of a connection does: every line is kept once, each thread's in the order it logged
    // them, also when the threads log at the same time.
    void logLinesKeepWhatEveryThreadLogs_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("perThread");
        QTest::newRow("one thread") << 1 << 2000;
        QTest::newRow("eight threads at once") << 8 << 500;
    }

    void logLinesKeepWhatEveryThreadLogs()
    {
        QFETCH(int, threads);
        QFETCH(int, perThread);
        testsupport::LogLines log;
        std::vector<std::unique_ptr<Writer>> writers;
        for (int id = 0; id < threads; ++id)
            writers.push_back(std::make_unique<Writer>(id, perThread));
        for (auto& writer : writers)
            writer->start();
        // Read as a test waiting for a line reads, while the lines come.
        for (bool done = false; !done;) {
            // The writers are looked at before the count is read, so the last pass reads once more
            // after all of them have finished.
            done = std::all_of(writers.begin(), writers.end(), [](const auto& writer) { return writer->isFinished(); });
            // While lines still arrive only an upper bound can be checked; exceeding it would mean
            // a line was held twice.
            QVERIFY(log.count(QStringLiteral("] [Info] thread ")) <= threads * perThread);
        }
        for (auto& writer : writers)
            QVERIFY(writer->wait(60000));

        const QStringList lines = log.lines().filter(QStringLiteral("] [Info] thread "));
        QCOMPARE(lines.size(), threads * perThread);
        const QRegularExpression numbers(QStringLiteral(R"(thread (\d+) line (\d+) )"));
        std::vector<int> next(size_t(threads), 0);
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = numbers.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            int& expected = next.at(size_t(match.captured(1).toInt()));
            QCOMPARE(match.captured(2).toInt(), expected);
            ++expected;
        }
    }
};

// The application object comes first for both branches, since the parent needs it for
// applicationFilePath(). An unset or empty mode variable means a normal test run.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = qgetenv(childModeVariable);
    if (!mode.isEmpty())
        return runChild(mode);
    TestLogger test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_logger.moc"
