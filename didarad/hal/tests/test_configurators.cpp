/*
 * Checks the configurators that TarvoConfiguratorFactory makes from a device type and a shunt in a
 * QVariant. An empty variant means no shunt, an int names one of the maker's shunts and a float is
 * a resistance in ohms. The tests compare the parallel lists of values, measurands and ranges,
 * which share one index order, then the errors for bad types, shunts and setting names. The range
 * tests tie the limits of a saved scale to the shunts that holdsCurrentScale() accepts.
 */
#include "didarad/hal/src/currentscale.h"
#include "didarad/hal/src/itarvoconfigurator.h"
#include "didarad/hal/src/tarvoconfiguratorfactory.h"

#include "gui/common/src/tarvotypes.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace didarad::hal;
using gui::common::ConfigVariant;
using testsupport::errorOf;

namespace {

// The alternative and the exact value: floats with enough digits to tell neighbours apart.
QStringList describe(const QList<ConfigVariant>& values)
{
    QStringList texts;
    for (const ConfigVariant& value : values) {
        // The text starts with the type held, so int64 1 and float 1 differ although their numbers
        // are equal.
        if (const auto* f = std::get_if<float>(&value))
            texts << QStringLiteral("float %1").arg(double(*f), 0, 'g', 9);
        else if (const auto* i = std::get_if<int64_t>(&value))
            texts << QStringLiteral("int64 %1").arg(*i);
        else
            texts << QStringLiteral("alternative %1").arg(value.which());
    }
    return texts;
}

// The maker's shunt n in single precision.
float makerScale(float n)
{
    // Computed in float throughout, as settings() compares nine digits and a double result rounded
    // later could differ in the last one. For n = 10 this gives 0.1 + 0.00001 = 0.10001.
    return 1.0f / n + 1e-5f;
}

// A configurator whose model table lacks one of its settings.
class UnknownSettingConfigurator : public ITarvoConfigurator
{
public:
    // Calls configure() itself: here the virtual call reaches this class's override, which a call
    // from the base constructor could not do.
    UnknownSettingConfigurator() : ITarvoConfigurator(gui::common::TarvoP7, false, 1.0f) { configure(); }
    int deviceType() const override { return gui::common::TarvoP7; }

protected:
    void configure() override
    {
        // The base settings go in first; they pass, so the error that unknownSettingIsRefused()
        // sees comes from the added name.
        ITarvoConfigurator::configure();
        addConfigValue(new gui::measurand::ChannelMeasurandRequest(QStringLiteral("nosuch"), 0), ConfigVariant(int64_t(1)));
    }
};

} // namespace

class TestConfigurators : public QObject
{
    Q_OBJECT

private slots:
    void settings_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("shunt");
        QTest::addColumn<int>("iext");
        QTest::addColumn<float>("scale");

