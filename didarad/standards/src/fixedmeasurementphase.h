#pragma once

#include "didarad/standards/src/imeasurementphase.h"

namespace didarad::standards {

// A phase of a fixed duration (a warm-up): it completes itself at the first record that lies
// the duration or more after its start; that record belongs to it.
class FixedMeasurementPhase : public IMeasurementPhase
{
public:
    explicit FixedMeasurementPhase(int64_t duration);

    void update(const gui::storage::IMeasuringValueSource& source, size_t index) override;
    // Always throws "fixed duration phase cannot be stopped".
    void stop(const gui::storage::IMeasuringValueSource& source, size_t index) override;

    int64_t duration() const { return m_duration; }
    int64_t remaining() const { return m_duration - elapsed(); }

private:
    int64_t m_duration;
};

} // namespace didarad::standards
