// The session ends while the program is at long work: a retest, a CSV export, a save in place,
// a certificate, a device search, a connection attempt. Each road runs the program's own code in
// a process of its own (sessionroad.h).
#include "didarad/tests/instrumentprobe.h"
#include "tests/e2e/lab.h"
#include "tests/e2e/sessionroad.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/terminationrequests.h"
#include "gui/file/src/recordfile.h"
#include "gui/record/src/recordfiletools.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using e2e::comesWithinMs;
using e2e::road::lastLines;
using e2e::road::restoreFailed;
using e2e::road::restoreLimitMs;

namespace {

// The recording with `count` records: its own, again and again, each a measuring interval after
// the one before.
bool lengthen(const QString& recording, const QString& longer, uint count)
{
    gui::file::RecordFile source(recording);
    const uint rows = source.numRows();
    if (rows < 2)
        return false;
    const qint64 interval = source.timestamp(1) - source.timestamp(0);
    const gui::file::EmbeddedObjects embedded{QSharedPointer<didarad::model::TestDetails>::create(e2e::embeddedTestDetails(recording))};
    std::unique_ptr<gui::file::IRecordHeader> header(gui::record::RecordFileTools::copyHeader(&source, embedded));
    header->addRows(int(count));
    gui::file::RecordFile file(header.release(), longer);
    QByteArray data;
    for (uint i = 0; i < count; ++i) {
        const qint64 timestamp = qToLittleEndian(source.timestamp(0) + qint64(i) * interval);
        data.append(reinterpret_cast<const char*>(&timestamp), sizeof timestamp);
        data.append(source.row(i % rows));
    }
    file.writeRawData(data);
    return true;
}


// 400,000 records, written once for every test that needs one.
QString bigRecording()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("big.tvr"));
        e2e::writeDriftingRecording(file, 400000);
        return file;
    }();
    return path;
}

} // namespace

