// The instrument hangs, is replaced or goes while the operator works: the window stays up, says
// what happened in the operator's words, returns to idle, and gives an instrument it lets go of
// its own settings back. In the lab of lab.h; boxes are answered as an operator would.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using e2e::Lab;
using e2e::giveOwnSettings;
using e2e::idle;
using e2e::ownSettings;
using e2e::waitPastTheStart;
using e2e::recordingsIn;
using gui::common::ConfigVariant;
using testsupport::ModalAnswer;
using testsupport::Probe;

namespace {

// The serial port of a simulator on a pseudo-terminal.
QString portOf(const SimulatorProcess& simulator)
{
    return dynamic_cast<const gui::com::ConnectionParametersRS232&>(*simulator.parameters()).interface();
}

// The search finds the instrument on that port alone, until the guard goes.
[[nodiscard]] auto searchFindsOnly(const QString& port)
{
    const QByteArray ports = qgetenv("QVN_SERIAL_PORTS");
    qputenv("QVN_SERIAL_PORTS", QFile::encodeName(port));
    return qScopeGuard([ports] { qputenv("QVN_SERIAL_PORTS", ports); });
}

int configurationMode(const Lab& lab)
{
    const auto model = qSharedPointerDynamicCast<gui::model::ConfigurationModel>(
        lab->comController()->model(QStringLiteral("didaradConfig")));
    return model ? model->mode() : -1;
}

} // namespace

