#pragma once

#include "gui/common/src/enumnametable.h"
#include "gui/common/src/ixmlserializable.h"

#include <QString>

namespace didarad::model {

// The mains supply regions; each but Custom has its rated voltage and frequency. The texts are
// stored in test details.
enum PowerSupplyRegion : int {
    CustomRegion = -1,
    Europe = 0,
    NorthAmerica = 1,
    JapanWest = 2,
    JapanEast = 3,
    China = 4,
    AustraliaNewZealand = 5,
};

// A new table of every region, Custom first, in the order a choice lists them.
gui::common::EnumNameTable<PowerSupplyRegion> buildPowerSupplyRegionNameTable();
QString powerSupplyRegionToString(int value);
int powerSupplyRegionFromString(const QString& text);
// As the user reads it, translated in the context "PowerSupplyRegion"; files keep the text above.
QString powerSupplyRegionDisplayText(int value);

// The supply of the appliance under test. Read from XML, the three values stay as stored, also
// when they do not match the region.
class PowerSupplyDetails : public gui::common::IXmlSerializable
{
public:
    PowerSupplyDetails();

    // A region's own rated values replace the given ones; Custom keeps the given ones; a number
    // that is no region gets NaN (and the record can then not be written).
    void setRegion(int region, float ratedVoltage, float ratedFrequency);

    int region() const { return m_region; }
    float ratedVoltage() const { return m_ratedVoltage; }
    float ratedFrequency() const { return m_ratedFrequency; }

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

private:
    int m_region = Europe;
    float m_ratedVoltage = 230.0f;
    float m_ratedFrequency = 50.0f;
};

} // namespace didarad::model
