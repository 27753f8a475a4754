/*
 * Exercises the XML form of TestParameters and of the PowerSupplyDetails inside it, in both
 * directions, together with the table of region names. Values are set, written with xmlOf and read
 * back with readXml, or a broken text is read and the error compared. Many reads go into a record
 * that already holds other values, so a field the reader skips, or changes before it fails, shows
 * in the comparison. Names, numbers and error texts are compared literally, so a change to one of
 * them in the model has to be made here as well.
 */
#include "didarad/model/src/testparameters.h"
#include "didarad/model/tests/modelcheck.h"

#include "gui/common/tests/errorcheck.h"

#include <QtTest>
#include <cmath>

using namespace didarad::model;
using testsupport::canonical;
using testsupport::errorOf;
using testsupport::fieldsOf;
using testsupport::readXml;
using testsupport::xmlOf;

namespace {

// The written form of an untouched record. badElement changes one part of it at a time, so the
// rest has to stay readable: an error from another attribute could otherwise come before the
// expected one.
const char* const defaultParameters =
    R"(<testParameters measurementStandard="InvalidMeasurementStandard" measurementMethod="InvalidMeasurementMethod")"
    R"( regulationLimit="Custom limit" productMode="invalid product mode" ambientTemperature="0" airspeed="0")"
    R"( maximumMeasurementDurationInMs="0" cycleDurationForCyclicModeInMs="1" warmUpDurationInMs="0">)"
    R"(<powerSupplyDetails region="Europe" ratedVoltage="230" ratedFrequency="50"/></testParameters>)";

// A record that differs from the default in every field.
TestParameters filled()
{
    // Reads start from this record, so a field the reader forgets keeps the value set here and
    // differs from the expected one. A field added to TestParameters needs a value here too, or a
    // reader that skips it goes unnoticed.
    TestParameters p;
    p.measurementStandard = didarad::common::En50564_2011;
    p.measurementMethod = didarad::common::AverageReadingMethod;
    p.regulationLimit = didarad::common::EuP2013WithDisplay;
    p.productMode = didarad::common::CyclicMode;
    p.maximumMeasurementDurationInMs = 10800000;
    p.cycleDurationForCyclicModeInMs = 90000;
    p.warmUpDurationInMs = 600000;
    p.ambientTemperature = 23.5f;
    p.airspeed = 0.1f;
    // Custom is the region that keeps the voltage and frequency passed in; with Europe the 120 and
    // 60 would become 230 and 50, the same as the default.
    p.powerSupplyDetails.setRegion(CustomRegion, 120.0f, 60.0f);
    return p;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The class has no data members, so no test depends on one that ran before
// it.
class TestTestParameters : public QObject
{
    Q_OBJECT

private slots:
    // The fixed regions are given 1 V and 2 Hz, which none of them uses, so a setRegion that kept
    // its arguments would fail in each of those rows.
    void regions_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<float>("givenVoltage");
        QTest::addColumn<float>("givenFrequency");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("voltage");
        QTest::addColumn<float>("frequency");
        // A plain string literal may fill a QString column, but the numbers need the f suffix: Qt
        // Test stops the run when a value's type is not that of its column.
        QTest::newRow("Custom keeps the given") << -1 << 120.0f << 60.0f << "Custom" << 120.0f << 60.0f;
        QTest::newRow("Europe") << 0 << 1.0f << 2.0f << "Europe" << 230.0f << 50.0f;
        QTest::newRow("North America 60 Hz") << 1 << 1.0f << 2.0f << "North America" << 115.0f << 60.0f;
        QTest::newRow("Japan (West)") << 2 << 1.0f << 2.0f << "Japan (West)" << 100.0f << 60.0f;
        QTest::newRow("Japan (East)") << 3 << 1.0f << 2.0f << "Japan (East)" << 100.0f << 50.0f;
        QTest::newRow("China") << 4 << 1.0f << 2.0f << "China" << 220.0f << 50.0f;
        QTest::newRow("Australia/New Zealand") << 5 << 1.0f << 2.0f << "Australia/New Zealand" << 230.0f << 50.0f;
    }

    void regions()
    {
        QFETCH(int, region);
        QFETCH(float, givenVoltage);
        QFETCH(float, givenFrequency);
        QFETCH(QString, text);
        QFETCH(float, voltage);
        QFETCH(float, frequency);
        PowerSupplyDetails supply;
        // For regions 0 to 5 the given ratings are replaced: region 2 with 1 V and 2 Hz ends as
        // 100 V and 60 Hz. For -1 they stay as given.
        supply.setRegion(region, givenVoltage, givenFrequency);
        QCOMPARE(supply.region(), region);
        QCOMPARE(supply.ratedVoltage(), voltage);
        QCOMPARE(supply.ratedFrequency(), frequency);
        QCOMPARE(powerSupplyRegionToString(region), text);
        QCOMPARE(powerSupplyRegionFromString(text), region);

        // The stored form carries all three as they are, and reads back to them.
        PowerSupplyDetails read;
        readXml(read, xmlOf(supply));
        QCOMPARE(read.region(), region);
        QCOMPARE(read.ratedVoltage(), voltage);
        QCOMPARE(read.ratedFrequency(), frequency);
    }

    // Pins the numbers and the order of the table's regions: one inserted in the middle or moved
    // gives a different list.
    void regionOrder()
    {
        QList<int> values;
        const auto table = buildPowerSupplyRegionNameTable();
        // Collected as int, so that the list compares with plain numbers.
        for (PowerSupplyRegion region : table.values())
            values.append(region);
        QCOMPARE(values, (QList<int>{-1, 0, 1, 2, 3, 4, 5}));
    }

    // The nearest numbers on either side of the valid range, which runs from -1 to 5.
    void noRegion_data()
    {
        QTest::addColumn<int>("region");
        QTest::newRow("6") << 6;
        QTest::newRow("-2") << -2;
    }

    // An unknown region is not refused when it is set: the number is kept and the ratings become
    // NaN. The error comes only when the supply is written.
    void noRegion()
    {
        QFETCH(int, region);
        PowerSupplyDetails supply;
        supply.setRegion(region, 230.0f, 50.0f);
        QCOMPARE(supply.region(), region);
        // NaN is not equal to itself under ==, so it is asked for with isnan.
        QVERIFY(std::isnan(supply.ratedVoltage()));
        QVERIFY(std::isnan(supply.ratedFrequency()));
        QCOMPARE(errorOf([&] { xmlOf(supply); }),
                 QStringLiteral("invalid didarad::model::PowerSupplyRegion enum value: %1").arg(region));
    }

    // Names match exactly, including case and blanks: "Japan (West)" is a region, "Japan(West)" is
    // not.
    void unknownRegionText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("lower case") << "europe";
        QTest::newRow("no blank") << "Japan(West)";
        QTest::newRow("custom") << "custom";
        QTest::newRow("empty") << "";
    }

