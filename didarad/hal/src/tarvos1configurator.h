/*
 * Declares the configurator that reports TarvoS1 as its device type and takes its shunt settings
 * at construction.
 */
#pragma once

#include "didarad/hal/src/itarvoconfigurator.h"

namespace didarad::hal {

class TarvoS1Configurator : public ITarvoConfigurator
{
public:
    TarvoS1Configurator(bool shuntEnabled, float shuntScale);

    int deviceType() const override;

protected:
    void configure() override;
};

} // namespace didarad::hal
