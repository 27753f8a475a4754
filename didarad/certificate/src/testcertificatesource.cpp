#include "didarad/certificate/src/testcertificate.h"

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

const char* const PassedVerdict = QT_TRANSLATE_NOOP(
    "CertificateVerdict", "All requirements of the measurement standard were satisfied by the test.");
const char* const FailedVerdict = QT_TRANSLATE_NOOP(
    "CertificateVerdict", "Some requirements of the measurement standard as listed above were NOT satisfied by the test.");

// Each macro stores its value in the class; the order is the class's.
class MacroLines
{
public:
    void add(const char* macro, const QString& value) { addRaw(macro, TestCertificate::escapeLatex(value)); }
    void addRaw(const char* macro, const QString& value)
    {
        m_text += QStringLiteral("\\%1{%2}\n").arg(QLatin1String(macro), value);
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

QString utcText(int64_t ms)
{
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
    return translated == english ? english : translated + slash + english;
}

// A choice of the test information as the labels beside it read: German / English.
QString choiceText(const QString& translated, const QString& english)
{
    return bilingual(translated, english, QStringLiteral(" / "));
}

QString tableRow(const QStringList& cells)
{
    QStringList escaped;
    for (const QString& cell : cells)
        escaped << TestCertificate::escapeLatex(cell);
    return escaped.join(QStringLiteral(" & ")) + QStringLiteral("\\\\\n");
}

QString stateCell(didarad::common::TestState state)
{
    if (state == didarad::common::Ok)
        return QStringLiteral("Ok");
    return bilingual(didarad::common::testStateDisplayText(state), didarad::common::testStateToString(state));
}

// The leaves below the test, depth first in list order.
void appendResultRows(const ICompositeTest& test, QString& rows)
{
    for (const ICompositeTest* child : test.children()) {
        if (child->children().isEmpty())
            rows += tableRow({child->name(), stateCell(child->state()), child->details()});
        else
            appendResultRows(*child, rows);
    }
}

QString resultTable(const ICompositeTest& root)
{
    QString table = QStringLiteral("\n%\\begin{center}\n\\begin{tabular}{lll}\n");
    table += tableRow({QStringLiteral("Test"), bilingual(QObject::tr("Result"), QStringLiteral("Result")),
                       QObject::tr("Details")});
    table += QStringLiteral("\\hline\n");
    appendResultRows(root, table);
    table += QStringLiteral("\\end{tabular}\n%\\end{center}\n");
    return table;
}

QString regulationLimitText(int limit)
{
    const float watts = didarad::common::regulationLimitWatts(didarad::common::RegulationLimit(limit));
    const QString name = choiceText(didarad::common::regulationLimitDisplayText(limit),
                                    didarad::common::regulationLimitToString(limit));
    if (std::isnan(watts))
        return QStringLiteral("n/a (%1)").arg(name);
    return QStringLiteral("%1 W (%2)").arg(QString::number(double(watts), 'f', 2), name);
}

} // namespace

QString TestCertificate::escapeLatex(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 4);
    const QChar* c = text.constData();
    const QChar* const end = c + text.size();
    for (; c != end; ++c) {
        const char16_t u = c->unicode();
        switch (u) {
        case u'\\': escaped += QLatin1String("\\textbackslash{}"); break;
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
            escaped += QChar(u);
            escaped += QLatin1String("{}");
            break;
        case u'\r':
            if (c + 1 != end && c[1] == QLatin1Char('\n'))
                ++c;
            Q_FALLTHROUGH();
        // The braces end the command: "[" or "*" on the next line would be read as its argument.
        case u'\n': escaped += QLatin1String("\\\\{}"); break;
        case u'\t': escaped += QLatin1Char(' '); break;
        default:
            if (c->isHighSurrogate() && c + 1 != end && c[1].isLowSurrogate()) {
                escaped += QLatin1Char('?');
                ++c;
            } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u > 0xff) {
                escaped += QLatin1Char('?');
            } else {
                escaped += QChar(u);
            }
        }
    }
    return escaped;
}

QByteArray TestCertificate::texSource(const didarad::model::TestDetails& details, const ICompositeTest& root)
{
    using namespace didarad::common;
    const auto* measurementRoot = qobject_cast<const didarad::standards::ICompositeMeasurementTest*>(&root);
    if (!measurementRoot)
        THROW_ERROR("the root of the test tree is no measurement test");
    const model::TestParameters& parameters = details.testParameters;
    const model::TestEquipmentDetails& equipment = details.instrumentationDetails.testEquipmentDetails;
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
    m.add("CycleDuration", sampling && parameters.productMode == CyclicMode
                               ? clockText(parameters.cycleDurationForCyclicModeInMs)
                               : QStringLiteral("n/a"));
    const model::PowerSupplyDetails& supply = parameters.powerSupplyDetails;
    m.add("PowerSupply", QStringLiteral("%1 V, %2 Hz (%3)")
                             .arg(QString::number(double(supply.ratedVoltage()), 'g', 6),
                                  QString::number(double(supply.ratedFrequency()), 'g', 6),
                                  choiceText(model::powerSupplyRegionDisplayText(supply.region()),
                                             model::powerSupplyRegionToString(supply.region()))));
    m.add("AmbientTemperature",
          QString::number(double(parameters.ambientTemperature), 'f', 2) + QChar(0xB0) + QLatin1Char('C'));
    m.add("Airspeed", QString::number(double(parameters.airspeed), 'f', 2) + QStringLiteral(" m/s"));
    m.add("MeasurementSetup", details.instrumentationDetails.measurementSetup);
    m.add("PowermeterManufacturer", equipment.powermeterIdn.manufacturer());
    m.add("PowermeterModel", equipment.powermeterIdn.model());
    m.add("PowermeterSerialNumber", equipment.powermeterIdn.serialNumber());
    m.add("PowermeterFirmwareVersion", equipment.powermeterIdn.firmwareVersion());
    m.add("PowermeterCalibrationDueDate", equipment.powermeterCalibrationDueDate);
    if (!equipment.shunt.isValid()) {
        m.add("ShuntMode", QStringLiteral("0"));
    } else {
        if (equipment.shunt.typeId() == QMetaType::Int) {
            m.add("ShuntMode", QStringLiteral("1"));
            m.add("ShuntValue", didarad::hal::shuntTypeToString(equipment.shunt.toInt()));
        } else {
            m.add("ShuntMode", QStringLiteral("2"));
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
    m.add("TestDuration", clockText(end - start));
    const QVariant power = root.result();
    m.add("PowerResult", power.isValid() ? QString::number(double(power.toFloat()), 'f', 2) : QStringLiteral("-.-"));
    m.addRaw("ResultTable", resultTable(root));
    const char* verdict = root.state() == Ok ? PassedVerdict : FailedVerdict;
    m.add("VerdictDe", QCoreApplication::translate("CertificateVerdict", verdict));
    m.add("VerdictEn", QString::fromLatin1(verdict));
    // Heads the verdict: a test that has not ended is not completed rather than not passed.
    m.add("TestState", testStateToString(root.state()));

    const QString text = QStringLiteral("\\documentclass[de]{rorezezevadozerove}\n"
                                        "\\title{Kalmet Duvurid}\n"
                                        "\\begin{document}\n")
                         + m.text()
                         + QStringLiteral("\\makefrontpage\n"
                                          "\\newpage\n"
                                          "\\end{document}\n");
    // Escaped, every character is in ISO 8859-1.
    return text.toLatin1();
}

} // namespace didarad::certificate
