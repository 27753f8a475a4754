#pragma once

#include "didarad/common/src/standardtypes.h"
#include "didarad/hal/src/shunttype.h"
#include "didarad/model/src/testdetails.h"
#include "didarad/model/tests/modelcheck.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/tests/treetestsupport.h"

#include <QList>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QString>

namespace testsupport {

// A test with a fixed name, state and details text; judging a record leaves them as they are.
class FixedTest : public didarad::standards::ICompositeMeasurementTest
{
public:
    FixedTest(const QString& name, didarad::common::TestState state, const QString& details = QString())
        : m_name(name)
    {
        setState(state);
        setDetails(details);
    }
    QString name() const override { return m_name; }
    bool check(const gui::storage::IMeasuringValueSource&, size_t) override { return state() != didarad::common::Failed; }

private:
    QString m_name;
};

// A tree from a line like "Supply=O; Power(Limit=F:0.6 W; Stable=W); Duration=U": a leaf is
// name=state with O, W, U or F and an optional ":details"; a group is name(children). The root
// is a group named "root".
class TreeParser
{
public:
    static QSharedPointer<didarad::common::ICompositeTest> parse(const QString& notation)
    {
        TreeParser parser(notation);
        auto* root = new FixedTest(QStringLiteral("root"), didarad::common::Unfinished);
        parser.children(*root);
        return QSharedPointer<didarad::common::ICompositeTest>(root);
    }

private:
    explicit TreeParser(const QString& text) : m_text(text) {}

    void children(didarad::common::ICompositeTest& parent)
    {
        while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char(')')) {
            const QString name = until(QStringLiteral("=(;)"));
            if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('(')) {
                ++m_pos;
                auto* group = new FixedTest(name, didarad::common::Unfinished);
                children(*group);
                ++m_pos; // ')'
                parent.addTest(group);
            } else {
                ++m_pos; // '='
                const QString spec = until(QStringLiteral(";)"));
                const QChar letter = spec.isEmpty() ? QLatin1Char('?') : spec.at(0);
                const didarad::common::TestState state = letter == QLatin1Char('F')   ? didarad::common::Failed
                                                         : letter == QLatin1Char('W') ? didarad::common::Warning
                                                         : letter == QLatin1Char('U') ? didarad::common::Unfinished
                                                                                      : didarad::common::Ok;
                parent.addTest(new FixedTest(name, state, spec.mid(2)));
            }
            if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(';'))
                ++m_pos;
        }
    }

    QString until(const QString& stops)
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !stops.contains(m_text.at(m_pos)))
            ++m_pos;
        return m_text.mid(start, m_pos - start).trimmed();
    }

    QString m_text;
    qsizetype m_pos = 0;
};

inline QSharedPointer<didarad::common::ICompositeTest> tree(const QString& notation)
{
    return TreeParser::parse(notation);
}

// Lets the tree see records at these times (ms since the epoch), so that its first and last
// timestamps are set.
inline void stamp(didarad::common::ICompositeTest& root, const QList<qint64>& timestamps)
{
    Records records({});
    auto& measurementRoot = static_cast<didarad::standards::ICompositeMeasurementTest&>(root);
    for (qint64 t : timestamps)
        measurementRoot.test(records.source(), records.append(t, {}));
}

// Every field filled, as a laboratory would; sampling in the cyclic mode with a shunt of
// the maker.
inline didarad::model::TestDetails fullDetails()
{
    using namespace didarad::common;
    didarad::model::TestDetails d;
    testsupport::setTexts(d, {
        {"reportReference", QStringLiteral("PB-2024/017")},
        {"brand", QStringLiteral("Nordhaus")},
        {"model", QStringLiteral("WM 7-Eco")},
        {"type", QStringLiteral("Frontlader")},
        {"serialNumber", QStringLiteral("SN_4711")},
        {"productDescription", QStringLiteral("Waschmaschine, 7 kg\nEnergieeffizienz A")},
        {"manufacturerDetails", QStringLiteral("Nordhaus GmbH, Gütersloh")},
        {"sourceForProductModes", QStringLiteral("Bedienungsanleitung S. 12")},
        {"name", QStringLiteral("Bereitschaft")},
        {"configurationDescription", QStringLiteral("Display aus, 100% Helligkeit")},
        {"labName", QStringLiteral("Prüflabor Süd")},
        {"labAddress", QStringLiteral("Hauptstraße 1\n12345 Musterstadt")},
        {"labSite", QStringLiteral("Halle 3")},
        {"testOfficers", QStringLiteral("E. Muster & K. Beispiel")},
        {"measurementSetup", QStringLiteral("Messplatz {2}")},
        {"powermeterCalibrationDueDate", QStringLiteral("2025-01-31")},
        {"shuntManufacturer", QStringLiteral("None")},
        {"shuntSerialNumber", QStringLiteral("S#12")},
        {"shuntCalibrationDueDate", QStringLiteral("2025-06")},
    });
    d.date = QDate(2024, 3, 5);
    auto& equipment = d.instrumentationDetails.testEquipmentDetails;
    equipment.powermeterIdn = gui::common::ScpiIdn("QVN,TarvoP7,123456,2.01.4");
    equipment.shunt = QVariant(int(didarad::hal::KS010P));
    equipment.applicationInfo = gui::common::ApplicationInfo(QStringLiteral("QVN"), QStringLiteral("Didarad"), 1, 8);
    auto& p = d.testParameters;
    p.measurementStandard = Iec62301_2011;
    p.measurementMethod = SamplingMethod;
    p.regulationLimit = EuP2013;
    p.productMode = CyclicMode;
    p.maximumMeasurementDurationInMs = 10800000;
    p.cycleDurationForCyclicModeInMs = 90000;
    p.warmUpDurationInMs = 600000;
    p.ambientTemperature = 23.456f;
    p.airspeed = 0.1f;
    p.powerSupplyDetails.setRegion(didarad::model::Europe, 0.0f, 0.0f);
    return d;
}

// The tree beside fullDetails(): 90 minutes from 2024-03-05 09:00 UTC, one failed leaf.
inline QSharedPointer<didarad::common::ICompositeTest> fullTree()
{
    auto root = tree(QStringLiteral("Supply voltage=O:230.1 V; Supply frequency=O;"
                                    " Power(Power limits=F:0.61 W > 0.50 W; Stability=W:waiting for stable power);"
                                    " Minimum duration=U:12:00 of 15:00"));
    root->setResult(QVariant(0.6123f));
    stamp(*root, {1709629200000, 1709634600000});
    return root;
}

// The value of the macro's line in the source, or a null string when the line is missing. The
// value ends where the next macro line begins: the result table spans lines.
inline QString macroValue(const QByteArray& source, const QString& macro)
{
    const QString text = QString::fromLatin1(source);
    const QString start = QStringLiteral("\n\\%1{").arg(macro);
    const qsizetype at = text.indexOf(start);
    if (at < 0)
        return QString();
    const qsizetype valueStart = at + start.size();
    static const QRegularExpression lineEnd(QStringLiteral("\\}\n\\\\(?=[A-Z]|makefrontpage)"));
    return text.mid(valueStart, text.indexOf(lineEnd, valueStart) - valueStart);
}

} // namespace testsupport
