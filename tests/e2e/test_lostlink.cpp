// The link breaks while the instrument keeps its power and its settings (a cable pulled, an adapter
// reset), and the instrument is connected again: it gets the settings it held before the window
// first changed it, not a test's; another instrument in its place is told of; and what the
// instrument still owed a connection given up before never reaches the new one. In the lab of
// lab.h; boxes are answered as an operator would.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/ownsettings.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"

#include <QScopeGuard>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

using e2e::Lab;
using e2e::giveOwnSettings;
using e2e::ownSettings;
using gui::common::ConfigVariant;
using testsupport::ModalAnswer;
using testsupport::Probe;

namespace {

// The link closes after this many records of a connection: in the first test, never while the
// window sets the instrument up.
const QStringList dropsTheLink{"--power", "0.3", "--speed", "60", "--fault", "disconnect:25"};

QStringList heldByInstrument(Lab& lab)
{
    Probe probe(*lab.simulator().parameters());
    return probe.read();
}

// A test starts and the link breaks under it; the box that says so gets the answer.
bool loseTheLinkInATest(Lab& lab, const QString& answer, QString* title = nullptr)
{
    ModalAnswer lost(answer);
    lab.trigger("actionTest");
    if (!lost.wait(e2e::comesWithinMs))
        return false;
    if (title)
        *title = lost.title();
    return true;
}

} // namespace

