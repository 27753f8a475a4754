/*
 * Feeds records one at a time into trees of composite measurement tests and checks what the tree
 * reports back: results, states, signals, timestamps and the requests it needs from a value
 * source. Leaves that follow a script stand in for real judgements, so a case can dictate each
 * record's outcome and read from a shared log which leaves were called, and in what order. The
 * last cases build trees from the standards' own supply and range tests, because there the
 * collected requests and the check of a source matter. Within a case the order of records counts,
 * since nodes carry state and timestamps from one record to the next.
 */
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/rangeusagetests.h"
#include "didarad/standards/src/supplytests.h"
#include "didarad/standards/tests/treetestsupport.h"

#include "gui/common/tests/errorcheck.h"

#include <QSignalSpy>
#include <QtTest>
#include <limits>

using namespace didarad::common;
using didarad::standards::ICompositeMeasurementTest;
using testsupport::errorOf;
using testsupport::Records;

namespace {

// A test that plays a script, one letter per record: O, U, W, F set that state, S sets Ok and
// asks for the stop, X throws. Every call is written to the shared log.
class Scripted : public ICompositeMeasurementTest
{
public:
    Scripted(const QString& name, const QString& script, QStringList& log)
        : m_name(name), m_script(script), m_log(log)
    {
    }
    QString name() const override { return m_name; }

    // The record's index picks the letter, not the number of calls so far. A leaf that is passed
    // over for a record therefore skips that letter, and a script must reach as far as the last
    // record for which its leaf is checked.
    bool check(const gui::storage::IMeasuringValueSource&, size_t index) override
    {
        // Logged before anything can throw, so a call that ends in an exception still shows up.
        m_log.append(m_name);
        const QChar c = m_script.at(qsizetype(index));
        // Leaves before setState, so the state from the previous record stays in place.
        if (c == QLatin1Char('X'))
            THROW_ERROR("scripted failure");
        if (c == QLatin1Char('S'))
            emit stopTests();
        // S has no branch of its own: after the signal it falls through to Ok, like O.
        const TestState s = c == QLatin1Char('F')   ? Failed
                            : c == QLatin1Char('W') ? Warning
                            : c == QLatin1Char('U') ? Unfinished
                                                    : Ok;
        setState(s);
        // Unfinished and Warning return true as well; a false result is reserved for F.
        return s != Failed;
    }

private:
    QString m_name;
    QString m_script;
    // A reference shared by all leaves of a tree: the list has to be declared before the tree so
    // that it outlives it.
    QStringList& m_log;
};

// Adds no check of its own, so what a group does with its children is the base class's behaviour.
class Group : public ICompositeMeasurementTest
{
public:
    QString name() const override { return QStringLiteral("group"); }
};

// Derives from ICompositeTest directly, which makes it the wrong kind of child for a measurement
// test.
class Plain : public ICompositeTest
{
public:
    QString name() const override { return QStringLiteral("plain"); }
};

// "a:OFO b:OOO" -> a group root with one scripted leaf per token.
Group* treeOf(const QString& leaves, QStringList& log)
{
    auto* root = new Group;
    for (const QString& token : leaves.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(QLatin1Char(':'));
        // Each token needs its colon, as parts.at(1) is read unconditionally. The root comes back
        // as a raw pointer that the caller has to own.
        root->addTest(new Scripted(parts.at(0), parts.at(1), log));
    }
    return root;
}

} // namespace

class TestMeasurementTree : public QObject
{
    Q_OBJECT

private slots:
    // Per record: the leaves checked, the root's result, its state (F O U W) and whether it
    // emitted allTestsOk ("!").
    void records_data()
    {
        QTest::addColumn<QString>("leaves");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all ok") << "a:OO b:OO" << QStringList{"ab true O!", "ab true O!"};
        // Record 1 fails a, yet b is still checked in that record. From record 2 on only b is
        // called, and the root stays Failed and returns false although b is Ok.
        QTest::newRow("failed leaf frozen") << "a:OFOO b:OOOO"
                                            << QStringList{"ab true O!", "ab false F", "b false F", "b false F"};
        // b's Unfinished does not cover a's failure in the same record. In the next record b alone
        // is called and reads its second letter.
        QTest::newRow("checked after a false") << "a:FO b:UO" << QStringList{"ab false F", "b false F"};
        // Neither Unfinished nor Warning makes the result false, but both keep allTestsOk back.
        // The states are not final either: a goes from U through W to O, which emits the signal,
        // and then back to W.
        QTest::newRow("warning holds back") << "a:UWOW b:OOOO"
                                            << QStringList{"ab true U", "ab true W", "ab true O!", "ab true W"};
        // A leaf in Warning is still checked, so it can fail later; only Failed ends its checks.
        QTest::newRow("failed after warning") << "a:WF b:OO" << QStringList{"ab true W", "ab false F"};
    }

