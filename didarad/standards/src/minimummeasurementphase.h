#pragma once

#include "didarad/standards/src/imeasurementphase.h"

namespace didarad::standards {

// A phase that must last at least its duration; it never ends by itself, and once the minimum
// has elapsed it stays so.
class MinimumMeasurementPhase : public IMeasurementPhase
{
public:
    explicit MinimumMeasurementPhase(int64_t duration);

    void update(const gui::storage::IMeasuringValueSource& source, size_t index) override;
    // Throws "minimum not elapsed" while the latest update's elapsed time is below the duration.
    void stop(const gui::storage::IMeasuringValueSource& source, size_t index) override;

    int64_t duration() const { return m_duration; }
    int64_t remaining() const { return m_duration - elapsed(); }
    bool isMinimumElapsed() const { return m_minimumElapsed; }

private:
    int64_t m_duration;
    bool m_minimumElapsed = false;
};

} // namespace didarad::standards
