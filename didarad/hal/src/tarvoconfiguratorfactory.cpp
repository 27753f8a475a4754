#include "didarad/hal/src/tarvoconfiguratorfactory.h"

#include "didarad/hal/src/tarvop7configurator.h"
#include "didarad/hal/src/tarvos1configurator.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"

#include <cmath>

namespace didarad::hal {

using namespace gui::common;

namespace {

// The external current input's scale: 1 without a shunt, 1/R for a resistance, 1/n + 0.00001
// for the maker's shunt n (a "-P" model counts as its plain one).
float shuntScale(const QVariant& shunt)
{
    if (!shunt.isValid())
        return 1.0f;
    if (shunt.typeId() == QMetaType::Float)
        return 1.0f / shunt.toFloat();
    float number = static_cast<float>(shunt.toLongLong());
    if (number > 10000.0f)
        number -= 10000.0f;
    return 1.0f / number + 1e-5f;
}

} // namespace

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
    const float scale = shuntScale(shunt);
    if (!std::isfinite(scale) || !(scale > 0.0f))
        THROW_ERROR(QStringLiteral("invalid shunt value: %1").arg(shunt.toString()));

    const bool enabled = shunt.isValid();
    if (tarvoType == TarvoS1)
        return new TarvoS1Configurator(enabled, scale);
    return new TarvoP7Configurator(enabled, scale);
}

} // namespace didarad::hal
