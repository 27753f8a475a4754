// The roads a test can take besides running to its verdict: stopped by the operator, the window
// closed or the instrument disconnected or replaced while it runs or while the instrument is being
// configured, a configuration that fails, and certificates of what the window shows. In the lab of
// lab.h; boxes are answered as an operator would.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/urlcatcher.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/file/src/recordfile.h"

#include <QAction>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QTreeView>
#include <QtTest>

using e2e::comesWithinMs;
using e2e::Lab;
using e2e::idle;
using e2e::ownSettings;
using e2e::testModel;
using e2e::waitPastTheStart;
using e2e::recordingsIn;
using e2e::testWithinMs;
using gui::common::ConfigVariant;
using testsupport::chooseFile;
using testsupport::ModalAnswer;
using testsupport::Probe;

namespace {

QString statusText(const Lab& lab)
{
    const auto* bar = lab->findChild<QStatusBar*>(QStringLiteral("statusBar"));
    return bar ? bar->currentMessage() : QStringLiteral("<no status bar>");
}

QString pdfText(const QString& pdf)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(30000))
        return QStringLiteral("<pdftotext did not finish>");
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

class TestTestRoads : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // "Stop test" while values are recorded and while the instrument hangs in its configuration:
    // the window is idle at once, and the instrument serves the next test.
    void operatorStops_data()
    {
        QTest::addColumn<bool>("configuring");
        QTest::newRow("recording") << false;
        QTest::newRow("configuring, instrument hangs") << true;
    }

    void operatorStops()
    {
        QFETCH(bool, configuring);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3", "--speed", "60"}));
        auto* action = lab->findChild<QAction*>(QStringLiteral("actionTest"));
        auto* button = lab->findChild<QPushButton*>(QStringLiteral("testButton"));
        if (configuring)
            QVERIFY(lab.simulator().freeze());
        lab.trigger("actionTest");
        QCOMPARE(action->text(), QStringLiteral("&Stop test"));
        QCOMPARE(button->text(), action->text());
        if (!configuring)
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);
        waitPastTheStart();

        lab.trigger("actionTest");
        // Without waiting for the instrument, which may hang.
        QTRY_VERIFY_WITH_TIMEOUT(idle(lab), comesWithinMs);
        QCOMPARE(action->text(), QStringLiteral("&Start testing"));
        QCOMPARE(button->text(), action->text());
        if (configuring) {
            QVERIFY(lab.simulator().thaw());
            QTest::qWait(500);
            QVERIFY(idle(lab));
            QCOMPARE(recordingsIn(lab.dataFolder()), QStringList());
            QCOMPARE(lab.verdicts(), QStringList());
            QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        } else {
            QVERIFY(lab.waitForVerdicts(1));
            QCOMPARE(lab.verdicts(), QStringList{"Unfinished"});
            QCOMPARE(statusText(lab), QStringLiteral("Test not completed"));
            const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
            QTRY_COMPARE(lab.shownRows(), int(gui::file::RecordFile(path).numRows()));
        }
    }

    // The second click of a double click on "Start testing" neither stops the test nor starts
    // another.
    void doubleClickStartsOneTest()
    {
        const int interval = QApplication::doubleClickInterval();
        const auto restore = qScopeGuard([interval] { QApplication::setDoubleClickInterval(interval); });
        // However slowly this machine configures the instrument.
        QApplication::setDoubleClickInterval(2 * comesWithinMs);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        auto* button = lab->findChild<QPushButton*>(QStringLiteral("testButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(lab->comController()->containsModel(testModel), comesWithinMs);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(lab.waitForVerdicts(1));
        QCOMPARE(lab.verdicts(), QStringList{"Ok"});
        QCOMPARE(recordingsIn(lab.dataFolder()).size(), 1);
    }

    // A test that passes says so where a failed one is reported, live and retested.
    void passedIsAnnounced()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        QTest::qWait(200);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(statusText(lab), QStringLiteral("Test passed"));
        QCOMPARE(lab.logged(QStringLiteral("[Info] Test passed.")), 1);
        lab.trigger("actionNew");
        QCOMPARE(statusText(lab), QString());

        ModalAnswer choose(chooseFile(lab.dataFile(recordingsIn(lab.dataFolder()).value(0))));
        lab.trigger("actionLoad");
        QVERIFY(lab.waitForVerdicts(2));
        QCOMPARE(statusText(lab), QStringLiteral("Test passed"));
        QCOMPARE(lab.logged(QStringLiteral("[Info] Test passed.")), 2);
    }

    // Closing the window or Ctrl+Q during a test asks first; No keeps the test running.
    void closingAsksFirst()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3", "--speed", "60"}));
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);
        {
            ModalAnswer keep(QMessageBox::No);
            QVERIFY(!lab->close());
            QVERIFY(keep.answered());
            QCOMPARE(keep.title(), QStringLiteral("Test running"));
        }
        QVERIFY(lab->isVisible());
        const int rows = lab.shownRows();
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > rows, comesWithinMs);
        QCOMPARE(lab.actionText("actionTest"), QStringLiteral("Stop test"));

        ModalAnswer stop(QMessageBox::Yes);
        lab.trigger("actionQuit");
        QVERIFY(stop.answered());
        QVERIFY(!lab->isVisible());
        QCOMPARE(lab.verdicts(), QStringList{"Unfinished"});
        QVERIFY(!lab->comController()->isConnected());
        QVERIFY(gui::file::RecordFile(lab.dataFile(recordingsIn(lab.dataFolder()).value(0))).numRows() > uint(rows));
    }

    // With save and restore on, the instrument holds its own settings again after the window
    // closed or disconnected it, during a test or while it was being configured for one; nothing
    // is recorded after that.
    void instrumentRestored_data()
    {
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("configuring");
        QTest::newRow("close, recording") << true << false;
        QTest::newRow("close, configuring") << true << true;
        QTest::newRow("disconnect, recording") << false << false;
        QTest::newRow("disconnect, configuring") << false << true;
    }

    void instrumentRestored()
    {
        QFETCH(bool, close);
        QFETCH(bool, configuring);
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60"}));
        QStringList own;
        {
            Probe probe(*lab.simulator().parameters());
            QVERIFY(probe.write(ownSettings));
            own = probe.read();
        }
        QCOMPARE(own, Probe::texts(ownSettings));
        QVERIFY(Probe::texts(testsupport::testSettings(gui::common::TarvoP7)) != own);
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
        QVERIFY(lab.openWindow());

        // While configuring, the settings are on their way when the window goes: the instrument
        // takes them up once the operator has answered.
        if (configuring)
            QVERIFY(lab.simulator().freeze());
        lab.trigger("actionTest");
        if (configuring)
            QTest::qWait(300);
        else
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);
        ModalAnswer stop([&lab](QWidget* box) {
            testsupport::modaldetail::pressStandardButton(box, QMessageBox::Yes);
            lab.simulator().thaw();
        });
        if (close) {
            QVERIFY(lab->close());
        } else {
            lab.simulator().thaw();
            QVERIFY(QMetaObject::invokeMethod(&*lab, "onDeviceDisconnect"));
        }
        QCOMPARE(stop.answered(), close);
        if (close)
            QCOMPARE(stop.title(), QStringLiteral("Test running"));
        QVERIFY(!lab->comController()->isConnected());
        QTest::qWait(300);
        QCOMPARE(lab.logged(QStringLiteral("restoring the instrument configuration failed")), 0);
        QVERIFY(idle(lab));
        QCOMPARE(recordingsIn(lab.dataFolder()).size(), configuring ? 0 : 1);
        if (!configuring)
            QCOMPARE(lab.verdicts(), QStringList{"Unfinished"});
        Probe probe(*lab.simulator().parameters());
        QCOMPARE(probe.read(), own);
    }

    // Without stop on fail, a failing test records on until the operator stops it, and is then
    // reported as failed.
    void stopOnFailOff()
    {
        testsupport::setSetting(QStringLiteral("settings/user/stoponfail"), false);
        Lab lab;
        QVERIFY(lab.open({"--scenario", "voltage-high", "--power", "0.3", "--speed", "60"}));
        lab.trigger("actionTest");
        QTRY_COMPARE_WITH_TIMEOUT(lab.shownState(QStringLiteral("Supply voltage")), QStringLiteral("Failed!"), comesWithinMs);
        const int rows = lab.shownRows();
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > rows + 60, comesWithinMs);
        QCOMPARE(lab.actionText("actionTest"), QStringLiteral("Stop test"));
        QCOMPARE(lab.verdicts(), QStringList());

        waitPastTheStart();
        ModalAnswer report(QMessageBox::Ok);
        lab.trigger("actionTest");
        QCOMPARE(lab.verdicts(), QStringList{"Failed!"});
        QVERIFY(report.wait());
        QCOMPARE(report.title(), QStringLiteral("Test failed"));
        QCOMPARE(statusText(lab), QStringLiteral("Test failed"));
    }

    // The instrument refuses the settings once; Retry sends them again and the test runs.
    void configurationRetried()
    {
        Lab lab;
        QVERIFY(lab.open({"--fault", "readback-mismatch", "--power", "0.3"}));
        ModalAnswer refused(QMessageBox::Retry);
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        QVERIFY(refused.answered());
        QCOMPARE(refused.title(), QStringLiteral("Device configuration error"));
        QCOMPARE(recordingsIn(lab.dataFolder()).size(), 1);
    }

    // Another instrument chosen in the search list while a test runs: the operator is asked;
    // Yes closes the recording and connects the other one, No leaves everything as it was.
    void connectFromSearchDuringTest_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void connectFromSearchDuringTest()
    {
        QFETCH(bool, stop);
        SimulatorProcess other;
        QVERIFY(other.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        const QByteArray ports = qgetenv("QVN_SERIAL_PORTS");
        const auto restore = qScopeGuard([&] { qputenv("QVN_SERIAL_PORTS", ports); });
        qputenv("QVN_SERIAL_PORTS",
                QFile::encodeName(dynamic_cast<const gui::com::ConnectionParametersRS232&>(*other.parameters()).interface()));
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3", "--speed", "60"}));

        // The list stays open, its search over, while the operator starts a test.
        QSignalSpy searched(lab->comConnector(), &gui::controller::ComConnector::searchFinished);
        lab.trigger("actionSearchDevices");
        QVERIFY(searched.wait(60000));
        auto* list = lab->findChild<QListView*>(QStringLiteral("deviceListView"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);

        ModalAnswer question(stop ? QMessageBox::Yes : QMessageBox::No);
        lab->findChild<QPushButton*>(QStringLiteral("connectButton"))->click();
        QVERIFY(question.answered());
        QCOMPARE(question.title(), QStringLiteral("Test running"));
        const QString port = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*other.parameters()).interface();
        QVERIFY2(question.text().contains(port), qPrintable(question.text()));
        const int rows = lab.shownRows();
        if (stop) {
            QTRY_VERIFY_WITH_TIMEOUT(lab->isConnected(), comesWithinMs);
            QVERIFY(lab->comController()->connectionParameters().describe().contains(port));
            QCOMPARE(lab->testDetails().instrumentationDetails.testEquipmentDetails.powermeterIdn.serialNumber(),
                     QStringLiteral("99077"));
            QVERIFY(idle(lab));
            QCOMPARE(lab.verdicts(), QStringList{"Unfinished"});
            const int recorded = int(gui::file::RecordFile(lab.dataFile(recordingsIn(lab.dataFolder()).value(0))).numRows());
            QVERIFY(recorded >= rows);
            QTRY_COMPARE(lab.shownRows(), recorded);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > rows, comesWithinMs);
            QVERIFY(lab->comController()->connectionParameters().equals(*lab.simulator().parameters()));
            QCOMPARE(lab.actionText("actionTest"), QStringLiteral("Stop test"));
            waitPastTheStart();
            lab.trigger("actionTest");
            QCOMPARE(lab.verdicts(), QStringList{"Unfinished"});
        }
    }

    // A certificate prints the shown tree's verdict with the parameters it was judged with, or
    // nothing: parameters changed since, no tree after New, a failed start or a refused re-test.
    void certificateRefused_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("changed limit") << "limit" << "Test parameters changed" << "(changed: power limit)";
        QTest::newRow("changed supply") << "supply" << "Test parameters changed"
                                        << "(changed: rated voltage, rated frequency)";
        QTest::newRow("new") << "new" << "No completed test" << "";
        QTest::newRow("failed start") << "failed start" << "No completed test" << "";
        QTest::newRow("refused test again") << "refused again" << "No completed test" << "";
    }

    void certificateRefused()
    {
        QFETCH(QString, after);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        didarad::model::TestDetails details = lab->testDetails();
        details.testParameters.ambientTemperature = 23.5f;
        lab->setTestDetails(details);
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));

        if (after == QLatin1String("limit")) {
            details.testParameters.regulationLimit = didarad::common::EuP2010;
            lab->setTestDetails(details);
        } else if (after == QLatin1String("supply")) {
            details.testParameters.powerSupplyDetails.setRegion(didarad::model::NorthAmerica, 0, 0);
            lab->setTestDetails(details);
        } else if (after == QLatin1String("new")) {
            lab.trigger("actionNew");
        } else if (after == QLatin1String("failed start")) {
            QFile file(lab.dataFile(QStringLiteral("plain")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            testsupport::setSetting(QStringLiteral("paths/datadir"), file.fileName());
            ModalAnswer fresh(QStringLiteral("New recording"));
            ModalAnswer refused(QMessageBox::Ok);
            lab.trigger("actionTest");
            QVERIFY(refused.wait(60000));
            QCOMPARE(refused.title(), QStringLiteral("Test cannot start"));
        } else {
            details.testParameters.regulationLimit = didarad::common::CustomLimit;
            lab->setTestDetails(details);
            ModalAnswer again(QStringLiteral("Test again"));
            ModalAnswer refused(QMessageBox::Ok);
            lab.trigger("actionTest");
            QVERIFY(refused.wait());
            QCOMPARE(refused.title(), QStringLiteral("Recording cannot be tested"));
            QCOMPARE(lab->findChild<QTreeView*>(QStringLiteral("treeView"))->model()->rowCount(), 0);
        }

        // Closed whatever it is: a file dialog here would mean the certificate goes ahead.
        ModalAnswer box([](QWidget* window) { static_cast<QDialog*>(window)->reject(); });
        lab.trigger("actionGenerateProtocol");
        QVERIFY(box.answered());
        QCOMPARE(box.title(), title);
        QVERIFY2(box.text().contains(text), qPrintable(box.text()));
    }

    // Of a live test, not reloaded: the descriptive details entered after it are printed with its
    // verdict, in every character the fonts have; the operator learns which fields lost others,
    // and where the PDF is when no program opens it.
    void certificateOfALiveTest()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        didarad::model::TestDetails details = lab->testDetails();
        details.testParameters.ambientTemperature = 24.5f;
        details.testParameters.airspeed = 0.2f;
        details.applianceDetails.model = QString::fromUtf16(u"\u201eKettle\u201c K2 \u2013 \u0141\u00f3d\u017a");
        details.laboratoryDetails.labName = QString::fromUtf16(u"Labor \u6f22");
        lab->setTestDetails(details);

        const QString pdf = lab.dataFile(QStringLiteral("live.pdf"));
        {
            testsupport::UrlCatcher desktop;
            ModalAnswer choose(chooseFile(pdf));
            ModalAnswer lost(QMessageBox::Ok);
            lab.trigger("actionGenerateProtocol");
            QVERIFY(choose.answered());
            QVERIFY(lost.wait(120000));
            QCOMPARE(lost.title(), QStringLiteral("Characters not printed"));
            QCOMPARE(lost.text(), QStringLiteral("The certificate '%1' was created, but its fonts cannot print some "
                                                 "characters, which are shown as \"?\" in:\nLaboratory: Laboratory\n"
                                                 "Where the certificate must show them, please write them otherwise in "
                                                 "the test information and create it again.")
                                      .arg(pdf));
            QTRY_COMPARE_WITH_TIMEOUT(desktop.urls(), QList<QUrl>{QUrl::fromLocalFile(pdf)}, 60000);
        }
        const QString text = pdfText(pdf);
        for (const QString& part : {QString::fromUtf16(u"\u201eKettle\u201c K2 \u2013 \u0141\u00f3d\u017a"),
                                    QStringLiteral("Labor ?"), QStringLiteral("24.5"), QStringLiteral("bestanden")})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));

        details.laboratoryDetails.labName = QStringLiteral("Labor 2");
        lab->setTestDetails(details);
        const QString second = lab.dataFile(QStringLiteral("live 2.pdf"));
        testsupport::UrlCatcher desktop(testsupport::UrlCatcher::Fails);
        ModalAnswer choose(chooseFile(second));
        ModalAnswer noViewer(QMessageBox::Ok);
        lab.trigger("actionGenerateProtocol");
        QVERIFY(noViewer.wait(120000));
        QCOMPARE(noViewer.title(), QStringLiteral("No PDF viewer"));
        QCOMPARE(noViewer.text(), QStringLiteral("No program could open '%1'.\nPlease open the file with a PDF viewer.").arg(second));
        QCOMPARE(desktop.urls(), QList<QUrl>{QUrl::fromLocalFile(second)});
    }

    // The program as a user starts it, ended by a termination request (Ctrl+C, a time limit): it
    // closes its window as the operator does, the instrument gets its own settings back, and main
    // returns 0.
    void programEndsNormally()
    {
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        {
            Probe probe(*simulator.parameters());
            QVERIFY(probe.write(ownSettings));
        }
        e2e::UserProgram program(simulator);
        QVERIFY(program.start());

        program.process.terminate();
        QVERIFY(program.process.waitForFinished(30000));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        const QString log = program.log();
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("] [Error] ")) && !log.contains(QStringLiteral("] [Fatal] ")), qPrintable(log));
        Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), Probe::texts(ownSettings));
    }
};

QVN_GUITEST_MAIN_AS(TestTestRoads, didarad::applicationInfo())
#include "test_testroads.moc"
