// The search's threads, counters and abort, on scripted interface kinds whose steps wait at
// gates that the test opens, so that every order is the one a row names.
#include "gui/common/src/logger.h"
#include "gui/searchcom/tests/scriptedsearch.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using gui::com::ConnectableDevice;
using namespace gui::searchcom;
using testsupport::Gate;
using testsupport::Script;

namespace {

constexpr int gateTimeoutMs = 10000;

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scenario_data();
    void scenario();

private:
    QTemporaryDir m_logDir;
};

void TestSearch::initTestCase()
{
    gui::common::Logger::setLogDirectory(m_logDir.path());
}

// Interface kinds: tokens as in scriptedsearch.h, "-" for no such kind, a leading "?" makes the
// listing wait at the gate "list:<kind>". Steps, in order: "start", "abort", "list:<kind>"
// (open a listing gate), "at:x" (wait for x's first probe to reach its gate), "probe:x" (the
// same, then open it), "events:N" (wait for N events), "quiet" (no event for 300 ms), "block"
// (wait for the search's end without running this thread's event loop). Events: "toN"
// (interfacesToSearch), "doneN" (interfacesFinished), "found:x", "finished".
void TestSearch::scenario_data()
{
    QTest::addColumn<QString>("rs232");
    QTest::addColumn<QString>("gpib");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("calls"); // sorted
    QTest::addColumn<int>("warnings");

    QTest::newRow("3 ports, 2 open, no GPIB listener")
        << "a+~ b c+~" << "?" << "start events:1 list:gpib events:2 probe:a events:3 probe:c"
        << "to3 to3 done1 done2 done3 finished"
        << "detect:a#1 detect:a#2 detect:a#3 detect:a#4 detect:c#1 detect:c#2 detect:c#3 detect:c#4 open:a open:b open:c" << 0;
    QTest::newRow("waits for the other kind")
        << "a+1" << "?" << "start events:3 quiet list:gpib" << "to1 found:a done1 to1 done1 finished"
        << "detect:a#1 open:a" << 0;
    QTest::newRow("nothing listed") << "" << "" << "start" << "to0 to0 done0 finished" << "" << 0;
    QTest::newRow("answers at the second set")
        << "a+2" << "-" << "start" << "to1 found:a done1 done1 finished" << "detect:a#1 detect:a#2 open:a" << 0;
    QTest::newRow("two devices in the order found")
        << "a+1~ b+1~" << "-" << "start at:a probe:b events:3 probe:a"
        << "to2 found:b done1 found:a done2 done2 finished" << "detect:a#1 detect:b#1 open:a open:b" << 0;
    QTest::newRow("abort before start")
        << "a b+ c+" << "d+ e+" << "abort start" << "done0 finished" << "open:a open:b open:d" << 0;
    QTest::newRow("abort during a probe")
        << "a+~ b+1~" << "-" << "start at:a at:b abort probe:a probe:b" << "to2 done2 finished"
        << "detect:a#1 detect:b#1 open:a open:b" << 0;
    QTest::newRow("a port that fails to open")
        << "a! b+1" << "-" << "start" << "to2 done1 found:b done2 done2 finished" << "detect:b#1 open:a open:b" << 1;
    QTest::newRow("a probe that fails")
        << "a+!~ b+1~" << "-" << "start probe:a events:2 probe:b" << "to2 done1 found:b done2 done2 finished"
        << "detect:a#1 detect:b#1 open:a open:b" << 1;
    // The counts must be complete when the search ends, however late its owner's thread
    // gets to run.
    QTest::newRow("owner busy until the end")
        << "a+ b c" << "-" << "start block" << "to3 done1 done3 finished"
        << "detect:a#1 detect:a#2 detect:a#3 detect:a#4 open:a open:b open:c" << 0;
}

void TestSearch::scenario()
{
    QFETCH(QString, rs232);
    QFETCH(QString, gpib);
    QFETCH(QString, steps);
    QFETCH(QString, events);
    QFETCH(QString, calls);
    QFETCH(int, warnings);

    Script script;
    script.addKind(QStringLiteral("rs232"), rs232);
    script.addKind(QStringLiteral("gpib"), gpib);

    QStringList logWarnings;
    QObject recorder;
    connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, &recorder, [&](const QString& line) {
        if (line.contains(QLatin1String("[Warning]")))
            logWarnings << line;
    });
    Search search(script.detectors());
    const auto openGates = qScopeGuard([&] { script.openAllGates(); });
    QStringList recorded;
    connect(&search, &Search::interfacesToSearch, &recorder, [&](int n) { recorded << QStringLiteral("to%1").arg(n); });
    connect(&search, &Search::interfacesFinished, &recorder, [&](int n) { recorded << QStringLiteral("done%1").arg(n); });
    connect(&search, &Search::deviceFound, &recorder, [&](const ConnectableDevice& device) {
        recorded << QStringLiteral("found:") + device.idn().serialNumber();
    });
    connect(&search, &Search::searchFinished, &recorder, [&] { recorded << QStringLiteral("finished"); });

    for (const QString& step : steps.split(QLatin1Char(' '))) {
        const QString argument = step.section(QLatin1Char(':'), 1);
        if (step == QLatin1String("start")) {
            search.start();
        } else if (step == QLatin1String("abort")) {
            search.abort();
        } else if (step == QLatin1String("block")) {
            QVERIFY(search.wait(gateTimeoutMs * 3));
        } else if (step == QLatin1String("quiet")) {
            const qsizetype count = recorded.size();
            QTest::qWait(300);
            QCOMPARE(recorded.size(), count);
        } else if (step.startsWith(QLatin1String("events:"))) {
            QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), argument.toInt(), gateTimeoutMs);
        } else {
            Gate& gate = script.gate(step.startsWith(QLatin1String("list:")) ? step : argument);
            if (!step.startsWith(QLatin1String("list:")))
                QVERIFY2(gate.waitForArrival(gateTimeoutMs), qPrintable(step));
            if (!step.startsWith(QLatin1String("at:")))
                gate.open();
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(recorded.contains(QStringLiteral("finished")), gateTimeoutMs * 3);
    QVERIFY(search.wait(gateTimeoutMs));
    QCoreApplication::processEvents();

    QCOMPARE(recorded.join(QLatin1Char(' ')), events);
    script.calls.sort();
    QCOMPARE(script.calls.join(QLatin1Char(' ')), calls);
    QCOMPARE(logWarnings.size(), warnings);
    QCOMPARE(search.isAborted(), steps.contains(QLatin1String("abort")));
}

QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
