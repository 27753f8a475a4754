/*
 * Stores a test's parameters as attributes of one XML element, with the power supply as a child
 * element, and reads them back. The four choices go through name conversions, the other values are
 * written as numbers. Both directions use the same attribute names, so a change to one must be
 * made in the other too.
 */
#include "didarad/model/src/testparameters.h"

#include "didarad/model/src/recordreader.h"
#include "gui/common/src/xmlhelper.h"

namespace didarad::model {

using namespace didarad::common;

TestParameters::TestParameters() = default;

QString TestParameters::tagName() const
{
    return QStringLiteral("testParameters");
}

void TestParameters::serialize(QDomElement& element) const
{
    // The name is stored, not the number: measurementStandard 0 is held as "IEC 62301:2011".
    // Changing a name would make recordings that hold it unreadable.
    element.setAttribute(QStringLiteral("measurementStandard"), measurementStandardToString(measurementStandard));
    element.setAttribute(QStringLiteral("measurementMethod"), measurementMethodToString(measurementMethod));
    element.setAttribute(QStringLiteral("regulationLimit"), regulationLimitToString(regulationLimit));
    element.setAttribute(QStringLiteral("productMode"), productModeToString(productMode));
    gui::common::writeFloatAttribute(element, QStringLiteral("ambientTemperature"), ambientTemperature);
    gui::common::writeFloatAttribute(element, QStringLiteral("airspeed"), airspeed);
    // The cast picks one overload of setAttribute; where int64_t is long, the call would be
    // ambiguous without it.
    element.setAttribute(QStringLiteral("maximumMeasurementDurationInMs"), qlonglong(maximumMeasurementDurationInMs));
    element.setAttribute(QStringLiteral("cycleDurationForCyclicModeInMs"), qlonglong(cycleDurationForCyclicModeInMs));
    element.setAttribute(QStringLiteral("warmUpDurationInMs"), qlonglong(warmUpDurationInMs));
    gui::common::serializeChild(element, powerSupplyDetails);
}

void TestParameters::deserialize(const QDomElement& element)
{
    // Values go into the record that readWhole passes in as read, so a new field must be assigned
    // through it and not through this.
    readWhole(*this, element, [](TestParameters& read, const QDomElement& e) {
        using gui::common::readFloatAttribute;
        using gui::common::readInt64Attribute;
        read.measurementStandard = measurementStandardFromString(e.attribute(QStringLiteral("measurementStandard")));
        read.measurementMethod = measurementMethodFromString(e.attribute(QStringLiteral("measurementMethod")));
        read.regulationLimit = regulationLimitFromString(e.attribute(QStringLiteral("regulationLimit")));
        read.productMode = productModeFromString(e.attribute(QStringLiteral("productMode")));
        read.ambientTemperature = readFloatAttribute(e, QStringLiteral("ambientTemperature"));
        read.airspeed = readFloatAttribute(e, QStringLiteral("airspeed"));
        // Text that is not a number, such as "15min", throws and ends the reading.
        read.maximumMeasurementDurationInMs = readInt64Attribute(e, QStringLiteral("maximumMeasurementDurationInMs"));
        read.cycleDurationForCyclicModeInMs = readInt64Attribute(e, QStringLiteral("cycleDurationForCyclicModeInMs"));
        read.warmUpDurationInMs = readInt64Attribute(e, QStringLiteral("warmUpDurationInMs"));
        gui::common::deserializeChild(e, read.powerSupplyDetails);
    });
}

} // namespace didarad::model