    void unknownRegionText()
    {
        QFETCH(QString, text);
        QCOMPARE(errorOf([&] { powerSupplyRegionFromString(text); }),
                 QStringLiteral("invalid didarad::model::PowerSupplyRegion string value: ") + text);
    }

    // Reading must not put a region's own ratings in place of the stored ones. Europe stored with
    // 240 V and 60 Hz stays so, though setRegion would make it 230 V and 50 Hz.
    void storedSupplyIsKept_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("region");
        QTest::addColumn<float>("voltage");
        QTest::addColumn<float>("frequency");
        QTest::newRow("Europe at 240 V, 60 Hz")
            << R"(<powerSupplyDetails region="Europe" ratedVoltage="240" ratedFrequency="60"/>)" << 0 << 240.0f << 60.0f;
        // The attributes also stand in another order here, which must not matter.
        QTest::newRow("North America stored with 50 Hz")
            << R"(<powerSupplyDetails ratedFrequency="50" region="North America" ratedVoltage="115"/>)" << 1 << 115.0f
            << 50.0f;
    }

    void storedSupplyIsKept()
    {
        QFETCH(QString, xml);
        QFETCH(int, region);
        QFETCH(float, voltage);
        QFETCH(float, frequency);
        PowerSupplyDetails supply;
        readXml(supply, xml);
        QCOMPARE(supply.region(), region);
        QCOMPARE(supply.ratedVoltage(), voltage);
        QCOMPARE(supply.ratedFrequency(), frequency);
    }

    void defaultRecord()
    {
        const TestParameters defaults;
        // Both texts pass through canonical, so that the comparison is made between texts of the
        // same form.
        QCOMPARE(canonical(xmlOf(defaults)), canonical(QString::fromLatin1(defaultParameters)));
        // Starting from the filled record proves that each field is overwritten, not merely left
        // at its default.
        TestParameters read = filled();
        readXml(read, QString::fromLatin1(defaultParameters));
        QCOMPARE_FIELDS(fieldsOf(read), fieldsOf(defaults));
    }

    // The numbers include negative durations and a temperature below zero: the record stores them
    // as they are, without a range check. The temperatures are exact in binary, so the comparison
    // does not hang on rounding.
    void roundTrip_data()
    {
        QTest::addColumn<int>("standard");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("warmUp");
        QTest::addColumn<float>("temperature");
        // The durations are cast because the columns hold qint64, and a bare int literal would
        // have the wrong type.
        QTest::newRow("IEC sampling EuP 2010 non-cyclic") << 0 << 0 << 0 << 0 << qint64(3600000) << qint64(900000) << 18.0f;
        QTest::newRow("EN average reading EuP 2010 d. varying")
            << 1 << 1 << 1 << 1 << qint64(1) << qint64(0) << 28.0f;
        QTest::newRow("direct reading EuP 2013 limited")
            << 0 << 2 << 2 << 3 << qint64(-5) << qint64(-1) << -0.5f;
        // The extremes of 64 bits show a detour through double: it holds whole numbers exactly
        // only up to 2^53, so the maximum would come back changed.
        QTest::newRow("large durations") << 0 << 0 << 3 << 2 << std::numeric_limits<qint64>::max()
                                         << std::numeric_limits<qint64>::min() << 21.25f;
    }

    void roundTrip()
    {
        QFETCH(int, standard);
        QFETCH(int, method);
        QFETCH(int, limit);
        QFETCH(int, mode);
        QFETCH(qint64, maximum);
        QFETCH(qint64, warmUp);
        QFETCH(float, temperature);
        // The cycle duration and the airspeed are not set and keep their defaults, 1 and 0. The
        // record read into holds 90000 and 0.1, so they are checked too.
        TestParameters p;
        p.measurementStandard = standard;
        p.measurementMethod = method;
        p.regulationLimit = limit;
        p.productMode = mode;
        p.maximumMeasurementDurationInMs = maximum;
        p.warmUpDurationInMs = warmUp;
        p.ambientTemperature = temperature;
        // The zeros are not what is stored: this region brings its own 100 V and 60 Hz.
        p.powerSupplyDetails.setRegion(JapanWest, 0, 0);

        TestParameters read = filled();
        readXml(read, xmlOf(p));
        QCOMPARE_FIELDS(fieldsOf(read), fieldsOf(p));
    }

    // A round trip would also pass if writer and reader changed together; comparing the literal
    // texts catches that.
    void attributeForms()
    {
        const TestParameters p = filled();
        QDomDocument document;
        const QDomElement element = testsupport::parse(document, xmlOf(p));
        QCOMPARE(element.attribute("measurementStandard"), QStringLiteral("EN 50564:2011"));
        QCOMPARE(element.attribute("productMode"), QStringLiteral("cyclic mode"));
        // 0.1f is not exactly 0.1 and widened to double would print as 0.10000000149. The text has
        // to be the short one.
        QCOMPARE(element.attribute("airspeed"), QStringLiteral("0.1"));
        QCOMPARE(element.attribute("ambientTemperature"), QStringLiteral("23.5"));
        QCOMPARE(element.attribute("maximumMeasurementDurationInMs"), QStringLiteral("10800000"));
        const QDomElement supply = element.firstChildElement("powerSupplyDetails");
        QCOMPARE(supply.attribute("region"), QStringLiteral("Custom"));
        QCOMPARE(supply.attribute("ratedVoltage"), QStringLiteral("120"));
    }

    // Each number is one above the highest that roundTrip writes for the same field, such as 2 for
    // the standard, where 0 and 1 are valid.
    void writingAChoiceOutsideItsTable_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("error");
        QTest::newRow("standard 2") << "standard" << "invalid didarad::common::MeasurementStandard enum value: 2";
        QTest::newRow("method 3") << "method" << "invalid didarad::common::MeasurementMethod enum value: 3";
        QTest::newRow("limit 4") << "limit" << "invalid didarad::common::RegulationLimit enum value: 4";
        QTest::newRow("mode 4") << "mode" << "invalid didarad::common::ProductMode enum value: 4";
    }

    void writingAChoiceOutsideItsTable()
    {
        QFETCH(QString, field);
        QFETCH(QString, error);
        // The other fields stay valid, so the error can only come from the one changed below.
        TestParameters p = filled();
        if (field == QLatin1String("standard"))
            p.measurementStandard = 2;
        else if (field == QLatin1String("method"))
            p.measurementMethod = 3;
        else if (field == QLatin1String("limit"))
            p.regulationLimit = 4;
        else
            p.productMode = 4;
        // The fields take any number when assigned; the check happens on writing.
        QCOMPARE(errorOf([&] { xmlOf(p); }), error);
    }

    // Each row replaces one attribute of the default record's text ("name=value"), drops it
    // ("-name") or drops the supply ("-powerSupplyDetails"); the reader refuses and the record
    // stays as it was.
    void badElement_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("error");
        QTest::newRow("no standard") << "-measurementStandard"
                                     << "invalid didarad::common::MeasurementStandard string value: ";
        QTest::newRow("method capitalised") << "measurementMethod=Sampling"
                                            << "invalid didarad::common::MeasurementMethod string value: Sampling";
        // Choices are stored by name, so the number 0 is refused although it is a valid value in
        // memory.
        QTest::newRow("limit as number") << "regulationLimit=0" << "invalid didarad::common::RegulationLimit string value: 0";
        QTest::newRow("mode capitalised") << "productMode=Cyclic mode"
                                          << "invalid didarad::common::ProductMode string value: Cyclic mode";
        QTest::newRow("no airspeed") << "-airspeed" << "error parsing xml text to float: ''";
        QTest::newRow("temperature text") << "ambientTemperature=warm" << "error parsing xml text to float: 'warm'";
        QTest::newRow("maximum with point") << "maximumMeasurementDurationInMs=1.5"
                                            << "error parsing xml text to int64_t: '1.5'";
        // Durations take plain digits only: 1e3 is refused even though it stands for the whole
        // number 1000.
        QTest::newRow("cycle with exponent") << "cycleDurationForCyclicModeInMs=1e3"
                                             << "error parsing xml text to int64_t: '1e3'";
        QTest::newRow("no warm-up") << "-warmUpDurationInMs" << "error parsing xml text to int64_t: ''";
        // A missing child is read as a null element whose tag name is empty, hence the two blanks
        // in a row in the message.
        QTest::newRow("no supply") << "-powerSupplyDetails"
                                   << "deserialization error: wrong tag name:  (expected: powerSupplyDetails)";
    }

    void badElement()
    {
        QFETCH(QString, change);
        QFETCH(QString, error);
        QDomDocument document;
        QDomElement element = testsupport::parse(document, QString::fromLatin1(defaultParameters));
        // Asked before the general '-' case, which would look for an attribute of this name and
        // leave the child in place. For "productMode=Cyclic mode" the last branch splits at '='
        // into the name and the value "Cyclic mode".
        if (change == QLatin1String("-powerSupplyDetails"))
            element.removeChild(element.firstChildElement(change.mid(1)));
        else if (change.startsWith(QLatin1Char('-')))
            element.removeAttribute(change.mid(1));
        else
            element.setAttribute(change.section(QLatin1Char('='), 0, 0), change.section(QLatin1Char('='), 1));

        TestParameters p = filled();
        QCOMPARE(errorOf([&] { p.deserializeChecked(element); }), error);
        // In the row without a supply all the attributes are good, and still none may have been
        // taken over. The reader therefore has to finish reading before it changes the record.
        QCOMPARE_FIELDS(fieldsOf(p), fieldsOf(filled()));
    }

    void badSupply_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("error");
        QTest::newRow("region lower case") << R"(<powerSupplyDetails region="europe" ratedVoltage="230" ratedFrequency="50"/>)"
                                           << "invalid didarad::model::PowerSupplyRegion string value: europe";
        // A missing rating is an error; it is not filled in from the region, although Europe has a
        // fixed 230 V.
        QTest::newRow("no voltage") << R"(<powerSupplyDetails region="Europe" ratedFrequency="50"/>)"
                                    << "error parsing xml text to float: ''";
        QTest::newRow("frequency text") << R"(<powerSupplyDetails region="Europe" ratedVoltage="230" ratedFrequency="x"/>)"
                                        << "error parsing xml text to float: 'x'";
        QTest::newRow("other element") << R"(<testParameters/>)"
                                       << "deserialization error: wrong tag name: testParameters (expected: powerSupplyDetails)";
    }

    void badSupply()
    {
        QFETCH(QString, xml);
        QFETCH(QString, error);
        PowerSupplyDetails supply;
        // Differs in all three values from the texts read, so a partial change shows: in the row
        // with frequency "x", region and voltage are readable, yet -1 and 120 must remain.
        supply.setRegion(CustomRegion, 120.0f, 60.0f);
        QCOMPARE(errorOf([&] { readXml(supply, xml); }), error);
        QCOMPARE(supply.region(), -1);
        QCOMPARE(supply.ratedVoltage(), 120.0f);
        QCOMPARE(supply.ratedFrequency(), 60.0f);
    }

    void readingIgnoresTheUnknown()
    {
        // Attribute order, unknown attributes and children, and a second supply change nothing.
        const QString xml = QStringLiteral(
            R"(<testParameters future="1" warmUpDurationInMs="-1" cycleDurationForCyclicModeInMs="1")"
            R"( maximumMeasurementDurationInMs="0" airspeed="0" ambientTemperature="0" productMode="invalid product mode")"
            R"( regulationLimit="Custom limit" measurementMethod="InvalidMeasurementMethod")"
            R"( measurementStandard="InvalidMeasurementStandard"><note/>)"
            R"(<powerSupplyDetails region="China" ratedVoltage="220" ratedFrequency="50"/>)"
            R"x(<powerSupplyDetails region="Japan (East)" ratedVoltage="100" ratedFrequency="50"/></testParameters>)x");
        // The filled record holds a warm-up of 600000 and a custom supply, so the values checked
        // below can only come from the text.
        TestParameters p = filled();
        readXml(p, xml);
        QCOMPARE(p.warmUpDurationInMs, -1);
        // The first supply counts: China with 220 V, not Japan (East) with 100 V.
        QCOMPARE(p.powerSupplyDetails.region(), int(China));
        QCOMPARE(p.powerSupplyDetails.ratedVoltage(), 220.0f);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTestParameters)
#include "test_testparameters.moc"
