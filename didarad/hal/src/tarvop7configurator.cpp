/*
 * Supplies the TarvoP7 type to the shared configurator. The constructor runs configure() itself,
 * which adds nothing to the base's settings for this type.
 */
#include "didarad/hal/src/tarvop7configurator.h"

#include "gui/common/src/tarvotypes.h"

namespace didarad::hal {

TarvoP7Configurator::TarvoP7Configurator(bool shuntEnabled, float shuntScale)
    : ITarvoConfigurator(gui::common::TarvoP7, shuntEnabled, shuntScale)
{
    configure();
}

int TarvoP7Configurator::deviceType() const
{
    return gui::common::TarvoP7;
}

void TarvoP7Configurator::configure()
{
    ITarvoConfigurator::configure();
}

} // namespace didarad::hal
