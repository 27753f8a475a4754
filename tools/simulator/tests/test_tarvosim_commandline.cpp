// The tarvosim program as a client drives it: its command line, the help, the options and
// profiles it refuses.
#include "tools/simulator/tests/simulatorclient.h"

using namespace simtest;
using namespace tarvosim;

// Runs the tarvosim executable as a separate process and judges it from outside, by its exit code
// and by what it prints on standard output or standard error. One test asks for the help and looks
// for a list of words in it. The two others are table driven: Qt Test calls the matching _data
// slot first, then runs the test once for each row, so a new refusal usually needs just a new row.
// A fresh process is started for each row, so no state passes from one case to the next.
class TestTarvosimCommandline : public QObject {
    Q_OBJECT

private slots:
    void helpListsTheCommandLine();
    void badCommandLines_data();
    void badCommandLines();
    void badProfiles_data();
    void badProfiles();
};

void TestTarvosimCommandline::helpListsTheCommandLine()
{
    QProcess process;
    process.start(QStringLiteral(TARVOSIM_PATH), {"--help"});
    // A program that keeps running makes this return false after kWaitMs; QVERIFY then leaves the
    // function, and the QProcess destructor kills the child.
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLatin1(process.readAllStandardOutput());
    const QStringList expected{"--model", "--idn", "--tcp", "--local", "--pty", "--speed", "--rate", "--scenario",
                               "--power", "--fault", "--fault-after", "TarvoP7", "TarvoP9", "TarvoS1", "TarvoS1x",
                               "TarvoM4", "stable", "drift", "cyclic", "over-limit", "voltage-high", "frequency-nan",
                               "crest-factor", "thd", "silent", "bad-idn", "unknown-model", "slow-idn", "crc",
                               "sequence", "magic", "garbage", "disconnect", "readback-mismatch", "cycr",
                               "--voltage", "--frequency", "--crest-factor", "--thd", "--drift", "--noise", "--seed",
                               "--cycle", "--limited-duration", "--voltage-range", "--current-range", "--range-change",
                               "--profile", "--profile-end", "repeat", "stop", "idn-no-newline", "backward-timestamp",
                               "duplicate-record", "NAME[:N]", "simcount", "Profile format", "\"ts\"", "huam13",
                               "--clock-zero", "1 MiB", "simstart", "SIGUSR1", "--stream-delay"};
    // Words are matched as case-sensitive substrings, so the help can be laid out anew as long as
    // each word survives. The second QVERIFY2 argument names the word that was not found.
    for (const QString& word : expected)
        QVERIFY2(help.contains(word), qPrintable(word));
}

void TestTarvosimCommandline::badCommandLines_data()
{
    // The column name and type must match the QFETCH in badCommandLines, which looks the value up
    // by that name.
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no link") << QStringList{};
    // From here on, rows aimed at another option also pass "--tcp 0", so that the refusal cannot
    // come from the missing link tested above.
    QTest::newRow("unknown model") << QStringList{"--tcp", "0", "--model", "TarvoX9"};
    QTest::newRow("unknown scenario") << QStringList{"--tcp", "0", "--scenario", "calm"};
    QTest::newRow("unknown fault") << QStringList{"--tcp", "0", "--fault", "fire"};
    QTest::newRow("speed 0") << QStringList{"--tcp", "0", "--speed", "0"};
    // TCP ports are 16 bits wide, so 65535 is the highest and 70000 is out of range.
    QTest::newRow("bad port") << QStringList{"--tcp", "70000"};
    QTest::newRow("voltage 0") << QStringList{"--tcp", "0", "--voltage", "0"};
    QTest::newRow("frequency text") << QStringList{"--tcp", "0", "--frequency", "fifty"};
    QTest::newRow("one crest factor") << QStringList{"--tcp", "0", "--crest-factor", "1.3"};
    QTest::newRow("negative thd") << QStringList{"--tcp", "0", "--thd", "-1"};
    QTest::newRow("noise above 1") << QStringList{"--tcp", "0", "--noise", "2"};
    QTest::newRow("cycle without period") << QStringList{"--tcp", "0", "--cycle", "0.2,0.9"};
    QTest::newRow("cycle period 0") << QStringList{"--tcp", "0", "--cycle", "0.2,0.9,0"};
    QTest::newRow("range change without current") << QStringList{"--tcp", "0", "--range-change", "5:600"};
    QTest::newRow("profile end loop") << QStringList{"--tcp", "0", "--profile-end", "loop"};
    QTest::newRow("count on a fault without") << QStringList{"--tcp", "0", "--fault", "silent:3"};
    QTest::newRow("count not a number") << QStringList{"--tcp", "0", "--fault", "disconnect:x"};
    // At 1e-9 records per second the interval is 1e9 seconds, about 31.7 years.
    QTest::newRow("rate of 1e-9: a record every 31 years") << QStringList{"--tcp", "0", "--rate", "1e-9"};
    QTest::newRow("negative stream delay") << QStringList{"--tcp", "0", "--stream-delay", "-1"};
    // One above 60000, the number of milliseconds in a minute, so the row probes the edge of the
    // range.
    QTest::newRow("stream delay over a minute") << QStringList{"--tcp", "0", "--stream-delay", "60001"};
}

