#pragma once

#include "didarad/hal/src/itarvoconfigurator.h"

#include <QVariant>

namespace didarad::hal {

class TarvoConfiguratorFactory
{
public:
    // A new configurator for the instrument type (a gui::common::TarvoType) and the shunt of the
    // test equipment (invalid: none; float: a resistance in ohms; an integer: a ShuntType);
    // the caller owns it. Throws "unsupported device type %1" for a model without settings,
    // "invalid Tarvo type" for a number that is no model, and "invalid shunt value: %1" for a
    // shunt whose current scale would not be a finite number above 0. Nothing is built then.
    static ITarvoConfigurator* create(int tarvoType, const QVariant& shunt);
};

} // namespace didarad::hal
