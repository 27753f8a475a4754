/*
 * Supplies the TarvoS1 type to the shared configurator. The constructor runs configure() itself,
 * which adds nothing to the base's settings for this type.
 */
#include "didarad/hal/src/tarvos1configurator.h"

#include "gui/common/src/tarvotypes.h"

namespace didarad::hal {

TarvoS1Configurator::TarvoS1Configurator(bool shuntEnabled, float shuntScale)
    : ITarvoConfigurator(gui::common::TarvoS1, shuntEnabled, shuntScale)
{
    configure();
}

int TarvoS1Configurator::deviceType() const
{
    return gui::common::TarvoS1;
}

void TarvoS1Configurator::configure()
{
    ITarvoConfigurator::configure();
}

} // namespace didarad::hal
