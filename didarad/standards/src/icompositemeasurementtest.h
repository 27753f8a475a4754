#pragma once

#include "didarad/common/src/icompositetest.h"
#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/storage/src/imeasuringvaluesource.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace didarad::standards {

// What the tests of one record derive from it once for all of them. The root of a tree holds it
// for every node of the tree.
struct RecordFacts
{
    // The call of test() judging a record now, numbered among the tree's calls; 0 outside one.
    uint64_t judgement = 0;
    uint64_t judgements = 0;
    // The bound on a record's power readings in W (see PowerReadings), and the judgement and
    // channel it was worked out for.
    uint64_t powerBoundJudgement = 0;
    int powerBoundChannel = -1;
    double powerBound = 0.0;
};

// A node of the test tree that judges value records: for every record it stamps the time,
// runs its own check and then its children's. Only measurement tests may be its children.
class ICompositeMeasurementTest : public didarad::common::ICompositeTest
{
    Q_OBJECT

public:
    ICompositeMeasurementTest();

    // Throws for a child that is not a measurement test. The child's subtree then shares this
    // node's record facts.
    void addTest(didarad::common::ICompositeTest* test) override;

    // Takes ownership of the request. One request per query text is kept; a later request under
    // the same symbol replaces the earlier one in measurandRequest().
    void addMeasurandRequest(const QString& symbol, gui::measurand::IMeasurandRequest* request);
    // The same for a request the node reads where a source holds it and does without otherwise:
    // asked of the instrument like the others, but not required of a source.
    void addOptionalMeasurandRequest(const QString& symbol, gui::measurand::IMeasurandRequest* request);
    // Null when nothing is registered under the symbol.
    gui::measurand::PMeasurandRequest measurandRequest(const QString& symbol) const;
    // The requests of this node and its subtree, optional ones included, one per query text,
    // ordered by the bytes of the query text: the recording's column order must not depend on the
    // process.
    QList<gui::measurand::PMeasurandRequest> measurandRequests() const;
    // Throws the source's own message for the first request of the tree (this node's first, then
    // each child's subtree in order; optional ones left out) that the source lacks or holds as
    // other than f32, so that a caller can refuse a source before its first record.
    void checkValueSource(const gui::storage::IMeasuringValueSource& source) const;

    bool isStarted() const { return m_started; }
    // Of the first and the latest record this node saw; 0 before the first.
    int64_t startTimestamp() const { return m_startTimestamp; }
    int64_t lastTimestamp() const { return m_lastTimestamp; }
    // Of the newest record the tests could use: not before the newest record seen before it,
    // and with an elapsed time. Never before the start, and its time from there fits 64 bits.
    int64_t endTimestamp() const { return m_endTimestamp; }
    // The latest record's timestamp minus the first's. When that does not fit 64 bits (a
    // damaged recording), the latest record has no elapsed time and elapsedTime() keeps the one
    // before; the tests skip such a record.
    int64_t elapsedTime() const { return m_elapsedTime; }
    bool isElapsedTimeKnown() const { return m_elapsedTimeKnown; }
    // Of the record the tree judges now: held by the root.
    RecordFacts& recordFacts() const { return *m_recordFacts; }

    // Judges one record; the default sets Ok (groups keep it, their state is their children's).
    // Returns false when the record failed the test.
    virtual bool check(const gui::storage::IMeasuringValueSource& valueSource, size_t valueIndex);

public slots:
    // Checks this node, then every child that is not a failed leaf (a failed leaf stays as it
    // failed); emits updated() bottom-up and, at the root, allTestsOk() after every record that
    // leaves the tree Ok. An exception of a check leaves at once, without these signals.
    bool test(const gui::storage::IMeasuringValueSource& valueSource, size_t valueIndex);

private:
    // test() with the record's timestamp, read once for the whole tree; `aggregate` becomes the
    // node's state() after the record.
    bool walk(const gui::storage::IMeasuringValueSource& valueSource, size_t valueIndex, int64_t timestamp,
              didarad::common::TestState& aggregate);
    enum class Need { Required, Optional };

    void collectRequests(QList<gui::measurand::PMeasurandRequest>& requests, Need need) const;
    void shareRecordFacts(RecordFacts* facts);

    QList<gui::measurand::PMeasurandRequest> m_requests; // in registration order
    QList<gui::measurand::PMeasurandRequest> m_optionalRequests;
    QHash<QString, gui::measurand::PMeasurandRequest> m_requestsBySymbol;
    int64_t m_elapsedTime = 0;
    int64_t m_startTimestamp = 0;
    int64_t m_lastTimestamp = 0;
    int64_t m_newestTimestamp = 0;
    int64_t m_endTimestamp = 0;
    RecordFacts m_ownRecordFacts;
    RecordFacts* m_recordFacts = &m_ownRecordFacts; // the root's
    bool m_started = false;
    bool m_elapsedTimeKnown = true;
};

} // namespace didarad::standards