    void records()
    {
        QFETCH(QString, leaves);
        QFETCH(QStringList, expected);
        QStringList log;
        std::unique_ptr<Group> root(treeOf(leaves, log));
        QSignalSpy allOk(root.get(), &ICompositeTest::allTestsOk);
        Records records({QStringLiteral("p")});
        QStringList seen;
        // The number of expected entries sets the number of records, so scripts must be at least
        // that long.
        for (int i = 0; i < expected.size(); ++i) {
            const size_t index = records.append(1000 + 1000 * i, {1.0f});
            log.clear();
            // The spy counts over the whole run; comparing with the count before the record tells
            // whether this record emitted the signal.
            const int before = allOk.count();
            const bool ok = root->test(records.source(), index);
            // One entry reads like "ab true O!": the leaves called, the result, the first letter
            // of the state, which differs between the four states, and the mark for the signal.
            seen.append(QStringLiteral("%1 %2 %3%4")
                            .arg(log.join(QString()), ok ? QStringLiteral("true") : QStringLiteral("false"),
                                 testStateToString(root->state()).left(1),
                                 allOk.count() > before ? QStringLiteral("!") : QString()));
        }
        QCOMPARE(seen, expected);
    }

    void updatedBottomUp()
    {
        QStringList log;
        Group root;
        auto* group = new Group;
        auto* a = new Scripted(QStringLiteral("a"), QStringLiteral("O"), log);
        auto* b = new Scripted(QStringLiteral("b"), QStringLiteral("O"), log);
        auto* c = new Scripted(QStringLiteral("c"), QStringLiteral("O"), log);
        group->addTest(a);
        group->addTest(b);
        root.addTest(group);
        root.addTest(c);
        QStringList order;
        const QList<std::pair<ICompositeTest*, QString>> nodes{
            {&root, QStringLiteral("root")}, {group, QStringLiteral("group")}, {a, QStringLiteral("a")},
            {b, QStringLiteral("b")}, {c, QStringLiteral("c")}};
        // The init-capture copies the name: before C++20 a lambda cannot capture a structured
        // binding directly.
        for (const auto& [node, name] : nodes)
            connect(node, &ICompositeTest::updated, this, [&order, name = name] { order.append(name); });
        Records records({QStringLiteral("p")});
        root.test(records.source(), records.append(1000, {1.0f}));
        QCOMPARE(log, (QStringList{"a", "b", "c"}));
        // Children come before their parent: the group reports after a and b but before its
        // sibling c, and the root comes last.
        QCOMPARE(order, (QStringList{"a", "b", "group", "c", "root"}));
    }

    void failuresAndStopsReachTheRoot()
    {
        QStringList log;
        Group root;
        auto* group = new Group;
        group->addTest(new Scripted(QStringLiteral("a"), QStringLiteral("OFO"), log));
        group->addTest(new Scripted(QStringLiteral("b"), QStringLiteral("OSS"), log));
        root.addTest(group);
        QSignalSpy failed(&root, &ICompositeTest::testFailed);
        QSignalSpy stops(&root, &ICompositeTest::stopTests);
        Records records({QStringLiteral("p")});
        for (int i = 0; i < 3; ++i)
            root.test(records.source(), records.append(1000 * i, {1.0f}));
        // Only record 1 counts: a fails there and is not checked again, and the root, still Failed
        // at record 2, does not repeat the signal.
        QCOMPARE(failed.count(), 1);
        // b asks for the stop at records 1 and 2. Both requests pass through the group to the
        // root, and a's failure does not keep b from asking.
        QCOMPARE(stops.count(), 2);
    }

    void subtreeNeverEmitsAllTestsOk()
    {
        QStringList log;
        Group root;
        auto* group = new Group;
        group->addTest(new Scripted(QStringLiteral("a"), QStringLiteral("O"), log));
        root.addTest(group);
        QSignalSpy rootOk(&root, &ICompositeTest::allTestsOk);
        QSignalSpy groupOk(group, &ICompositeTest::allTestsOk);
        Records records({QStringLiteral("p")});
        // Runs the group directly, not through its parent. It turns Ok, but as a node with a
        // parent it does not announce that.
        QVERIFY(group->test(records.source(), records.append(1000, {1.0f})));
        QCOMPARE(group->state(), Ok);
        QCOMPARE(groupOk.count(), 0);
        QCOMPARE(rootOk.count(), 0);
    }

