// Whole tests as an operator runs them, in the lab of lab.h; boxes are answered as an operator
// would.
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/urlcatcher.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/model/tests/modeltestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/file/src/recordfile.h"
#include "gui/model/src/configurationmodel.h"
#include "gui/view/model/src/refreshthrottle.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using e2e::comesWithinMs;
using e2e::embeddedApplianceModel;
using e2e::Lab;
using e2e::recordingsIn;
using e2e::testWithinMs;
using testsupport::chooseFile;
using testsupport::ModalAnswer;
using testsupport::ShownWindow;

class TestWorkflow : public QObject
{
    Q_OBJECT
private:
    // Recorded profiles the simulator plays.
    QTemporaryDir m_profiles;

private slots:
    void initTestCase()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator tarvosim is not built");
        // A current connected the wrong way round: the appliance's 0.3 W read as -0.3 W.
        QFile reversed(m_profiles.filePath(QStringLiteral("reversed.csv")));
        QVERIFY(reversed.open(QIODevice::WriteOnly));
        QVERIFY(reversed.write("ts,p\n1700000000000,-0.3\n") > 0);
    }

    void init() { e2e::resetSettings(); }

    // What a test of each scenario ends in, and the same verdict again from its recording.
    void verdicts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("rowState");
        // scenario                         verdict     box            row                     its state
        QTest::newRow("stable") << QStringList{"--scenario", "stable", "--power", "0.3"} << "Ok" << ""
                                << "Power limits" << "Ok";
        QTest::newRow("drift") << QStringList{"--scenario", "drift", "--power", "0.3"} << "Failed!" << "Test failed"
                               << "Power stability" << "Warning";
        QTest::newRow("voltage-high") << QStringList{"--scenario", "voltage-high", "--power", "0.3"} << "Failed!"
                                      << "Test failed" << "Supply voltage" << "Failed!";
        // Never passes: warns until the maximum duration is over.
        QTest::newRow("reversed current") << QStringList{"--profile", m_profiles.filePath(QStringLiteral("reversed.csv"))}
                                          << "Failed!" << "Test failed" << "Power limits" << "Warning";
    }

    void verdicts()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, verdict);
        QFETCH(QString, box);
        QFETCH(QString, row);
        QFETCH(QString, rowState);
        Lab lab;
        QVERIFY(lab.open(options));

        {
            // The report of a failed test comes after the stop.
            ModalAnswer report(QMessageBox::Ok);
            QCOMPARE(lab.runTest(), verdict);
            QCOMPARE(lab.shownState(row), rowState);
            QCOMPARE(lab.actionText("actionTest"), QStringLiteral("Start testing"));
            QVERIFY(lab.enabled("actionLoad"));
            if (box.isEmpty()) {
                QTest::qWait(200);
                QVERIFY(!report.answered());
            } else {
                QVERIFY(report.wait());
                QCOMPARE(report.title(), box);
            }
        }
        // The newest values as the test ended, once the view's refresh pending then has run: a
        // timer started later with twice its delay fires after it, however late both come.
        QTest::qWait(2 * gui::view::RefreshThrottle::intervalMs);
        const QStringList shown = lab.shownValues();
        QVERIFY(!shown.isEmpty());
        for (const QString& value : shown)
            QVERIFY2(!value.endsWith(QLatin1Char('=')), qPrintable(value));
        const QStringList files = recordingsIn(lab.dataFolder());
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith(QStringLiteral("Vurezuv_eridoreru_")));
        const QString path = lab.dataFile(files.first());
        const int recorded = int(gui::file::RecordFile(path).numRows());
        QVERIFY(recorded > 0);

        // Loaded, it is tested again to the same verdict.
        ModalAnswer choose(chooseFile(path));
        lab.trigger("actionLoad");
        QVERIFY(lab.waitForVerdicts(2));
        QCOMPARE(lab.verdicts().last(), verdict);
        QCOMPARE(lab.shownState(row), rowState);
        QCOMPARE(testsupport::shownTitle(*lab), QStringLiteral("Kalmet Duvurid 1.08 - ") + path);
        QCOMPARE(lab.shownRows(), recorded);
        // The values of its last record, as when the test ended.
        QTRY_COMPARE(lab.shownValues(), shown);
    }

    // Saved under a new name, then in place with other test details, then exported.
    void saveAndExport()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const int rows = int(gui::file::RecordFile(lab.dataFile(recordingsIn(lab.dataFolder()).value(0))).numRows());
        const QString copy = lab.dataFile(QStringLiteral("kettle"));
        const QStringList shown = lab.shownValues();

        {
            ModalAnswer choose(chooseFile(copy));
            lab.trigger("actionSaveAs");
            QVERIFY(lab.waitForVerdicts(2));
        }
        QTRY_COMPARE(lab.shownValues(), shown);
        QVERIFY(QFileInfo::exists(copy + QStringLiteral(".tvr")));
        QCOMPARE(testsupport::shownTitle(*lab), QStringLiteral("Kalmet Duvurid 1.08 - %1.tvr").arg(copy));
        QCOMPARE(gui::file::RecordFile(copy + QStringLiteral(".tvr")).numRows(), uint(rows));

        didarad::model::TestDetails details = lab->testDetails();
        details.applianceDetails.model = QStringLiteral("Kettle K2");
        lab->setTestDetails(details);
        lab.trigger("actionSave");
        QVERIFY(lab.waitForVerdicts(3));
        QCOMPARE(embeddedApplianceModel(copy + QStringLiteral(".tvr")), QStringLiteral("Kettle K2"));
        QCOMPARE(lab->findChild<QLabel*>(QStringLiteral("deviceUnderTestLabel"))->text(), QStringLiteral("Kettle K2"));
        QCOMPARE(lab.shownRows(), rows);
        QTRY_COMPARE(lab.shownValues(), shown);

        {
            ModalAnswer choose(chooseFile(lab.dataFile(QStringLiteral("kettle.csv"))));
            lab.trigger("actionExport");
            QVERIFY(choose.answered());
        }
        {
            ModalAnswer choose(chooseFile(lab.dataFile(QStringLiteral("missing/kettle.csv"))));
            ModalAnswer error(QMessageBox::Ok);
            lab.trigger("actionExport");
            QVERIFY(error.wait());
            QCOMPARE(error.title(), QStringLiteral("Error exporting data"));
            QVERIFY(error.text().contains(lab.dataFile(QStringLiteral("missing/kettle.csv"))));
        }
        QFile csv(lab.dataFile(QStringLiteral("kettle.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), rows + 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("Timestamp,")));
        const qsizetype columns = lines.first().count(QLatin1Char(',')) + 1;
        QVERIFY(columns > 10);
        QCOMPARE(lines.last().count(QLatin1Char(',')) + 1, columns);
    }

    // The instrument refuses the settings: after Abort the window is idle again and nothing was
    // recorded.
    void configurationRefused()
    {
        Lab lab;
        QVERIFY(lab.open({"--fault", "readback-mismatch"}));
        ModalAnswer refused(QMessageBox::Abort);
        lab.trigger("actionTest");
        QVERIFY(refused.wait(comesWithinMs));
        QCOMPARE(refused.title(), QStringLiteral("Device configuration error"));
        QVERIFY(refused.text().startsWith(QStringLiteral("Configuration of Tarvo failed:\n")));
        QTRY_COMPARE(lab.actionText("actionTest"), QStringLiteral("Start testing"));
        QVERIFY(lab.enabled("actionLoad"));
        QVERIFY(lab.enabled("actionConfigure"));
        QTest::qWait(300);
        QCOMPARE(recordingsIn(lab.dataFolder()), QStringList());
        QVERIFY(!lab->comController()->containsModel(QStringLiteral("didaradTest")));
    }

    // Two tests in one minute get two files, in a data folder made when it is missing.
    void twoTestsTwoFiles()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        const QString folder = lab.dataFile(QStringLiteral("new/folder"));
        testsupport::setSetting(QStringLiteral("paths/datadir"), folder);
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QStringList first = recordingsIn(folder);
        QCOMPARE(first.size(), 1);
        const qint64 firstSize = QFileInfo(QDir(folder).filePath(first.first())).size();
        QVERIFY(firstSize > 0);
        // A busy machine may start the second test in a later minute: the names of the next
        // minutes are taken too, so that it meets a name in use whenever it starts.
        const QString format = QStringLiteral("yyyy-MM-dd_hh-mm");
        const QString prefix = QStringLiteral("Vurezuv_eridoreru_");
        const QDateTime minute = QDateTime::fromString(first.first().mid(prefix.size(), format.size()), format);
        QVERIFY(minute.isValid());
        QStringList taken = first;
        for (int later = 1; later <= 10; ++later) {
            taken << prefix + minute.addSecs(60 * later).toString(format) + QStringLiteral(".tvr");
            QFile placeholder(QDir(folder).filePath(taken.last()));
            QVERIFY(placeholder.open(QIODevice::WriteOnly));
        }
        ModalAnswer fresh(QStringLiteral("New recording"));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        QVERIFY(fresh.answered());
        QCOMPARE(fresh.title(), QStringLiteral("Test again or new recording"));
        QStringList added = recordingsIn(folder);
        for (const QString& name : taken)
            added.removeOne(name);
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().endsWith(QLatin1String("_2.tvr")), qPrintable(added.first()));
        QVERIFY2(taken.contains(QString(added.first()).replace(QStringLiteral("_2.tvr"), QStringLiteral(".tvr"))),
                 qPrintable(added.first()));
        QCOMPARE(QFileInfo(QDir(folder).filePath(first.first())).size(), firstSize);
    }

    // An instrument whose records trail its answers: the first test's last records still come
    // after the instrument confirmed their stop, while the second test is being configured. The
    // second test is configured all the same and records only its own, from its first on.
    void twoTestsWithLateRecords()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3", "--stream-delay", "1000"}));
        const e2e::ConfigurationTimes configured(lab);
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        ModalAnswer fresh(QStringLiteral("New recording"));
        lab.trigger("actionTest");
        const auto ended = [&lab] {
            return lab.verdicts().size() >= 2 || lab.logged(QStringLiteral("instrument configuration failed")) > 0
                || lab.logged(QStringLiteral("Connection to the instrument lost")) > 0;
        };
        QVERIFY(QTest::qWaitFor(ended, testWithinMs));
        QCOMPARE(lab.loggedLine(QStringLiteral("instrument configuration failed")), QString());
        QCOMPARE(lab.loggedLine(QStringLiteral("Connection to the instrument lost")), QString());
        QCOMPARE(lab.verdicts(), (QStringList{"Ok", "Ok"}));
        QVERIFY(lab->comController()->isConnected());

        // In the order they were made; each begins after its own configuration, one record a second.
        const QStringList files = recordingsIn(lab.dataFolder());
        QCOMPARE(files.size(), 2);
        QCOMPARE(configured.times.size(), 2);
        for (qsizetype test = 0; test < files.size(); ++test) {
            const gui::file::RecordFile file(lab.dataFile(files.at(test)));
            QVERIFY(file.numRows() > 1);
            QVERIFY(file.timestamp(0) > configured.times.at(test));
            for (uint row = 1; row < file.numRows(); ++row)
                QCOMPARE(file.timestamp(row) - file.timestamp(row - 1), qint64(1000));
        }
        // A simulator starved of the processor, or held back by a program that reads slowly, may
        // have measured nothing in the last second before the stop: then the road was not met.
        if (lab.logged(QStringLiteral("still sends on stream 0")) == 0)
            QSKIP("no record came after the stop on this busy machine");
    }

    // A test that cannot start says why in the operator's words, logs the reason and leaves the
    // window idle.
    void startRefused_data()
    {
        QTest::addColumn<bool>("customLimit");
        QTest::addColumn<bool>("folderIsAFile");
        QTest::addColumn<QString>("shown");  // the start of the box's text
        QTest::addColumn<QString>("reason"); // in the log
        QTest::newRow("custom limit") << true << false << "The test cannot start with these test parameters."
                                      << "illegal power limit selected";
        QTest::newRow("data folder is a file") << false << true << "The folder '" << "cannot be created";
    }

    void startRefused()
    {
        QFETCH(bool, customLimit);
        QFETCH(bool, folderIsAFile);
        QFETCH(QString, shown);
        QFETCH(QString, reason);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        if (customLimit) {
            didarad::model::TestDetails details = lab->testDetails();
            details.testParameters.regulationLimit = didarad::common::CustomLimit;
            lab->setTestDetails(details);
        }
        if (folderIsAFile) {
            QFile file(lab.dataFile(QStringLiteral("plain")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            testsupport::setSetting(QStringLiteral("paths/datadir"), file.fileName());
        }
        ModalAnswer refused(QMessageBox::Ok);
        lab.trigger("actionTest");
        QVERIFY(refused.wait(comesWithinMs));
        QCOMPARE(refused.title(), QStringLiteral("Test cannot start"));
        QVERIFY2(refused.text().startsWith(shown), qPrintable(refused.text()));
        QCOMPARE(e2e::internalText(refused.text()), QString());
        QVERIFY2(lab.loggedLine(QStringLiteral("the test cannot start: ")).contains(reason), qPrintable(reason));
        QCOMPARE(lab.actionText("actionTest"), QStringLiteral("Start testing"));
        QVERIFY(lab.enabled("actionLoad"));
        QVERIFY(!lab->comController()->containsModel(QStringLiteral("didaradTest")));
        QCOMPARE(recordingsIn(lab.dataFolder()), QStringList());
    }

    // After a recording was loaded, a new test's data are what "Save" saves.
    void newRecordingReplacesLoadedFile()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString first = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        {
            ModalAnswer choose(chooseFile(first));
            lab.trigger("actionLoad");
            QVERIFY(lab.waitForVerdicts(2));
        }
        {
            ModalAnswer fresh(QStringLiteral("New recording"));
            QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        }
        const QStringList files = recordingsIn(lab.dataFolder());
        QCOMPARE(files.size(), 2);
        const QString second = lab.dataFile(files.value(0) == QFileInfo(first).fileName() ? files.value(1) : files.value(0));
        const QString saved = lab.dataFile(QStringLiteral("saved.tvr"));
        ModalAnswer choose(chooseFile(saved));
        lab.trigger("actionSave");
        QVERIFY(lab.waitForVerdicts(4));
        QCOMPARE(gui::file::RecordFile(saved).timestamp(0), gui::file::RecordFile(second).timestamp(0));
        QVERIFY(gui::file::RecordFile(saved).timestamp(0) > gui::file::RecordFile(first).timestamp(0));
    }

    // "Test again" judges the shown records with the current parameters, without a connection.
    void testAgainWithOtherParameters()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        lab.trigger("actionDisconnect");
        QVERIFY(!lab->isConnected());

        didarad::model::TestDetails details = lab->testDetails();
        details.testParameters.powerSupplyDetails.setRegion(didarad::model::NorthAmerica, 0, 0);
        lab->setTestDetails(details);
        ModalAnswer again(QStringLiteral("Test again"));
        QCOMPARE(lab.runTest(), QStringLiteral("Failed!"));
        QCOMPARE(lab.shownState(QStringLiteral("Supply voltage")), QStringLiteral("Failed!"));

        ModalAnswer fresh(QStringLiteral("New recording"));
        ModalAnswer required(QMessageBox::Ok);
        lab.trigger("actionTest");
        QVERIFY(required.wait());
        QCOMPARE(required.title(), QStringLiteral("Device connection required"));
    }

    // The instrument goes away during a test: the recording is closed and can be loaded.
    void instrumentLostDuringTest()
    {
        Lab lab;
        QVERIFY(lab.open({"--scenario", "drift", "--power", "0.3", "--speed", "60"}));
        ModalAnswer lost(QStringLiteral("Close"));
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);
        // The connection label shows the recording.
        QVERIFY(lab->findChild<QLabel*>(QStringLiteral("deviceConnectionLabel"))->styleSheet().contains(QStringLiteral("242, 150, 62")));
        lab.simulator().stop();
        QVERIFY(lab.waitForVerdicts(1));
        QVERIFY(lost.wait(comesWithinMs));
        QCOMPARE(lost.title(), QStringLiteral("Connection to the instrument lost"));
        QCOMPARE(lab.actionText("actionTest"), QStringLiteral("Start testing"));

        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        const uint rows = gui::file::RecordFile(path).numRows();
        QVERIFY(rows > 5);
        ModalAnswer choose(chooseFile(path));
        lab.trigger("actionLoad");
        QVERIFY(lab.waitForVerdicts(2));
        QCOMPARE(lab.shownRows(), int(rows));
    }

    // Closing the window during a test closes the recording first; it can be loaded again.
    void closeDuringTest()
    {
        Lab lab;
        QVERIFY(lab.open({"--scenario", "drift", "--power", "0.3", "--speed", "60"}));
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);
        ModalAnswer stop(QMessageBox::Yes);
        QVERIFY(lab->close());
        QVERIFY(lab.waitForVerdicts(1));
        QCOMPARE(lab.verdicts().first(), QStringLiteral("Unfinished"));
        QVERIFY(!lab->comController()->isConnected());
        lab.window.reset();
        const QString path = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        QVERIFY(gui::file::RecordFile(path).numRows() > 5);
    }

    // A recording cut short is refused with a box; what was shown stays.
    void truncatedRecording()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString title = lab->windowTitle();
        const QString original = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        const int rows = int(gui::file::RecordFile(original).numRows());
        // The table takes new rows a few times a second.
        QTRY_COMPARE(lab.shownRows(), rows);

        const QString cut = lab.dataFile(QStringLiteral("cut.tvr"));
        QVERIFY(QFile::copy(original, cut));
        QFile file(cut);
        QVERIFY(file.resize(file.size() - 7));

        ModalAnswer choose(chooseFile(cut));
        ModalAnswer error(QMessageBox::Ok);
        lab.trigger("actionLoad");
        QVERIFY(error.wait());
        QCOMPARE(error.title(), QStringLiteral("Error loading recording"));
        QVERIFY(error.text().contains(cut));
        QCOMPARE(lab->windowTitle(), title);
        QCOMPARE(lab.shownRows(), rows);
        QCOMPARE(testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString(), lab.dataFolder());
    }

    // The ranges dialog, reached through the configuration phase, sets the voltage range.
    void measuringRanges()
    {
        Lab lab;
        QVERIFY(lab.open({}));
        QSignalSpy finished(&*lab, &didarad::MainWindow::rangeConfigurationFinished);
        ModalAnswer shunt(QMessageBox::No);
        QString chosen;
        ModalAnswer dialog([&chosen](QWidget* window) {
            auto* box = window->findChild<QComboBox*>(QStringLiteral("uRangeComboBox"));
            if (!QTest::qWaitFor([box] { return box->count() > 1; }, comesWithinMs)) {
                QFAIL("no voltage ranges shown");
            }
            const int index = box->currentIndex() == 0 ? 1 : 0;
            chosen = box->itemText(index);
            box->setCurrentIndex(index);
            emit box->activated(index);
            const bool settled = QTest::qWaitFor([box, index] { return box->isEnabled() && box->currentIndex() == index && !QApplication::activeModalWidget()->inherits("gui::view::BusyInfo"); }, comesWithinMs);
            QTest::qWait(300);
            window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QVERIFY2(settled, "the range change did not settle");
        });
        lab.trigger("actionConfigure");
        QVERIFY(shunt.wait());
        QCOMPARE(shunt.title(), QStringLiteral("Please configure shunt"));
        QVERIFY(dialog.wait(2 * comesWithinMs));
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!lab->comController()->containsModel(QStringLiteral("rangesModel")));
        QVERIFY(!chosen.isEmpty());

        // Read back over a connection of the test's own.
        lab->close();
        gui::controller::ComController controller;
        controller.setupCommunication(*lab.simulator().parameters());
        auto model = QSharedPointer<gui::model::ConfigurationModel>::create(testsupport::handlerFor(gui::common::TarvoP7));
        model->setMeasurands(testsupport::measurandsOf(gui::common::TarvoP7, {"urng"}));
        controller.addModel(QStringLiteral("probe"), model);
        QSignalSpy saved(model.data(), &gui::model::ConfigurationModel::saveComplete);
        model->saveConfiguration();
        QVERIFY(saved.wait(comesWithinMs));
        // The list shows " 15.0000  V".
        QCOMPARE(gui::common::printConfigVariant(model->savedValues().value(0)).toFloat(),
                 chosen.simplified().section(QLatin1Char(' '), 0, 0).toFloat());
    }

    // The instrument refuses the settings before the ranges dialog: after Abort the notice is
    // gone and the window idle.
    void rangesConfigurationRefused()
    {
        Lab lab;
        QVERIFY(lab.open({"--fault", "readback-mismatch"}));
        QSignalSpy finished(&*lab, &didarad::MainWindow::rangeConfigurationFinished);
        ModalAnswer shunt(QMessageBox::No);
        ModalAnswer refused(QMessageBox::Abort);
        lab.trigger("actionConfigure");
        QVERIFY(refused.wait(comesWithinMs));
        QCOMPARE(refused.title(), QStringLiteral("Device configuration error"));
        QTRY_COMPARE(finished.count(), 1);
        QTRY_VERIFY(!lab->findChild<QDialog*>());
        QVERIFY(!lab->comController()->containsModel(QStringLiteral("rangesModel")));
        QVERIFY(lab.enabled("actionTest"));
    }

    void certificateOfARecording_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("shown"); // on the certificate
        QTest::newRow("English") << "en" << QStringList{"Measurement method sampling", "Test Result Details"};
        QTest::newRow("German") << "de"
                                << QStringList{"Messverfahren / Measurement method Abtastverfahren / sampling",
                                               "Pr\u00fcfung/Test Ergebnis/Result Details", "In Ordnung/Ok",
                                               "Zyklusdauer / Cycle duration entf\u00e4llt / n/a"};
    }

    // A recording made, loaded and certified by the real pdflatex; the PDF goes to the desktop.
    // A program started in German prints its choices in German and stores them in English. With
    // DIDARAD_SCREENSHOT_DIR set, a copy of the certificate is kept there.
    void certificateOfARecording()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, shown);
        testsupport::app()->applyLanguageOption({QStringLiteral("didarad"), QStringLiteral("-lang"), language});
        const auto english = qScopeGuard([] { testsupport::app()->loadTranslation(QLocale::English); });
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        didarad::model::TestDetails details = lab->testDetails();
        details.testParameters.ambientTemperature = 23.5f;
        details.testParameters.airspeed = 0.1f;
        lab->setTestDetails(details);
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString recording = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        const QDomElement parameters = gui::file::RecordFile(recording)
                                           .header()
                                           ->embeddedElement()
                                           .elementsByTagName(QStringLiteral("testParameters"))
                                           .item(0)
                                           .toElement();
        QCOMPARE(parameters.attribute(QStringLiteral("measurementMethod")), QStringLiteral("sampling"));
        QCOMPARE(parameters.attribute(QStringLiteral("productMode")), QStringLiteral("non-cyclic mode"));
        lab->close();
        lab.window = std::make_unique<ShownWindow>();
        {
            ModalAnswer choose(chooseFile(recording));
            lab.trigger("actionLoad");
            QVERIFY(lab.waitForVerdicts(2));
        }

        // The name of the recording is proposed, as for an export.
        const QString pdf = lab.dataFile(QStringLiteral("certificate of K1.pdf"));
        testsupport::UrlCatcher desktop;
        QStringList proposed;
        ModalAnswer choose([&](QWidget* dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(dialog))
                proposed = files->selectedFiles();
            chooseFile(pdf)(dialog);
        });
        lab.trigger("actionGenerateProtocol");
        QVERIFY(choose.wait());
        QCOMPARE(proposed, QStringList{QFileInfo(recording).absolutePath() + QLatin1Char('/')
                                       + QFileInfo(recording).completeBaseName() + QStringLiteral(".pdf")});
        QTRY_COMPARE_WITH_TIMEOUT(desktop.urls().size(), 1, 120000);
        QCOMPARE(desktop.urls().first(), QUrl::fromLocalFile(pdf));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(30000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
        for (const QString& part : QStringList{"Kettle K1", "23.5", "QVN"} + shown)
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" not in: ") + text));
        const QString keep = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
        if (!keep.isEmpty()) {
            const QString copy = keep + (language == QLatin1String("en") ? QStringLiteral("/certificate.pdf")
                                                                         : QStringLiteral("/certificate-%1.pdf").arg(language));
            QFile::remove(copy);
            QVERIFY(QFile::copy(pdf, copy));
        }
    }

    // With DIDARAD_SCREENSHOT_DIR set (tools/screenshot.sh): the window during and after a test,
    // and with its recording loaded.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("DIDARAD_SCREENSHOT_DIR not set");
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3", "--speed", "60"}));
        lab->resize(1000, 750);
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 40, comesWithinMs);
        QTest::qWait(500);
        QVERIFY(lab->grab().save(folder + QStringLiteral("/test-running.png")));
        QVERIFY(lab.waitForVerdicts(1));
        QTest::qWait(500);
        QVERIFY(lab->grab().save(folder + QStringLiteral("/test-finished.png")));
        // Its recording loaded again.
        {
            ModalAnswer choose(chooseFile(lab.dataFile(recordingsIn(lab.dataFolder()).value(0))));
            lab.trigger("actionLoad");
            QVERIFY(lab.waitForVerdicts(2));
        }
        QTest::qWait(500);
        QVERIFY(lab->grab().save(folder + QStringLiteral("/test-loaded.png")));
    }
};

QVN_GUITEST_MAIN_AS(TestWorkflow, didarad::applicationInfo())
#include "test_workflow.moc"
