#pragma once

#include "gui/measurand/src/imeasurandvalidator.h"

namespace gui::measurand {

// The 24 symbols of the P7 instrument generation, tagged with the P7 model.
class P7MeasurandValidator : public IMeasurandValidator
{
public:
    P7MeasurandValidator();

    bool fill() override;

protected:
    // Retags every row with the given model; the facts stay.
    void setTarvoType(gui::common::TarvoType type);
};

// The P7 table, tagged with the model of the older generation it serves.
class TarvoS1xMeasurandValidator : public P7MeasurandValidator
{
public:
    TarvoS1xMeasurandValidator();
    bool fill() override;
};

class TarvoS1MeasurandValidator : public P7MeasurandValidator
{
public:
    TarvoS1MeasurandValidator();
    bool fill() override;
};

class TarvoM4MeasurandValidator : public P7MeasurandValidator
{
public:
    TarvoM4MeasurandValidator();
    bool fill() override;
};

class TarvoP7MeasurandValidator : public P7MeasurandValidator
{
public:
    TarvoP7MeasurandValidator();
    bool fill() override;
};

} // namespace gui::measurand
