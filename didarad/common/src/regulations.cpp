/*
 * Maps each enumerator to a fixed wattage by a switch without a default, so unlisted values fall
 * through to the throw.
 */
#include "didarad/common/src/regulations.h"

#include "gui/common/src/errormessage.h"

#include <limits>

namespace didarad::common {

float regulationLimitWatts(RegulationLimit limit)
{
    switch (limit) {
    case CustomLimit:
        return std::numeric_limits<float>::quiet_NaN();
    case EuP2010:
        return 1.0f;
    case EuP2010WithDisplay:
        return 2.0f;
    case EuP2013:
        return 0.5f;
    case EuP2013WithDisplay:
        return 1.0f;
    }
    // Reachable because the enumeration is fixed to int: 4, for example.
    THROW_ERROR(QStringLiteral("illegal regulation limit: %1").arg(static_cast<int>(limit)));
}

} // namespace didarad::common
