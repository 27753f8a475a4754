// What the operator is told, in the lab of lab.h: every box names what happened and what the
// operator can do, in the operator's words; what went wrong inside (exception texts, the
// program's source positions, what the instrument sent) goes to the log, which keeps it whole.
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/record/src/recordfiletools.h"

#include <QRegularExpression>
#include <QTreeView>
#include <QtTest>

using e2e::Lab;
using testsupport::ModalAnswer;

namespace {

const QString logHint = QStringLiteral("The log (Extras > Show log) holds the details.");

// A recording of no rows with the details, as the program saves one before any test.
void writeRecording(const QString& path, const didarad::model::TestDetails& details)
{
    QFile::remove(path);
    gui::record::RecordFileTools::createFile(
        gui::record::RecordFileTools::createHeader(testsupport::fixtureApplication(), testsupport::fixtureIdn(),
                                                   {QSharedPointer<didarad::model::TestDetails>::create(details)}),
        path);
}

} // namespace

class TestMessages : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // The link fails under a running test: the box says so and what to do; the log has the
    // reason whole, the source position included.
    void linkFailsDuringTest_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("stopSimulator");
        QTest::addColumn<QString>("reason"); // the start of the reason the log holds
        // link    options                                   stop   reason
        QTest::newRow("link closed") << "local" << QStringList{"--fault", "disconnect:40"} << false << "connection lost: ";
        QTest::newRow("serial line hung up") << "pty" << QStringList{} << true << "error in rs232: Input/output error";
        QTest::newRow("garbage") << "local" << QStringList{"--fault", "garbage:40"} << false << "binary parser error";
    }

    void linkFailsDuringTest()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, options);
        QFETCH(bool, stopSimulator);
        QFETCH(QString, reason);
        Lab lab;
        QVERIFY(lab.open(QStringList{"--power", "0.3", "--speed", "60"} + options, e2e::Parameters::Short, link));
        ModalAnswer lost([](QWidget* box) {
            // With DIDARAD_SCREENSHOT_DIR set (tools/screenshot.sh): the box as the operator sees it.
            const QString folder = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
            if (!folder.isEmpty())
                box->grab().save(QStringLiteral("%1/lost-%2.png").arg(folder, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
            testsupport::modaldetail::clickButtonText(box, QStringLiteral("Close"));
        });
        lab.trigger("actionTest");
        if (stopSimulator) {
            QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, e2e::comesWithinMs);
            lab.simulator().stop();
        }
        QVERIFY(lost.wait(e2e::comesWithinMs));
        QCOMPARE(lost.title(), QStringLiteral("Connection to the instrument lost"));
        QCOMPARE(lost.text(), QStringLiteral("The connection to the instrument was lost.\nPlease check that it is switched on "
                                             "and its cable is plugged in, then press Retry to connect it again."));
        QCOMPARE(lost.buttonTexts(), (QStringList{"Retry", "Close"}));

        const QString logged = lab.loggedLine(QStringLiteral("Connection to the instrument lost: "));
        QVERIFY2(logged.contains(QRegularExpression(QStringLiteral("\\w+\\.cpp\\(\\d+\\): ") + QRegularExpression::escape(reason))),
                 qPrintable(logged));
    }

    // Roads to the boxes whose texts once carried what went wrong inside. Each box is checked for
    // internal texts and against its exact words; the log must hold the reason it leaves out.
    // In the texts, %1 is the file of the road and %2 its folder.
    void boxesSpeakTheOperatorsWords_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged"); // a part of the log line with the reason
        QTest::newRow("settings refused")
            << "settings refused" << "Device configuration error"
            << "Configuration of Tarvo failed:\nThe instrument did not take every setting of the test. Please check the shunt "
               "in the test information, then press Retry."
            << "instrument configuration failed: configuration value '";
        QTest::newRow("damaged recording")
            << "damaged recording" << "Error loading recording"
            << "The recording '%1' cannot be read.\nIt is damaged or no recording of this program.\n" + logHint
            << "loading '%1' failed: ";
        QTest::newRow("recording of a custom limit")
            << "custom limit" << "Recording cannot be tested"
            << "The recording '%1' is shown, but it cannot be tested with its test details. Please check the test "
               "parameters in the test information, then test it again.\n" + logHint
            << "the recording '%1' cannot be tested: ";
        QTest::newRow("export into a missing folder")
            << "export" << "Error exporting data" << "The values cannot be exported to '%1'.\nIts folder '%2' does not exist."
            << "exporting to '%1' failed: ";
        QTest::newRow("data folder that cannot be made")
            << "data folder" << "Test cannot start"
            << "The folder '%2' for new recordings cannot be created. Please open or save a recording in another folder; "
               "new recordings are made there.\n" + logHint
            << "the test cannot start: ";
        QTest::newRow("certificate into a missing folder")
            << "certificate" << "Certificate not created"
            << "The certificate '%1' could not be created. Please check that you may write to its folder and that no text "
               "of the test information is extremely long, then try again.\n" + logHint
            << "the certificate was not created: error creating PDF '%1'";
    }

    void boxesSpeakTheOperatorsWords()
    {
        QFETCH(QString, road);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        Lab lab;
        QVERIFY(lab.open(road == QLatin1String("settings refused") ? QStringList{"--fault", "readback-mismatch"} : QStringList{}));

        QString file;
        std::unique_ptr<ModalAnswer> choose;
        const char* action = "actionLoad";
        didarad::model::TestDetails details = lab->testDetails();
        details.testParameters.ambientTemperature = 23.0f;
        details.testParameters.airspeed = 0.1f;
        if (road == QLatin1String("settings refused")) {
            action = "actionTest";
        } else if (road == QLatin1String("damaged recording")) {
            file = lab.dataFile(QStringLiteral("damaged.tvr"));
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write("<recording>\n</record");
            damaged.close();
            choose = std::make_unique<ModalAnswer>(testsupport::chooseFile(file));
        } else if (road == QLatin1String("custom limit")) {
            file = lab.dataFile(QStringLiteral("custom.tvr"));
            details.testParameters.regulationLimit = didarad::common::CustomLimit;
            writeRecording(file, details);
            choose = std::make_unique<ModalAnswer>(testsupport::chooseFile(file));
        } else if (road == QLatin1String("export") || road == QLatin1String("certificate")) {
            const QString shown = lab.dataFile(QStringLiteral("shown.tvr"));
            writeRecording(shown, details);
            {
                ModalAnswer load(testsupport::chooseFile(shown));
                lab.trigger("actionLoad");
                QVERIFY(load.answered());
                QTRY_VERIFY(lab->findChild<QTreeView*>(QStringLiteral("treeView"))->model());
            }
            file = lab.dataFile(road == QLatin1String("export") ? QStringLiteral("missing/values.csv")
                                                                 : QStringLiteral("missing/certificate.pdf"));
            choose = std::make_unique<ModalAnswer>(testsupport::chooseFile(file));
            action = road == QLatin1String("export") ? "actionExport" : "actionGenerateProtocol";
        } else if (road == QLatin1String("data folder")) {
            // A folder inside a file cannot be made, also not by root.
            const QString blocker = lab.dataFile(QStringLiteral("blocker"));
            QFile(blocker).open(QIODevice::WriteOnly);
            file = blocker + QStringLiteral("/recordings/x");
            testsupport::setSetting(QStringLiteral("paths/datadir"), QFileInfo(file).path());
            action = "actionTest";
        }
        // Abort where the box offers to try again.
        ModalAnswer box([](QWidget* window) {
            auto* message = qobject_cast<QMessageBox*>(window);
            testsupport::modaldetail::pressStandardButton(
                window, message && message->button(QMessageBox::Abort) ? QMessageBox::Abort : QMessageBox::Ok);
        });
        lab.trigger(action);
        QVERIFY(box.wait(e2e::comesWithinMs));
        QVERIFY(!choose || choose->answered());
        QCOMPARE(box.title(), title);
        QCOMPARE(e2e::internalText(box.text()), QString());
        QCOMPARE(box.text(), QString(text).replace(QStringLiteral("%1"), file).replace(QStringLiteral("%2"), QFileInfo(file).path()));
        const QString line = lab.loggedLine(QString(logged).replace(QStringLiteral("%1"), file));
        QVERIFY2(!line.isEmpty(), qPrintable(logged));
        QVERIFY(line.contains(QStringLiteral("[Error]")));
    }
};

QVN_GUITEST_MAIN_AS(TestMessages, didarad::applicationInfo())
#include "test_messages.moc"
