/*
 * Stores the details of a test as XML and reads them back: appliance, product mode, laboratory,
 * instruments and report data. Tables pair attribute names with members; they drive writing,
 * forEachText(), storedTextSize() and, apart from two equipment texts, reading, so these agree on
 * the texts. TestDetails holds the other records and stores them as child elements. Records with
 * parts that can fail to parse are read into a fresh copy, which replaces the old record at the
 * end.
 */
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
    // The attribute name as stored in files; renaming it makes the text of older files read as
    // empty.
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
    // An absent attribute gives an empty text and so clears what the field held before.
    for (const auto& f : fields)
        record.*f.field = element.attribute(QLatin1String(f.name));
}

// A new row here is enough to have a text written, read, visited and counted.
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

// The operator's texts of the records that hold more than texts.
const TextField<TestDetails> reportFields[] = {
    {"reportReference", &TestDetails::reportReference},
};

const TextField<InstrumentationDetails> instrumentationFields[] = {
    {"measurementSetup", &InstrumentationDetails::measurementSetup},
};

// In the order they are written, around the shunt's value.
const TextField<TestEquipmentDetails> equipmentFieldsBeforeShunt[] = {
    {"powermeterCalibrationDueDate", &TestEquipmentDetails::powermeterCalibrationDueDate},
    {"shuntManufacturer", &TestEquipmentDetails::shuntManufacturer},
};

// deserialize() reads this half through the table. The half before the shunt is read by hand,
// since a missing shuntManufacturer needs a default that readTexts() cannot give.
const TextField<TestEquipmentDetails> equipmentFieldsAfterShunt[] = {
    {"shuntSerialNumber", &TestEquipmentDetails::shuntSerialNumber},
    {"shuntCalibrationDueDate", &TestEquipmentDetails::shuntCalibrationDueDate},
};

// Visits the texts of one table; `Details` is the record, const or not.
template <typename Details, typename Record, size_t N, typename Visit>
void visitTexts(Details& record, const TextField<Record> (&fields)[N], const Visit& visit)
{
    // The field is passed by reference, so a visitor of a non-const record can change the text in
    // place. Details is deduced apart from Record because the tables name the plain type even when
    // the record is const.
    for (const auto& f : fields)
        visit(QLatin1String(f.name), record.*f.field);
}

// Both forms of TestDetails::forEachText.
template <typename Details, typename Visit>
void visitAllTexts(Details& d, const Visit& visit)
{
    // auto& takes over the constness of d. The visits cover the tables above; the date, the
    // instrument's identification, the shunt's value, applicationInfo and testParameters are left
    // out.
    auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    visitTexts(d, reportFields, visit);
    visitTexts(d.applianceDetails, applianceFields, visit);
    visitTexts(d.productModeDetails, productModeFields, visit);
    visitTexts(d.laboratoryDetails, laboratoryFields, visit);
    visitTexts(equipment, equipmentFieldsBeforeShunt, visit);
    visitTexts(equipment, equipmentFieldsAfterShunt, visit);
    visitTexts(d.instrumentationDetails, instrumentationFields, visit);
}

} // namespace

// Counted, not written: Qt's own escaping takes time quadratic in the length of a text with many
// line breaks. QDomDocument writes UTF-8 with its escapes; what XML cannot hold is then written
// as U+FFFD (gui::common::documentText).
qint64 storedAttributeSize(QStringView text)
{
    // Adds up UTF-8 bytes with the escapes: for "a<é" that is 1 + 4 + 2 = 7. The surrounding
    // quotes and the attribute's name are not counted.
    qint64 size = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // The two halves of a surrogate pair form one character of four bytes, so the second is
        // skipped. This test must come before the halves are judged one by one; a half without its
        // partner counts three bytes.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            size += 4;
            ++i;
        } else if (!gui::common::isXmlCharacter(c)) {
            size += 3; // U+FFFD
        } else if (c == u'<') {
            size += 4; // "&lt;"
        } else if (c == u'&' || c == u'\n' || c == u'\r' || c == u'\t') {
            size += 5; // "&amp;", "&#xa;", "&#xd;", "&#x9;"
        } else if (c == u'"') {
            size += 6; // "&quot;"
        } else if (c == u'>' && i >= 2 && text[i - 1] == u']' && text[i - 2] == u']') {
            // The index check keeps the look back inside the text. "]]>" counts 1 + 1 + 4 = 6,
            // while "a>b" counts 3.
            size += 4; // "&gt;" only where it would end "]]>"
        } else {
            // UTF-8 length of one 16-bit character: e, é and € take 1, 2 and 3 bytes.
            size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    return size;
}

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

// A new record says "None", whereas a stored one without the attribute gets the maker's name in
// deserialize().
TestEquipmentDetails::TestEquipmentDetails() : shuntManufacturer(QStringLiteral("None")) {}

