/*
 * Maps mains regions to their stored and displayed texts and keeps a supply record with a region,
 * a rated voltage and a rated frequency. setRegion() fills the ratings from a table indexed by
 * region, while reading XML takes the three values as they stand. The text functions share one
 * name table.
 */
#include "didarad/model/src/powersupplydetails.h"

#include "didarad/model/src/recordreader.h"
#include "gui/common/src/xmlhelper.h"

#include <limits>

namespace didarad::model {

namespace {

const gui::common::EnumNameTable<PowerSupplyRegion>& powerSupplyRegionTable()
{
    // Built once, on the first call, so it does not depend on the order in which statics of other
    // files are initialised.
    static const gui::common::EnumNameTable<PowerSupplyRegion> table = buildPowerSupplyRegionNameTable();
    return table;
}

struct RatedValues
{
    float voltage;
    float frequency;
};

// Indexed by the region, Europe to Australia/New Zealand.
constexpr RatedValues ratedValues[] = {
    {230.0f, 50.0f}, // Europe
    {115.0f, 60.0f}, // North America
    {100.0f, 60.0f}, // Japan (West)
    {100.0f, 50.0f}, // Japan (East)
    {220.0f, 50.0f}, // China
    {230.0f, 50.0f}, // Australia/New Zealand
};

} // namespace

gui::common::EnumNameTable<PowerSupplyRegion> buildPowerSupplyRegionNameTable()
{
    // QT_TRANSLATE_NOOP marks a text for translation and leaves it as it is. These texts are also
    // what files hold, so changing one leaves stored records with the old text without a match.
    return gui::common::EnumNameTable<PowerSupplyRegion>("didarad::model", "PowerSupplyRegion", __FILE__, __LINE__,
                                                         {{CustomRegion, QT_TRANSLATE_NOOP("PowerSupplyRegion", "Custom")},
                                                          {Europe, QT_TRANSLATE_NOOP("PowerSupplyRegion", "Europe")},
                                                          {NorthAmerica, QT_TRANSLATE_NOOP("PowerSupplyRegion", "North America")},
                                                          {JapanWest, QT_TRANSLATE_NOOP("PowerSupplyRegion", "Japan (West)")},
                                                          {JapanEast, QT_TRANSLATE_NOOP("PowerSupplyRegion", "Japan (East)")},
                                                          {China, QT_TRANSLATE_NOOP("PowerSupplyRegion", "China")},
                                                          {AustraliaNewZealand,
                                                           QT_TRANSLATE_NOOP("PowerSupplyRegion", "Australia/New Zealand")}});
}

QString powerSupplyRegionToString(int value)
{
    // The enum's underlying type is int, so the cast is defined for numbers outside the list too.
    return powerSupplyRegionTable().toString(static_cast<PowerSupplyRegion>(value));
}

int powerSupplyRegionFromString(const QString& text)
{
    return powerSupplyRegionTable().fromString(text);
}

QString powerSupplyRegionDisplayText(int value)
{
    return powerSupplyRegionTable().displayText(static_cast<PowerSupplyRegion>(value));
}

PowerSupplyDetails::PowerSupplyDetails() = default;

void PowerSupplyDetails::setRegion(int region, float ratedVoltage, float ratedFrequency)
{
    m_region = region;
    // Custom is -1 and must be taken out before the number serves as an index.
    if (region == CustomRegion) {
        m_ratedVoltage = ratedVoltage;
        m_ratedFrequency = ratedFrequency;
    } else if (region >= Europe && region <= AustraliaNewZealand) {
        // The bounds and the order of ratedValues must follow the enum: JapanEast is 3 and picks
        // 100 V, 50 Hz. A new region needs its row and a new upper bound.
        m_ratedVoltage = ratedValues[region].voltage;
        m_ratedFrequency = ratedValues[region].frequency;
    } else {
        m_ratedVoltage = std::numeric_limits<float>::quiet_NaN();
        m_ratedFrequency = std::numeric_limits<float>::quiet_NaN();
    }
}

QString PowerSupplyDetails::tagName() const
{
    return QStringLiteral("powerSupplyDetails");
}

void PowerSupplyDetails::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("region"), powerSupplyRegionToString(m_region));
    gui::common::writeFloatAttribute(element, QStringLiteral("ratedVoltage"), m_ratedVoltage);
    gui::common::writeFloatAttribute(element, QStringLiteral("ratedFrequency"), m_ratedFrequency);
}

void PowerSupplyDetails::deserialize(const QDomElement& element)
{
    readWhole(*this, element, [](PowerSupplyDetails& read, const QDomElement& e) {
        // The fields are set directly, as setRegion() would replace a stored 240 V for Europe by
        // 230 V.
        read.m_region = powerSupplyRegionFromString(e.attribute(QStringLiteral("region")));
        read.m_ratedVoltage = gui::common::readFloatAttribute(e, QStringLiteral("ratedVoltage"));
        read.m_ratedFrequency = gui::common::readFloatAttribute(e, QStringLiteral("ratedFrequency"));
    });
}

} // namespace didarad::model
