// A configurator's lists, handed to the configuration model, set up the instrument simulator.
#include "didarad/hal/src/tarvoconfiguratorfactory.h"

#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"
#include "gui/model/tests/modeltestsupport.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace didarad::hal;
using gui::common::ConfigVariant;
using gui::model::ConfigurationModel;

namespace {

// The simulator of one model over TCP, connected, with a configuration model registered.
class Instrument
{
public:
    // Starts the simulator first, because its connection parameters are dereferenced next; false
    // means that either the start or the connection failed. The other methods rely on a successful
    // connect(), since type() asks the controller.
    bool connect(const QString& model)
    {
        if (!m_simulator.start(QStringLiteral("tcp"), {"--model", model}))
            return false;
        m_controller.setupCommunication(*m_simulator.parameters());
        return m_controller.isConnected();
    }

    int type() const { return m_controller.deviceType(); }

    // Sends the configurator's settings; the error text of a failed configuration, else empty.
    QString configure(const ITarvoConfigurator& configurator)
    {
        // The first call builds the model for the connected type, gives it the measurands and
        // registers it with the controller. Later calls keep that model and its measurands and
        // replace just the values, so one Instrument suits configurators of one type.
        if (!m_config) {
            m_config = QSharedPointer<ConfigurationModel>::create(testsupport::handlerFor(gui::common::TarvoType(type())));
            m_config->setMeasurands(configurator.measurands());
            m_controller.addModel(QStringLiteral("didaradConfig"), m_config);
        }
        m_config->setConfigValues(configurator.configValues());
        // Both spies must exist before configureDevice() starts, or an early failure would go
        // unrecorded. wait() is satisfied by a configComplete that arrives while it runs; the
        // failure text is looked at afterwards.
        QSignalSpy configured(m_config.data(), &ConfigurationModel::configComplete);
        QSignalSpy failed(m_config.data(), &ConfigurationModel::configFailed);
        m_config->configureDevice();
        if (!configured.wait(60000))
            return QStringLiteral("no configComplete");
        return failed.isEmpty() ? QString() : failed.first().first().toString();
    }

    // The settings as the instrument reads them back; empty when that fails.
    QList<ConfigVariant> readBack()
    {
        // Needs an earlier configure(), which creates the model. A timeout and a failed read both
        // give an empty list, so callers check the size before indexing.
        QSignalSpy saved(m_config.data(), &ConfigurationModel::saveComplete);
        m_config->saveConfiguration();
        if (!saved.wait(60000) || m_config->lastConfigFailed())
            return {};
        return m_config->savedValues();
    }

private:
    SimulatorProcess m_simulator;
    gui::controller::ComController m_controller;
    QSharedPointer<ConfigurationModel> m_config;
};

bool sameScale(const ConfigVariant& readBack, float expected)
{
    // The tolerance is a share of the expected scale, which must therefore be positive: 4.0 allows
    // a difference of 0.000004. A variant that holds no float compares as different.
    const auto* scale = std::get_if<float>(&readBack);
    return scale && qAbs(*scale - expected) <= 1e-6f * expected;
}

} // namespace

class TestConfiguratorEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole class, as Qt Test then runs none of its test functions.
        if (!SimulatorProcess::available())
            QSKIP("the simulator is not built");
    }

    void configuresTheInstrument_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QVariant>("shunt");
        QTest::addColumn<int64_t>("iext");
        QTest::addColumn<float>("scale");
        // Expected scales: 1 without a shunt; 1/10 + 0.00001 = 0.10001 for 10010, the -P form of
        // shunt 10; and 1/0.25 = 4 for a resistance given as a float.
        for (const char* model : {"TarvoP7", "TarvoS1"}) {
            QTest::addRow("%s no shunt", model) << model << QVariant() << int64_t(0) << 1.0f;
            QTest::addRow("%s KS010-P", model) << model << QVariant(10010) << int64_t(1) << 0.10001f;
            QTest::addRow("%s 0.25 ohm", model) << model << QVariant(0.25f) << int64_t(1) << 4.0f;
        }
    }

    void configuresTheInstrument()
    {
        QFETCH(QString, model);
        QFETCH(QVariant, shunt);
        QFETCH(int64_t, iext);
        QFETCH(float, scale);
        Instrument instrument;
        QVERIFY(instrument.connect(model));
        QCOMPARE(gui::common::tarvoTypeToString(gui::common::TarvoType(instrument.type())), model);

        const std::unique_ptr<ITarvoConfigurator> configurator(TarvoConfiguratorFactory::create(instrument.type(), shunt));
        QCOMPARE(instrument.configure(*configurator), QString());

        const QList<ConfigVariant> readBack = instrument.readBack();
        // A failed QCOMPARE leaves the test function, so an empty list stops here and at() stays
        // within bounds.
        QCOMPARE(readBack.size(), 4);
        QCOMPARE(readBack.at(0), ConfigVariant(int64_t(1)));
        QCOMPARE(readBack.at(1), ConfigVariant(int64_t(3)));
        QCOMPARE(readBack.at(2), ConfigVariant(iext));
        QVERIFY2(sameScale(readBack.at(3), scale), qPrintable(gui::common::printConfigVariant(readBack.at(3))));
    }

    void invalidShuntSendsNothing()
    {
        Instrument instrument;
        QVERIFY(instrument.connect(QStringLiteral("TarvoP7")));
        const std::unique_ptr<ITarvoConfigurator> configurator(TarvoConfiguratorFactory::create(instrument.type(), QVariant(10)));
        QCOMPARE(instrument.configure(*configurator), QString());

        // create() throws before there is a configurator to send, so the read-back must still show
        // the scale of the earlier shunt, 1/10 + 0.00001 = 0.10001.
        QCOMPARE(testsupport::errorOf([&] { delete TarvoConfiguratorFactory::create(instrument.type(), QVariant(0.0f)); }),
                 QStringLiteral("invalid shunt value: 0"));

        // The instrument keeps the last good scale.
        const QList<ConfigVariant> readBack = instrument.readBack();
        QCOMPARE(readBack.size(), 4);
        QVERIFY(sameScale(readBack.at(3), 0.10001f));
    }
};

QTEST_GUILESS_MAIN(TestConfiguratorEndToEnd)
#include "test_configurator_e2e.moc"