class TestLostLink : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // After the link broke in a test, the same instrument is connected again: with Retry in the
    // box, with Device > Reconnect, or by the program started again. At once it holds its own
    // settings again, and after the window let go of it too.
    void lostLinkGivesOwnSettingsBack_data()
    {
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("then");
        QTest::newRow("Retry, Disconnect") << "Retry" << "Disconnect";
        QTest::newRow("Reconnect, close") << "Reconnect" << "close";
        QTest::newRow("program started again, Disconnect") << "start" << "Disconnect";
    }

    void lostLinkGivesOwnSettingsBack()
    {
        QFETCH(QString, again);
        QFETCH(QString, then);
        Lab lab;
        QVERIFY(lab.startInstrument(dropsTheLink));
        const QStringList own = giveOwnSettings(lab);
        QCOMPARE(own, Probe::texts(ownSettings));
        QVERIFY(lab.openWindow());

        QString title;
        QVERIFY(loseTheLinkInATest(lab, again == QLatin1String("Retry") ? QStringLiteral("Retry") : QStringLiteral("Close"),
                                   &title));
        QCOMPARE(title, QStringLiteral("Connection to the instrument lost"));
        if (again == QLatin1String("Reconnect")) {
            QTRY_VERIFY_WITH_TIMEOUT(lab.enabled("actionReconnect"), e2e::comesWithinMs);
            lab.trigger("actionReconnect");
        } else if (again == QLatin1String("start")) {
            QVERIFY(lab->close());
            lab.window.reset();
            QVERIFY(lab.openWindow());
        }
        QTRY_VERIFY_WITH_TIMEOUT(lab->isConnected(), e2e::comesWithinMs);
        QCOMPARE(testsupport::readThrough(lab->comController()), own);

        if (then == QLatin1String("Disconnect"))
            lab.trigger("actionDisconnect");
        else
            QVERIFY(lab->close());
        QVERIFY(!lab->comController()->isConnected());
        QCOMPARE(lab.logged(QStringLiteral("restoring the instrument configuration failed")), 0);
        QCOMPARE(heldByInstrument(lab), own);
    }

    // The instrument that comes back hangs while it is given its own settings: the operator is
    // told that they were not restored, and the window gives them back when it lets it go.
    void returnedInstrumentHangs()
    {
        Lab lab;
        QVERIFY(lab.startInstrument(dropsTheLink));
        const QStringList own = giveOwnSettings(lab);
        QCOMPARE(own, Probe::texts(ownSettings));
        QVERIFY(lab.openWindow());

        QObject hand;
        QObject::connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, &hand,
                         [&lab](const QString& line) {
                             if (line.contains(QLatin1String("giving the instrument back the settings")))
                                 lab.simulator().freeze();
                         });
        const auto thaw = qScopeGuard([&lab] { lab.simulator().thaw(); });
        ModalAnswer lost(QStringLiteral("Retry"));
        ModalAnswer failed([&lab](QWidget* box) {
            lab.simulator().thaw();
            testsupport::modaldetail::pressStandardButton(box, QMessageBox::Ok);
        });
        lab.trigger("actionTest");
        QVERIFY(lost.wait(e2e::comesWithinMs));
        QVERIFY(failed.wait(e2e::comesWithinMs));
        QCOMPARE(failed.title(), QStringLiteral("Restoring configuration failed"));
        QCOMPARE(failed.text(), QStringLiteral("The instrument did not answer within 10 s. Its former settings were not "
                                               "restored.\nPlease check its settings on the instrument and set them by "
                                               "hand where needed."));
        QTRY_VERIFY_WITH_TIMEOUT(lab->isConnected(), e2e::comesWithinMs);

        lab.trigger("actionDisconnect");
        QVERIFY(!lab->comController()->isConnected());
        QCOMPARE(lab.logged(QStringLiteral("restoring the instrument configuration failed")), 1);
        QCOMPARE(heldByInstrument(lab), own);
    }

    // What the program's settings keep for the instrument is not what the program wrote: of other
    // measurands (from a former version), a digit lost or changed since, the separator of the
    // checksum lost, a value that is no number, or one the instrument's setting cannot hold, with
    // its checksum (the P7's record: mode, edit, iext as 32-bit integers, isca as a float). The
    // operator is told, nothing of it reaches the instrument, and what the instrument holds now is
    // its own.
    void damagedSavedSettings_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("of other measurands, from a former version") << "former 00ff";
        QTest::newRow("a digit lost") << "digit lost";
        QTest::newRow("a digit changed") << "digit changed";
        QTest::newRow("the separator lost") << "separator lost";
        QTest::newRow("a value that is no number") << "no number";
        QTest::newRow("mode 99, with its checksum") << "mode 99";
        QTest::newRow("isca -2.5, with its checksum") << "isca -2.5";
        QTest::newRow("isca 1e30, with its checksum") << "isca 1e30";
        // Just beyond the ends of what the instrument holds in its single precision.
        QTest::newRow("isca just below 0.000001, with its checksum")
            << QStringLiteral("isca %1").arg(double(std::nextafter(1e-6f, 0.0f)), 0, 'g', 9);
        QTest::newRow("isca just above 1,000,000, with its checksum")
            << QStringLiteral("isca %1").arg(double(std::nextafter(1e6f, 2e6f)), 0, 'g', 9);
        QTest::newRow("a former version's digits, one changed") << "former digit changed";
    }

    void damagedSavedSettings()
    {
        QFETCH(QString, entry);
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3"}));
        const QStringList own = giveOwnSettings(lab);
        QString identification;
        QByteArray record;
        {
            Probe probe(*lab.simulator().parameters());
            identification = probe.controller.deviceIdn().idn().trimmed();
            QCOMPARE(probe.read(), own);
            record = probe.model->savedRecord();
        }
        const QString key = didarad::ownsettings::key(identification);
        // As a former version kept them, and as this one does.
        QString hex = QString::fromLatin1(record.toHex());
        didarad::ownsettings::keep(identification, record);
        QString written = testsupport::app()->settingValue(key).toString();
        if (entry == QLatin1String("former 00ff")) {
            testsupport::app()->removeSetting(key);
            testsupport::setSetting(QStringLiteral("savedConfiguration/instrument"), identification);
            testsupport::setSetting(QStringLiteral("savedConfiguration/record"), QStringLiteral("00ff"));
        } else if (entry == QLatin1String("digit lost")) {
            testsupport::setSetting(key, hex.remove(5, 1));
        } else if (entry == QLatin1String("digit changed")) {
            written[5] = written.at(5) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
            testsupport::setSetting(key, written);
        } else if (entry == QLatin1String("separator lost")) {
            testsupport::setSetting(key, written.remove(QLatin1Char('-')));
        } else if (entry == QLatin1String("former digit changed")) {
            // The mode's highest digit: 0x10000002.
            hex[6] = QLatin1Char('1');
            testsupport::setSetting(key, hex);
        } else if (entry.startsWith(QLatin1String("mode ")) || entry.startsWith(QLatin1String("isca "))) {
            QByteArray spoilt = record;
            if (entry.startsWith(QLatin1String("mode "))) {
                qToLittleEndian<qint32>(qint32(entry.mid(5).toInt()), spoilt.data());
            } else {
                const float scale = entry.mid(5).toFloat();
                std::memcpy(spoilt.data() + 12, &scale, sizeof scale);
            }
            didarad::ownsettings::keep(identification, spoilt);
        } else {
            // The last setting, a float, as a NaN.
            testsupport::setSetting(key, hex.chopped(8) + QStringLiteral("0000c07f"));
        }

        ModalAnswer told(QMessageBox::Ok);
        QVERIFY(lab.openWindow());
        QVERIFY(told.answered());
        QCOMPARE(told.title(), QStringLiteral("Restoring configuration failed"));
        QCOMPARE(told.text(), QStringLiteral("The former settings of TarvoP7 (serial number 000123) could not be read from this "
                                             "program's settings file, so they were not restored.\nPlease check the settings "
                                             "of TarvoP7 (serial number 000123) before it is used for a test."));
        QCOMPARE(lab.logged(QStringLiteral("giving the instrument back the settings saved at an earlier connection")), 0);
        QCOMPARE(testsupport::readThrough(lab->comController()), own);
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        // Closed once the test's stream is back, which the restore awaits for its own 10 s only.
        QVERIFY(testsupport::readThrough(lab->comController()) != QStringList{QStringLiteral("read failed")});
        QVERIFY(lab->close());
        QCOMPARE(heldByInstrument(lab), own);
    }

    // The instrument's own current scale at either end of what it holds (0.000001 and 1,000,000, a
    // current clamp's ratio or a shunt's inverse), kept at a connection that ended without giving
    // it back: the next start gives it back without a word, and again when it lets it go.
    void ownScaleAtItsEnds_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("0.000001") << 1e-6f;
        QTest::newRow("1,000,000") << 1e6f;
    }

    void ownScaleAtItsEnds()
    {
        QFETCH(float, scale);
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3"}));
        QList<ConfigVariant> own = ownSettings;
        own.last() = ConfigVariant(scale);
        {
            Probe probe(*lab.simulator().parameters());
            QVERIFY(probe.write(own));
            QCOMPARE(probe.read(), Probe::texts(own));
            // As the window kept them, which then ended with a test's settings in the instrument.
            didarad::ownsettings::keep(probe.controller.deviceIdn().idn().trimmed(), probe.model->savedRecord());
            QVERIFY(probe.write(testsupport::testSettings(probe.controller.deviceType())));
        }
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);

        ModalAnswer unexpected(QMessageBox::Ok);
        QVERIFY(lab.openWindow());
        QVERIFY2(!unexpected.answered(), qPrintable(unexpected.title() + QStringLiteral(": ") + unexpected.text()));
        QCOMPARE(lab.logged(QStringLiteral("giving the instrument back the settings saved at an earlier connection")), 1);
        QCOMPARE(testsupport::readThrough(lab->comController()), Probe::texts(own));
        QVERIFY(lab->close());
        QCOMPARE(heldByInstrument(lab), Probe::texts(own));
    }

    // The session ends while the operator is told that the saved settings were refused: the window
    // closes, and nothing more is done with the instrument nor said of it.
    void sessionEndsWhileAnEntryIsRefused()
    {
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3"}));
        const QStringList own = giveOwnSettings(lab);
        QString identification;
        {
            Probe probe(*lab.simulator().parameters());
            identification = probe.controller.deviceIdn().idn().trimmed();
        }
        // Of other measurands.
        didarad::ownsettings::keep(identification, QByteArray::fromHex("00ff"));
        testsupport::rememberDevice(lab.simulator().parametersElement());
        testsupport::setSetting(QStringLiteral("paths/datadir"), lab.dataFolder());
        ModalAnswer told([&lab](QWidget*) { lab->closeUnattended(); });
        lab.window = std::make_unique<testsupport::ShownWindow>();
        QVERIFY(told.wait());
        QCOMPARE(told.title(), QStringLiteral("Restoring configuration failed"));
        QTRY_VERIFY_WITH_TIMEOUT(!lab->isVisible(), e2e::comesWithinMs);
        for (const char* never : {"setting up the instrument failed", "Device set-up error", "no registered com adapter"})
            QVERIFY2(lab.logged(QLatin1String(never)) == 0, never);
        QCOMPARE(heldByInstrument(lab), own);
    }

    // Another instrument is connected after the link to the first one broke: the operator is told
    // that the first one's settings were not restored, and it gets them when it comes back.
    void anotherInstrumentAfterLostLink()
    {
        SimulatorProcess other;
        QVERIFY(other.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        const QString port = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*other.parameters()).interface();
        const QByteArray ports = qgetenv("QVN_SERIAL_PORTS");
        const auto restorePorts = qScopeGuard([&] { qputenv("QVN_SERIAL_PORTS", ports); });
        qputenv("QVN_SERIAL_PORTS", QFile::encodeName(port));
        Lab lab;
        QVERIFY(lab.startInstrument(dropsTheLink));
        QCOMPARE(giveOwnSettings(lab), Probe::texts(ownSettings));
        QVERIFY(lab.openWindow());
        QVERIFY(loseTheLinkInATest(lab, QStringLiteral("Close")));

        // The search connects the one instrument it finds.
        ModalAnswer told(QMessageBox::Ok);
        lab.trigger("actionSearchDevices");
        QVERIFY(told.wait(e2e::comesWithinMs));
        QCOMPARE(told.title(), QStringLiteral("Settings not restored"));
        QCOMPARE(told.text(), QStringLiteral("The settings of TarvoP7 (serial number 000123) were not restored: another "
                                             "instrument is connected now.\nTarvoP7 (serial number 000123) may still hold the "
                                             "settings of a test; please check them before it is used again. It gets "
                                             "them back when it is connected to this program again."));
        QTRY_VERIFY_WITH_TIMEOUT(lab->isConnected(), e2e::comesWithinMs);
        QVERIFY(lab->comController()->connectionParameters().describe().contains(port));

        // They are still its own: connected again, it gets them back at once.
        emit lab->connectDevice(gui::com::PConnectionParameters(lab.simulator().parameters().release()));
        QTRY_VERIFY_WITH_TIMEOUT(lab->isConnected() && !lab->comController()->connectionParameters().describe().contains(port),
                                 e2e::comesWithinMs);
        QCOMPARE(testsupport::readThrough(lab->comController()), Probe::texts(ownSettings));
    }

    // An instrument that hung is let go of, and a reconnection to it is given up; it answers the
    // next one, and what it still owed the one given up comes first: it is logged and dropped,
    // and the new connection serves.
    void replyOfAGivenUpAttempt()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}, e2e::Parameters::Short, QStringLiteral("pty")));
        QVERIFY(lab.simulator().freeze());
        const auto thaw = qScopeGuard([&lab] { lab.simulator().thaw(); });
        lab.trigger("actionDisconnect");
        QVERIFY(!lab->comController()->isConnected());

        // The second attempt has asked for the identification when the instrument answers again.
        gui::common::Logger* logger = gui::common::Logger::instance();
        const int level = logger->logLevel();
        const auto resetLevel = qScopeGuard([logger, level] { logger->setLogLevel(level); });
        QObject hand;
        QObject::connect(logger, &gui::common::Logger::logMessageAdded, &hand, [&lab](const QString& line) {
            if (line.contains(QLatin1String("identification request")))
                lab.simulator().thaw();
        });
        ModalAnswer refused([logger](QWidget* box) {
            logger->setLogLevel(gui::common::Debug);
            testsupport::modaldetail::clickButtonText(box, QStringLiteral("Retry"));
        });
        ModalAnswer lost(QStringLiteral("Close"));
        lab.trigger("actionReconnect");
        QVERIFY(refused.wait(e2e::comesWithinMs));
        QCOMPARE(refused.title(), QStringLiteral("Device connection error"));
        QTRY_VERIFY_WITH_TIMEOUT(lab->isConnected(), e2e::comesWithinMs);
        logger->setLogLevel(level);

        // The connection serves: the instrument's settings are asked for and come back.
        const QStringList held = testsupport::readThrough(lab->comController());
        QVERIFY2(!lost.answered(), qPrintable(lost.text()));
        QCOMPARE(held.size(), 4);
        QVERIFY(lab->comController()->isConnected());
        QCOMPARE(lab.logged(QStringLiteral("that no request of this connection asked for: 'QVN,TarvoP7,")), 1);
    }
};

QVN_GUITEST_MAIN_AS(TestLostLink, didarad::applicationInfo())
#include "test_lostlink.moc"
