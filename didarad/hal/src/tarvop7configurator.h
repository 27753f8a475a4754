/*
 * Declares the configurator that reports TarvoP7 as its device type and takes its shunt settings
 * at construction.
 */
#pragma once

#include "didarad/hal/src/itarvoconfigurator.h"

namespace didarad::hal {

class TarvoP7Configurator : public ITarvoConfigurator
{
public:
    TarvoP7Configurator(bool shuntEnabled, float shuntScale);

    int deviceType() const override;

protected:
    void configure() override;
};

} // namespace didarad::hal