class TestSessionLongWork : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // The session ends while the program is at long work, at several moments of it, with the
    // signals of a stopping session, SIGTERM alone or Ctrl+C: the program ends by its own close,
    // exit code 0, however the request falls in the work, and the instrument has its own settings
    // back. A moment is a line the program logs from the road's last step on, or a file of the
    // recordings folder ("file:<pattern>"); the recording "big.tvr" there holds 400,000 records
    // that a retest tests to the end. A frozen instrument keeps the start's connection attempt
    // waiting. `logged` is in the log. An export is given up: the file "values.csv" it was to
    // replace stays as it was, and no temporary file is left beside it.
    void longWorkAtTheEnd_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<QString>("logged");
        const auto row = [](const char* name, const char* steps, const char* answers, const char* moment,
                            const char* requests, const char* logged = "") {
            QTest::newRow(name) << QString::fromLatin1(steps) << QString::fromLatin1(answers) << QString::fromLatin1(moment)
                                << QString::fromLatin1(requests) << QString::fromLatin1(logged);
        };
        const char* open = "Select file to load={data}/big.tvr";
        row("retest, as it begins", "connected actionLoad", open, "Retesting. File=", "TERM+HUP", "was given up");
        row("retest, a third done", "connected actionLoad", open, "road: retest at 30 %", "TERM");
        row("retest, two thirds done", "connected actionLoad", open, "road: retest at 60 %", "INT");
        const char* export_ = "Select file to load={data}/big.tvr;Select/input file to export to={data}/values.csv";
        const char* exportGivenUp = "values.csv' was given up after";
        row("export, as it begins", "connected load actionExport", export_, "road: export shown", "INT", exportGivenUp);
        row("export, under way", "connected load actionExport", export_, "file:.values.csv.*.tmp", "TERM+HUP", exportGivenUp);
        row("save in place, as it begins", "connected load actionSave", open, "", "TERM");
        row("save in place, its retest", "connected load actionSave", open, "Retesting. File=", "TERM+HUP");
        const char* certificate = "Select/input file to save protocol to={data}/protocol.pdf";
        const char* certify = "connected details test stop actionGenerateProtocol";
        row("certificate, before typesetting", certify, certificate, "certificate: creating '", "TERM+HUP");
        row("certificate, first run", certify, certificate, "certificate: run 1 of", "TERM", "was given up");
        row("certificate, second run", certify, certificate, "certificate: run 2 of", "INT", "was given up");
        row("certificate, waiting for its retest", "connected actionLoad retesting actionGenerateProtocol", open,
            "the certificate follows the retest of", "TERM+HUP", "the certificate asked for is not made");
        row("device search, as it begins", "connected findable actionSearchDevices", "", "", "TERM");
        row("device search, under way", "connected findable actionSearchDevices", "", "road: taken", "INT");
        row("connection attempt, TERM+HUP", "frozen", "", "comthread opening: ", "TERM+HUP");
        row("connection attempt, INT", "frozen", "", "comthread opening: ", "INT");
    }

    void longWorkAtTheEnd()
    {
        QFETCH(QString, steps);
        QFETCH(QString, answers);
        QFETCH(QString, moment);
        QFETCH(QString, requests);
        QFETCH(QString, logged);
        const bool frozen = steps == QLatin1String("frozen");
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7", "--speed", "600", "--rate", "1"}));
        {
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings) || probe.write(e2e::ownSettings));
        }
        SimulatorProcess findable;
        QString ports;
        if (steps.contains(QLatin1String("findable"))) {
            QVERIFY(findable.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
            ports = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*findable.parameters()).interface();
        }
        e2e::UserProgram program(simulator);
        const QDir folder(program.recordingsFolder());
        // Its own name for the big recording, which a save in place replaces.
        if (answers.contains(QLatin1String("big.tvr")))
            QVERIFY(::link(QFile::encodeName(bigRecording()).constData(), QFile::encodeName(folder.filePath(QStringLiteral("big.tvr"))).constData()) == 0
                    || QFile::copy(bigRecording(), folder.filePath(QStringLiteral("big.tvr"))));
        const QString exported = folder.filePath(QStringLiteral("values.csv"));
        const QByteArray former("former values\n");
        if (answers.contains(QLatin1String("values.csv"))) {
            QFile file(exported);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(former) == former.size());
        }
        QProcessEnvironment road;
        road.insert(QString::fromLatin1(e2e::road::steps), frozen ? QString() : steps);
        road.insert(QString::fromLatin1(e2e::road::answers), answers);
        road.insert(QStringLiteral("QVN_SERIAL_PORTS"), ports);
        program.runInstead(road);
        if (frozen)
            QVERIFY(simulator.freeze());
        const auto thaw = qScopeGuard([&simulator, frozen] {
            if (frozen)
                simulator.thaw();
        });
        QVERIFY(program.launch());
        QVERIFY2(QTest::qWaitFor([&program] { return program.log().contains(e2e::road::taken); }, 3 * comesWithinMs),
                 qPrintable(lastLines(program.log())));
        // Looked for from the road's last step on.
        const QString lastStep = QStringLiteral("road: %1").arg(steps.section(QLatin1Char(' '), -1));
        const auto come = [&program, &folder, &moment, &lastStep] {
            if (moment.startsWith(QLatin1String("file:")))
                return !folder.entryList({moment.mid(5)}, QDir::Files | QDir::Hidden).isEmpty();
            const QString log = program.log();
            return log.indexOf(moment, std::max<qsizetype>(0, log.indexOf(lastStep))) >= 0;
        };
        QVERIFY2(QTest::qWaitFor(come, 3 * comesWithinMs), qPrintable(lastLines(program.log())));
        e2e::road::request(program.process.processId(), requests);
        const bool ended = program.process.waitForFinished(restoreLimitMs + comesWithinMs);
        const QString log = program.log();
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + lastLines(log)));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(lastLines(log)));
        QVERIFY2(!log.contains(QStringLiteral("] [Fatal] ")) && !log.contains(restoreFailed), qPrintable(lastLines(log)));
        QVERIFY2(log.contains(logged), qPrintable(lastLines(log)));
        if (answers.contains(QLatin1String("values.csv"))) {
            QFile file(exported);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), former);
            QCOMPARE(folder.entryList({QStringLiteral(".values.csv.*")}, QDir::Files | QDir::Hidden), QStringList());
        }
        if (frozen)
            simulator.thaw();
        testsupport::Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
    }

    // A second request, a SIGTERM once the moment of the first has passed, ends the program at
    // once while the window's thread writes a long export beside the operator's file. Each request
    // is in the log as it comes, though that thread is busy; the temporary file goes with the
    // program, and the operator's file is not made. The program is held (SIGSTOP) while the first
    // request's moment passes, so that the export is still under way when the second comes.
    void endedAtOnceWhileExporting()
    {
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7", "--speed", "600", "--rate", "1"}));
        e2e::UserProgram program(simulator);
        const QDir folder(program.recordingsFolder());
        const auto walk = [&program](const QString& steps, const QString& answers) {
            QProcessEnvironment road;
            road.insert(QString::fromLatin1(e2e::road::steps), steps);
            road.insert(QString::fromLatin1(e2e::road::answers), answers);
            road.insert(QStringLiteral("QVN_SERIAL_PORTS"), QString());
            program.runInstead(road);
            return program.start()
                && QTest::qWaitFor([&program] { return program.log().contains(e2e::road::taken); }, 3 * comesWithinMs);
        };
        // A recording of the program's own, lengthened to 400,000 records.
        QVERIFY(walk(QStringLiteral("connected details test stop"), QString()));
        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(restoreLimitMs + comesWithinMs));
        const QStringList recorded = e2e::recordingsIn(folder.path());
        QCOMPARE(recorded.size(), 1);
        QVERIFY(lengthen(folder.filePath(recorded.first()), folder.filePath(QStringLiteral("long.tvr")), 400000));

        QVERIFY2(walk(QStringLiteral("connected load actionExport"),
                      QStringLiteral("Select file to load={data}/long.tvr;Select/input file to export to={data}/values.csv")),
                 qPrintable(lastLines(program.log())));
        const auto temporaries = [&folder] {
            return folder.entryList({QStringLiteral(".values.csv.*.tmp")}, QDir::Files | QDir::Hidden);
        };
        QVERIFY(QTest::qWaitFor([&temporaries] { return !temporaries().isEmpty(); }, comesWithinMs));
        const pid_t pid = pid_t(program.process.processId());
        ::kill(pid, SIGSTOP);
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        QVERIFY2(!folder.exists(QStringLiteral("values.csv")), "exported before it was held");
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        QVERIFY(QTest::qWaitFor([&program] { return program.log().contains(QStringLiteral("] [Info] termination requested (SIGTERM)")); },
                                comesWithinMs));
        ::kill(pid, SIGSTOP);
        QVERIFY2(!folder.exists(QStringLiteral("values.csv")), "the request was logged once the export had ended");
        // The moment is a span of time; the program, held, stays in its export meanwhile.
        QTest::qWait(didarad::requestsTogetherMs + 1);
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        QVERIFY(program.process.waitForFinished(comesWithinMs));
        const QString log = program.log();
        QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.process.exitCode(), SIGTERM);
        QVERIFY2(log.contains(QStringLiteral("] [Warning] termination requested again (SIGTERM): the program ends at once")),
                 qPrintable(lastLines(log)));
        QCOMPARE(temporaries(), QStringList());
        QVERIFY(!folder.exists(QStringLiteral("values.csv")));
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(e2e::road::steps))
        return e2e::road::run(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runGuiTest<TestSessionLongWork>(argc, argv, didarad::applicationInfo());
}
#include "test_sessionlongwork.moc"
