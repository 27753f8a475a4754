/*
 * Picks the configurator for an instrument type, once the type and then the shunt's scale have
 * passed their checks.
 */
#include "didarad/hal/src/tarvoconfiguratorfactory.h"

#include "didarad/hal/src/currentscale.h"
#include "didarad/hal/src/tarvop7configurator.h"
#include "didarad/hal/src/tarvos1configurator.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"

#include <cmath>

namespace didarad::hal {

using namespace gui::common;

ITarvoConfigurator* TarvoConfiguratorFactory::create(int tarvoType, const QVariant& shunt)
{
    switch (tarvoType) {
    case TarvoS1:
    case TarvoP7:
        break;
    case InvalidTarvoType:
    case TarvoS1x:
    case TarvoM4:
    case TarvoP9:
        THROW_ERROR(QStringLiteral("unsupported device type %1").arg(tarvoTypeToString(static_cast<TarvoType>(tarvoType))));
    default:
        THROW_ERROR("invalid Tarvo type");
    }

    // A zero, negative or unreadable shunt would send an infinite or negative scale.
    const float scale = currentScale(shunt);
    // A resistance of 0 gives infinity, which fails the first test; -0.5 gives -2, which fails the
    // second.
    if (!std::isfinite(scale) || !(scale > 0.0f))
        THROW_ERROR(QStringLiteral("invalid shunt value: %1").arg(shunt.toString()));

    // The scale cannot tell this: it is 1 without a shunt and also for a resistance of 1 ohm.
    const bool enabled = shunt.isValid();
    if (tarvoType == TarvoS1)
        return new TarvoS1Configurator(enabled, scale);
    // Only TarvoP7 is left, as the switch lets just two types through.
    return new TarvoP7Configurator(enabled, scale);
}

} // namespace didarad::hal
