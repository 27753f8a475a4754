/*
 * Holds two stateless lookups: the default warm-up by method and, for sampling alone, by product
 * mode, and the stability slope limit by power.
 */
#include "didarad/standards/src/iec62301_2011.h"

#include "gui/common/src/errormessage.h"

namespace didarad::standards {

using namespace didarad::common;

int64_t defaultWarmUpDuration(MeasurementMethod method, ProductMode mode)
{
    constexpr int64_t minute = 60000;
    switch (method) {
    case InvalidMeasurementMethod:
        return 0;
    case AverageReadingMethod:
    case DirectMeterReadingMethod:
        return 30 * minute;
    case SamplingMethod:
        switch (mode) {
        case InvalidProductMode:
        case LimitedDurationMode:
            return 0;
        case NonCyclicMode:
            return 15 * minute;
        case NonCyclicVaryingPowerMode:
            return 60 * minute;
        case CyclicMode:
            return 10 * minute;
        }
        // Reached only by a mode that none of the cases names.
        return 30 * minute;
    }
    THROW_ERROR(QStringLiteral("invalid measurement method '%1'").arg(static_cast<int>(method)));
}

float stabilitySlopeLimit(float power)
{
    // Both branches give 0.01 at 1 W, so the limit has no jump there; 50 W gives 0.5 W/h. A NaN
    // fails the comparison and passes through the product.
    if (1.0f >= power)
        return 0.01f;
    return 0.01f * power;
}

} // namespace didarad::standards
