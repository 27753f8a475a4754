/*
 * Checks how the details of a test are written to XML and read back, which variations of the text
 * are accepted, which are refused, and how the size of the typed texts is counted. One stored text
 * is the base: rows describe edits to it, changed applies them, and the result is read into a
 * record whose fields all held other values. A field that the reader skips therefore keeps its old
 * value and shows in the comparison. Field maps from fieldsOf carry the comparisons, so a failure
 * names the fields that differ.
 */
#include "didarad/model/src/testdetails.h"
#include "didarad/model/tests/modelcheck.h"

#include "didarad/hal/src/shunttype.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/common/tests/errorcheck.h"

#include <QtTest>

using namespace didarad::model;
using testsupport::canonical;
using testsupport::errorOf;
using testsupport::fieldsOf;
using testsupport::readXml;
using testsupport::xmlOf;

namespace {

// A stored record as the program writes it.
const char* const storedDetails = R"(
<testDetails reportReference="R-2024-017" date="2024-01-05">
  <applianceDetails brand="Kalt &amp; Co" model="K 200" type="fridge" serialNumber="SN 42"
      productDescription="Fridge &quot;cool&quot;" manufacturerDetails="Kalt, Nordweg 1" sourceForProductModes="manual"/>
  <productMode name="off mode" configurationDescription="switched off at the front"/>
  <laboratoryDetails labName="Lab One" labAddress="Hauptstra&#223;e 5" labSite="Hall 2" testOfficers="A. B."/>
  <instrumentationDetails measurementSetup="4-wire">
    <testEquipmentDetails powermeterIdn="QVN,TarvoP7,12345,1.08" powermeterCalibrationDueDate="2025-06"
        shuntManufacturer="QVN" shuntType="KS010-P" shuntSerialNumber="SH 7" shuntCalibrationDueDate="2026">
      <applicationInfo orgName="QVN" appName="Didarad">
        <applicationVersion major="1" minor="8"/>
      </applicationInfo>
    </testEquipmentDetails>
  </instrumentationDetails>
  <testParameters measurementStandard="IEC 62301:2011" measurementMethod="sampling" regulationLimit="EuP 2013"
      productMode="non-cyclic mode" ambientTemperature="23.5" airspeed="0.1" maximumMeasurementDurationInMs="10800000"
      cycleDurationForCyclicModeInMs="1" warmUpDurationInMs="900000">
    <powerSupplyDetails region="North America" ratedVoltage="115" ratedFrequency="50"/>
  </testParameters>
</testDetails>)";

// What storedDetails must read as, under the names that fieldsOf uses. It is written out by hand,
// so that a mistake shared by reader and writer still shows. Names become numbers here: shuntType
// "KS010-P" is int 10010, regulationLimit "EuP 2013" is 2, and minor="8" makes version 1.08.
QMap<QString, QString> storedFields()
{
    return {
        {"reportReference", "R-2024-017"},
        {"date", "2024-01-05"},
        {"brand", "Kalt & Co"},
        {"model", "K 200"},
        {"type", "fridge"},
        {"serialNumber", "SN 42"},
        {"productDescription", "Fridge \"cool\""},
        {"manufacturerDetails", "Kalt, Nordweg 1"},
        {"sourceForProductModes", "manual"},
        {"name", "off mode"},
        {"configurationDescription", "switched off at the front"},
        {"labName", "Lab One"},
        {"labAddress", QStringLiteral("Hauptstra\u00dfe 5")},
        {"labSite", "Hall 2"},
        {"testOfficers", "A. B."},
        {"measurementSetup", "4-wire"},
        {"powermeterIdn", "QVN,TarvoP7,12345,1.08"},
        {"powermeterCalibrationDueDate", "2025-06"},
        {"shuntManufacturer", "QVN"},
        {"shunt", "int 10010"},
        {"shuntSerialNumber", "SH 7"},
        {"shuntCalibrationDueDate", "2026"},
        {"applicationInfo", "QVN/Didarad/1.08"},
        {"measurementStandard", "0"},
        {"measurementMethod", "0"},
        {"regulationLimit", "2"},
        {"productMode", "0"},
        {"maximumMeasurementDurationInMs", "10800000"},
        {"cycleDurationForCyclicModeInMs", "1"},
        {"warmUpDurationInMs", "900000"},
        {"ambientTemperature", "23.5"},
        {"airspeed", "0.1"},
        // Stored values stay as stored, also where the region has other ones.
        {"region", "1"},
        {"ratedVoltage", "115"},
        {"ratedFrequency", "50"},
    };
}

