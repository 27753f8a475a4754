#include "didarad/model/src/testdetails.h"

#include "didarad/hal/src/shunttype.h"
#include "didarad/model/src/recordreader.h"
#include "gui/common/src/xmlhelper.h"

namespace didarad::model {

using gui::common::deserializeChild;
using gui::common::serializeChild;

namespace {

// Text attributes are written and read by one list of (name, field) pairs per record.
template <typename Record>
struct TextField
{
    const char* name;
    QString Record::*field;
};

template <typename Record, size_t N>
void writeTexts(QDomElement& element, const Record& record, const TextField<Record> (&fields)[N])
{
    for (const auto& f : fields)
        element.setAttribute(QLatin1String(f.name), record.*f.field);
}

// Reading a text cannot fail, so records of texts only are read in place.
template <typename Record, size_t N>
void readTexts(const QDomElement& element, Record& record, const TextField<Record> (&fields)[N])
{
    for (const auto& f : fields)
        record.*f.field = element.attribute(QLatin1String(f.name));
}

const TextField<ApplianceDetails> applianceFields[] = {
    {"brand", &ApplianceDetails::brand},
    {"model", &ApplianceDetails::model},
    {"type", &ApplianceDetails::type},
    {"serialNumber", &ApplianceDetails::serialNumber},
    {"productDescription", &ApplianceDetails::productDescription},
    {"manufacturerDetails", &ApplianceDetails::manufacturerDetails},
    {"sourceForProductModes", &ApplianceDetails::sourceForProductModes},
};

const TextField<ProductModeDetails> productModeFields[] = {
    {"name", &ProductModeDetails::name},
    {"configurationDescription", &ProductModeDetails::configurationDescription},
};

const TextField<LaboratoryDetails> laboratoryFields[] = {
    {"labName", &LaboratoryDetails::labName},
    {"labAddress", &LaboratoryDetails::labAddress},
    {"labSite", &LaboratoryDetails::labSite},
    {"testOfficers", &LaboratoryDetails::testOfficers},
};

// The bytes of a text as the value of an attribute that QDomDocument writes: UTF-8, with its
// escapes. Counted, not written: Qt's own escaping takes time quadratic in the length of a text
// with many line breaks.
qint64 storedAttributeSize(const QString& text)
{
    qint64 size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'<')
            size += 4; // "&lt;"
        else if (c == u'&' || c == u'\n' || c == u'\r' || c == u'\t')
            size += 5; // "&amp;", "&#xa;", "&#xd;", "&#x9;"
        else if (c == u'"')
            size += 6; // "&quot;"
        else if (c == u'>' && i >= 2 && text.at(i - 1) == u']' && text.at(i - 2) == u']')
            size += 4; // "&gt;" only where it would end "]]>"
        else if (c < 0x80)
            size += 1;
        else if (c < 0x800)
            size += 2;
        else if (QChar::isSurrogate(c))
            size += 2; // half of a four-byte character
        else
            size += 3;
    }
    return size;
}

} // namespace

QString ApplianceDetails::tagName() const
{
    return QStringLiteral("applianceDetails");
}

void ApplianceDetails::serialize(QDomElement& element) const
{
    writeTexts(element, *this, applianceFields);
}

void ApplianceDetails::deserialize(const QDomElement& element)
{
    readTexts(element, *this, applianceFields);
}

QString ProductModeDetails::tagName() const
{
    return QStringLiteral("productMode");
}

void ProductModeDetails::serialize(QDomElement& element) const
{
    writeTexts(element, *this, productModeFields);
}

void ProductModeDetails::deserialize(const QDomElement& element)
{
    readTexts(element, *this, productModeFields);
}

QString LaboratoryDetails::tagName() const
{
    return QStringLiteral("laboratoryDetails");
}

void LaboratoryDetails::serialize(QDomElement& element) const
{
    writeTexts(element, *this, laboratoryFields);
}

void LaboratoryDetails::deserialize(const QDomElement& element)
{
    readTexts(element, *this, laboratoryFields);
}

TestEquipmentDetails::TestEquipmentDetails() : shuntManufacturer(QStringLiteral("None")) {}

QString TestEquipmentDetails::tagName() const
{
    return QStringLiteral("testEquipmentDetails");
}