    void timestamps_data()
    {
        QTest::addColumn<QList<qint64>>("timestamps");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("end");
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("one record") << QList<qint64>{5000} << qint64(5000) << qint64(5000) << qint64(0) << qint64(5000);
        QTest::newRow("first at 0 is the start") << QList<qint64>{0, 1000, 2500} << qint64(0) << qint64(2500)
                                                 << qint64(2500) << qint64(2500);
        // The end is the latest time reached, not the last one: 7000 stays while the elapsed time
        // follows the last record, 4000 - 5000 = -1000.
        QTest::newRow("backward") << QList<qint64>{5000, 7000, 4000} << qint64(5000) << qint64(4000) << qint64(-1000)
                                  << qint64(7000);
        QTest::newRow("back, then on") << QList<qint64>{5000, 7000, 4000, 6000, 7000, 8000} << qint64(5000)
                                       << qint64(8000) << qint64(3000) << qint64(8000);
        // The difference, twice the maximum, does not fit 64 bits. The last timestamp still moves
        // on, but elapsed time and end keep their values from the first record.
        QTest::newRow("no elapsed time") << QList<qint64>{-max, max} << -max << max << qint64(0) << -max;
        // The second record gives 0 - (-max) = max, which just fits. The third and fourth would
        // exceed it, so the elapsed time stays at max and the end at 0, while the last timestamp
        // becomes 1000.
        QTest::newRow("no elapsed time, then back") << QList<qint64>{-max, 0, max, 1000} << -max << qint64(1000)
                                                    << max << qint64(0);
    }

