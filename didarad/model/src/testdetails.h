#pragma once

#include "didarad/model/src/testparameters.h"
#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/ixmlserializable.h"
#include "gui/common/src/scpiidn.h"

#include <QDate>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>

namespace didarad::model {

// The records below are what the operator notes about one test; the fields are set and read
// directly. Each is one XML element: texts as attributes (a missing one reads as empty), member
// records as child elements (required).

class ApplianceDetails : public gui::common::IXmlSerializable
{
public:
    QString brand;
    QString model;
    QString type;
    QString serialNumber;
    QString productDescription;
    QString manufacturerDetails;
    QString sourceForProductModes;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
};

// The operator's name and configuration of the low-power mode under test.
class ProductModeDetails : public gui::common::IXmlSerializable
{
public:
    QString name;
    QString configurationDescription;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
};

class LaboratoryDetails : public gui::common::IXmlSerializable
{
public:
    QString labName;
    QString labAddress;
    QString labSite;
    QString testOfficers;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
};

// The power meter, the current shunt and the software of a test. The shunt is an invalid
// variant for none, an int for one of the maker's (a didarad::hal::ShuntType), or a float for
// another maker's, in ohms; any other type counts as none when written.
class TestEquipmentDetails : public gui::common::IXmlSerializable
{
public:
    TestEquipmentDetails();

    gui::common::ScpiIdn powermeterIdn;
    QString powermeterCalibrationDueDate;
    QString shuntManufacturer;
    QVariant shunt;
    QString shuntSerialNumber;
    QString shuntCalibrationDueDate;
    gui::common::ApplicationInfo applicationInfo;

    QString tagName() const override;
    // Throws "invalid idn string" without a power meter identity.
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
};

class InstrumentationDetails : public gui::common::IXmlSerializable
{
public:
    TestEquipmentDetails testEquipmentDetails;
    QString measurementSetup;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
};

// Everything noted about one test besides the measured values; stored in every recording.
class TestDetails : public gui::common::IXmlSerializable
{
public:
    QString reportReference;
    QDate date;
    ApplianceDetails applianceDetails;
    ProductModeDetails productModeDetails;
    LaboratoryDetails laboratoryDetails;
    InstrumentationDetails instrumentationDetails;
    TestParameters testParameters;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    // A failure leaves the record as it was.
    void deserialize(const QDomElement& element) override;

    // Every text the operator types, with the name of the attribute that stores it (unique in
    // the record), in the order the record is written.
    void forEachText(const std::function<void(QLatin1String attribute, QString& text)>& visit);
    void forEachText(const std::function<void(QLatin1String attribute, const QString& text)>& visit) const;

    // The bytes that the texts take written as XML, escapes included and each character that XML
    // cannot hold as the U+FFFD it is written as: the part of the record that grows with what the
    // operator types. Linear in the texts' length.
    qint64 storedTextSize() const;
    // The most that storedTextSize may be for a recording to hold the record: its header holds
    // the texts and a few kilobytes more.
    static constexpr qint64 maxStoredTextSize = 15 * 1024 * 1024;
};

// The bytes of one text as the value of an attribute, as storedTextSize counts them.
qint64 storedAttributeSize(QStringView text);

} // namespace didarad::model