void TestEquipmentDetails::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("powermeterIdn"), powermeterIdn.idn());
    element.setAttribute(QStringLiteral("powermeterCalibrationDueDate"), powermeterCalibrationDueDate);
    element.setAttribute(QStringLiteral("shuntManufacturer"), shuntManufacturer);
    if (shunt.typeId() == QMetaType::Int)
        element.setAttribute(QStringLiteral("shuntType"), didarad::hal::shuntTypeToString(shunt.toInt()));
    else if (shunt.typeId() == QMetaType::Float)
        gui::common::writeFloatAttribute(element, QStringLiteral("shuntResistance"), shunt.toFloat());
    element.setAttribute(QStringLiteral("shuntSerialNumber"), shuntSerialNumber);
    element.setAttribute(QStringLiteral("shuntCalibrationDueDate"), shuntCalibrationDueDate);
    serializeChild(element, applicationInfo);
}

void TestEquipmentDetails::deserialize(const QDomElement& element)
{
    readWhole(*this, element, [](TestEquipmentDetails& read, const QDomElement& e) {
        read.powermeterIdn = gui::common::ScpiIdn(e.attribute(QStringLiteral("powermeterIdn")).toLatin1());
        read.powermeterCalibrationDueDate = e.attribute(QStringLiteral("powermeterCalibrationDueDate"));
        // Records from before the manufacturer was noted had only the maker's shunts.
        read.shuntManufacturer = e.hasAttribute(QStringLiteral("shuntManufacturer"))
                                     ? e.attribute(QStringLiteral("shuntManufacturer"))
                                     : QStringLiteral("QVN");
        if (e.hasAttribute(QStringLiteral("shuntType"))) {
            const QString text = e.attribute(QStringLiteral("shuntType"));
            read.shunt = text == QLatin1String("none") ? QVariant() : QVariant(didarad::hal::shuntTypeFromString(text));
        } else if (e.hasAttribute(QStringLiteral("shuntResistance"))) {
            // Unchecked, as older records were read: text that is no number gives 0, which the
            // instrument configuration refuses.
            read.shunt = QVariant(e.attribute(QStringLiteral("shuntResistance")).toFloat());
        } else {
            read.shunt = QVariant();
        }
        read.shuntSerialNumber = e.attribute(QStringLiteral("shuntSerialNumber"));
        read.shuntCalibrationDueDate = e.attribute(QStringLiteral("shuntCalibrationDueDate"));
        deserializeChild(e, read.applicationInfo);
    });
}

QString InstrumentationDetails::tagName() const
{
    return QStringLiteral("instrumentationDetails");
}

void InstrumentationDetails::serialize(QDomElement& element) const
{
    serializeChild(element, testEquipmentDetails);
    element.setAttribute(QStringLiteral("measurementSetup"), measurementSetup);
}

void InstrumentationDetails::deserialize(const QDomElement& element)
{
    readWhole(*this, element, [](InstrumentationDetails& read, const QDomElement& e) {
        deserializeChild(e, read.testEquipmentDetails);
        read.measurementSetup = e.attribute(QStringLiteral("measurementSetup"));
    });
}

QString TestDetails::tagName() const
{
    return QStringLiteral("testDetails");
}

void TestDetails::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("reportReference"), reportReference);
    element.setAttribute(QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd")));
    serializeChild(element, applianceDetails);
    serializeChild(element, productModeDetails);
    serializeChild(element, laboratoryDetails);
    serializeChild(element, instrumentationDetails);
    serializeChild(element, testParameters);
}

void TestDetails::deserialize(const QDomElement& element)
{
    readWhole(*this, element, [](TestDetails& read, const QDomElement& e) {
        read.reportReference = e.attribute(QStringLiteral("reportReference"));
        read.date = gui::common::readDateAttribute(e, QStringLiteral("date"));
        deserializeChild(e, read.applianceDetails);
        deserializeChild(e, read.productModeDetails);
        deserializeChild(e, read.laboratoryDetails);
        deserializeChild(e, read.instrumentationDetails);
        deserializeChild(e, read.testParameters);
    });
}

qint64 TestDetails::storedTextSize() const
{
    qint64 size = 0;
    const auto add = [&size](const QString& text) { size += storedAttributeSize(text); };
    for (const auto& f : applianceFields)
        add(applianceDetails.*f.field);
    for (const auto& f : productModeFields)
        add(productModeDetails.*f.field);
    for (const auto& f : laboratoryFields)
        add(laboratoryDetails.*f.field);
    const TestEquipmentDetails& equipment = instrumentationDetails.testEquipmentDetails;
    for (const QString* text : {&reportReference, &instrumentationDetails.measurementSetup,
                                &equipment.powermeterCalibrationDueDate, &equipment.shuntManufacturer,
                                &equipment.shuntSerialNumber, &equipment.shuntCalibrationDueDate})
        add(*text);
    return size;
}

} // namespace didarad::model
