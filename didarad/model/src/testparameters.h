#pragma once

#include "didarad/common/src/standardtypes.h"
#include "didarad/model/src/powersupplydetails.h"
#include "gui/common/src/ixmlserializable.h"

#include <cstdint>

namespace didarad::model {

// How a standby test is run. The fields are set and read directly; nothing here checks ranges.
// The default record is incomplete: its four choices are the invalid ones.
class TestParameters : public gui::common::IXmlSerializable
{
public:
    TestParameters();

    int measurementStandard = didarad::common::InvalidMeasurementStandard;
    int measurementMethod = didarad::common::InvalidMeasurementMethod;
    int regulationLimit = didarad::common::CustomLimit;
    int productMode = didarad::common::InvalidProductMode;
    int64_t maximumMeasurementDurationInMs = 0;
    int64_t cycleDurationForCyclicModeInMs = 1;
    int64_t warmUpDurationInMs = 0;
    // Degrees Celsius and metres per second.
    float ambientTemperature = 0.0f;
    float airspeed = 0.0f;
    PowerSupplyDetails powerSupplyDetails;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
};

} // namespace didarad::model
