// Test information entered through the real dialog as an operator does, then tested live in the
// lab of lab.h; characters XML cannot hold and test information too long for a recording.
#include "didarad/model/tests/modelcheck.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/urlcatcher.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/common/src/standardtypes.h"
#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/file/src/recordfile.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QtTest>

using e2e::DialogHand;
using e2e::embeddedTestDetails;
using e2e::Lab;
using e2e::recordingsIn;
using testsupport::chooseFile;
using testsupport::ModalAnswer;
using testsupport::shownTitle;

namespace {

const QMap<QString, QString> fields{{"standard", "measuringStandardComboBox"},
                                    {"method", "measuringMethodComboBox"},
                                    {"mode", "productModeComboBox"},
                                    {"choice", "warmUpDurationComboBox"},
                                    {"warm", "warmUpDurationTimeEdit"},
                                    {"cycle", "cycleDurationTimeEdit"},
                                    {"max", "maximumMeasurementDurationTimeEdit"},
                                    {"temperature", "ambientTemperatureEdit"},
                                    {"airspeed", "airspeedEdit"}};

// Steps, ';'-separated: <list>=<item> chooses an item, <time field>:=hh:mm:ss sets a time,
// <field>~<text> types the text.
void act(DialogHand& hand, const QString& steps)
{
    for (const QString& step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = step.trimmed();
        if (const qsizetype at = trimmed.indexOf(QLatin1String(":=")); at > 0) {
            hand.setTime(fields.value(trimmed.left(at)), trimmed.mid(at + 2));
        } else if (const qsizetype typed = trimmed.indexOf(QLatin1Char('~')); typed > 0) {
            hand.type(fields.value(trimmed.left(typed)), trimmed.mid(typed + 1));
        } else {
            const qsizetype chosen = trimmed.indexOf(QLatin1Char('='));
            QVERIFY2(chosen > 0 && hand.choose(fields.value(trimmed.left(chosen)), trimmed.mid(chosen + 1)),
                     qPrintable(trimmed));
        }
    }
}

// The caption of a field as the form shows it, without its access key and colon.
QString captionOf(QWidget* dialog, const QString& field)
{
    const QWidget* widget = dialog->findChild<QWidget*>(field);
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->buddy() == widget)
            return label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')).trimmed();
    return QString();
}

} // namespace