// A record that differs from the stored one in every field.
TestDetails otherDetails()
{
    // Target of the reads that follow, and the value that a refused read must leave in place. A
    // field added to the record needs a value here that differs from the stored one, or a reader
    // that forgets it goes unnoticed.
    TestDetails d;
    // The table must name exactly the texts that forEachText visits; setTexts ends the program
    // otherwise.
    testsupport::setTexts(d, {
        {"reportReference", QStringLiteral("other")},
        {"brand", QStringLiteral("b")},
        {"model", QStringLiteral("m")},
        {"type", QStringLiteral("t")},
        {"serialNumber", QStringLiteral("s")},
        {"productDescription", QStringLiteral("p")},
        {"manufacturerDetails", QStringLiteral("md")},
        {"sourceForProductModes", QStringLiteral("src")},
        {"name", QStringLiteral("n")},
        {"configurationDescription", QStringLiteral("c")},
        {"labName", QStringLiteral("ln")},
        {"labAddress", QStringLiteral("la")},
        {"labSite", QStringLiteral("ls")},
        {"testOfficers", QStringLiteral("to")},
        {"measurementSetup", QStringLiteral("ms")},
        {"powermeterCalibrationDueDate", QStringLiteral("pc")},
        {"shuntManufacturer", QStringLiteral("sm")},
        {"shuntSerialNumber", QStringLiteral("ss")},
        {"shuntCalibrationDueDate", QStringLiteral("sc")},
    });
    d.date = QDate(2000, 2, 29);
    auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    // A valid identity is needed, since the record cannot be written without one.
    equipment.powermeterIdn = gui::common::ScpiIdn("Other,TarvoS1,1,2");
    // The suffix matters: 0.5f makes a float variant, which is a resistance, while 0.5 would make
    // a double, which is written as no shunt.
    equipment.shunt = QVariant(0.5f);
    equipment.applicationInfo = gui::common::ApplicationInfo(QStringLiteral("o"), QStringLiteral("a"), 2, 3);
    auto& p = d.testParameters;
    p.measurementStandard = 1;
    p.measurementMethod = 2;
    p.regulationLimit = 3;
    p.productMode = 3;
    p.maximumMeasurementDurationInMs = 7;
    p.cycleDurationForCyclicModeInMs = 8;
    p.warmUpDurationInMs = 9;
    p.ambientTemperature = 20.0f;
    p.airspeed = 0.25f;
    p.powerSupplyDetails.setRegion(China, 0, 0);
    return d;
}

