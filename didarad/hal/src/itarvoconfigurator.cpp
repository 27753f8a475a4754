#include "didarad/hal/src/itarvoconfigurator.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"

namespace didarad::hal {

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
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("mode"), 0), ConfigVariant(int64_t(1)));
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("edit"), 0), ConfigVariant(int64_t(3)));
    // An integer 0/1, as the instrument reads the setting back.
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("iext"), 0), ConfigVariant(int64_t(m_shuntEnabled ? 1 : 0)));
    addConfigValue(new ChannelMeasurandRequest(QStringLiteral("isca"), 0), ConfigVariant(m_shuntScale));
}

void ITarvoConfigurator::addConfigValue(gui::measurand::IMeasurandRequest* request, const ConfigVariant& value)
{
    const gui::measurand::PMeasurandRequest shared(request);
    if (!m_validator->knows(shared))
        THROW_ERROR(QStringLiteral("configuration command '%1' could not be validated")
                        .arg(QString::fromLatin1(shared->queryCommand())));
    m_measurands.append(m_validator->createMeasurand(shared));
    m_configValues.append(value);
}

} // namespace didarad::hal
