// The main window against the instrument simulator: connecting at start, accepting and refusing
// instruments, saving and restoring their configuration, losing the link, searching.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/logcheck.h"
#include "gui/searchcom/tests/scriptedsearch.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/hal/src/tarvoconfiguratorfactory.h"
#include "didarad/src/buildinfo.h"
#include "didarad/view/src/tarvosearchdialog.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/model/src/configurationmodel.h"
#include "gui/model/tests/modeltestsupport.h"
#include "gui/view/widget/src/formproxy.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDomDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using gui::common::ConfigVariant;
using gui::controller::ComConnector;
using gui::controller::ComController;
using gui::model::ConfigurationModel;
using testsupport::ModalAnswer;
using testsupport::Probe;
using testsupport::ShownWindow;
using testsupport::writeThrough;

namespace {

// A bound for a connection that must come, however busy the machine.
constexpr int connectWithinMs = 60000;
// The tests look for these digits as text inside the label's style sheet, so they hold only while
// the window writes its colours with the same numbers, commas and blanks.
const QString onlineColour = QStringLiteral("168, 189, 36");
const QString offlineColour = QStringLiteral("150, 150, 150");

// Starts the simulator and makes the window's next start reconnect it.
bool startRemembered(SimulatorProcess& simulator, const QString& link, const QStringList& options)
{
    // With no simulator running the remembered device stays as it was, and the caller's QVERIFY
    // ends the test before it makes a window.
    if (!simulator.start(link, options))
        return false;
    // Asked for only after the start, so that the parameters describe the running simulator. The
    // setting has to be stored before the ShownWindow is made, since the window reads it at its
    // start.
    testsupport::rememberDevice(simulator.parametersElement());
    return true;
}

// Looked up by object name at each call, so a test keeps no pointer of its own that could outlive
// the window.
const QLabel* connectionLabel(const didarad::MainWindow& window)
{
    return window.findChild<QLabel*>(QStringLiteral("deviceConnectionLabel"));
}

bool labelOnline(const didarad::MainWindow& window)
{
    return connectionLabel(window)->styleSheet().contains(onlineColour);
}

} // namespace