QString TestEquipmentDetails::tagName() const
{
    return QStringLiteral("testEquipmentDetails");
}

void TestEquipmentDetails::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("powermeterIdn"), powermeterIdn.idn());
    writeTexts(element, *this, equipmentFieldsBeforeShunt);
    // The variant's type picks the attribute: int 10010 is stored as shuntType "KS010-P", float
    // 0.25 as shuntResistance. An empty variant writes neither, and so would a double, which then
    // reads back as no shunt.
    if (shunt.typeId() == QMetaType::Int)
        element.setAttribute(QStringLiteral("shuntType"), didarad::hal::shuntTypeToString(shunt.toInt()));
    else if (shunt.typeId() == QMetaType::Float)
        gui::common::writeFloatAttribute(element, QStringLiteral("shuntResistance"), shunt.toFloat());
    writeTexts(element, *this, equipmentFieldsAfterShunt);
    serializeChild(element, applicationInfo);
}

void TestEquipmentDetails::deserialize(const QDomElement& element)
{
    // shuntTypeFromString() can throw on an unknown name; readWhole() then drops the fields read
    // so far and the record keeps its values.
    readWhole(*this, element, [](TestEquipmentDetails& read, const QDomElement& e) {
        read.powermeterIdn = gui::common::ScpiIdn(e.attribute(QStringLiteral("powermeterIdn")).toLatin1());
        read.powermeterCalibrationDueDate = e.attribute(QStringLiteral("powermeterCalibrationDueDate"));
        // Records from before the manufacturer was noted had only the maker's shunts.
        read.shuntManufacturer = e.hasAttribute(QStringLiteral("shuntManufacturer"))
                                     ? e.attribute(QStringLiteral("shuntManufacturer"))
                                     : QStringLiteral("QVN");
        // shuntType wins if both attributes are present.
        if (e.hasAttribute(QStringLiteral("shuntType"))) {
            const QString text = e.attribute(QStringLiteral("shuntType"));
            // An explicit "none" must be caught first, because shuntTypeFromString() refuses it.
            read.shunt = text == QLatin1String("none") ? QVariant() : QVariant(didarad::hal::shuntTypeFromString(text));
        } else if (e.hasAttribute(QStringLiteral("shuntResistance"))) {
            // Unchecked, as older records were read: text that is no number gives 0, which the
            // instrument configuration refuses.
            read.shunt = QVariant(e.attribute(QStringLiteral("shuntResistance")).toFloat());
        } else {
            // With neither attribute there is no shunt, which is how serialize() stores an empty
            // variant.
            read.shunt = QVariant();
        }
        readTexts(e, read, equipmentFieldsAfterShunt);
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
    writeTexts(element, *this, instrumentationFields);
}

void InstrumentationDetails::deserialize(const QDomElement& element)
{
    // The equipment is read into the fresh record, so an error in the child leaves this record's
    // old equipment in place as well.
    readWhole(*this, element, [](InstrumentationDetails& read, const QDomElement& e) {
        deserializeChild(e, read.testEquipmentDetails);
        readTexts(e, read, instrumentationFields);
    });
}

QString TestDetails::tagName() const
{
    return QStringLiteral("testDetails");
}

void TestDetails::serialize(QDomElement& element) const
{
    writeTexts(element, *this, reportFields);
    // The fixed format keeps the date independent of the locale; an invalid date is written as an
    // empty text.
    element.setAttribute(QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd")));
    serializeChild(element, applianceDetails);
    serializeChild(element, productModeDetails);
    serializeChild(element, laboratoryDetails);
    serializeChild(element, instrumentationDetails);
    serializeChild(element, testParameters);
}

void TestDetails::deserialize(const QDomElement& element)
{
    // The child records that read in place do so inside the fresh copy. A failure in a later
    // child, such as the instrumentation, thus also discards the appliance texts read before it.
    readWhole(*this, element, [](TestDetails& read, const QDomElement& e) {
        readTexts(e, read, reportFields);
        read.date = gui::common::readDateAttribute(e, QStringLiteral("date"));
        deserializeChild(e, read.applianceDetails);
        deserializeChild(e, read.productModeDetails);
        deserializeChild(e, read.laboratoryDetails);
        deserializeChild(e, read.instrumentationDetails);
        deserializeChild(e, read.testParameters);
    });
}

void TestDetails::forEachText(const std::function<void(QLatin1String, QString&)>& visit)
{
    visitAllTexts(*this, visit);
}

void TestDetails::forEachText(const std::function<void(QLatin1String, const QString&)>& visit) const
{
    visitAllTexts(*this, visit);
}

qint64 TestDetails::storedTextSize() const
{
    // A total for the texts in the tables, not for the document: tags, attribute names and the
    // other attributes come on top.
    qint64 size = 0;
    forEachText([&size](QLatin1String, const QString& text) { size += storedAttributeSize(text); });
    return size;
}

} // namespace didarad::model
