// The search's threads, counters and abort, on scripted interface kinds whose steps wait at
// gates that the test opens, so that every order is the one a row names.
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/searchcom/src/idevicedetector.h"
#include "gui/searchcom/src/iinterfacedetector.h"
#include "gui/searchcom/src/search.h"

#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

using gui::com::ConnectableDevice;
using gui::com::ConnectionParametersRS232;
using gui::com::PConnectionParameters;
using namespace gui::searchcom;

namespace {

constexpr int gateTimeoutMs = 10000;

// A worker thread stops at pass() until the test opens the gate; the test can wait for it to
// arrive there first.
struct Gate
{
    QSemaphore arrived;
    QSemaphore opened;
    void pass()
    {
        arrived.release();
        opened.acquire();
    }
};

// How one interface behaves, from a token: name, "+" it opens, a digit: the instrument answers
// at that parameter set (of four), "!" its opening (or, when it opens, its probe) throws,
// "~" its first probe waits at a gate named like the interface.
struct Interface
{
    QString name;
    bool opens = false;
    int answersAt = 0;
    bool throws = false;
    bool gated = false;
};

// Everything the scripted kinds do, noted in one list ("open:a", "detect:a#1").
struct Script
{
    QMutex mutex;
    QStringList calls;
    std::map<QString, Interface> interfaces;
    std::map<QString, std::unique_ptr<Gate>> gates; // made before the search starts

    void note(const QString& call)
    {
        QMutexLocker lock(&mutex);
        calls << call;
    }
    void passGate(const QString& name)
    {
        const auto gate = gates.find(name);
        if (gate != gates.end())
            gate->second->pass();
    }
};

QString interfaceName(const PConnectionParameters& parameters)
{
    return parameters.staticCast<ConnectionParametersRS232>()->interface();
}

PConnectionParameters parameters(const QString& name)
{
    auto parameters = QSharedPointer<ConnectionParametersRS232>::create();
    parameters->setInterface(name);
    return parameters;
}

class ScriptedDeviceDetector : public IDeviceDetector
{
public:
    explicit ScriptedDeviceDetector(Script& script) : m_script(script) {}

    bool detect(PConnectionParameters set) override
    {
        const QString setName = interfaceName(set);
        const QString name = setName.section(QLatin1Char('#'), 0, 0);
        const int number = setName.section(QLatin1Char('#'), 1).toInt();
        m_script.note(QStringLiteral("detect:") + setName);
        if (number == 1)
            m_script.passGate(name);
        const Interface& interface = m_script.interfaces.at(name);
        if (interface.throws)
            throw std::runtime_error("the port went away");
        if (interface.answersAt != number)
            return false;
        emit deviceFound(ConnectableDevice(set, gui::common::ScpiIdn("QVN,TarvoP9," + name.toLatin1() + ",1.0")));
        return true;
    }

private:
    Script& m_script;
};

class ScriptedInterfaceDetector : public IInterfaceDetector
{
public:
    ScriptedInterfaceDetector(Script& script, QString kind, QStringList names)
        : m_script(script), m_kind(std::move(kind)), m_names(std::move(names))
    {
    }

    QList<PConnectionParameters> enumerateInterfaces() override
    {
        m_script.passGate(QStringLiteral("list:") + m_kind);
        QList<PConnectionParameters> list;
        for (const QString& name : m_names)
            list << parameters(name);
        return list;
    }

    bool canOpen(PConnectionParameters interface) override
    {
        const QString name = interfaceName(interface);
        m_script.note(QStringLiteral("open:") + name);
        const Interface& behaviour = m_script.interfaces.at(name);
        if (behaviour.throws && !behaviour.opens)
            THROW_ERROR("error in rs232: windows error code 5");
        return behaviour.opens;
    }

    QList<PConnectionParameters> makeParameterSets(PConnectionParameters interface) override
    {
        QList<PConnectionParameters> sets;
        for (int set = 1; set <= 4; ++set)
            sets << parameters(QStringLiteral("%1#%2").arg(interfaceName(interface)).arg(set));
        return sets;
    }

    IDeviceDetector* createDeviceDetector() override { return new ScriptedDeviceDetector(m_script); }

private:
    Script& m_script;
    QString m_kind;
    QStringList m_names;
};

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

// Interface kinds: tokens as in Interface, "-" for no such kind, a leading "?" makes the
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
    const QRegularExpression token(QStringLiteral("^([a-z])(\\+(\\d)?)?(!)?(~)?$"));
    const auto kindNames = [&](const QString& kind, QString tokens) {
        if (tokens.startsWith(QLatin1Char('?'))) {
            script.gates[QStringLiteral("list:") + kind] = std::make_unique<Gate>();
            tokens.remove(0, 1);
        }
        QStringList names;
        for (const QString& text : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = token.match(text);
            Interface interface{match.captured(1), match.hasCaptured(2), match.captured(3).toInt(), match.hasCaptured(4),
                                match.hasCaptured(5)};
            if (interface.gated)
                script.gates[interface.name] = std::make_unique<Gate>();
            script.interfaces[interface.name] = interface;
            names << interface.name;
        }
        return names;
    };
    QList<std::pair<QString, QStringList>> kinds;
    for (const auto& [kind, tokens] : {std::pair{QStringLiteral("rs232"), rs232}, std::pair{QStringLiteral("gpib"), gpib}})
        if (tokens != QLatin1String("-"))
            kinds.append({kind, kindNames(kind, tokens)});

    QStringList logWarnings;
    QObject recorder;
    connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, &recorder, [&](const QString& line) {
        if (line.contains(QLatin1String("[Warning]")))
            logWarnings << line;
    });
    Search search([&] {
        QList<IInterfaceDetector*> detectors;
        for (const auto& [kind, names] : kinds)
            detectors << new ScriptedInterfaceDetector(script, kind, names);
        return detectors;
    });
    // A failed check must not leave the search's threads waiting at a gate for ever.
    const auto openGates = qScopeGuard([&] {
        for (auto& gate : script.gates)
            gate.second->opened.release(100);
    });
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
            Gate& gate = *script.gates.at(step.startsWith(QLatin1String("list:")) ? step : argument);
            if (!step.startsWith(QLatin1String("list:"))) {
                QVERIFY2(gate.arrived.tryAcquire(1, gateTimeoutMs), qPrintable(step));
                gate.arrived.release();
            }
            if (!step.startsWith(QLatin1String("at:")))
                gate.opened.release();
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
