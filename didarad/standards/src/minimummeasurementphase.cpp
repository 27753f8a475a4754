/*
 * Latches the moment a phase has lasted its required duration, and refuses to stop the phase
 * before then.
 */
#include "didarad/standards/src/minimummeasurementphase.h"

#include "gui/common/src/errormessage.h"

namespace didarad::standards {

MinimumMeasurementPhase::MinimumMeasurementPhase(int64_t duration)
    : m_duration(duration)
{
}

void MinimumMeasurementPhase::update(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    IMeasurementPhase::update(source, index);
    // Reaching the duration exactly is enough: with a duration of 1000 ms, an elapsed time of 1000
    // ms sets the flag.
    if (elapsed() >= m_duration)
        m_minimumElapsed = true;
}

void MinimumMeasurementPhase::stop(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    if (elapsed() < m_duration)
        THROW_ERROR("minimum not elapsed");
    IMeasurementPhase::stop(source, index);
}

} // namespace didarad::standards