// Applies changes to the stored record's text, separated by blanks:
//   "-tag"          drop the first element of that name
//   "-tag@attr"     drop the attribute
//   "tag@attr=text" set the attribute ("_" in the text stands for a blank)
//   "tag+child"     append an empty child element
//   "tag*@attr=text" append a copy of the element after it, with the attribute set
QString changed(const QString& changes)
{
    QDomDocument document;
    QDomElement root = testsupport::parse(document, QString::fromLatin1(storedDetails));
    // The root needs its own case because elementsByTagName searches below it. Elsewhere the first
    // match in document order is taken. A tag that the document lacks gives a null element, on
    // which an edit does nothing, so a row must name an element that exists.
    const auto find = [&](const QString& tag) {
        return tag == root.tagName() ? root : root.elementsByTagName(tag).at(0).toElement();
    };
    // Changes apply from left to right, each to the result of the ones before. The split at blanks
    // is why a blank inside a value has to be typed as "_".
    for (const QString& change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // For "testDetails@date=2024/1/5" the assignment is "date=2024/1/5", the attribute "date"
        // and the value "2024/1/5". A change without "@" leaves all three empty. The value runs to
        // the end of the change, so it may hold further equals signs.
        const QString assignment = change.section(QLatin1Char('@'), 1);
        const QString attribute = assignment.section(QLatin1Char('='), 0, 0);
        const QString value = assignment.section(QLatin1Char('='), 1).replace(QLatin1Char('_'), QLatin1Char(' '));
        // The order of these tests sets what a value may hold. A minus counts at the start alone,
        // so "ks010-p" is fine as a value, but a plus anywhere makes the change an appended child.
        if (change.startsWith(QLatin1Char('-'))) {
            QDomElement element = find(change.mid(1).section(QLatin1Char('@'), 0, 0));
            if (change.contains(QLatin1Char('@')))
                element.removeAttribute(attribute);
            else
                element.parentNode().removeChild(element);
        } else if (change.contains(QLatin1Char('+'))) {
            find(change.section(QLatin1Char('+'), 0, 0)).appendChild(document.createElement(change.section(QLatin1Char('+'), 1)));
        } else if (change.contains(QLatin1String("*@"))) {
            QDomElement element = find(change.section(QLatin1Char('*'), 0, 0));
            // The clone is deep: a second testEquipmentDetails brings its own applicationInfo, so
            // it would be readable if the reader took it by mistake.
            QDomElement copy = element.cloneNode(true).toElement();
            copy.setAttribute(attribute, value);
            // The copy goes behind the original, which stays the first of its name for the reader
            // and for later changes.
            element.parentNode().insertAfter(copy, element);
        } else {
            find(change.section(QLatin1Char('@'), 0, 0)).setAttribute(attribute, value);
        }
    }
    // An indent of -1 adds no white space between the elements.
    return document.toString(-1);
}

// Every text the operator types, by its attribute's name.
using TextOf = QString& (*)(TestDetails&);
// Kept apart from forEachText on purpose of comparison: the two are checked against each other, so
// a text added to the record belongs here too. Each function returns a reference into the record
// it is given, through which a test can type. The position counts as well: storedTextSize_data
// picks productDescription as entry 5.
const QList<std::pair<const char*, TextOf>> typedTexts{
    {"reportReference", [](TestDetails& d) -> QString& { return d.reportReference; }},
    {"brand", [](TestDetails& d) -> QString& { return d.applianceDetails.brand; }},
    {"model", [](TestDetails& d) -> QString& { return d.applianceDetails.model; }},
    {"type", [](TestDetails& d) -> QString& { return d.applianceDetails.type; }},
    {"serialNumber", [](TestDetails& d) -> QString& { return d.applianceDetails.serialNumber; }},
    {"productDescription", [](TestDetails& d) -> QString& { return d.applianceDetails.productDescription; }},
    {"manufacturerDetails", [](TestDetails& d) -> QString& { return d.applianceDetails.manufacturerDetails; }},
    {"sourceForProductModes", [](TestDetails& d) -> QString& { return d.applianceDetails.sourceForProductModes; }},
    {"name", [](TestDetails& d) -> QString& { return d.productModeDetails.name; }},
    {"configurationDescription", [](TestDetails& d) -> QString& { return d.productModeDetails.configurationDescription; }},
    {"labName", [](TestDetails& d) -> QString& { return d.laboratoryDetails.labName; }},
    {"labAddress", [](TestDetails& d) -> QString& { return d.laboratoryDetails.labAddress; }},
    {"labSite", [](TestDetails& d) -> QString& { return d.laboratoryDetails.labSite; }},
    {"testOfficers", [](TestDetails& d) -> QString& { return d.laboratoryDetails.testOfficers; }},
    {"measurementSetup", [](TestDetails& d) -> QString& { return d.instrumentationDetails.measurementSetup; }},
    {"powermeterCalibrationDueDate",
     [](TestDetails& d) -> QString& { return d.instrumentationDetails.testEquipmentDetails.powermeterCalibrationDueDate; }},
    {"shuntManufacturer", [](TestDetails& d) -> QString& { return d.instrumentationDetails.testEquipmentDetails.shuntManufacturer; }},
    {"shuntSerialNumber", [](TestDetails& d) -> QString& { return d.instrumentationDetails.testEquipmentDetails.shuntSerialNumber; }},
    {"shuntCalibrationDueDate",
     [](TestDetails& d) -> QString& { return d.instrumentationDetails.testEquipmentDetails.shuntCalibrationDueDate; }},
};