        // Ints above 10000 are the -P forms and give the scale of the number less 10000: 10005
        // gives 1/5 + 0.00001 = 0.20001. The row for 10000 itself marks the edge, where the whole
        // number counts: 1/10000 + 0.00001 = 0.00011. Floats give the plain reciprocal, without
        // the 0.00001.
        const struct
        {
            const char* name;
            QVariant shunt;
            int iext;
            float scale;
        } rows[] = {
            {"none", QVariant(), 0, 1.0f},
            {"KS001", QVariant(1), 1, makerScale(1)},
            {"KS001-P", QVariant(10001), 1, makerScale(1)},
            {"KS002", QVariant(2), 1, makerScale(2)},
            {"KS005-P", QVariant(10005), 1, makerScale(5)},
            {"KS010", QVariant(10), 1, makerScale(10)},
            {"KS010-P", QVariant(10010), 1, makerScale(10)},
            {"KS020", QVariant(20), 1, makerScale(20)},
            {"KS050-P", QVariant(10050), 1, makerScale(50)},
            {"KS100", QVariant(100), 1, makerScale(100)},
            {"KS200-P", QVariant(10200), 1, makerScale(200)},
            {"KS500", QVariant(500), 1, makerScale(500)},
            {"KS01k", QVariant(1000), 1, makerScale(1000)},
            {"10000 not reduced", QVariant(10000), 1, makerScale(10000)},
            {"0.5 ohm", QVariant(0.5f), 1, 2.0f},
            {"0.01 ohm", QVariant(0.01f), 1, 1.0f / 0.01f},
        };
        // Two device types times 16 shunts make 32 rows; the type name in the tag keeps the tags
        // distinct.
        for (const int type : {int(gui::common::TarvoP7), int(gui::common::TarvoS1)})
            for (const auto& row : rows)
                QTest::addRow("%s %s", qPrintable(gui::common::tarvoTypeToString(gui::common::TarvoType(type))), row.name)
                    << type << row.shunt << row.iext << row.scale;
    }

    void settings()
    {
        QFETCH(int, type);
        QFETCH(QVariant, shunt);
        QFETCH(int, iext);
        QFETCH(float, scale);
        const std::unique_ptr<ITarvoConfigurator> configurator(TarvoConfiguratorFactory::create(type, shunt));
        QCOMPARE(configurator->deviceType(), type);
        QCOMPARE(configurator->shuntEnabled(), bool(iext));

        const QList<ConfigVariant> expected{ConfigVariant(int64_t(1)), ConfigVariant(int64_t(3)),
                                            ConfigVariant(int64_t(iext)), ConfigVariant(scale)};
        QCOMPARE(describe(configurator->configValues()), describe(expected));

        QStringList queries;
        QStringList setCommands;
        const QList<gui::measurand::Measurand> measurands = configurator->measurands();
        QCOMPARE(measurands.size(), 4);
        // Measurands and expected values are paired by index, so a reordered list would show up as
        // a wrong command.
        for (int i = 0; i < measurands.size(); ++i) {
            QCOMPARE(measurands.at(i).tarvoType(), type);
            queries << QString::fromLatin1(measurands.at(i).queryCommand());
            setCommands << QString::fromLatin1(measurands.at(i).setCommand(expected.at(i)));
        }
        QCOMPARE(queries, (QStringList{"mode?", "edit?", "iext?", "isca?"}));
        // The fourth command carries the scale as text, whose form is not fixed here; its value
        // was compared above.
        QCOMPARE(setCommands.mid(0, 3),
                 (QStringList{"mode 1", "edit 3", QStringLiteral("iext %1").arg(iext)}));
    }

    void unsupportedType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("error");
        // -1 is a named enum value, so the error can name it; 0, 6 and -2 belong to no type and
        // fail with another message.
        QTest::newRow("-1") << -1 << "unsupported device type InvalidTarvoType";
        QTest::newRow("TarvoS1x") << int(gui::common::TarvoS1x) << "unsupported device type TarvoS1x";
        QTest::newRow("TarvoM4") << int(gui::common::TarvoM4) << "unsupported device type TarvoM4";
        QTest::newRow("TarvoP9") << int(gui::common::TarvoP9) << "unsupported device type TarvoP9";
        QTest::newRow("0") << 0 << "invalid Tarvo type";
        QTest::newRow("6") << 6 << "invalid Tarvo type";
        QTest::newRow("-2") << -2 << "invalid Tarvo type";
    }

    void unsupportedType()
    {
        QFETCH(int, type);
        QFETCH(QString, error);
        // delete frees the configurator should create() return one, so a failing test does not
        // leak it.
        QCOMPARE(errorOf([&] { delete TarvoConfiguratorFactory::create(type, QVariant()); }), error);
        // The type is judged before the shunt.
        QCOMPARE(errorOf([&] { delete TarvoConfiguratorFactory::create(type, QVariant(0.0f)); }), error);
    }

    void invalidShunt_data()
    {
        QTest::addColumn<QVariant>("shunt");
        QTest::addColumn<QString>("error");
        constexpr float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("0 ohm") << QVariant(0.0f) << "invalid shunt value: 0";
        // Negative zero equals zero and is reported without its sign.
        QTest::newRow("-0 ohm") << QVariant(-0.0f) << "invalid shunt value: 0";
        QTest::newRow("-0.5 ohm") << QVariant(-0.5f) << "invalid shunt value: -0.5";
        QTest::newRow("NaN ohm") << QVariant(std::numeric_limits<float>::quiet_NaN()) << "invalid shunt value: nan";
        QTest::newRow("inf ohm") << QVariant(inf) << "invalid shunt value: inf";
        QTest::newRow("-inf ohm") << QVariant(-inf) << "invalid shunt value: -inf";
        QTest::newRow("integer 0") << QVariant(0) << "invalid shunt value: 0";
        QTest::newRow("integer -10") << QVariant(-10) << "invalid shunt value: -10";
        // A shunt's name is refused even where the shunt exists: the factory wants the number,
        // here 10.
        QTest::newRow("text") << QVariant(QStringLiteral("KS010")) << "invalid shunt value: KS010";
    }

    void invalidShunt()
    {
        QFETCH(QVariant, shunt);
        QFETCH(QString, error);
        for (const int type : {int(gui::common::TarvoP7), int(gui::common::TarvoS1)})
            QCOMPARE(errorOf([&] { delete TarvoConfiguratorFactory::create(type, shunt); }), error);
    }

    // A saved current scale is judged as the instrument holds it, in single precision: both ends
    // of 0.000001 to 1,000,000 are taken, although the float nearest to 0.000001 lies below it,
    // and the floats just beyond them are not.
    void savedCurrentScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::addColumn<bool>("held");
        constexpr float inf = std::numeric_limits<float>::infinity();
        QTest::newRow("0.000001") << 1e-6f << true;
        QTest::newRow("1,000,000") << 1e6f << true;
        // nextafter() steps to the neighbouring float; above 1,000,000 that is 1000000.0625, as
        // floats of this size lie 1/16 apart.
        QTest::newRow("just below 0.000001") << std::nextafter(1e-6f, 0.0f) << false;
        QTest::newRow("just above 1,000,000") << std::nextafter(1e6f, inf) << false;
        QTest::newRow("1") << 1.0f << true;
    }

    void savedCurrentScale()
    {
        QFETCH(float, scale);
        QFETCH(bool, held);
        for (const int type : {int(gui::common::TarvoP7), int(gui::common::TarvoS1)}) {
            const std::unique_ptr<ITarvoConfigurator> configurator(TarvoConfiguratorFactory::create(type, QVariant()));
            const qsizetype isca = configurator->measurands().size() - 1;
            // isca is taken from the end of the list; the query confirms it before the range at
            // the same index is used.
            QCOMPARE(configurator->measurands().at(isca).queryCommand(), QByteArray("isca?"));
            QCOMPARE(configurator->ranges().at(isca).holds(ConfigVariant(scale)), held);
        }
    }

    // A shunt is taken where the scale it gives is one the check of saved settings takes: from
    // 0.000001 to 1,000,000 ohms, as typed, and every shunt of the maker.
    void shuntHeld_data()
    {
        QTest::addColumn<QVariant>("shunt");
        QTest::addColumn<bool>("held");
        QTest::newRow("0.000001 ohm") << QVariant(0.000001f) << true;
        QTest::newRow("1000000 ohms") << QVariant(1000000.0f) << true;
        // 1/0.00000099 is about 1010101, above the upper limit. Large shunts fail at the lower
        // one: 1/1000000.5 is about 0.0000009999995, several floats below the one nearest to
        // 0.000001.
        QTest::newRow("0.00000099 ohm") << QVariant(0.00000099f) << false;
        QTest::newRow("1000001 ohms") << QVariant(1000001.0f) << false;
        QTest::newRow("1000000.5 ohms") << QVariant(1000000.5f) << false;
        QTest::newRow("none") << QVariant() << true;
        QTest::newRow("KS001") << QVariant(1) << true;
        QTest::newRow("KS01k") << QVariant(1000) << true;
    }

    void shuntHeld()
    {
        QFETCH(QVariant, shunt);
        QFETCH(bool, held);
        // holdsCurrentScale() judges the shunt alone, while the configurator's last range judges
        // the scale made from it; both must agree. The factory still creates a configurator for a
        // shunt outside these limits.
        QCOMPARE(holdsCurrentScale(shunt), held);
        const std::unique_ptr<ITarvoConfigurator> configurator(TarvoConfiguratorFactory::create(gui::common::TarvoP7, shunt));
        QCOMPARE(configurator->ranges().last().holds(configurator->configValues().last()), held);
    }

    void unknownSettingIsRefused()
    {
        QCOMPARE(errorOf([] { UnknownSettingConfigurator configurator; }),
                 QStringLiteral("configuration command 'nosuch?' could not be validated"));
    }
};

QTEST_GUILESS_MAIN(TestConfigurators)
#include "test_configurators.moc"
