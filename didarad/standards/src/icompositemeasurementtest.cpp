/*
 * Runs a tree of measurement tests over value records and gathers the measurands those tests need.
 * test() numbers the record and reads its timestamp once; walk() then goes down the tree, where
 * each node stamps its times, runs its own check, walks its children and combines their states.
 * The nodes share one RecordFacts, held by the root and handed down whenever a subtree is added.
 * Requests are registered per node and collected over the subtree, required ones ahead of optional
 * ones.
 */
#include "didarad/standards/src/icompositemeasurementtest.h"

#include "gui/common/src/errormessage.h"

#include <QMap>
#include <algorithm>

namespace didarad::standards {

using didarad::common::ICompositeTest;
using gui::measurand::PMeasurandRequest;
using gui::storage::IMeasuringValueSource;

ICompositeMeasurementTest::ICompositeMeasurementTest() = default;

void ICompositeMeasurementTest::addTest(ICompositeTest* test)
{
    // The static_casts over children() in this class rely on this check. A null child is refused
    // here too, since the cast then gives null.
    if (!qobject_cast<ICompositeMeasurementTest*>(test))
        THROW_ERROR("a measurement test takes only measurement tests as children");
    ICompositeTest::addTest(test);
    static_cast<ICompositeMeasurementTest*>(test)->shareRecordFacts(m_recordFacts);
}

void ICompositeMeasurementTest::shareRecordFacts(RecordFacts* facts)
{
    // The nodes below still point at the facts of their former root, so the pointer has to be
    // replaced at every level.
    m_recordFacts = facts;
    for (ICompositeTest* child : children())
        static_cast<ICompositeMeasurementTest*>(child)->shareRecordFacts(facts);
}

namespace {

// One request per query text.
void addOnce(QList<PMeasurandRequest>& requests, const PMeasurandRequest& request)
{
    const QByteArray query = request->queryCommand();
    const bool known = std::any_of(requests.cbegin(), requests.cend(),
                                   [&](const PMeasurandRequest& r) { return r->queryCommand() == query; });
    if (!known)
        requests.append(request);
}

} // namespace

void ICompositeMeasurementTest::addMeasurandRequest(const QString& symbol, gui::measurand::IMeasurandRequest* request)
{
    const PMeasurandRequest shared(request);
    // A request whose query text is already listed is not listed again, but it is still found
    // under its own symbol.
    addOnce(m_requests, shared);
    m_requestsBySymbol.insert(symbol, shared);
}

void ICompositeMeasurementTest::addOptionalMeasurandRequest(const QString& symbol,
                                                            gui::measurand::IMeasurandRequest* request)
{
    const PMeasurandRequest shared(request);
    addOnce(m_optionalRequests, shared);
    m_requestsBySymbol.insert(symbol, shared);
}

PMeasurandRequest ICompositeMeasurementTest::measurandRequest(const QString& symbol) const
{
    return m_requestsBySymbol.value(symbol);
}

void ICompositeMeasurementTest::collectRequests(QList<PMeasurandRequest>& requests, Need need) const
{
    requests.append(need == Need::Required ? m_requests : m_optionalRequests);
    for (const ICompositeTest* child : children())
        static_cast<const ICompositeMeasurementTest*>(child)->collectRequests(requests, need);
}

QList<PMeasurandRequest> ICompositeMeasurementTest::measurandRequests() const
{
    QList<PMeasurandRequest> all;
    collectRequests(all, Need::Required);
    collectRequests(all, Need::Optional);
    // The first request of each query text stands for it: a required one where there is one.
    QMap<QByteArray, PMeasurandRequest> byQuery;
    for (const PMeasurandRequest& request : std::as_const(all)) {
        const QByteArray query = request->queryCommand();
        if (!byQuery.contains(query))
            byQuery.insert(query, request);
    }
    // QMap keeps its keys sorted, so the result is in byte order of the query texts whatever order
    // the tests registered them in.
    return byQuery.values();
}

void ICompositeMeasurementTest::checkValueSource(const IMeasuringValueSource& source) const
{
    QList<PMeasurandRequest> all;
    collectRequests(all, Need::Required);
    for (const PMeasurandRequest& request : std::as_const(all))
        source.checkMeasurandType<float>(request);
}

bool ICompositeMeasurementTest::check(const IMeasuringValueSource&, size_t)
{
    setState(didarad::common::Ok);
    return true;
}

namespace {

// Numbers a call of test() in the tree's record facts, and gives the call around it (if any) its
// number back when it ends.
class Judgement
{
public:
    explicit Judgement(RecordFacts& facts)
        : m_facts(facts)
        , m_outer(facts.judgement)
    {
        // Numbers start at 1 and are not reused: a call nested inside judgement 5 gets 6, its end
        // brings back 5, and the next call gets 7. A value stored under one number is therefore
        // not mistaken for another record's.
        m_facts.judgement = ++m_facts.judgements;
    }
    ~Judgement() { m_facts.judgement = m_outer; }
    Judgement(const Judgement&) = delete;
    Judgement& operator=(const Judgement&) = delete;

private:
    RecordFacts& m_facts;
    uint64_t m_outer;
};

} // namespace

bool ICompositeMeasurementTest::test(const IMeasuringValueSource& valueSource, size_t valueIndex)
{
    // Lives until the call ends, so the number is given back even when a check throws.
    const Judgement judgement(*m_recordFacts);
    didarad::common::TestState state;
    return walk(valueSource, valueIndex, valueSource.timestamp(valueIndex), state);
}

bool ICompositeMeasurementTest::walk(const IMeasuringValueSource& valueSource, size_t valueIndex, int64_t timestamp,
                                     didarad::common::TestState& aggregate)
{
    using namespace didarad::common;
    if (!m_started) {
        m_started = true;
        m_startTimestamp = timestamp;
        m_newestTimestamp = timestamp;
    }
    m_lastTimestamp = timestamp;
    int64_t elapsed;
    // A plain subtraction would be undefined on overflow, as from a start of -5 to the largest
    // 64-bit value. The builtin reports that instead, and m_elapsedTime is left alone.
    m_elapsedTimeKnown = !__builtin_sub_overflow(timestamp, m_startTimestamp, &elapsed);
    if (m_elapsedTimeKnown)
        m_elapsedTime = elapsed;
    // As the power tests judge a record unusable by its time.
    if (timestamp >= m_newestTimestamp) {
        // Records at 100, 300 and 200 ms leave the newest and the end time at 300, while the last
        // time is 200.
        m_newestTimestamp = timestamp;
        if (m_elapsedTimeKnown)
            m_endTimestamp = timestamp;
    }

    // A false result does not end the walk: the children still get the record.
    bool ok = check(valueSource, valueIndex);
    // By index rather than over a copy: a check adds no tests, and a copy costs two atomic
    // operations per node and record.
    const QList<ICompositeTest*>& all = children();
    if (all.isEmpty()) {
        aggregate = state();
    } else {
        // The children's states as their walks leave them: state() without a second pass. Ranked
        // so that the worst is the largest: Ok, Unfinished, Warning, Failed.
        static constexpr int rankOf[] = {3, 0, 1, 2}; // by state + 1
        static constexpr TestState stateOf[] = {Ok, Unfinished, Warning, Failed};
        int worst = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            ICompositeTest* child = all.at(i);
            TestState childState = Failed;
            // A failed leaf is not walked, yet it still makes the result false. A failed group is
            // walked, because its other leaves go on judging. walk() stands to the left of && so
            // that it runs even after an earlier failure.
            if (child->children().isEmpty() && child->state() == Failed)
                ok = false;
            else
                ok = static_cast<ICompositeMeasurementTest*>(child)->walk(valueSource, valueIndex, timestamp, childState)
                     && ok;
            // By the tables Failed lands in slot 0 with rank 3. Children that are Ok and Warning
            // have ranks 0 and 2, so the worst is 2 and the node becomes Warning. A state outside
            // the tables gives a slot of 4 or more and counts as Ok.
            const unsigned slot = unsigned(childState + 1);
            worst = std::max(worst, slot < 4 ? rankOf[slot] : 0);
        }
        aggregate = stateOf[worst];
    }
    if (isUpdatedWatched())
        emit updated();
    if (isRoot() && isAllTestsOkWatched() && aggregate == Ok)
        emit allTestsOk();
    return ok;
}

} // namespace didarad::standards