// The record as a recording's header holds it, in bytes.
qint64 writtenSize(const TestDetails& details)
{
    // The whole element is measured, markup and numbers included, so the result is larger than
    // storedTextSize. The two are comparable by how much they grow.
    QDomDocument document;
    QDomElement element = document.createElement(details.tagName());
    details.serializeChecked(element);
    document.appendChild(element);
    // As a recording's header writes it.
    qsizetype replaced = 0;
    return gui::common::documentText(document, 0, replaced).toUtf8().size();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once per row and fetches the columns by name.
class TestTestDetails : public QObject
{
    Q_OBJECT

private slots:
    void storedRecordReads()
    {
        // Starting from other values shows that the reader replaces what the record held.
        TestDetails d = otherDetails();
        readXml(d, QString::fromLatin1(storedDetails));
        QCOMPARE_FIELDS(fieldsOf(d), storedFields());
        // Written again, it is the stored text.
        QCOMPARE(canonical(xmlOf(d)), canonical(QString::fromLatin1(storedDetails)));
    }

    // Each row changes the stored text; the record reads with the fields named ("field=value", "_"
    // for a blank) different from the stored ones.
    void acceptedVariations_data()
    {
        // An empty second column means that the changed text must read exactly like the stored
        // one.
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("fields");
        // Year, month and day may also be separated by slashes, without leading zeros. This row
        // gives the stored date again, so no field differs.
        QTest::newRow("second date form") << "testDetails@date=2024/1/5" << "";
        QTest::newRow("second date form, one digit") << "testDetails@date=2024/11/5" << "date=2024-11-05";
        // A missing manufacturer reads as "QVN", while an empty one stays empty in the next row.
        // The record held "sm" before, so the name comes from the reader and is not left over.
        QTest::newRow("no manufacturer") << "-testEquipmentDetails@shuntManufacturer" << "shuntManufacturer=QVN";
        QTest::newRow("empty manufacturer") << "testEquipmentDetails@shuntManufacturer=" << "shuntManufacturer=";
        // Without either shunt attribute the reader must clear the 0.5 ohm that the record held,
        // just as it does for the explicit "none".
        QTest::newRow("no shunt attributes") << "-testEquipmentDetails@shuntType" << "shunt=none";
        QTest::newRow("shunt none") << "testEquipmentDetails@shuntType=none" << "shunt=none";
        QTest::newRow("resistance") << "-testEquipmentDetails@shuntType testEquipmentDetails@shuntResistance=0.01"
                                    << "shunt=float_0.01";
        // A resistance that is no number is not refused: it reads as 0 and remains a float, so the
        // record still has a shunt of another maker.
        QTest::newRow("unreadable resistance") << "-testEquipmentDetails@shuntType testEquipmentDetails@shuntResistance=abc"
                                               << "shunt=float_0";
        // With both attributes present, the stored type KS010-P stays and the 0.5 is ignored.
        QTest::newRow("type wins over resistance") << "testEquipmentDetails@shuntResistance=0.5" << "";
        // Missing texts must overwrite the old ones with empty text; brand, for example, held "b".
        QTest::newRow("missing texts")
            << "-testDetails@reportReference -applianceDetails@brand -productMode@name -laboratoryDetails@labSite"
               " -instrumentationDetails@measurementSetup -testEquipmentDetails@shuntSerialNumber"
            << "reportReference= brand= name= labSite= measurementSetup= shuntSerialNumber=";
        // Attributes and, in the next row, child elements that the reader does not know are
        // skipped without an error.
        QTest::newRow("unknown attributes") << "testDetails@future=1 applianceDetails@colour=white" << "";
        QTest::newRow("unknown children") << "testDetails+remarks instrumentationDetails+probe" << "";
        // The copies follow their originals and carry other values, so a reader that took the last
        // child would give brand "second" or a rated voltage of 1.
        QTest::newRow("first of two children")
            << "applianceDetails*@brand=second testEquipmentDetails*@shuntType=KS500 powerSupplyDetails*@ratedVoltage=1"
            << "";
    }

    void acceptedVariations()
    {
        QFETCH(QString, changes);
        QFETCH(QString, fields);
        // The stored values are the base and a row's entries replace some of them:
        // "shunt=float_0.01" sets shunt to "float 0.01", and "brand=" sets brand to an empty text.
        QMap<QString, QString> expected = storedFields();
        for (const QString& field : fields.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            expected.insert(field.section(QLatin1Char('='), 0, 0),
                            field.section(QLatin1Char('='), 1).replace(QLatin1Char('_'), QLatin1Char(' ')));
        TestDetails d = otherDetails();
        readXml(d, changed(changes));
        QCOMPARE_FIELDS(fieldsOf(d), expected);
    }

    // Each row changes the stored text so that it cannot be read; the record stays as it was.
    void refused_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("error");
        // The two blanks after "name:" enclose the tag name of the child that was not found, which
        // is empty.
        const QString missing = QStringLiteral("deserialization error: wrong tag name:  (expected: %1)");
        QTest::newRow("no date") << "-testDetails@date" << "error parsing xml text to date: ''";
        QTest::newRow("month 13") << "testDetails@date=2024-13-01" << "error parsing xml text to date: '2024-13-01'";
        QTest::newRow("dotted date") << "testDetails@date=05.01.2024" << "error parsing xml text to date: '05.01.2024'";
        // Some of these elements lie inside others. Dropping testEquipmentDetails also takes
        // applicationInfo and applicationVersion away, and the error names the outermost one
        // missing.
        for (const char* child : {"applianceDetails", "productMode", "laboratoryDetails", "instrumentationDetails",
                                  "testEquipmentDetails", "applicationInfo", "applicationVersion", "testParameters",
                                  "powerSupplyDetails"})
            QTest::addRow("no %s", child) << QStringLiteral("-%1").arg(QLatin1String(child)) << missing.arg(QLatin1String(child));
        QTest::newRow("no identity") << "-testEquipmentDetails@powermeterIdn" << "invalid idn string: ''";
        QTest::newRow("identity of three fields") << "testEquipmentDetails@powermeterIdn=QVN,TarvoP7,12345"
                                                  << "invalid idn string: 'QVN,TarvoP7,12345'";
        // Shunt names are matched with their case: "KS010-P" and "none" are read, "ks010-p" and
        // "None" are not.
        QTest::newRow("shunt type lower case") << "testEquipmentDetails@shuntType=ks010-p"
                                               << "invalid didarad::hal::ShuntType string value: ks010-p";
        QTest::newRow("shunt type None") << "testEquipmentDetails@shuntType=None"
                                         << "invalid didarad::hal::ShuntType string value: None";
        // When this attribute fails, eight others of testParameters have been read already. The
        // row shows that values read before an error do not reach the record.
        QTest::newRow("last parameter bad") << "testParameters@warmUpDurationInMs=15min"
                                            << "error parsing xml text to int64_t: '15min'";
        // The "_" has become a blank before the text is read, hence "north america" in the
        // message.
        QTest::newRow("supply region lower case") << "powerSupplyDetails@region=north_america"
                                                  << "invalid didarad::model::PowerSupplyRegion string value: north america";
    }

    void refused()
    {
        QFETCH(QString, changes);
        QFETCH(QString, error);
        TestDetails d = otherDetails();
        // The message is compared in full, so a row also fails when the text is refused for
        // another reason than the one it is meant for.
        QCOMPARE(errorOf([&] { readXml(d, changed(changes)); }), error);
        // Compared with a newly built record, since d is the one that a partial read would have
        // altered.
        QCOMPARE_FIELDS(fieldsOf(d), fieldsOf(otherDetails()));
    }

    void shuntForms_data()
    {
        // A row holds the variant to store, the shunt attributes expected in the XML and the form
        // in which the shunt reads back, as shuntText writes it.
        QTest::addColumn<QVariant>("shunt");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("none") << QVariant() << "" << "none";
        // The rows come from the table itself, so a shunt type added there is tested without a
        // change here. Type 10010, for example, must be written as "shuntType=KS010-P" and read
        // back as "int 10010".
        const auto table = didarad::hal::buildShuntTypeNameTable();
        for (const didarad::hal::ShuntType type : table.values()) {
            const QString text = didarad::hal::shuntTypeToString(type);
            QTest::addRow("%s", qPrintable(text)) << QVariant(int(type)) << QStringLiteral("shuntType=") + text
                                                  << QStringLiteral("int %1").arg(int(type));
        }
        // The nearest float to 0.01 is about 0.00999999978; the attribute must hold the short
        // form, and that must read back as the same float.
        QTest::newRow("0.01 ohm") << QVariant(0.01f) << "shuntResistance=0.01" << "float 0.01";
        QTest::newRow("0.5 ohm") << QVariant(0.5f) << "shuntResistance=0.5" << "float 0.5";
        // The variant's type decides, not its value: the same 0.5 is a resistance as a float and
        // nothing as a double.
        QTest::newRow("double counts as none") << QVariant(0.5) << "" << "none";
        QTest::newRow("text counts as none") << QVariant(QStringLiteral("KS010")) << "" << "none";
    }

    void shuntForms()
    {
        QFETCH(QVariant, shunt);
        QFETCH(QString, attributes);
        QFETCH(QString, readBack);
        TestDetails d = otherDetails();
        d.instrumentationDetails.testEquipmentDetails.shunt = shunt;
        const QString xml = xmlOf(d);

        QDomDocument document;
        const QDomElement equipment =
            testsupport::parse(document, xml).elementsByTagName(QStringLiteral("testEquipmentDetails")).at(0).toElement();
        // Both names are looked up, so that an attribute written in addition to the right one, or
        // one written for no shunt, fails the comparison.
        QStringList written;
        for (const char* name : {"shuntType", "shuntResistance"})
            if (equipment.hasAttribute(QLatin1String(name)))
                written << QStringLiteral("%1=%2").arg(QLatin1String(name), equipment.attribute(QLatin1String(name)));
        QCOMPARE(written.join(QLatin1Char(' ')), attributes);

        TestDetails read;
        readXml(read, xml);
        // The expected fields are those of the written record except for the shunt, because a
        // double or a text is lost in writing and comes back as "none".
        QMap<QString, QString> expected = fieldsOf(d);
        expected.insert(QStringLiteral("shunt"), readBack);
        QCOMPARE_FIELDS(fieldsOf(read), expected);
    }

    void writingAShuntOutsideTheTable()
    {
        TestDetails d = otherDetails();
        // An int is taken as one of the maker's types. A number outside the table has no name to
        // store, so writing throws and does not fall back to no shunt.
        d.instrumentationDetails.testEquipmentDetails.shunt = QVariant(3);
        QCOMPARE(errorOf([&] { xmlOf(d); }), QStringLiteral("invalid didarad::hal::ShuntType enum value: 3"));
    }

    void newRecord()
    {
        // A default record can be filled in but not written yet: it has no power meter identity.
        TestDetails d;
        QCOMPARE(d.instrumentationDetails.testEquipmentDetails.shuntManufacturer, QStringLiteral("None"));
        QVERIFY(d.date.isNull());
        QCOMPARE(errorOf([&] { xmlOf(d); }), QStringLiteral("invalid idn string"));

        // With an identity, the null date is written empty, which no reader takes.
        d.instrumentationDetails.testEquipmentDetails.powermeterIdn = gui::common::ScpiIdn("QVN,TarvoP7,1,1.0");
        // The identity is enough for writing to succeed; the invalid choices in the default test
        // parameters do not stop it.
        const QString xml = xmlOf(d);
        QDomDocument document;
        const QDomElement element = testsupport::parse(document, xml);
        // The fallback "missing" tells an empty attribute from an absent one, which would
        // otherwise both give an empty text.
        QCOMPARE(element.attribute(QStringLiteral("date"), QStringLiteral("missing")), QString());
        QCOMPARE(element.elementsByTagName(QStringLiteral("testEquipmentDetails")).at(0).toElement().attribute(
                     QStringLiteral("shuntManufacturer")),
                 QStringLiteral("None"));
        TestDetails read = otherDetails();
        QCOMPARE(errorOf([&] { readXml(read, xml); }), QStringLiteral("error parsing xml text to date: ''"));
    }

    // What typing into any field adds to the written record, escapes and all, is what the
    // record's size of texts grows by.
    void storedTextSize_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        // Each text gets a row of its own, so one left out of the count shows by name. The sample
        // mixes markup characters, quotes, tab, line feed and carriage return with characters of
        // two and three bytes.
        for (int field = 0; field < typedTexts.size(); ++field)
            QTest::newRow(typedTexts.at(field).first) << field << QStringLiteral("a<b>c&d\"e'f\ng\th\r\u00fc\u20ac.");
        // With a thousand of them, a miscount of one byte per line feed shows as a difference of
        // 1000.
        QTest::newRow("a thousand line feeds") << 5 << QString(1000, QLatin1Char('\n'));
        QTest::newRow("end of a CDATA section") << 5 << QStringLiteral("]]> ]> ]]]>>");
        // Each of the two characters is a pair of UTF-16 units and takes four bytes. With the
        // blank, five units make nine bytes, so counting the halves singly would go wrong.
        QTest::newRow("beyond the basic plane") << 5 << QString::fromUtf16(u"\U0001F50C \U00020000");
        // Each written as U+FFFD.
        QTest::newRow("controls XML cannot hold") << 5 << QString::fromUtf16(u"\u0001\u000b\u000c\u001b\u001f x");
        // The low half comes first and the two high halves stand side by side, so nothing here
        // forms a pair. Three replacements of three bytes and the blank make ten bytes.
        QTest::newRow("halves of pairs alone") << 5 << QString::fromUtf16(u"\xdc00 \xd800") + QChar(0xD83D);
        // Both are valid UTF-16 but excluded by XML; as replacements they take six bytes.
        QTest::newRow("not characters") << 5 << QString::fromUtf16(u"\ufffe\uffff");
    }

    // Each typed text once, by the name it is stored under: a text left out would escape the
    // size guard and the fuzz harness.
    void forEachTextVisitsEveryTypedText()
    {
        TestDetails d = otherDetails();
        // Addresses are kept instead of texts: equal maps then prove that the visitor received the
        // record's own fields and not copies, which a caller could not fill.
        QMap<QString, const QString*> visited;
        QStringList order;
        d.forEachText([&](QLatin1String attribute, QString& text) {
            visited.insert(attribute, &text);
            order << attribute;
        });
        QMap<QString, const QString*> typed;
        for (const auto& [name, field] : typedTexts)
            typed.insert(QString::fromLatin1(name), &field(d));
        QCOMPARE(visited, typed);
        // The map holds a name once even if it is visited twice; the length of the order reveals
        // the repeat.
        QCOMPARE(order.size(), typed.size());

        QList<std::pair<QString, const QString*>> constVisited;
        // On a plain d this function would fit the non-const overload, which would be chosen.
        // as_const makes sure that the other one is tested, and it must visit the same fields in
        // the same order.
        std::as_const(d).forEachText(
            [&constVisited](QLatin1String attribute, const QString& text) { constVisited.append({attribute, &text}); });
        QCOMPARE(constVisited.size(), order.size());
        for (qsizetype i = 0; i < order.size(); ++i)
            QCOMPARE(constVisited.at(i), std::make_pair(order.at(i), visited.value(order.at(i))));
    }

    void storedTextSize()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        TestDetails d = otherDetails();
        // Both sizes are taken before typing. Only their growth can be compared, because the
        // written record also holds tags, dates and numbers.
        const qint64 texts = d.storedTextSize();
        const qint64 written = writtenSize(d);
        typedTexts.at(field).second(d) += typed;
        // A UTF-16 unit takes at least one byte, so the growth cannot be below the typed length.
        // This also rules out that both sizes stand still and agree by that.
        QVERIFY(d.storedTextSize() - texts >= typed.size());
        QCOMPARE(d.storedTextSize() - texts, writtenSize(d) - written);
    }

    void dateIsWrittenInTheFirstForm()
    {
        TestDetails d = otherDetails();
        // The slash form is accepted in reading only: writing gives dashes and two digits for
        // month and day, so 2024/1/5 comes out as 2024-01-05.
        readXml(d, changed(QStringLiteral("testDetails@date=2024/1/5")));
        QDomDocument document;
        QCOMPARE(testsupport::parse(document, xmlOf(d)).attribute(QStringLiteral("date")), QStringLiteral("2024-01-05"));
    }
};

// The tests need no display. The moc output is included below because a class with Q_OBJECT is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestTestDetails)
#include "test_testdetails.moc"
