#pragma once

#include "gui/common/src/configvariant.h"
#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurand.h"

#include <QList>
#include <QSharedPointer>

namespace didarad::hal {

// The instrument settings a standby test needs, as two parallel lists for the configuration
// model: value i is written with the set command of measurand i. Complete when constructed.
class ITarvoConfigurator
{
public:
    virtual ~ITarvoConfigurator();

    ITarvoConfigurator(const ITarvoConfigurator&) = delete;
    ITarvoConfigurator& operator=(const ITarvoConfigurator&) = delete;

    // The gui::common::TarvoType the settings are for.
    virtual int deviceType() const = 0;

    QList<gui::measurand::Measurand> measurands() const { return m_measurands; }
    QList<gui::common::ConfigVariant> configValues() const { return m_configValues; }
    // What each of the settings can hold on the instrument, in the same order: a value beyond it
    // never came from the instrument.
    QList<gui::common::ConfigRange> ranges() const { return m_ranges; }
    bool shuntEnabled() const { return m_shuntEnabled; }
    float shuntScale() const { return m_shuntScale; }

protected:
    ITarvoConfigurator(int tarvoType, bool shuntEnabled, float shuntScale);

    // Fills the lists; a model's constructor calls it. The body here holds the settings every
    // model gets: "mode" 1, "edit" 3, the external current input on or off, its scale.
    virtual void configure() = 0;

    // Takes ownership of the request. Throws "configuration command '%1' could not be validated"
    // when the model's symbol table lacks it. Without a range, any finite number.
    void addConfigValue(gui::measurand::IMeasurandRequest* request, const gui::common::ConfigVariant& value,
                        const gui::common::ConfigRange& range = {});

private:
    QList<gui::measurand::Measurand> m_measurands;
    QList<gui::common::ConfigVariant> m_configValues;
    QList<gui::common::ConfigRange> m_ranges;
    QSharedPointer<gui::measurand::IMeasurandValidator> m_validator;
    bool m_shuntEnabled;
    float m_shuntScale;
};

} // namespace didarad::hal
