#include "didarad/hal/src/itarvoconfigurator.h"

#include "didarad/hal/src/currentscale.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"

namespace didarad::hal {

using gui::common::ConfigRange;
using gui::common::ConfigVariant;
using gui::measurand::ChannelMeasurandRequest;

ITarvoConfigurator::ITarvoConfigurator(int tarvoType, bool shuntEnabled, float shuntScale)
    : m_validator(gui::measurand::MeasurandValidatorFactory::create(static_cast<gui::common::TarvoType>(tarvoType))),
      m_shuntEnabled(shuntEnabled),
      m_shuntScale(shuntScale)
{
}

ITarvoConfigurator::~ITarvoConfigurator() = default;

void ITarvoConfigurator::configure()
{
    // The measuring mode and the edition of the standard are small numbers of the instrument's
    // own lists; the current scale is the inverse of a shunt's resistance, from milliohms to
    // kilohms, or a current clamp's ratio.
    const ConfigRange listEntry{0, 15};
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("mode"), 0), ConfigVariant(int64_t(1)), listEntry);
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("edit"), 0), ConfigVariant(int64_t(3)), listEntry);
    // An integer 0/1, as the instrument reads the setting back.
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("iext"), 0), ConfigVariant(int64_t(m_shuntEnabled ? 1 : 0)),
                   ConfigRange{0, 1});
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("isca"), 0), ConfigVariant(m_shuntScale), currentScaleRange());
}

void ITarvoConfigurator::addConfigValue(gui::measurand::IMeasurandRequest* request, const ConfigVariant& value,
                                        const ConfigRange& range)
{
    const gui::measurand::PMeasurandRequest shared(request);
    if (!m_validator->knows(shared))
        THROW_ERROR(QStringLiteral("configuration command '%1' could not be validated")
                        .arg(QString::fromLatin1(shared->queryCommand())));
    m_measurands.append(m_validator->createMeasurand(shared));
    m_configValues.append(value);
    m_ranges.append(range);
}

} // namespace didarad::hal
