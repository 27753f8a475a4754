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
    m_startTimestampKnown = false;
    m_started = true;
}

void IMeasurementPhase::update(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    if (!m_started)
        start(source, index);
    if (m_completed)
        THROW_ERROR("phase already completed");
    advance(source, index);
}

void IMeasurementPhase::stop(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    if (!m_started)
        THROW_ERROR("phase not started");
    if (m_completed)
        THROW_ERROR("phase already completed");
    advance(source, index);
    m_completed = true;
}

void IMeasurementPhase::advance(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    // The lookups first: a source that throws leaves the phase as it was.
    const int64_t start = m_startTimestampKnown ? m_startTimestamp : source.timestamp(m_startIndex);
    const int64_t elapsed = source.timestamp(index) - start;
    m_startTimestamp = start;
    m_startTimestampKnown = true;
    m_currentIndex = index;
    m_elapsed = elapsed;
}

} // namespace didarad::standards
