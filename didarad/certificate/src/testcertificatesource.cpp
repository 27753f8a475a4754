/*
 * Builds the certificate's LaTeX source from the test details and the test tree, and quotes typed
 * text so that TeX prints it literally. texSource() formats the values one after another and
 * passes them to a MacroLines object, which escapes them with escapeLatex() and gathers both the
 * macro lines and the names of fields that lost characters. The result table takes its own way:
 * its cells are escaped singly and its markup goes in raw, so its losses are counted apart and
 * noted afterwards. The finished text is narrowed to ISO 8859-1, which works because escaping
 * leaves no character beyond that range.
 */
#include "didarad/certificate/src/testcertificate.h"

#include "didarad/certificate/src/latexcharacters.h"
#include "didarad/common/src/regulations.h"
#include "didarad/common/src/standardtypes.h"
#include "didarad/common/src/teststate.h"
#include "didarad/hal/src/shunttype.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/timeconverter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <cmath>

namespace didarad::certificate {

using didarad::common::ICompositeTest;

namespace {

// The literal serves twice: as the key of the translation lookup for VerdictDe and as the text
// printed for VerdictEn. Rewording it without the catalogue leaves the translated verdict in
// English.
const char* const PassedVerdict = QT_TRANSLATE_NOOP(
    "CertificateVerdict", "All requirements of the measurement standard were satisfied by the test.");
// "Listed above" refers to the result table, which texSource() writes before the verdicts.
const char* const FailedVerdict = QT_TRANSLATE_NOOP(
    "CertificateVerdict", "Some requirements of the measurement standard as listed above were NOT satisfied by the test.");

// What the test information calls the place of a value that may hold characters the fonts
// cannot print.
struct FieldName
{
    // Must equal the name given to MacroLines::add() or noteLost() to the letter, as fieldName()
    // compares the whole string.
    const char* macro;
    // English, and marked for translation in the context of TestCertificate, because
    // fieldsWithLostCharacters() later hands it to that class's tr().
    const char* name;
};

// Several macros may share one name: a lost character in both the model and the serial number of
// the power meter is reported once, as "Test equipment: Power analyzer".
const FieldName FieldNames[] = {
    {"ApplianceBrand", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Appliance: Brand")},
    {"ApplianceModel", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Appliance: Model")},
    {"ApplianceType", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Appliance: Type")},
    {"ApplianceSerialNumber", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Appliance: Serial number")},
    {"ApplianceProductDescription",
     QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Appliance: Product description")},
    {"ApplianceManufacturerDetails",
     QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Appliance: Manufacturer details")},
    {"ApplianceSourceForProductModes",
     QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Appliance: Source for product modes")},
    {"ProductModeName", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Product mode: Name of the mode")},
    {"ProductModeConfigurationDescription",
     QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Product mode: Configuration")},
    {"LabName", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Laboratory: Laboratory")},
    {"LabAddress", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Laboratory: Address")},
    {"LabSite", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Laboratory: Site of the test")},
    {"TestOfficers", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Laboratory: Test officers")},
    {"TestReportReference", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Report: Report reference")},
    {"MeasurementSetup", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Instrumentation: Measurement setup")},
    {"PowermeterManufacturer", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Power analyzer")},
    {"PowermeterModel", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Power analyzer")},
    {"PowermeterSerialNumber", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Power analyzer")},
    {"PowermeterFirmwareVersion",
     QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Power analyzer")},
    {"PowermeterCalibrationDueDate",
     QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Calibration due")},
    {"ShuntValue", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: External current shunt")},
    {"ShuntSerialNumber", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Shunt serial number")},
    {"ShuntCalibrationDueDate",
     QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Shunt calibration due")},
    {"SoftwareName", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Measuring software")},
    {"SoftwareVersion", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Test equipment: Measuring software")},
    {"ResultTable", QT_TRANSLATE_NOOP("didarad::certificate::TestCertificate", "Individual tests")},
};

// A macro without an entry, such as TestDate, is reported under its own name, so a loss is named
// even where the table has no row for it.
QString fieldName(const char* macro)
{
    for (const FieldName& field : FieldNames)
        if (qstrcmp(field.macro, macro) == 0)
            return QLatin1String(field.name);
    return QLatin1String(macro);
}

// Each macro stores its value in the class; the order is the class's.
class MacroLines
{
public:
    // For plain text only: LaTeX passed here would be quoted and appear on the page as typed.
    // Markup belongs in addRaw().
    void add(const char* macro, const QString& value)
    {
        int lost = 0;
        addRaw(macro, TestCertificate::escapeLatex(value, &lost));
        noteLost(macro, lost);
    }
    // Writes the value unescaped, so the caller answers for balanced braces and must report lost
    // characters through noteLost(). For PowerResult and "0.46" the line is "\PowerResult{0.46}".
    void addRaw(const char* macro, const QString& value)
    {
        m_text += QStringLiteral("\\%1{%2}\n").arg(QLatin1String(macro), value);
    }
    // Characters that became "?" in the macro's value.
    void noteLost(const char* macro, int lost)
    {
        // The check is on the field's name and not on the macro, which is what merges macros of
        // one field. Names stay in the order of their first loss.
        if (lost > 0 && !m_lostFields.contains(fieldName(macro)))
            m_lostFields << fieldName(macro);
    }
    const QString& text() const { return m_text; }
    const QStringList& lostFields() const { return m_lostFields; }

private:
    QString m_text;
    QStringList m_lostFields;
};

QString utcText(int64_t ms)
{
    // UTC keeps the printed times independent of the time zone of the computer that creates the
    // certificate.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-d hh:mm:ss.zzz"));
}

QString clockText(int64_t ms)
{
    return gui::common::durationText(ms, gui::common::DurationFormat::HoursMinutesSeconds);
}

// The translation, a slash and the English text; the English text alone while no catalogue
// translates it.
QString bilingual(const QString& translated, const QString& english, const QString& slash = QStringLiteral("/"))
{
    // Equal texts are taken as untranslated, which also covers a word that is the same in both
    // languages: "Test" is printed once, not as "Test/Test".
    return translated == english ? english : translated + slash + english;
}

// A choice of the test information as the labels beside it read: German / English.
QString choiceText(const QString& translated, const QString& english)
{
    return bilingual(translated, english, QStringLiteral(" / "));
}

// The characters of the cells that became "?" are added to lost.
QString tableRow(const QStringList& cells, int& lost)
{
    // Cells are escaped before they are joined: an "&" inside a name becomes "\&", and just the
    // joining ones separate columns.
    QStringList escaped;
    for (const QString& cell : cells) {
        int lostInCell = 0;
        escaped << TestCertificate::escapeLatex(cell, &lostInCell);
        // escapeLatex() sets its counter anew on each call, so the sum over the cells has to be
        // kept here.
        lost += lostInCell;
    }
    return escaped.join(QStringLiteral(" & ")) + QStringLiteral("\\\\\n");
}

QString stateCell(didarad::common::TestState state)
{
    // Uses the tight slash of the table cells, where choiceText() puts blanks around it.
    return bilingual(didarad::common::testStateDisplayText(state), didarad::common::testStateToString(state));
}

// The leaves below the test, depth first in list order.
void appendResultRows(const ICompositeTest& test, QString& rows, int& lost)
{
    // A test with children gets no row of its own; its children's rows stand in its place. A root
    // without children therefore yields a table with the heading alone.
    for (const ICompositeTest* child : test.children()) {
        if (child->children().isEmpty())
            rows += tableRow({child->name(), stateCell(child->state()), child->details()}, lost);
        else
            appendResultRows(*child, rows, lost);
    }
}

// The result is markup for addRaw(). The "%" lines are TeX comments that reach to the line's end,
// so the line feeds around them are needed: without the first, the comment would share a line with
// the macro's opening brace, and without the next it would swallow the tabular's start.
QString resultTable(const ICompositeTest& root, int& lost)
{
    QString table = QStringLiteral("\n%\\begin{center}\n\\begin{tabular}{lll}\n");
    // Three cells, to match the three columns of "lll" and the three cells of each result row.
    table += tableRow({bilingual(QObject::tr("Test"), QStringLiteral("Test")),
                       bilingual(QObject::tr("Result"), QStringLiteral("Result")), QObject::tr("Details")},
                      lost);
    table += QStringLiteral("\\hline\n");
    appendResultRows(root, table, lost);
    table += QStringLiteral("\\end{tabular}\n%\\end{center}\n");
    return table;
}

// Returns plain text, which add() escapes later. A limit of 0.5 W reads "0.50 W (...)".
QString regulationLimitText(int limit)
{
    const float watts = didarad::common::regulationLimitWatts(didarad::common::RegulationLimit(limit));
    const QString name = choiceText(didarad::common::regulationLimitDisplayText(limit),
                                    didarad::common::regulationLimitToString(limit));
    // NaN marks a limit that has no wattage; it must be caught before formatting, which would
    // print "nan W".
    if (std::isnan(watts))
        return QStringLiteral("n/a (%1)").arg(name);
    return QStringLiteral("%1 W (%2)").arg(QString::number(double(watts), 'f', 2), name);
}

} // namespace

// Works in a single pass over the input and appends to a separate string, so the backslashes and
// braces it writes are never escaped again: "A_1\" becomes "A\_1\textbackslash{}".
QString TestCertificate::escapeLatex(const QString& typed, int* lostCharacters)
{
    // A letter typed with a combining accent becomes the one character the fonts may have.
    const QString text = typed.normalized(QString::NormalizationForm_C);
    int lost = 0;
    QString escaped;
    // Room for a quarter more than the input, merely to spare reallocations; longer results still
    // fit.
    escaped.reserve(text.size() + text.size() / 4);
    const QChar* c = text.constData();
    const QChar* const end = c + text.size();
    for (; c != end; ++c) {
        const char16_t u = c->unicode();
        switch (u) {
        // The "{}" after a command ends its name. Without it TeX would swallow a following blank
        // or read following letters as part of the name.
        case u'\\': escaped += QLatin1String("\\textbackslash{}"); break;
        // These print themselves after a backslash. "~" and "^" cannot be treated alike, since
        // "\~" and "\^" put accents on the next letter.
        case u'{': case u'}': case u'%': case u'&': case u'#': case u'$': case u'_':
            escaped += QLatin1Char('\\');
            escaped += QChar(u);
            break;
        case u'~': escaped += QLatin1String("\\textasciitilde{}"); break;
        case u'^': escaped += QLatin1String("\\textasciicircum{}"); break;
        case u'"': escaped += QLatin1String("\\textquotedbl{}"); break;
        case u'<': escaped += QLatin1String("\\textless{}"); break;
        case u'>': escaped += QLatin1String("\\textgreater{}"); break;
        case u'|': escaped += QLatin1String("\\textbar{}"); break;
        case u'`': escaped += QLatin1String("\\textasciigrave{}"); break;
        case u'\'': escaped += QLatin1String("\\textquotesingle{}"); break;
        // No "--", ",," or "<<" ligatures in serial numbers.
        case u'-': case u',':
            // "a--b" becomes "a-{}-{}b": the empty group keeps the two hyphens from joining into a
            // dash.
            escaped += QChar(u);
            escaped += QLatin1String("{}");
            break;
        case u'\r':
            // Takes "\r\n" as one line break: the pointer moves on to the "\n", and the loop's own
            // step then passes it. A lone "\r" is a break as well.
            if (c + 1 != end && c[1] == QLatin1Char('\n'))
                ++c;
            Q_FALLTHROUGH();
        // The braces end the command: "[" or "*" on the next line would be read as its argument.
        case u'\n': escaped += QLatin1String("\\\\{}"); break;
        // Becomes a blank and is not counted as lost, unlike the other control characters, which
        // end as "?".
        case u'\t': escaped += QLatin1Char(' '); break;
        default:
            // Printable ASCII not handled above and the upper half of ISO 8859-1 go through
            // unchanged, as toLatin1() in texSource() can carry them.
            if ((u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff)) {
                escaped += QChar(u);
                break;
            }
            // A surrogate pair is one character in two units. Skipping the second gives an emoji
            // one "?" and a count of 1 rather than two of each.
            if (c->isHighSurrogate() && c + 1 != end && c[1].isLowSurrogate())
                ++c;
            // What lies below 0xA0 here is a control character; like surrogates it gets a null
            // text without a lookup. A found character is written with at least four hex digits:
            // U+0142 is padded from "142" to "{\qvnchar{0142}{...}}".
            const QLatin1StringView latex = c->isSurrogate() || u < 0xa0 ? QLatin1StringView() : latexOfCharacter(u);
            // Null has to be tested before empty, because isEmpty() is true for both: null means
            // unprintable and counts as lost, empty means a character of no width and does not.
            if (latex.isNull()) {
                escaped += QLatin1Char('?');
                ++lost;
            } else if (latex.isEmpty() || latex == QLatin1String(" ") || latex == QLatin1String("\xA0")) {
                // Goes in without the \qvnchar group, so a blank stays an ordinary blank to TeX.
                escaped += latex;
            } else {
                // A group is one character to the class, which marks what it stands for.
                escaped += QStringLiteral("{\\qvnchar{%1}{%2}}")
                               .arg(QString::number(u, 16).rightJustified(4, QLatin1Char('0')).toUpper(), latex);
            }
        }
    }
    // Overwritten, not added to, so the caller sees 0 when nothing was lost.
    if (lostCharacters)
        *lostCharacters = lost;
    return escaped;
}

QByteArray TestCertificate::texSource(const didarad::model::TestDetails& details, const ICompositeTest& root,
                                      QStringList* lostFields)
{
    using namespace didarad::common;
    // The cast gives access to the start and end timestamps, which the plain composite interface
    // is not used for here. It comes first, so a wrong root throws before anything is built.
    const auto* measurementRoot = qobject_cast<const didarad::standards::ICompositeMeasurementTest*>(&root);
    if (!measurementRoot)
        THROW_ERROR("the root of the test tree is no measurement test");
    const model::TestParameters& parameters = details.testParameters;
    const model::TestEquipmentDetails& equipment = details.instrumentationDetails.testEquipmentDetails;
    // Decides two lines below: whether the warm-up is written and whether the cycle duration has a
    // value.
    const bool sampling = parameters.measurementMethod == SamplingMethod;

    MacroLines m;
    m.add("ApplianceBrand", details.applianceDetails.brand);
    m.add("ApplianceModel", details.applianceDetails.model);
    m.add("ApplianceType", details.applianceDetails.type);
    m.add("ApplianceSerialNumber", details.applianceDetails.serialNumber);
    m.add("ApplianceProductDescription", details.applianceDetails.productDescription);
    m.add("ApplianceManufacturerDetails", details.applianceDetails.manufacturerDetails);
    m.add("ApplianceSourceForProductModes", details.applianceDetails.sourceForProductModes);
    m.add("ProductModeName", details.productModeDetails.name);
    m.add("ProductModeConfigurationDescription", details.productModeDetails.configurationDescription);
    m.add("LabName", details.laboratoryDetails.labName);
    m.add("LabAddress", details.laboratoryDetails.labAddress);
    m.add("LabSite", details.laboratoryDetails.labSite);
    m.add("TestOfficers", details.laboratoryDetails.testOfficers);
    m.add("TestReportReference", details.reportReference);
    m.add("TestDate", details.date.toString(QStringLiteral("yyyy-M-d")));
    m.add("Standard", measurementStandardToString(parameters.measurementStandard));
    m.add("Method", choiceText(measurementMethodDisplayText(parameters.measurementMethod),
                               measurementMethodToString(parameters.measurementMethod)));
    m.add("ProductMode",
          choiceText(productModeDisplayText(parameters.productMode), productModeToString(parameters.productMode)));
    m.add("RegulationLimit", regulationLimitText(parameters.regulationLimit));
    // A product mode of limited duration is measured from its start: nothing warms up.
    if (!(sampling && parameters.productMode == LimitedDurationMode))
        m.add("WarmUpDuration", clockText(parameters.warmUpDurationInMs));
    // Unlike the warm-up line, this one is written for each test, with "n/a" where no cycle was
    // sampled.
    m.add("CycleDuration", sampling && parameters.productMode == CyclicMode
                               ? clockText(parameters.cycleDurationForCyclicModeInMs)
                               : choiceText(QObject::tr("n/a"), QStringLiteral("n/a")));
    const model::PowerSupplyDetails& supply = parameters.powerSupplyDetails;
    // Six significant digits without trailing zeros: 230.0 and 50.0 read "230 V, 50 Hz".
    m.add("PowerSupply", QStringLiteral("%1 V, %2 Hz (%3)")
                             .arg(QString::number(double(supply.ratedVoltage()), 'g', 6),
                                  QString::number(double(supply.ratedFrequency()), 'g', 6),
                                  choiceText(model::powerSupplyRegionDisplayText(supply.region()),
                                             model::powerSupplyRegionToString(supply.region()))));
    // The degree sign, 0xB0, is in ISO 8859-1 and passes the escaping unchanged.
    m.add("AmbientTemperature",
          QString::number(double(parameters.ambientTemperature), 'f', 2) + QChar(0xB0) + QLatin1Char('C'));
    m.add("Airspeed", QString::number(double(parameters.airspeed), 'f', 2) + QStringLiteral(" m/s"));
    m.add("MeasurementSetup", details.instrumentationDetails.measurementSetup);
    m.add("PowermeterManufacturer", equipment.powermeterIdn.manufacturer());
    m.add("PowermeterModel", equipment.powermeterIdn.model());
    m.add("PowermeterSerialNumber", equipment.powermeterIdn.serialNumber());
    m.add("PowermeterFirmwareVersion", equipment.powermeterIdn.firmwareVersion());
    m.add("PowermeterCalibrationDueDate", equipment.powermeterCalibrationDueDate);
    // The variant tells three cases apart: empty for no shunt, an int for a shunt type, another
    // value for a resistance in ohms. Without a shunt its value, serial number and calibration
    // date are not written at all.
    if (!equipment.shunt.isValid()) {
        m.add("ShuntMode", QStringLiteral("0"));
    } else {
        if (equipment.shunt.typeId() == QMetaType::Int) {
            m.add("ShuntMode", QStringLiteral("1"));
            m.add("ShuntValue", didarad::hal::shuntTypeToString(equipment.shunt.toInt()));
        } else {
            m.add("ShuntMode", QStringLiteral("2"));
            // Raw, because add() would quote the "$" and backslash of the ohm sign; the number
            // itself holds nothing special to TeX. Six digits hide the float's rounding: 0.01f is
            // about 0.0099999998 as a double and prints as "0.01".
            m.addRaw("ShuntValue",
                     QString::number(double(equipment.shunt.toFloat()), 'g', 6) + QStringLiteral(" $\\Omega$"));
        }
        m.add("ShuntSerialNumber", equipment.shuntSerialNumber);
        m.add("ShuntCalibrationDueDate", equipment.shuntCalibrationDueDate);
    }
    m.add("SoftwareName", equipment.applicationInfo.appName());
    m.add("SoftwareVersion", equipment.applicationInfo.version().toString());
    // The newest record the tests could use ends the test: one back in time or too far from the
    // start would give an end before the start, or a duration that wraps.
    const int64_t start = measurementRoot->startTimestamp();
    const int64_t end = measurementRoot->endTimestamp();
    m.add("TestStart", utcText(start));
    m.add("TestEnd", utcText(end));
    // Taken from the same two values as the lines before, so start, end and duration agree on the
    // page.
    m.add("TestDuration", clockText(end - start));
    const QVariant power = root.result();
    // A root without a result shows "-.-" instead of a misleading "0.00", which toFloat() would
    // give for an invalid variant.
    m.add("PowerResult", power.isValid() ? QString::number(double(power.toFloat()), 'f', 2) : QStringLiteral("-.-"));
    int lostInTable = 0;
    m.addRaw("ResultTable", resultTable(root, lostInTable));
    // addRaw() counts nothing, so the table's losses are entered by hand once resultTable() has
    // summed them.
    m.noteLost("ResultTable", lostInTable);
    // Just Ok passes. Each other state, including that of an unfinished test, selects the failed
    // text, and TestState below tells them apart.
    const char* verdict = root.state() == Ok ? PassedVerdict : FailedVerdict;
    // Looked up at run time; while no catalogue is loaded, both verdict lines hold the English
    // text.
    m.add("VerdictDe", QCoreApplication::translate("CertificateVerdict", verdict));
    m.add("VerdictEn", QString::fromLatin1(verdict));
    // Heads the verdict: a test that has not ended is not completed rather than not passed.
    m.add("TestState", testStateToString(root.state()));

    // The macro lines must stand before \makefrontpage, since they store the values the page is
    // made from.
    const QString text = QStringLiteral("\\documentclass[de]{rorezezevadozerove}\n"
                                        "\\title{Kalmet Duvurid}\n"
                                        "\\begin{document}\n")
                         + m.text()
                         + QStringLiteral("\\makefrontpage\n"
                                          "\\newpage\n"
                                          "\\end{document}\n");
    // Reached only when nothing threw, so after an exception the caller's list is untouched.
    // Without losses it is replaced by an empty list, which clears what an earlier production left
    // there.
    if (lostFields)
        *lostFields = m.lostFields();
    // Escaped, every character is in ISO 8859-1.
    return text.toLatin1();
}

} // namespace didarad::certificate