    void timestamps()
    {
        QFETCH(QList<qint64>, timestamps);
        QFETCH(qint64, start);
        QFETCH(qint64, last);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, end);
        Group root;
        // A start at 0 is valid, as one of the rows shows, so the start timestamp alone cannot
        // tell whether a record has arrived.
        QVERIFY(!root.isStarted());
        Records records({QStringLiteral("p")});
        for (qint64 t : timestamps)
            root.test(records.source(), records.append(t, {1.0f}));
        QVERIFY(root.isStarted());
        QCOMPARE(root.startTimestamp(), start);
        QCOMPARE(root.lastTimestamp(), last);
        QCOMPARE(root.elapsedTime(), elapsed);
        QCOMPARE(root.endTimestamp(), end);
    }

    void throwingCheckLeavesAtOnce()
    {
        QStringList log;
        Group root;
        auto* a = new Scripted(QStringLiteral("a"), QStringLiteral("WO"), log);
        auto* b = new Scripted(QStringLiteral("b"), QStringLiteral("OX"), log);
        auto* c = new Scripted(QStringLiteral("c"), QStringLiteral("OO"), log);
        root.addTest(a);
        root.addTest(b);
        root.addTest(c);
        Records records({QStringLiteral("p")});
        root.test(records.source(), records.append(1000, {1.0f}));
        // Created after the first record, so that the signals of that complete pass are not
        // counted.
        QSignalSpy updated(&root, &ICompositeTest::updated);
        QSignalSpy allOk(&root, &ICompositeTest::allTestsOk);
        log.clear();
        QCOMPARE(errorOf([&] { root.test(records.source(), records.append(2000, {1.0f})); }),
                 QStringLiteral("scripted failure"));
        QCOMPARE(log, (QStringList{"a", "b"}));
        // a had Warning from the first record: Ok shows that what was judged before the exception
        // is kept, not rolled back.
        QCOMPARE(a->state(), Ok);
        QCOMPARE(b->state(), Ok);
        QCOMPARE(a->lastTimestamp(), 2000);
        // c was never reached for the second record, so its time stays at the first.
        QCOMPARE(c->lastTimestamp(), 1000);
        QCOMPARE(updated.count(), 0);
        // Every leaf's state is Ok by now, so only the abandoned pass keeps the root from
        // announcing it.
        QCOMPARE(allOk.count(), 0);
    }

    void onlyMeasurementTestsBelowAMeasurementTest()
    {
        Group root;
        auto* plain = new Plain;
        QCOMPARE(errorOf([&] { root.addTest(plain); }),
                 QStringLiteral("a measurement test takes only measurement tests as children"));
        // A refused child is not taken over: it still belongs to the caller, and the tree is left
        // without it.
        delete plain;
        QVERIFY(root.children().isEmpty());
    }

    void requestsOncePerQuerySorted()
    {
        using namespace didarad::standards;
        RangeUsageTest root;
        root.addMeasurandRequest(QStringLiteral("p"), new gui::measurand::ChannelMeasurandRequest(QStringLiteral("p"), 0));
        auto* supply = new SupplyVoltageTest;
        supply->addTest(new SupplyUtrmsTest(0, 230.0f));
        supply->addTest(new SupplyUthd13Test(0));
        supply->addMeasurandRequest(QStringLiteral("p"), new gui::measurand::ChannelMeasurandRequest(QStringLiteral("P"), 0));
        supply->addMeasurandRequest(QStringLiteral("p2"), new gui::measurand::ChannelMeasurandRequest(QStringLiteral("p"), 2));
        root.addTest(supply);
        root.addTest(new VoltageRangeUsageTest(1));
        root.addTest(new SupplyUtrmsTest(0, 100.0f));
        QStringList queries;
        for (const gui::measurand::PMeasurandRequest& request : root.measurandRequests())
            queries.append(QString::fromLatin1(request->queryCommand()));
        // Two tests ask for "utrms?" with different nominal values, yet it is listed once, and the
        // child's "P" adds no entry beside the root's "p". "p2?" precedes "p?" because the digit
        // sorts before the question mark.
        QCOMPARE(queries, (QStringList{"huam? (0:13)", "ovru1?", "p2?", "p?", "utrms?"}));
        // The later registration under a symbol is the one looked up.
        QCOMPARE(supply->measurandRequest(QStringLiteral("p2"))->queryCommand(), QByteArray("p2?"));
        QVERIFY(supply->measurandRequest(QStringLiteral("q")).isNull());
    }

    // An optional request is asked for like the others but not required of a source; where the
    // tree also requires its query text, the required request stands for it.
    void optionalRequests()
    {
        using namespace didarad::standards;
        using gui::measurand::ChannelMeasurandRequest;
        RangeUsageTest root;
        root.addOptionalMeasurandRequest(QStringLiteral("urng"), new ChannelMeasurandRequest(QStringLiteral("urng"), 0));
        root.addOptionalMeasurandRequest(QStringLiteral("irng"), new ChannelMeasurandRequest(QStringLiteral("irng"), 1));
        auto* child = new RangeUsageTest;
        child->addMeasurandRequest(QStringLiteral("urng"), new ChannelMeasurandRequest(QStringLiteral("urng"), 0));
        root.addTest(child);
        root.addTest(new VoltageRangeUsageTest(0));
        QStringList queries;
        for (const gui::measurand::PMeasurandRequest& request : root.measurandRequests())
            queries.append(QString::fromLatin1(request->queryCommand()));
        QCOMPARE(queries, (QStringList{"irng1?", "ovru?", "urng?"}));
        // Both requests for urng have the same query text, so the pointers are compared to tell
        // that the child's required one was listed.
        QCOMPARE(root.measurandRequests().last(), child->measurandRequest(QStringLiteral("urng")));
        QCOMPARE(root.measurandRequest(QStringLiteral("irng"))->queryCommand(), QByteArray("irng1?"));
        // Lacks only irng on channel 1, which no test in the tree requires.
        Records withoutOptional({QStringLiteral("ovru"), QStringLiteral("urng")});
        QCOMPARE(errorOf([&] { root.checkValueSource(withoutOptional.source()); }), QString());
        // The root's optional registration of urng does not relax the child's requirement, so the
        // check fails.
        Records withoutRequired({QStringLiteral("ovru")});
        QCOMPARE(errorOf([&] { root.checkValueSource(withoutRequired.source()); }),
                 QStringLiteral("request 'urng?' is not part of the measurand set"));
    }

    void checkValueSource_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("complete") << QStringList{"utrms", "freq", "ovru"} << int(Float32DataType) << QString();
        QTest::newRow("extra measurands") << QStringList{"p", "freq", "utrms", "ovru"} << int(Float32DataType)
                                          << QString();
        // Both utrms and freq are missing. Sorted by query text freq would be named first; the
        // message names utrms because its test was added first.
        QTest::newRow("first missing in tree order") << QStringList{"ovru"} << int(Float32DataType)
                                                     << "request 'utrms?' is not part of the measurand set";
        QTest::newRow("child's missing") << QStringList{"utrms", "ovru"} << int(Float32DataType)
                                         << "request 'freq?' is not part of the measurand set";
        QTest::newRow("not f32") << QStringList{"utrms", "freq", "ovru"} << int(Float64DataType)
                                 << "measurand types not compatible: float given but measurand has type f64!";
    }

    void checkValueSource()
    {
        QFETCH(QStringList, symbols);
        QFETCH(int, type);
        QFETCH(QString, message);
        using namespace didarad::standards;
        SupplyVoltageTest root;
        root.addTest(new SupplyUtrmsTest(0, 230.0f));
        auto* range = new RangeUsageTest;
        range->addTest(new VoltageRangeUsageTest(0));
        root.addTest(new SupplyFrequencyTest(0, 50.0f));
        root.addTest(range);
        // No record is appended: the check works on the measurands and their types, so it can run
        // before any data arrives.
        Records records(symbols, TarvoDataType(type));
        QCOMPARE(errorOf([&] { root.checkValueSource(records.source()); }), message);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestMeasurementTree)
#include "test_measurementtree.moc"