class TestTestInformation : public e2e::LabTests
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        testsupport::app()->loadTranslation(QLocale::English);
        QLocale::setDefault(QLocale::c());
    }

    // Each method and product mode as the dialog sets it up, tested live to its verdict. The
    // average reading method measures for an hour after the warm-up: its maximum follows the
    // warm-up typed.
    void methods_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("maximum"); // as the dialog shows it before OK
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("row"); // a row of the tree that ends Ok
        using namespace didarad::common;
        // steps                                                          maximum
        QTest::newRow("cyclic sampling") << "mode=cyclic mode; cycle:=00:05:00; max:=01:30:00" << "01:30:00"
                                         << int(SamplingMethod) << int(CyclicMode) << "Power stability";
        QTest::newRow("average reading") << "method=average reading; warm:=01:00:00" << "02:00:00"
                                         << int(AverageReadingMethod) << int(NonCyclicMode) << "Power stability";
        QTest::newRow("direct meter reading") << "method=direct meter reading; warm:=00:10:00; max:=01:00:00" << "01:00:00"
                                              << int(DirectMeterReadingMethod) << int(NonCyclicMode) << "Power stability";
        QTest::newRow("limited duration") << "mode=mode of limited duration; max:=00:20:00" << "00:20:00"
                                          << int(SamplingMethod) << int(LimitedDurationMode) << "Energy";
    }

    void methods()
    {
        QFETCH(QString, steps);
        QFETCH(QString, maximum);
        QFETCH(int, method);
        QFETCH(int, mode);
        QFETCH(QString, row);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QString shownMaximum;
        QVERIFY(lab.enterTestInformation([&](DialogHand& hand) {
            act(hand, steps);
            shownMaximum = hand.time(fields["max"]);
            // With DIDARAD_SCREENSHOT_DIR set (tools/screenshot.sh): the test parameters as set.
            const QString folder = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
            if (!folder.isEmpty())
                hand.dialog()->grab().save(QStringLiteral("%1/testinformation-%2.png")
                                               .arg(folder, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
            hand.press(QDialogButtonBox::Ok);
        }));
        QCOMPARE(shownMaximum, maximum);
        const didarad::model::TestParameters& parameters = lab->testDetails().testParameters;
        QCOMPARE(parameters.measurementMethod, method);
        QCOMPARE(parameters.productMode, mode);

        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        QCOMPARE(lab.shownState(row), QStringLiteral("Ok"));
        // Recorded with what the dialog set.
        const QStringList files = e2e::recordingsIn(lab.dataFolder());
        QCOMPARE(files.size(), 1);
        gui::file::RecordFile file(lab.dataFile(files.first()));
        didarad::model::TestDetails recorded;
        recorded.deserializeChecked(file.header()->embeddedElement().firstChildElement(recorded.tagName()));
        QCOMPARE(recorded.testParameters.measurementMethod, method);
        QCOMPARE(recorded.testParameters.productMode, mode);
        QCOMPARE(recorded.testParameters.maximumMeasurementDurationInMs,
                 int64_t(QTime(0, 0).msecsTo(QTime::fromString(maximum, QStringLiteral("hh:mm:ss")))));
    }

    // Numbers with a decimal comma or point: the locale's separator and the point are read,
    // anything else is refused on OK with the field named, and every character typed stays.
    void decimalNumbers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refused"); // the field named, or empty
        QTest::addColumn<float>("temperature");
        QTest::addColumn<float>("airspeed");
        // language  typed                                     refused        read
        QTest::newRow("English 23.5") << "en" << "temperature~23.5; airspeed~0.2" << "" << 23.5f << 0.2f;
        QTest::newRow("English 23,5") << "en" << "temperature~23,5; airspeed~0.2" << "temperature" << 0.0f << 0.0f;
        QTest::newRow("English 0,2 m/s") << "en" << "temperature~23.5; airspeed~0,2" << "airspeed" << 0.0f << 0.0f;
        QTest::newRow("German 23,5") << "de" << "temperature~23,5; airspeed~0,2" << "" << 23.5f << 0.2f;
        QTest::newRow("German 23.5") << "de" << "temperature~23.5; airspeed~0.2" << "" << 23.5f << 0.2f;
        QTest::newRow("German 2,3,5") << "de" << "temperature~2,3,5; airspeed~0,2" << "temperature" << 0.0f << 0.0f;
    }

    void decimalNumbers()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(QString, refused);
        QFETCH(float, temperature);
        QFETCH(float, airspeed);
        const bool german = language == QLatin1String("de");
        testsupport::app()->loadTranslation(german ? QLocale::German : QLocale::English);
        QLocale::setDefault(QLocale(german ? QLocale::German : QLocale::English, german ? QLocale::Germany : QLocale::UnitedStates));
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        const didarad::model::TestParameters before = lab->testDetails().testParameters;

        QString caption;
        QString shown;
        QString boxText;
        bool stayedOpen = false;
        QVERIFY(lab.enterTestInformation([&](DialogHand& hand) {
            act(hand, typed);
            {
                ModalAnswer box([](QWidget* refusal) {
                    // With DIDARAD_SCREENSHOT_DIR set (tools/screenshot.sh): the refusal as shown.
                    const QString folder = qEnvironmentVariable("DIDARAD_SCREENSHOT_DIR");
                    if (!folder.isEmpty())
                        refusal->grab().save(QStringLiteral("%1/refused-%2.png")
                                                 .arg(folder, QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
                    testsupport::modaldetail::pressStandardButton(refusal, QMessageBox::Ok);
                });
                hand.press(QDialogButtonBox::Ok);
                boxText = box.text();
            }
            stayedOpen = hand.isOpen();
            if (!stayedOpen)
                return;
            caption = captionOf(hand.dialog(), fields.value(refused));
            shown = hand.text(fields.value(refused));
            hand.press(QDialogButtonBox::Cancel);
        }));
        const didarad::model::TestParameters& after = lab->testDetails().testParameters;
        if (refused.isEmpty()) {
            QVERIFY2(!stayedOpen, qPrintable(boxText));
            QCOMPARE(after.ambientTemperature, temperature);
            QCOMPARE(after.airspeed, airspeed);
            return;
        }
        QVERIFY(stayedOpen);
        QVERIFY2(!caption.isEmpty() && boxText.contains(QLatin1Char('"') + caption + QLatin1Char('"')), qPrintable(boxText));
        // Every character typed is still there.
        for (const QString& step : typed.split(QLatin1Char(';')))
            if (step.trimmed().startsWith(refused + QLatin1Char('~')))
                QCOMPARE(shown, step.section(QLatin1Char('~'), 1));
        QCOMPARE(after.ambientTemperature, before.ambientTemperature);
        QCOMPARE(after.airspeed, before.airspeed);
    }


    // Test information too long for a recording's header is refused in a box as it is pasted,
    // before any of it reaches the field (a line of megabytes would hold the program in Qt's text
    // layout for minutes), and before a test starts or a file is chosen when the window holds it
    // otherwise; just shorter, it is recorded and read back whole.
    void testInformationTooLong_data()
    {
        QTest::addColumn<QString>("entered"); // pasted into a field as one line or as lines, or set
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("size"); // of the text as stored, in bytes
        QTest::addColumn<QString>("refused"); // where: "paste", "action" or ""
        constexpr qint64 mebibyte = 1024 * 1024;
        QTest::newRow("16 MiB in one line, product description")
            << "one line" << "productDescriptionEdit" << "start" << 16 * mebibyte << "paste";
        QTest::newRow("16 MiB in one line, brand") << "one line" << "brandEdit" << "start" << 16 * mebibyte << "paste";
        QTest::newRow("17 MB in lines, product description")
            << "lines" << "productDescriptionEdit" << "start" << 17 * mebibyte << "paste";
        QTest::newRow("17 MB, start testing") << "set" << "" << "start" << 17 * mebibyte << "action";
        QTest::newRow("17 MB, save as") << "set" << "" << "save as" << 17 * mebibyte << "action";
        QTest::newRow("just below 15 MB, start testing") << "set" << "" << "start" << 15 * mebibyte - 4096 << "";
    }

    void testInformationTooLong()
    {
        QFETCH(QString, entered);
        QFETCH(QString, field);
        QFETCH(QString, action);
        QFETCH(qint64, size);
        QFETCH(QString, refused);
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        const didarad::model::TestDetails before = lab->testDetails();
        if (entered != QLatin1String("set")) {
            // Lines as copied from a long document; each line feed is stored as "&#xa;".
            const QString line = QString(74, QLatin1Char('x')) + QLatin1Char('\n');
            const QString text = entered == QLatin1String("lines")
                                     ? line.repeated(qsizetype(size / 79)) + QString(qsizetype(size % 79), QLatin1Char('y'))
                                     : QString(qsizetype(size), QLatin1Char('x'));
            QString boxTitle;
            QString boxText;
            QString shown;
            QVERIFY(lab.enterTestInformation([&](DialogHand& hand) {
                const QString was = hand.shown(field);
                {
                    ModalAnswer box(QMessageBox::Ok);
                    hand.paste(field, text);
                    boxTitle = box.title();
                    boxText = box.text();
                }
                shown = hand.shown(field) == was ? QStringLiteral("as it was") : hand.shown(field).left(40);
                hand.press(QDialogButtonBox::Ok);
            }));
            QCOMPARE(boxTitle, QStringLiteral("Test information too long"));
            QVERIFY2(boxText.contains(QStringLiteral("at most 15.0 MB")), qPrintable(boxText));
            QCOMPARE(shown, QStringLiteral("as it was"));
            QCOMPARE_FIELDS(testsupport::fieldsOf(lab->testDetails()), testsupport::fieldsOf(before));
            return;
        }
        didarad::model::TestDetails details = before;
        details.applianceDetails.productDescription = QString(qsizetype(size), QLatin1Char('x'));
        lab->setTestDetails(details);

        const QStringList files = recordingsIn(lab.dataFolder());
        const int verdicts = int(lab.verdicts().size());
        {
            ModalAnswer box(QMessageBox::Ok);
            lab.trigger(action == QLatin1String("start") ? "actionTest" : "actionSaveAs");
            if (!refused.isEmpty()) {
                QVERIFY(box.answered());
                QCOMPARE(box.title(), QStringLiteral("Test information too long"));
                QVERIFY2(box.text().contains(QStringLiteral("at most 15.0 MB")), qPrintable(box.text()));
            }
        }
        if (!refused.isEmpty()) {
            QVERIFY(e2e::idle(lab));
            QCOMPARE(recordingsIn(lab.dataFolder()), files);
            return;
        }
        QVERIFY(lab.waitForVerdicts(verdicts + 1));
        const QStringList made = recordingsIn(lab.dataFolder());
        QCOMPARE(made.size(), 1);
        QCOMPARE(embeddedTestDetails(lab.dataFile(made.first())).applianceDetails.productDescription.size(), size);
    }

    // Every character that XML cannot hold, pasted into every text field of the test information
    // with what the operator means around it, stays out: the test information is recorded
    // without them, the recording opens and is tested again, and its certificate prints it.
    void charactersXmlCannotHold()
    {
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QString forbidden;
        // The halves of a pair in the wrong order: each stands alone.
        for (const char16_t c : {0x0, 0x1, 0x8, 0xB, 0xC, 0xE, 0x1B, 0x1F, 0xFFFE, 0xFFFF, 0xDC00, 0xD800})
            forbidden += QChar(c);
        const QList<std::pair<QString, QString>> meant{
            {"reportReferenceEdit", "PR-2024-0117"},
            {"brandEdit", "K\u00fchlwerk"},
            {"modelEdit", "KW 300 A"},
            {"typeEdit", "Fridge-freezer"},
            {"serialNumberEdit", "SN 4711-0815"},
            {"productDescriptionEdit", "Fridge-freezer, 300 l\nfree-standing"},
            {"manufacturerDetailsEdit", "K\u00fchlwerk GmbH\nIndustriestra\u00dfe 7"},
            {"sourceForProductModesEdit", "User manual, section 4.2"},
            {"nameEdit", "Standby"},
            {"configurationDescriptionEdit", "Door closed, display off"},
            {"labNameEdit", "Pr\u00fcflabor Nord"},
            {"labAddressEdit", "Hafenweg 3\n20457 Hamburg"},
            {"labSiteEdit", "Hall B, bench 4"},
            {"testOfficersEdit", "J. Meyer"},
            {"measurementSetupEdit", "Four-wire connection"},
            {"powermeterCalibrationDueDateEdit", "2025-06-30"},
            {"shuntManufacturerComboBox", "None"},
            {"ambientTemperatureEdit", "23.5"},
            {"airspeedEdit", "0.1"},
        };
        QStringList typed;
        QStringList shown;
        QVERIFY(lab.enterTestInformation([&](DialogHand& hand) {
            for (const auto& [field, text] : meant) {
                hand.paste(field, text.left(1) + forbidden + text.mid(1));
                typed << text;
                shown << hand.shown(field);
            }
            hand.press(QDialogButtonBox::Ok);
        }));
        QCOMPARE(shown, typed);
        const didarad::model::TestDetails entered = lab->testDetails();
        QCOMPARE(entered.applianceDetails.manufacturerDetails, QStringLiteral("K\u00fchlwerk GmbH\nIndustriestra\u00dfe 7"));
        QCOMPARE(entered.testParameters.ambientTemperature, 23.5f);

        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        const QString recording = lab.dataFile(e2e::recordingsIn(lab.dataFolder()).value(0));
        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        const QByteArray header = whole.left(whole.indexOf("TVREOH"));
        // No character XML cannot hold reached the writer: none is written, none replaced.
        for (const char byte : header)
            QVERIFY2(uchar(byte) >= 0x20 || byte == '\n', qPrintable(QString::number(uchar(byte))));
        QVERIFY(!header.contains("\xef\xbf"));
        {
            gui::file::RecordFile read(recording);
            didarad::model::TestDetails recorded;
            recorded.deserializeChecked(read.header()->embeddedElement().firstChildElement(recorded.tagName()));
            QCOMPARE_FIELDS(testsupport::fieldsOf(recorded), testsupport::fieldsOf(lab->testDetails()));
        }

        // Opened again and tested, then certified by pdflatex.
        lab->close();
        lab.window = std::make_unique<testsupport::ShownWindow>();
        {
            ModalAnswer choose(testsupport::chooseFile(recording));
            lab.trigger("actionLoad");
            QVERIFY(lab.waitForVerdicts(2));
        }
        QCOMPARE(lab.verdicts().last(), QStringLiteral("Ok"));
        QCOMPARE_FIELDS(testsupport::fieldsOf(lab->testDetails()), testsupport::fieldsOf(entered));
        const QString pdf = lab.dataFile(QStringLiteral("certificate.pdf"));
        testsupport::UrlCatcher desktop;
        {
            ModalAnswer choose(testsupport::chooseFile(pdf));
            lab.trigger("actionGenerateProtocol");
            QVERIFY(choose.wait());
        }
        QTRY_COMPARE_WITH_TIMEOUT(desktop.urls().size(), 1, e2e::comesWithinMs);
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(e2e::comesWithinMs));
        const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
        for (const QString& part : QStringList{"PR-2024-0117", "K\u00fchlwerk", "KW 300 A", "SN 4711-0815", "Pr\u00fcflabor Nord", "Hafenweg 3",
                                    "Industriestra\u00dfe 7", "Four-wire connection", "23.5"})
            QVERIFY2(printed.contains(part), qPrintable(part + QStringLiteral(" not in: ") + printed));
        QCOMPARE(lab.logged(QStringLiteral("characters that XML cannot hold")), 0);
    }
};

QVN_GUITEST_MAIN_AS(TestTestInformation, didarad::applicationInfo())
#include "test_testinformation.moc"
