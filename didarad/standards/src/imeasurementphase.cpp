/*
 * Times a stretch of records from a start index to the current one. update() and stop() both go
 * through advance(), which works out the elapsed time from two timestamps and then stores it.
 * start() only marks the index; the start's timestamp is read at the next advance.
 */
#include "didarad/standards/src/imeasurementphase.h"

#include "gui/common/src/errormessage.h"

namespace didarad::standards {

IMeasurementPhase::~IMeasurementPhase() = default;

void IMeasurementPhase::start(const gui::storage::IMeasuringValueSource&, size_t index)
{
    if (m_completed)
        THROW_ERROR("phase already completed");
    m_startIndex = index;
    m_currentIndex = index;
    // Drops the timestamp of an earlier start; otherwise a moved start would still be timed from
    // the old record.
    m_startTimestampKnown = false;
    m_started = true;
}

void IMeasurementPhase::update(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    if (m_completed)
        THROW_ERROR("phase already completed");
    // Read before anything changes: a source that refuses the index leaves the phase as it was,
    // not started if it was not.
    const int64_t timestamp = source.timestamp(index);
    if (!m_started)
        start(source, index);
    advance(source, index, timestamp);
}

void IMeasurementPhase::stop(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    if (!m_started)
        THROW_ERROR("phase not started");
    if (m_completed)
        THROW_ERROR("phase already completed");
    // Comes before the completion, so a throw here leaves the phase running.
    advance(source, index, source.timestamp(index));
    m_completed = true;
}

void IMeasurementPhase::advance(const gui::storage::IMeasuringValueSource& source, size_t index, int64_t timestamp)
{
    // Everything is read and checked before anything changes.
    int64_t start = m_startTimestamp;
    // A phase started by this very update already has the timestamp at hand, and its elapsed time
    // is 0. A start at 1000 ms and a record at 61000 ms give 60000.
    if (!m_startTimestampKnown)
        start = m_startIndex == index ? timestamp : source.timestamp(m_startIndex);
    int64_t elapsed;
    if (__builtin_sub_overflow(timestamp, start, &elapsed))
        THROW_ERROR(QStringLiteral("the time from %1 ms to %2 ms does not fit 64 bits").arg(start).arg(timestamp));
    // Nothing below can throw, so the four fields change together or not at all.
    m_startTimestamp = start;
    m_startTimestampKnown = true;
    m_currentIndex = index;
    m_elapsed = elapsed;
}

} // namespace didarad::standards