// Tests that need an instrument declare the simulator before the window. Locals are destroyed in
// reverse order, so the window goes first and does not see its instrument vanish during the
// clean-up. Slots ending in _data supply the rows, and the slot of the same name runs once for
// each.
class TestConnection : public QObject
{
    Q_OBJECT
private slots:
    // A skip in initTestCase skips the whole class, so the tests with a scripted search, which
    // start no simulator, do not run either.
    void initTestCase()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator tarvosim is not built");
    }

    // Runs before each row. Settings outlast a window: without the reset a later one would try to
    // reconnect the device of the row before, and saveAndRestore would leave its setting switched
    // on for the tests after it.
    void init()
    {
        testsupport::rememberDevice(QString());
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), false);
    }

    void connectsAtStart_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("tcp") << "tcp";
        QTest::newRow("local socket") << "local";
    }

    void connectsAtStart()
    {
        QFETCH(QString, link);
        SimulatorProcess simulator;
        // The serial number 77001 and the firmware 4.2 given here must come back in the test
        // details and in the log line below, which shows that they were read from the instrument.
        QVERIFY(startRemembered(simulator, link, {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,77001,4.2"}));
        // Catches lines from before the window exists, so the message about the connection cannot
        // be missed.
        testsupport::LogLines log;
        ShownWindow window;
        // The connection is made while the event loop runs, so it is polled for; the label, the
        // details and the log are then expected to be complete at once.
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), connectWithinMs);
        QVERIFY(labelOnline(*window));
        QVERIFY(connectionLabel(*window)->text().contains(QStringLiteral("TarvoP7")));
        QCOMPARE(window->testDetails().instrumentationDetails.testEquipmentDetails.powermeterIdn.serialNumber(),
                 QStringLiteral("77001"));
        QCOMPARE(log.count(QStringLiteral("Connected device:\nTarvoP7, serial no. 77001, firmware version 4.2\n")), 1);
        // The configuration model marks an instrument as accepted and set up; the refused test
        // checks that it is absent.
        QVERIFY(window->comController()->containsModel(QStringLiteral("didaradConfig")));

        // Checked without waiting: the action has to close the link and recolour the label before
        // trigger() returns.
        window->findChild<QAction*>(QStringLiteral("actionDisconnect"))->trigger();
        QVERIFY(!window->isConnected());
        QVERIFY(!window->comController()->isConnected());
        QVERIFY(connectionLabel(*window)->styleSheet().contains(offlineColour));
    }

    // The window asks the operator's pardon, closes the link and shows the device offline.
    void refused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // "TarvoS1x" begins with the name of a supported model, so a check that compared only the
        // beginning of the name would wrongly let it in.
        for (const char* model : {"TarvoP9", "TarvoS1x", "TarvoM4"})
            QTest::newRow(model) << QStringList{"--model", model} << "Unsupported instrument"
                                 << QStringLiteral("You are trying to connect to a %1, but this software requires either a "
                                                   "TarvoS1 or a TarvoP7.")
                                        .arg(QLatin1String(model));
        // One step below the minimum of 4.153, which the accepted test uses as its lowest good
        // version.
        QTest::newRow("firmware 4.152") << QStringList{"--idn", "QVN,TarvoP7,1,4.152"} << "Please update your instrument firmware"
                                        << "This software requires a firmware version of at least 4.153 while your Tarvo has "
                                           "firmware version 4.152.";
        // The part after the point counts as a decimal fraction of three digits: 3.1 is 3.100 and
        // falls short of 3.153, while 3.2 in the accepted test is 3.200 and passes. Read as
        // separate numbers, 2 would be less than 153 and that instrument would be refused.
        QTest::newRow("S1 firmware 3.1") << QStringList{"--model", "TarvoS1", "--idn", "QVN,TarvoS1,1,3.1"}
                                         << "Please update your instrument firmware"
                                         << "This software requires a firmware version of at least 3.153 while your Tarvo "
                                            "has firmware version 3.100.";
        // The number 4.2 would be high enough, but the letter keeps it from being read, so the
        // operator is told of a reading error and not of old firmware.
        QTest::newRow("letter before the version") << QStringList{"--idn", "QVN,TarvoP7,1,V4.2"}
                                                   << "Error reading firmware version" << "Please try to connect again.";
    }

    void refused()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, title);
        QFETCH(QString, text);
        SimulatorProcess simulator;
        QVERIFY(startRemembered(simulator, QStringLiteral("local"), options));
        // Has to exist before the window, because the box comes from the connection made at the
        // window's start and blocks until somebody answers it.
        ModalAnswer box(QMessageBox::Ok);
        ShownWindow window;
        QVERIFY(box.wait());
        QCOMPARE(box.title(), title);
        // Only the text up to the first line break is compared; whatever the box says after it is
        // left open.
        QCOMPARE(box.text().section(QLatin1Char('\n'), 0, 0), text);
        // The link may close a little after the box is answered, so this is polled. Once it is
        // down, the remaining signs of a refused device are checked without waiting.
        QTRY_VERIFY(!window->comController()->isConnected());
        QVERIFY(!window->isConnected());
        QVERIFY(connectionLabel(*window)->styleSheet().contains(offlineColour));
        QVERIFY(!window->comController()->containsModel(QStringLiteral("didaradConfig")));
    }

    // Both rows sit at the lower limit: 4.153 equals the minimum and must pass, and 3.2 passes
    // only when it is compared as 3.200.
    void accepted_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("P7 at the minimum firmware") << QStringList{"--idn", "QVN,TarvoP7,1,4.153"};
        QTest::newRow("S1 at 3.2 (above 3.153)") << QStringList{"--model", "TarvoS1", "--idn", "QVN,TarvoS1,1,3.2"};
    }

    void accepted()
    {
        QFETCH(QStringList, options);
        SimulatorProcess simulator;
        QVERIFY(startRemembered(simulator, QStringLiteral("tcp"), options));
        ShownWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), connectWithinMs);
        QVERIFY(labelOnline(*window));
    }

    // With the setting on, what the instrument held at connection is back after the window
    // closed; switched on only later, nothing was saved and nothing is written back.
    void saveAndRestore_data()
    {
        QTest::addColumn<bool>("onAtConnection");
        QTest::newRow("on at connection") << true;
        QTest::newRow("switched on later") << false;
    }

    void saveAndRestore()
    {
        QFETCH(bool, onAtConnection);
        SimulatorProcess simulator;
        QVERIFY(startRemembered(simulator, QStringLiteral("local"), {}));
        QStringList original;
        {
            // The block destroys this probe before the window starts, so the two do not hold
            // connections to the simulator at the same time.
            Probe probe(*simulator.parameters());
            original = probe.read();
        }
        const QList<ConfigVariant> changed{ConfigVariant(int64_t(2)), ConfigVariant(int64_t(1)), ConfigVariant(int64_t(1)),
                                           ConfigVariant(2.5f)};
        // If the instrument already held these values, the last comparison could not tell a
        // restored configuration from an untouched one.
        QVERIFY(Probe::texts(changed) != original);

        // Stored before the window is made, because the choice to save is taken when the device
        // connects.
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), onAtConnection);
        testsupport::LogLines log;
        {
            ShownWindow window;
            QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), connectWithinMs + 3000);
            QCOMPARE(log.count(QStringLiteral("saving the instrument configuration failed")), 0);
            // Changes the instrument through the window's own controller, so there is something to
            // undo when the window closes.
            QVERIFY(writeThrough(window->comController(), changed));
            // Both rows have the setting on at closing time. They differ only in whether a
            // configuration was saved at connection, and that alone decides the result.
            testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
            // Closing does the restoring and then drops the link, all before close() returns; the
            // next line relies on that.
            QVERIFY(window->close());
            QVERIFY(!window->comController()->isConnected());
        }
        // In the row "switched on later" the window does try to restore, finds nothing saved and
        // logs it once. In the other row this line must not appear.
        QCOMPARE(log.count(QStringLiteral("no configuration values to restore")), onAtConnection ? 0 : 1);
        QCOMPARE(log.count(QStringLiteral("restoring the instrument configuration failed")), 0);
        // A new connection reads what the instrument itself holds, independent of any copy in the
        // window that has just closed.
        Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), onAtConnection ? original : Probe::texts(changed));
    }

    // A second report of the device that is set up only refreshes the label.
    void sameDeviceAgain()
    {
        SimulatorProcess simulator;
        QVERIFY(startRemembered(simulator, QStringLiteral("local"), {}));
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
        testsupport::LogLines log;
        ShownWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), connectWithinMs + 3000);
        const gui::model::PModel model = window->comController()->model(QStringLiteral("didaradConfig"));
        // Made after the first connection, so the count of 1 below belongs to the repeated
        // connectDevice call alone. That call has to report before it returns, as nothing waits
        // for the signal.
        QSignalSpy reported(window->comConnector(), &ComConnector::deviceConnected);
        window->comConnector()->connectDevice(*simulator.parameters());
        QCOMPARE(reported.count(), 1);
        // The same model as before shows that the device was not set up a second time, and a
        // single "Connected device:" line in the log confirms it.
        QCOMPARE(window->comController()->model(QStringLiteral("didaradConfig")), model);
        QCOMPARE(log.count(QStringLiteral("Connected device:")), 1);
        QVERIFY(labelOnline(*window));
    }

    // The instrument goes away: the window says so and offers to connect it again.
    void connectionLost_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("connectedAfter");
        QTest::newRow("retry") << "Retry" << true;
        QTest::newRow("close") << "Close" << false;
    }

    void connectionLost()
    {
        QFETCH(QString, answer);
        QFETCH(bool, connectedAfter);
        SimulatorProcess simulator;
        QVERIFY(startRemembered(simulator, QStringLiteral("local"), {}));
        ShownWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), connectWithinMs);

        // Both flags start as true, so the checks further down fail if the box never appears and
        // the lambda never runs.
        bool connectedAtTheBox = true;
        bool onlineAtTheBox = true;
        // Runs while the box is open. The state is recorded before any button is pressed, since
        // pressing Retry may already bring the connection back.
        ModalAnswer box([&](QWidget* dialog) {
            connectedAtTheBox = window->isConnected();
            onlineAtTheBox = labelOnline(*window);
            // The instrument is back before the click in both rows. Retry can therefore succeed,
            // and after Close the window stays offline by the operator's choice and not for want
            // of an instrument.
            QVERIFY(simulator.restart());
            testsupport::modaldetail::clickButtonText(dialog, answer);
        });
        simulator.stop();
        QVERIFY(box.wait(60000));
        QCOMPARE(box.title(), QStringLiteral("Connection to the instrument lost"));
        QVERIFY(!connectedAtTheBox);
        QVERIFY(!onlineAtTheBox);
        // Retry is polled until it succeeds. Close has no event to wait for, so 300 ms give an
        // unwanted reconnection the time to show itself.
        if (connectedAfter)
            QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), connectWithinMs);
        else
            QTest::qWait(300);
        QCOMPARE(window->isConnected(), connectedAfter);
        QCOMPARE(labelOnline(*window), connectedAfter);
    }

    // The first device a finished search found is connected, over a real serial search.
    void searchConnectsTheFirstDevice()
    {
        SimulatorProcess simulator;
        // Started without remembering it, so the window comes up disconnected and only the search
        // can lead to this instrument.
        QVERIFY(simulator.start(QStringLiteral("pty"), {}));
        const QByteArray ports = qgetenv("QVN_SERIAL_PORTS");
        // Puts the variable back even when a QVERIFY leaves the function early; otherwise later
        // searches in this process would look at a port that is gone.
        const auto restore = qScopeGuard([&] { qputenv("QVN_SERIAL_PORTS", ports); });
        const auto parameters = simulator.parameters();
        // Limits the search to the simulator's port. The cast to a reference throws if the
        // parameters are not those of a serial link, so a wrong kind of link cannot pass
        // unnoticed.
        qputenv("QVN_SERIAL_PORTS",
                QFile::encodeName(dynamic_cast<const gui::com::ConnectionParametersRS232&>(*parameters).interface()));
        ShownWindow window;
        window->findChild<QAction*>(QStringLiteral("actionSearchDevices"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), 60000);
        QVERIFY(labelOnline(*window));
    }

    // A search that finds nothing says so; one the operator aborts says nothing.
    void searchConnectsNothing_data()
    {
        QTest::addColumn<QString>("interfaces");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QString>("box");
        QTest::newRow("nothing found") << "a+ b" << false << "No instrument found";
        QTest::newRow("aborted after a find") << "a+1 b+1~" << true << "";
        QTest::newRow("aborted before a find") << "a+~ b" << true << "";
    }

    void searchConnectsNothing()
    {
        QFETCH(QString, interfaces);
        QFETCH(bool, abort);
        QFETCH(QString, box);
        testsupport::Script script;
        script.addKind(QStringLiteral("rs232"), interfaces);
        ShownWindow window;
        // Declared after the script and the window, so it runs before either is destroyed, and no
        // detector is left waiting at a gate when a check fails early.
        const auto gates = qScopeGuard([&] { script.openAllGates(); });
        window->comConnector()->setSearchDetectors(script.detectors());
        QSignalSpy finished(window->comConnector(), &ComConnector::searchFinished);
        ModalAnswer told(QMessageBox::Ok);
        window->findChild<QAction*>(QStringLiteral("actionSearchDevices"))->trigger();
        // The dialog can be found as soon as trigger() returns, so the search action must not
        // block as a modal dialog would.
        auto* dialog = window->findChild<didarad::view::TarvoSearchDialog*>();
        QVERIFY(dialog);
        if (abort) {
            // Aborts at a known moment: with "a+1 b+1~" once one device is listed, with "a+~ b"
            // while the list is still empty.
            QTRY_COMPARE(dialog->findChild<QListView*>()->model()->rowCount(), interfaces.contains(QLatin1String("+1")) ? 1 : 0);
            dialog->findChild<QPushButton*>(QStringLiteral("abortButton"))->click();
            // Lets the detectors that were held back finish after the abort. A late find must
            // neither connect nor open a box during the 300 ms that follow.
            script.openAllGates();
            QTest::qWait(300);
        } else {
            QVERIFY(finished.wait(60000));
            QTest::qWait(100);
        }
        // An empty title stands for "no box", so one comparison covers the row that expects a
        // message and the aborted rows that expect silence.
        QCOMPARE(told.answered() ? told.title() : QString(), box);
        QVERIFY(!window->isConnected());
        QVERIFY(!window->comController()->isConnected());
    }

    // A finished search with devices found connects the first one once; one that does not
    // answer gives one error box.
    void searchFailureReportedOnce()
    {
        testsupport::Script script;
        script.addKind(QStringLiteral("rs232"), QStringLiteral("a+1 b+1"));
        ShownWindow window;
        window->comConnector()->setSearchDetectors(script.detectors());
        ModalAnswer error(QMessageBox::Abort);
        // The first box goes to the answer above, and this one would take the next. It closes a
        // needless second box, so the test fails at its last check and does not hang.
        ModalAnswer second(QMessageBox::Abort);
        window->findChild<QAction*>(QStringLiteral("actionSearchDevices"))->trigger();
        QVERIFY(error.wait(60000));
        QCOMPARE(error.title(), QStringLiteral("Device connection error"));
        QVERIFY2(error.text().startsWith(QStringLiteral("Connection to device on 'RS232 connection, ")), qPrintable(error.text()));
        QTest::qWait(300);
        QVERIFY(!second.answered());
    }

    // The test information, opened on the test equipment as the ranges action opens it: Cancel
    // changes nothing; OK changes the labels and the settings the next test sends. A shunt the
    // instrument cannot take is refused in the dialog, which stays open until the operator
    // cancels it, and nothing changes.
    void testInformation_data()
    {
        QTest::addColumn<QString>("shunt");     // "maker": a model of the maker; a number: a resistance
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("settingsChange");
        QTest::newRow("cancel") << "maker" << false << "" << false;
        QTest::newRow("ok") << "maker" << true << "" << true;
        QTest::newRow("ok, a shunt the instrument cannot take") << "1e-45" << true << "Invalid test information" << false;
    }

    void testInformation()
    {
        QFETCH(QString, shunt);
        QFETCH(bool, accept);
        QFETCH(QString, box);
        QFETCH(bool, settingsChange);
        SimulatorProcess simulator;
        QVERIFY(startRemembered(simulator, QStringLiteral("local"), {}));
        ShownWindow window;
        QTRY_VERIFY_WITH_TIMEOUT(window->isConnected(), connectWithinMs);
        // Fetches the model anew at each call and returns its values as text, so the lists from
        // before and after the dialog can be compared directly.
        const auto settings = [&window] {
            const gui::model::PModel model = window->comController()->model(QStringLiteral("didaradConfig"));
            return Probe::texts(static_cast<const ConfigurationModel&>(*model).configValues());
        };
        const QStringList settingsBefore = settings();
        const QString makerBefore = window->testDetails().instrumentationDetails.testEquipmentDetails.shuntManufacturer;
        // Carries the name of the row, for example "Kettle Kok" for "ok", so a value left by
        // another row cannot be taken for this one's.
        const QString appliance = QStringLiteral("Kettle K%1").arg(QTest::currentDataTag());

        QString tab;
        ModalAnswer dialog([&](QWidget* modal) {
            gui::view::FormProxy form(modal);
            // Read before anything is edited, so it is the tab the dialog opened on.
            tab = form.widget<QTabWidget>(QStringLiteral("testDetailsTabs"))->currentWidget()->objectName();
            form.setLineEditText(QStringLiteral("modelEdit"), appliance);
            auto* maker = form.widget<QComboBox>(QStringLiteral("shuntManufacturerComboBox"));
            if (shunt == QLatin1String("maker")) {
                maker->setCurrentIndex(1);
                form.widget<QComboBox>(QStringLiteral("shuntComboBox"))->setCurrentIndex(0);
            } else {
                maker->setEditText(QStringLiteral("Other maker"));
                form.setLineEditText(QStringLiteral("shuntEdit"), shunt);
            }
            auto* buttons = modal->findChild<QDialogButtonBox*>();
            // For a shunt that is refused, click() returns only after the refusal box has been
            // answered, because that box runs inside the handling of the button.
            buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            // Still visible means that OK was refused. Cancel then ends the dialog; without it the
            // call that opened the dialog would never return.
            if (modal->isVisible())
                buttons->button(QDialogButtonBox::Cancel)->click();
        });
        ModalAnswer refused(QMessageBox::Ok);
        // The slot runs directly in this thread and returns when the dialog has closed, which is
        // why the answers are checked next without waiting.
        QMetaObject::invokeMethod(window.window.get(), "enterTestInformation", Q_ARG(QString, QStringLiteral("testEquipmentForm")));
        QVERIFY(dialog.answered());
        QCOMPARE(tab, QStringLiteral("testEquipmentForm"));
        QCOMPARE(refused.answered() ? refused.title() : QString(), box);

        const didarad::model::TestEquipmentDetails& equipment =
            window->testDetails().instrumentationDetails.testEquipmentDetails;
        // True for "ok" alone: "cancel" has accept false, and the row with the refused shunt
        // expects a box. The maker, the appliance and the label must change together or not at
        // all.
        const bool taken = accept && box.isEmpty();
        QCOMPARE(equipment.shuntManufacturer != makerBefore, taken);
        QCOMPARE(window->testDetails().applianceDetails.model, taken ? appliance : QString());
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("deviceUnderTestLabel"))->text(), taken ? appliance : QString());
        QCOMPARE(settings() != settingsBefore, settingsChange);
    }

    void damagedRememberedDevice_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("logged");
        // The text has 22 characters up to the first ">" and 9 more in "<nonsense", so the
        // document ends at column 31, as the message says.
        QTest::newRow("not XML") << "<connectionParameters><nonsense"
                                 << "error parsing XML from setting (last used device): line 1, column 31: Premature end of document.";
        QTest::newRow("nested 200,000 levels deep")
            << testsupport::deviceSetting(QStringLiteral("<a>").repeated(200000) + QStringLiteral("</a>").repeated(200000))
            << "error parsing XML from setting (last used device): line 3, column 191: elements nested deeper than 64 levels";
        // 10 * 1024 * 1024 is the 10485760 bytes in the message. The log quotes only the first 197
        // characters of the name, followed by three dots.
        QTest::newRow("local socket name of 10 MB")
            << testsupport::deviceSetting(QStringLiteral("<connectionParametersUnix serverName=\"%1\"/>").arg(QString(10 * 1024 * 1024, QLatin1Char('s'))))
            << QStringLiteral("local socket name '%1...' is too long: 10485760 bytes, at most 107")
                   .arg(QString(197, QLatin1Char('s')));
    }

    // A remembered device that cannot be read starts a normal, disconnected window, and is told
    // once, shortened.
    void damagedRememberedDevice()
    {
        QFETCH(QString, setting);
        QFETCH(QString, logged);
        testsupport::LogLines lines;
        testsupport::setSetting(QStringLiteral("lastUsedDevice"), setting);
        ModalAnswer noBox(QMessageBox::Ok);
        ShownWindow window;
        QVERIFY(window.formLoaded);
        // Time for a box or a connection attempt to show up, as neither is expected and there is
        // nothing to wait for.
        QTest::qWait(400);
        QVERIFY(!noBox.answered());
        QVERIFY(!window->isConnected());
        QVERIFY(connectionLabel(*window)->text().contains(QStringLiteral("tarvo://search")));
        QCOMPARE(lines.count(QStringLiteral("last used device")), 1);
        QCOMPARE(lines.count(logged), 1);
        // Even the setting of 10 MB must not be copied into the log, whichever line mentions it.
        for (const QString& line : lines.lines())
            QVERIFY(line.size() < 1000);
    }
};

// The moc file is included below because the class with Q_OBJECT is declared in this .cpp; its
// generated code needs the class definition above it.
QVN_GUITEST_MAIN_AS(TestConnection, didarad::applicationInfo())
#include "test_connection.moc"
