#pragma once

#include "didarad/common/src/standardtypes.h"

#include <cstdint>

namespace didarad::standards {

// The warm-up a method and product mode need by default, in ms. Throws "invalid measurement
// method '%1'" for a method outside the table; an unknown product mode gets 30 minutes.
int64_t defaultWarmUpDuration(didarad::common::MeasurementMethod method, didarad::common::ProductMode mode);

// The largest slope in W/h a stable power may have: 0.01 W/h up to 1 W, above that 1 % of the
// power per hour. NaN for a NaN power.
float stabilitySlopeLimit(float power);

} // namespace didarad::standards
