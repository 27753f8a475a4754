#pragma once

#include "didarad/model/src/testdetails.h"
#include "gui/common/tests/xmlcheck.h"

#include <QDomDocument>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTest>

namespace testsupport {

// The shortest text that reads back as the same float ("0.01", "nan").
inline QString floatText(float value)
{
    QString text;
    for (int digits = 6; digits <= 9; ++digits) {
        text = QString::number(double(value), 'g', digits);
        if (text.toFloat() == value)
            break;
    }
    return text;
}

// A shunt variant as "none", "int 10010", "float 0.01" or "double 0.5".
inline QString shuntText(const QVariant& shunt)
{
    if (!shunt.isValid())
        return QStringLiteral("none");
    const QString value = shunt.typeId() == QMetaType::Float ? floatText(shunt.toFloat()) : shunt.toString();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(shunt.typeName()), value);
}

// Every field of the record by name, numbers as text: two records hold the same values exactly
// when their maps are equal (NaN included).
inline QMap<QString, QString> fieldsOf(const didarad::model::TestParameters& p)
{
    return {
        {"measurementStandard", QString::number(p.measurementStandard)},
        {"measurementMethod", QString::number(p.measurementMethod)},
        {"regulationLimit", QString::number(p.regulationLimit)},
        {"productMode", QString::number(p.productMode)},
        {"maximumMeasurementDurationInMs", QString::number(p.maximumMeasurementDurationInMs)},
        {"cycleDurationForCyclicModeInMs", QString::number(p.cycleDurationForCyclicModeInMs)},
        {"warmUpDurationInMs", QString::number(p.warmUpDurationInMs)},
        {"ambientTemperature", floatText(p.ambientTemperature)},
        {"airspeed", floatText(p.airspeed)},
        {"region", QString::number(p.powerSupplyDetails.region())},
        {"ratedVoltage", floatText(p.powerSupplyDetails.ratedVoltage())},
        {"ratedFrequency", floatText(p.powerSupplyDetails.ratedFrequency())},
    };
}

inline QMap<QString, QString> fieldsOf(const didarad::model::TestDetails& d)
{
    const auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    const auto& info = equipment.applicationInfo;
    QMap<QString, QString> fields = fieldsOf(d.testParameters);
    fields.insert(QMap<QString, QString>{
        {"reportReference", d.reportReference},
        {"date", d.date.isNull() ? QStringLiteral("null") : d.date.toString(Qt::ISODate)},
        {"brand", d.applianceDetails.brand},
        {"model", d.applianceDetails.model},
        {"type", d.applianceDetails.type},
        {"serialNumber", d.applianceDetails.serialNumber},
        {"productDescription", d.applianceDetails.productDescription},
        {"manufacturerDetails", d.applianceDetails.manufacturerDetails},
        {"sourceForProductModes", d.applianceDetails.sourceForProductModes},
        {"name", d.productModeDetails.name},
        {"configurationDescription", d.productModeDetails.configurationDescription},
        {"labName", d.laboratoryDetails.labName},
        {"labAddress", d.laboratoryDetails.labAddress},
        {"labSite", d.laboratoryDetails.labSite},
        {"testOfficers", d.laboratoryDetails.testOfficers},
        {"measurementSetup", d.instrumentationDetails.measurementSetup},
        {"powermeterIdn", equipment.powermeterIdn.isValid() ? equipment.powermeterIdn.idn() : QStringLiteral("invalid")},
        {"powermeterCalibrationDueDate", equipment.powermeterCalibrationDueDate},
        {"shuntManufacturer", equipment.shuntManufacturer},
        {"shunt", shuntText(equipment.shunt)},
        {"shuntSerialNumber", equipment.shuntSerialNumber},
        {"shuntCalibrationDueDate", equipment.shuntCalibrationDueDate},
        {"applicationInfo", QStringLiteral("%1/%2/%3").arg(info.orgName(), info.appName(), info.version().toString())},
    });
    return fields;
}

// Gives each text of the record the one its attribute names in the table. A text the table does
// not name, or a name that no text has, ends the program: a fixture that fills every field fills
// a field the record gains too.
inline void setTexts(didarad::model::TestDetails& d, const QMap<QString, QString>& texts)
{
    qsizetype named = 0;
    d.forEachText([&texts, &named](QLatin1String attribute, QString& text) {
        if (!texts.contains(attribute))
            qFatal("no text for '%s'", attribute.data());
        text = texts.value(attribute);
        ++named;
    });
    if (named != texts.size())
        qFatal("texts named for fields the record does not have: %s", qPrintable(QStringList(texts.keys()).join(' ')));
}

// The fields whose values differ, as "name: actual, expected"; empty when the maps are equal.
inline QStringList differences(const QMap<QString, QString>& actual, const QMap<QString, QString>& expected)
{
    QStringList result;
    QStringList names = actual.keys() + expected.keys();
    names.removeDuplicates();
    for (const QString& name : names)
        if (actual.value(name, QStringLiteral("<missing>")) != expected.value(name, QStringLiteral("<missing>")))
            result << QStringLiteral("%1: '%2', expected '%3'").arg(name, actual.value(name), expected.value(name));
    return result;
}

// The record written into a new element of its own tag name.
inline QString xmlOf(const gui::common::IXmlSerializable& record)
{
    QDomDocument document;
    QDomElement element = document.createElement(record.tagName());
    record.serializeChecked(element);
    document.appendChild(element);
    return document.toString(-1);
}

// Reads the record from the root element of the text.
inline void readXml(gui::common::IXmlSerializable& record, const QString& xml)
{
    QDomDocument document;
    record.deserializeChecked(parse(document, xml));
}

} // namespace testsupport

// Compares two field maps and names every field that differs.
#define QCOMPARE_FIELDS(actual, expected)                                                          \
    do {                                                                                           \
        const QStringList fieldDifferences = testsupport::differences(actual, expected);           \
        QVERIFY2(fieldDifferences.isEmpty(), qPrintable(fieldDifferences.join(QStringLiteral("; ")))); \
    } while (false)
