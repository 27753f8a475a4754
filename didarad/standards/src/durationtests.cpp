/*
 * Judges how long a run has lasted, against a maximum or against a required duration. Both checks
 * copy the elapsed time that the tree walk stamped on the node into m_elapsed, from which
 * detailsText() builds its text, and then set the state.
 */
#include "didarad/standards/src/durationtests.h"

#include "didarad/standards/src/numbertexts.h"

namespace didarad::standards {

using didarad::common::Failed;
using didarad::common::Ok;
using didarad::common::Unfinished;

MaximumMeasurementDurationTest::MaximumMeasurementDurationTest(int64_t maximumDuration)
    : m_maximum(maximumDuration)
{
    setState(Ok);
}

QString MaximumMeasurementDurationTest::name() const
{
    return tr("Maximum test duration");
}

bool MaximumMeasurementDurationTest::check(const gui::storage::IMeasuringValueSource&, size_t)
{
    // Without an elapsed time the last verdict stands, so a run that has already failed keeps
    // returning false.
    if (!isElapsedTimeKnown())
        return state() != Failed;
    m_elapsed = elapsedTime();
    detailsChanged();
    // Exactly the maximum still passes: with 3600000 ms, an elapsed 3600000 changes nothing and
    // 3600001 fails. No branch sets Ok again, so a failure is final.
    if (m_elapsed > m_maximum)
        setState(Failed);
    return state() != Failed;
}

QString MaximumMeasurementDurationTest::detailsText() const
{
    const QString elapsed = texts::hours(m_elapsed);
    const QString maximum = texts::hours(m_maximum);
    if (m_elapsed > m_maximum)
        return tr("%1 (exceeded max %2)").arg(elapsed, maximum);
    return tr("%1 (max. %2)").arg(elapsed, maximum);
}

MinimumMeasurementDurationTest::MinimumMeasurementDurationTest(int64_t requiredDuration)
    : m_required(requiredDuration)
{
    // Holds only until the first record, whose elapsed time of 0 makes the test Unfinished when
    // the required duration is above 0.
    setState(Ok);
}

QString MinimumMeasurementDurationTest::name() const
{
    return tr("Minimum test duration");
}

bool MinimumMeasurementDurationTest::check(const gui::storage::IMeasuringValueSource&, size_t)
{
    if (!isElapsedTimeKnown())
        return true;
    m_elapsed = elapsedTime();
    detailsChanged();
    if (m_elapsed < m_required) {
        setState(Unfinished);
    } else {
        setState(Ok);
        // The state is set before the signal goes out, so a directly connected slot that reads it
        // finds Ok.
        emit stopTests();
    }
    return true;
}

QString MinimumMeasurementDurationTest::detailsText() const
{
    const QString required = texts::hours(m_required);
    if (m_elapsed < m_required)
        return tr("%1 (required %2)").arg(texts::hours(m_elapsed), required);
    return tr("%1 reached").arg(required);
}

} // namespace didarad::standards