void TestTarvosimCommandline::badCommandLines()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(TARVOSIM_PATH), arguments);
    QVERIFY(process.waitForFinished(kWaitMs));
    // Success would give 0, so the code 2 together with the "tarvosim:" prefix on standard error
    // marks a reported refusal.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("tarvosim:"));
}

void TestTarvosimCommandline::badProfiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << QByteArray() << "no header row";
    QTest::newRow("no rows") << QByteArray("ts,p\n") << "no rows";
    QTest::newRow("ts not first") << QByteArray("p,ts\n1,0\n") << "line 1: the first column must be \"ts\"";
    QTest::newRow("unknown symbol") << QByteArray("ts,watts\n0,1\n") << "line 1: unknown symbol 'watts'";
    // The header differs only in case, "p" and "P", and still counts as a repeat; the message
    // gives the symbol in lower case.
    QTest::newRow("symbol twice") << QByteArray("ts,p,P\n0,1,1\n") << "line 1: symbol 'p' given twice";
    QTest::newRow("field missing") << QByteArray("ts,p,freq\n0,1,50\n1000,1\n") << "line 3: 2 fields, the header has 3";
    QTest::newRow("bad number") << QByteArray("ts,p\n0,0.5W\n") << "line 2: bad number '0.5W' for 'p'";
    QTest::newRow("fractional timestamp") << QByteArray("ts,p\n0.5,1\n") << "line 2: bad timestamp '0.5'";
    // The field is 5 << 20 = 5242880 nines plus the "W", hence 5242881 characters. The message may
    // quote just the first 80 of them, followed by "..." and the full length.
    QTest::newRow("field of 5 MB") << QByteArray("ts,p\n0," + QByteArray(5 << 20, '9') + "W\n")
                                   << "line 2: bad number '" + QString(80, '9') + "...' (5242881 characters) for 'p'";
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFEt\0s\0") << "line 1: a UTF-16 byte order mark";
}

void TestTarvosimCommandline::badProfiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    // The directory is deleted with this object, so it has to stay in scope until the process has
    // read the profile and ended.
    QTemporaryDir folder;
    const QString path = writeProfile(folder, text);
    QProcess process;
    process.start(QStringLiteral(TARVOSIM_PATH), {"--tcp", "0", "--profile", path});
    QVERIFY(process.waitForFinished(kWaitMs));
    QCOMPARE(process.exitCode(), 2);
    const QString message = QString::fromLocal8Bit(process.readAllStandardError());
    // The message must name the profile's path as well as the error. Failure output is cut to 1000
    // characters so that an overlong message does not flood the log.
    QVERIFY2(message.contains(path) && message.contains(error), qPrintable(message.left(1000)));
    // Beyond the path, the whole of standard error must stay under 400 characters; echoing the 5
    // MB field in full would fail here even though the expected error text was found.
    QVERIFY2(message.size() < path.size() + 400, qPrintable(message.left(1000)));
}

QTEST_GUILESS_MAIN(TestTarvosimCommandline)
#include "test_tarvosim_commandline.moc"
