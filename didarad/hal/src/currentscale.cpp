/*
 * Turns a shunt into the factor for the measured current and tells whether the instrument's range
 * holds that factor.
 */
#include "didarad/hal/src/currentscale.h"

namespace didarad::hal {

gui::common::ConfigRange currentScaleRange()
{
    return {double(float(lowestCurrentScale)), double(float(highestCurrentScale))};
}

float currentScale(const QVariant& shunt)
{
    if (!shunt.isValid())
        return 1.0f;
    if (shunt.typeId() == QMetaType::Float)
        return 1.0f / shunt.toFloat();
    float number = static_cast<float>(shunt.toLongLong());
    // 10010 becomes 10 here, which gives 0.1 + 0.00001 = 0.10001.
    if (number > 10000.0f)
        number -= 10000.0f;
    return 1.0f / number + 1e-5f;
}

bool holdsCurrentScale(const QVariant& shunt)
{
    return currentScaleRange().holds(gui::common::ConfigVariant(currentScale(shunt)));
}

} // namespace didarad::hal
