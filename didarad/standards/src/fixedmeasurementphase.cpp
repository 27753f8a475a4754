/*
 * Adds a time limit to the base phase: each update moves the phase to the record and completes it
 * once the elapsed time reaches the duration.
 */
#include "didarad/standards/src/fixedmeasurementphase.h"

#include "gui/common/src/errormessage.h"

namespace didarad::standards {

FixedMeasurementPhase::FixedMeasurementPhase(int64_t duration)
    : m_duration(duration)
{
}

void FixedMeasurementPhase::update(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    // Must come first, as elapsed() still belongs to the previous record until then. With a
    // duration of 0 the first record already completes the phase.
    IMeasurementPhase::update(source, index);
    if (elapsed() >= m_duration)
        complete();
}

void FixedMeasurementPhase::stop(const gui::storage::IMeasuringValueSource&, size_t)
{
    THROW_ERROR("fixed duration phase cannot be stopped");
}

} // namespace didarad::standards