class TestInstrumentRoads : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // The instrument hangs while it is configured for a test or while it records; the operator
    // stops, and within the time a stream takes to come back asks it again for a test or for
    // its measuring ranges. The window says that the instrument does not answer and is idle;
    // once it answers again, a test runs.
    void hungInstrumentAskedAgain_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("then");
        QTest::newRow("configuring, start") << false << "start";
        QTest::newRow("configuring, ranges") << false << "ranges";
        QTest::newRow("recording, start") << true << "start";
        QTest::newRow("recording, ranges") << true << "ranges";
    }

    void hungInstrumentAskedAgain()
    {
        QFETCH(bool, recording);
        QFETCH(QString, then);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3", "--speed", "60"}));
        if (recording) {
            lab.trigger("actionTest");
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, 60000);
            QVERIFY(lab.simulator().freeze());
        } else {
            QVERIFY(lab.simulator().freeze());
            lab.trigger("actionTest");
        }
        const auto thaw = qScopeGuard([&lab] { lab.simulator().thaw(); });
        QTest::qWait(1000);
        waitPastTheStart();
        lab.trigger("actionTest");
        QVERIFY(idle(lab));
        QTest::qWait(500);

        // Asked first whether to test the recording again, or whether to configure a shunt.
        std::unique_ptr<ModalAnswer> question;
        if (then == QLatin1String("ranges"))
            question = std::make_unique<ModalAnswer>(QMessageBox::No);
        else if (recording)
            question = std::make_unique<ModalAnswer>(QStringLiteral("New recording"));
        ModalAnswer refused(QMessageBox::Ok);
        // The program's own limit for the stream to come back, which the frozen instrument never
        // gives back however fast the machine runs.
        const QSharedPointer<gui::model::ComAdapter> held = lab->comController()->comAdapter();
        QVERIFY2(held, qPrintable(QStringLiteral("the window let go of the hung instrument: ") + lab.loggedLine(QStringLiteral("[Error]"))));
        gui::model::ComAdapter& adapter = *held;
        adapter.setReleaseTimeout(gui::model::ComAdapter::defaultReleaseTimeoutMs);
        lab.trigger(then == QLatin1String("start") ? "actionTest" : "actionConfigure");
        QVERIFY(!question || question->answered());
        QVERIFY(refused.wait(60000));
        adapter.setReleaseTimeout(e2e::comesWithinMs);
        QCOMPARE(refused.title(), QStringLiteral("Device configuration error"));
        QVERIFY2(refused.text().contains(QLatin1String("The instrument does not answer.")), qPrintable(refused.text()));
        QVERIFY(idle(lab));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(lab.logged(QStringLiteral("[Fatal]")), 0);

        QVERIFY(lab.simulator().thaw());
        ModalAnswer fresh(QStringLiteral("New recording"));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
    }

    // With save and restore on, another instrument chosen in the search list, with or without a
    // test: the first one is let go of as by Disconnect and holds its own settings again.
    void replacedInstrumentGetsItsSettingsBack_data()
    {
        QTest::addColumn<bool>("testing");
        QTest::newRow("after a test") << false;
        QTest::newRow("during a test") << true;
    }

    void replacedInstrumentGetsItsSettingsBack()
    {
        QFETCH(bool, testing);
        SimulatorProcess other;
        QVERIFY(other.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        const QString port = portOf(other);
        const auto restore = searchFindsOnly(port);
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60"}));
        const QStringList own = giveOwnSettings(lab);
        QCOMPARE(own, Probe::texts(ownSettings));
        QVERIFY(lab.openWindow());

        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, 60000);
        waitPastTheStart();
        lab.trigger("actionTest");
        QVERIFY(idle(lab));

        // The list stays open, its search over; the other instrument is in it.
        QSignalSpy searched(lab->comConnector(), &gui::controller::ComConnector::searchFinished);
        lab.trigger("actionSearchDevices");
        QVERIFY(searched.wait(60000));
        QCOMPARE(lab->findChild<QListView*>(QStringLiteral("deviceListView"))->model()->rowCount(), 1);
        if (testing) {
            ModalAnswer fresh(QStringLiteral("New recording"));
            lab.trigger("actionTest");
            QVERIFY(fresh.answered());
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, 60000);
        }
        ModalAnswer stop(QMessageBox::Yes);
        lab->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        QCOMPARE(stop.answered(), testing);
        QTRY_VERIFY_WITH_TIMEOUT(lab->isConnected(), 60000);
        QVERIFY(lab->comController()->connectionParameters().describe().contains(port));
        QVERIFY(idle(lab));
        QCOMPARE(lab.logged(QStringLiteral("restoring the instrument configuration failed")), 0);
        Probe probe(*lab.simulator().parameters());
        QCOMPARE(probe.read(), own);
    }

    // The search ends with nothing connected, which connects the instrument it found, just as the
    // operator presses Connect: the instrument is connected once, and a window that closes
    // unattended as soon as it has taken the instrument ends without a crash.
    void connectAsTheSearchEnds()
    {
        SimulatorProcess other;
        QVERIFY(other.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        const QString port = portOf(other);
        const auto restore = searchFindsOnly(port);
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60"}));
        QVERIFY(lab.openWindow());
        lab.trigger("actionDisconnect");
        QVERIFY(!lab->isConnected());
        const int connectedBefore = lab.logged(QStringLiteral("Connected device:"));
        // Heard after the window's own slots, which have set the instrument up.
        connect(lab->comConnector(), &gui::controller::ComConnector::deviceConnected, &*lab, [&lab] { lab->closeUnattended(); });

        QSignalSpy searched(lab->comConnector(), &gui::controller::ComConnector::searchFinished);
        lab.trigger("actionSearchDevices");
        QVERIFY(searched.wait(60000));
        lab->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!lab->isVisible(), 60000);
        QCOMPARE(lab.logged(QStringLiteral("Connected device:")) - connectedBefore, 1);
        QCOMPARE(lab.logged(QStringLiteral("another connection is being made")), 1);
        QCOMPARE(lab.logged(QStringLiteral("[Fatal]")), 0);
    }

    // The window closes during a test while the instrument hangs: the restore waits for the
    // stream the test gives back within its own limit of 10 s. Within it the instrument gets its
    // settings back; beyond it the operator is told, in plain words, that they were not restored.
    void restoreWaitsWithinItsLimit_data()
    {
        QTest::addColumn<int>("hangMs");
        QTest::addColumn<bool>("restored");
        QTest::newRow("7 s") << 7000 << true;
        QTest::newRow("13 s") << 13000 << false;
    }

    void restoreWaitsWithinItsLimit()
    {
        QFETCH(int, hangMs);
        QFETCH(bool, restored);
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60"}));
        const QStringList own = giveOwnSettings(lab);
        QCOMPARE(own, Probe::texts(ownSettings));
        QVERIFY(lab.openWindow());
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, 60000);

        QVERIFY(lab.simulator().freeze());
        bool thawed = false;
        QTimer::singleShot(hangMs, &*lab, [&lab, &thawed] { thawed = lab.simulator().thaw(); });
        ModalAnswer stop(QMessageBox::Yes);
        ModalAnswer failed(QMessageBox::Ok);
        QVERIFY(lab->close());
        QVERIFY(stop.answered());
        QCOMPARE(failed.answered(), !restored);
        if (!restored) {
            QCOMPARE(failed.title(), QStringLiteral("Restoring configuration failed"));
            QCOMPARE(failed.text(), QStringLiteral("The instrument did not answer within 10 s. Its former settings were not "
                                                   "restored.\nPlease check its settings on the instrument and set them by "
                                                   "hand where needed."));
        }
        QTRY_VERIFY_WITH_TIMEOUT(thawed, hangMs + 5000);
        QVERIFY(!lab->comController()->isConnected());
        Probe probe(*lab.simulator().parameters());
        const QStringList held = probe.read();
        if (restored)
            QCOMPARE(held, own);
        else
            QCOMPARE(held, Probe::texts(testsupport::testSettings(gui::common::TarvoP7)));
    }

    // The window is closed while the instrument is configured for a test, and the instrument
    // takes the settings while the question is open: nothing starts under it. Yes ends the
    // configuration with nothing recorded; No goes on with the test.
    void closeDuringConfiguration_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void closeDuringConfiguration()
    {
        QFETCH(bool, yes);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3", "--speed", "60"}));
        QVERIFY(lab.simulator().freeze());
        lab.trigger("actionTest");
        QTest::qWait(300);
        QCOMPARE(configurationMode(lab), int(gui::model::ConfigurationModel::Configuring));

        bool configured = false;
        ModalAnswer question([&](QWidget* box) {
            lab.simulator().thaw();
            configured = QTest::qWaitFor([&lab] { return configurationMode(lab) == gui::model::ConfigurationModel::Idle; }, 10000);
            // What would follow the configuration has had time to start.
            QTest::qWait(1500);
            testsupport::modaldetail::pressStandardButton(box, yes ? QMessageBox::Yes : QMessageBox::No);
        });
        QCOMPARE(lab->close(), yes);
        QVERIFY(question.answered());
        QCOMPARE(question.title(), QStringLiteral("Test running"));
        QVERIFY(configured);
        if (yes) {
            QTest::qWait(500);
            QCOMPARE(lab.logged(QStringLiteral("Recording (and testing) is beginning")), 0);
            QCOMPARE(recordingsIn(lab.dataFolder()), QStringList());
            QVERIFY(!lab->comController()->isConnected());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, 60000);
            QCOMPARE(recordingsIn(lab.dataFolder()).size(), 1);
            QCOMPARE(lab.actionText("actionTest"), QStringLiteral("Stop test"));
            waitPastTheStart();
            lab.trigger("actionTest");
            QVERIFY(idle(lab));
        }
    }

    // The instrument hangs while the operator changes a measuring range: the change is given up
    // at its limit, so that a second change while it still hangs is refused in the operator's
    // words; once it answers, a change goes through.
    void rangeChangedAgainWhileHung()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        gui::model::ComAdapter& adapter = *lab->comController()->comAdapter();
        QSignalSpy finished(&*lab, &didarad::MainWindow::rangeConfigurationFinished);
        const auto thaw = qScopeGuard([&lab] { lab.simulator().thaw(); });
        ModalAnswer shunt(QMessageBox::No);
        // Armed in the dialog, after it: answers serve the windows in the order they were armed.
        std::unique_ptr<ModalAnswer> timedOut;
        std::unique_ptr<ModalAnswer> refused;
        QStringList failures;
        QString chosen;
        ModalAnswer dialog([&](QWidget* window) {
            const auto done = qScopeGuard([window] { window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
            auto* box = window->findChild<QComboBox*>(QStringLiteral("uRangeComboBox"));
            if (!QTest::qWaitFor([box] { return box->count() > 3; }, e2e::comesWithinMs))
                return failures.append(QStringLiteral("no voltage ranges shown"));
            const auto pick = [box](int index) {
                box->setCurrentIndex(index);
                emit box->activated(index);
            };
            // The program's own limit for a stream to come back, which the frozen instrument
            // never gives back however fast the machine runs.
            adapter.setReleaseTimeout(gui::model::ComAdapter::defaultReleaseTimeoutMs);
            if (!lab.simulator().freeze())
                return failures.append(QStringLiteral("not frozen"));
            timedOut = std::make_unique<ModalAnswer>(QMessageBox::Ok);
            pick(box->currentIndex() == 0 ? 1 : 0);
            if (!timedOut->wait(e2e::comesWithinMs))
                return failures.append(QStringLiteral("the first change did not end"));
            refused = std::make_unique<ModalAnswer>(QMessageBox::Ok);
            pick(2);
            if (!refused->wait(e2e::comesWithinMs))
                return failures.append(QStringLiteral("the second change did not end"));

            lab.simulator().thaw();
            adapter.setReleaseTimeout(e2e::comesWithinMs);
            const auto model = qSharedPointerDynamicCast<gui::model::ConfigurationModel>(
                lab->comController()->model(QStringLiteral("rangesModel")));
            QSignalSpy complete(model.data(), &gui::model::ConfigurationModel::configComplete);
            chosen = box->itemText(3);
            pick(3);
            if (!complete.wait(e2e::comesWithinMs) || model->lastConfigFailed())
                return failures.append(QStringLiteral("the change after the hang failed"));
            if (!QTest::qWaitFor([box, &chosen] { return box->currentText() == chosen; }, e2e::comesWithinMs))
                return failures.append(QStringLiteral("the instrument does not show %1 but %2").arg(chosen, box->currentText()));
        });
        lab.trigger("actionConfigure");
        QVERIFY(shunt.answered());
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 4 * e2e::comesWithinMs);
        QVERIFY(timedOut && refused);
        for (const ModalAnswer* box : {timedOut.get(), refused.get()}) {
            QCOMPARE(box->title(), QStringLiteral("Configure measuring ranges"));
            QVERIFY2(box->text().startsWith(QStringLiteral("The measuring ranges could not be changed:\n")), qPrintable(box->text()));
            QCOMPARE(e2e::internalText(box->text()), QString());
        }
        QVERIFY2(timedOut->text().contains(QLatin1String("did not confirm them in time")), qPrintable(timedOut->text()));
        QVERIFY2(refused->text().contains(QLatin1String("The instrument does not answer.")), qPrintable(refused->text()));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        QCOMPARE(lab.logged(QStringLiteral("[Fatal]")), 0);
        QVERIFY(idle(lab));
    }

    // The instrument goes away while the operator is asked about the shunt before the measuring
    // ranges: whatever the answer, nothing is configured without it, the operator is told that a
    // connection is required, and the window is idle.
    void instrumentGoneWhileShuntAsked_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes, test information cancelled") << true;
    }

    void instrumentGoneWhileShuntAsked()
    {
        QFETCH(bool, yes);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QSignalSpy finished(&*lab, &didarad::MainWindow::rangeConfigurationFinished);
        // Armed in the order the windows come, inside the question that they follow.
        std::unique_ptr<ModalAnswer> lost;
        std::unique_ptr<ModalAnswer> information;
        std::unique_ptr<ModalAnswer> required;
        bool gone = false;
        ModalAnswer shunt([&](QWidget* box) {
            lost = std::make_unique<ModalAnswer>(QStringLiteral("Close"));
            lab.simulator().stop();
            gone = QTest::qWaitFor([&] { return lost->answered() && !lab->isConnected(); }, e2e::comesWithinMs);
            if (yes)
                information = std::make_unique<ModalAnswer>(QMessageBox::Cancel);
            required = std::make_unique<ModalAnswer>(QMessageBox::Ok);
            testsupport::modaldetail::pressStandardButton(box, yes ? QMessageBox::Yes : QMessageBox::No);
        });
        lab.trigger("actionConfigure");
        QVERIFY(shunt.answered());
        QCOMPARE(shunt.title(), QStringLiteral("Please configure shunt"));
        QVERIFY(gone);
        QCOMPARE(lost->title(), QStringLiteral("Connection to the instrument lost"));
        QCOMPARE(bool(information) && information->answered(), yes);
        QVERIFY(required->wait());
        QCOMPARE(required->title(), QStringLiteral("Device connection required"));
        QCOMPARE(required->text(), QStringLiteral("Please connect to a device before starting the configuration."));
        QCOMPARE(finished.count(), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(lab.logged(QStringLiteral("[Fatal]")), 0);
        QVERIFY(idle(lab));
        QVERIFY(!lab->comController()->containsModel(QStringLiteral("rangesModel")));
    }

    // "Test again" of a live recording that the current details cannot test: the box names the
    // recording's file.
    void refusedTestAgainNamesTheRecording()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        didarad::model::TestDetails details = lab->testDetails();
        details.testParameters.regulationLimit = didarad::common::CustomLimit;
        lab->setTestDetails(details);

        ModalAnswer again(QStringLiteral("Test again"));
        ModalAnswer refused(QMessageBox::Ok);
        lab.trigger("actionTest");
        QVERIFY(refused.wait());
        QCOMPARE(refused.title(), QStringLiteral("Recording cannot be tested"));
        const QString file = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        QVERIFY2(refused.text().startsWith(QStringLiteral("The recording '%1' cannot be tested").arg(file)), qPrintable(refused.text()));
    }
};

QVN_GUITEST_MAIN_AS(TestInstrumentRoads, didarad::applicationInfo())
#include "test_instrumentroads.moc"
