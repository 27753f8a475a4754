#pragma once

#include "didarad/common/src/standardtypes.h"

namespace didarad::common {

// The power limit of a regulation in W; NaN for the custom limit, which has no value of its
// own. Throws "illegal regulation limit: %1" for a value outside the table.
float regulationLimitWatts(RegulationLimit limit);

} // namespace didarad::common
