// tools/run-demo.sh and tools/screenshot.sh as a user runs them, with the programs of this build,
// and a first test with the demo's appliance.
#include "tests/e2e/lab.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "gui/file/src/recordfile.h"

#include <QAbstractItemModel>
#include <QMessageBox>
#include <QTableView>
#include <QTreeView>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The environment of a user's shell: no test folders, HOME as given.
QProcessEnvironment userEnvironment(const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("DIDARAD_BIN_DIR"), QCoreApplication::applicationDirPath());
    return environment;
}

// The README's demo command in `demo`, ended a second after it has connected the simulator, on
// a system of American English.
QProcessEnvironment demoEnvironment(const QString& home, const QString& demo)
{
    QProcessEnvironment environment = userEnvironment(home);
    environment.insert(QStringLiteral("DIDARAD_DEMO_DIR"), demo);
    environment.insert(QStringLiteral("DIDARAD_DEMO_SECONDS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

QString script(const char* name)
{
    return QStringLiteral(QVN_SOURCE_DIR "/tools/%1").arg(QLatin1String(name));
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The script's simulator and window go with it, also when this test is killed.
    testsupport::startTree(process, program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        testsupport::endTree(process);
        return QStringLiteral("timed out: ") + QString::fromLocal8Bit(process.readAll());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("exit code %1: ").arg(process.exitCode()) + QString::fromLocal8Bit(process.readAll());
    return QString();
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The simulator options of the demo's appliance, from the script's line "appliance=(...)".
QStringList demoAppliance()
{
    QFile file(script("run-demo.sh"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression line(QStringLiteral("^appliance=\\((.*)\\)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(file.readAll())).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The state and details of a test of the shown tree, by name.
QString shownRow(const e2e::Lab& lab, const QString& testName)
{
    const QAbstractItemModel* model = lab->findChild<QTreeView*>(QStringLiteral("treeView"))->model();
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, testName, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        return QStringLiteral("<no row>");
    return found.first().siblingAtColumn(1).data().toString() + QLatin1Char(' ') + found.first().siblingAtColumn(2).data().toString();
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    // The README's command: the window connects to the simulator, and the user's home stays as
    // it was. In German on an English system, the program runs in the locale of a German one.
    void demoConnects_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("connected"); // the log's line
        QTest::addColumn<QString>("locale");    // of the system, as the log reports it
        QTest::newRow("English") << QStringList{} << "Connected device:\nTarvoP7, serial no. 062301" << "en_US";
        QTest::newRow("-lang de") << QStringList{"-lang", "de"} << "Connected device:\nTarvoP7, Seriennr. 062301" << "de_DE";
    }

    void demoConnects()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, connected);
        QFETCH(QString, locale);
        QTemporaryDir home;
        QTemporaryDir demo;
        const QString failure = run(script("run-demo.sh"), arguments, demoEnvironment(home.path(), demo.path()), 600000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QFile log(demo.filePath(QStringLiteral("data/QVN Orvalen/Kalmet Duvurid/qvn.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains("[Info] " + connected.toUtf8()), text.constData());
        QVERIFY2(text.contains("system language: " + locale.toUtf8() + '\n'), text.constData());
        QVERIFY(text.contains("started application Kalmet Duvurid 1.08"));
        QCOMPARE(entriesOf(home.path()), QStringList());
    }

    // The demo's settings live on from one start to the next, as the program's own do: only the
    // device to reconnect, the simulator of the new start, is set anew. Between the two starts
    // German and another recordings folder were chosen.
    void settingsKeptAcrossStarts()
    {
        QTemporaryDir home;
        QTemporaryDir demo;
        const QProcessEnvironment environment = demoEnvironment(home.path(), demo.path());
        const QString file = demo.filePath(QStringLiteral("config/QVN Orvalen/Kalmet Duvurid.ini"));
        QString failure = run(script("run-demo.sh"), {}, environment, 600000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        {
            QSettings settings(file, QSettings::IniFormat);
            QCOMPARE(settings.value(QStringLiteral("paths/datadir")).toString(), demo.filePath(QStringLiteral("recordings")));
            settings.setValue(QStringLiteral("settings/lang"), int(QLocale::German));
            settings.setValue(QStringLiteral("paths/datadir"), home.path());
        }
        failure = run(script("run-demo.sh"), {}, environment, 600000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        QFile log(demo.filePath(QStringLiteral("data/QVN Orvalen/Kalmet Duvurid/qvn.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains("[Info] Connected device:\nTarvoP7, Seriennr. 062301"), text.constData());
        QSettings settings(file, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("settings/lang")).toInt(), int(QLocale::German));
        QCOMPARE(settings.value(QStringLiteral("paths/datadir")).toString(), home.path());
        QCOMPARE(entriesOf(home.path()), QStringList());
    }

    // A new user's first test, with the demo's appliance and the test parameters a new window
    // starts with, passes; the table shows the day's date, not one of 1970.
    void firstTestPasses()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator tarvosim is not built");
        const QStringList appliance = demoAppliance();
        QVERIFY2(!appliance.isEmpty(), "no line appliance=(...) in run-demo.sh");
        e2e::Lab lab;
        QVERIFY(lab.open(appliance, e2e::Parameters::ProgramDefaults));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        // The stopped recording leaves its model to a posted call; still pending when the
        // application ends, it would hang the exit.
        QCoreApplication::sendPostedEvents();
        const QString recording = lab.dataFile(e2e::recordingsIn(lab.dataFolder()).value(0));
        // The table takes new rows a few times a second.
        QTRY_COMPARE(lab.shownRows(), int(gui::file::RecordFile(recording).numRows()));
        const QAbstractItemModel* table = lab->findChild<QTableView*>(QStringLiteral("tableValueView"))->model();
        const QString shown = table->headerData(0, Qt::Vertical).toString();
        QDateTime first = QDateTime::fromString(shown.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        first.setTimeSpec(Qt::UTC);
        // The instrument's clock runs 600 times faster from the connection on.
        const qint64 day = 24 * 3600;
        QVERIFY2(first.isValid() && qAbs(first.secsTo(QDateTime::currentDateTimeUtc())) < day, qPrintable(shown));
    }

    // The README's appliance above the limit: "Power limits" warns, which ends no test, until the
    // maximum duration has passed and "Maximum test duration" fails the test.
    void overLimitFailsAtTheMaximumDuration()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator tarvosim is not built");
        e2e::Lab lab;
        QVERIFY(lab.open(demoAppliance() + QStringList{"--scenario", "over-limit"}));
        {
            // The report of a failed test comes after the stop.
            testsupport::ModalAnswer report(QMessageBox::Ok);
            QCOMPARE(lab.runTest(), QStringLiteral("Failed!"));
            QVERIFY(report.wait());
            QCOMPARE(report.title(), QStringLiteral("Test failed"));
        }
        QCOMPARE(shownRow(lab, QStringLiteral("Power limits")), QStringLiteral("Warning average power 2.30 W > 0.5 W"));
        QCOMPARE(shownRow(lab, QStringLiteral("Maximum test duration")),
                 QStringLiteral("Failed! 00:40:01.000 (exceeded max 00:40:00.000)"));
    }

    // The picture of the connected window is the window, not an empty screen.
    void screenshot()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            QSKIP("xvfb-run or ImageMagick's import is not installed");
        QTemporaryDir home;
        QTemporaryDir pictures;
        QProcessEnvironment environment = userEnvironment(home.path());
        environment.insert(QStringLiteral("DIDARAD_SCREENSHOT_DIR"), pictures.path());
        const QString failure = run(script("screenshot.sh"), {QStringLiteral("mainwindow")}, environment, 600000);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        const QImage picture(pictures.filePath(QStringLiteral("mainwindow.png")));
        QCOMPARE(picture.size(), QSize(1000, 750));
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
                colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() > 50, qPrintable(QString::number(colours.size())));
        // The connection label's green gradient, top left.
        const QColor label = picture.pixelColor(100, 40);
        QVERIFY2(label.green() > label.red() && label.green() > label.blue(), qPrintable(label.name()));
        QCOMPARE(entriesOf(home.path()), QStringList());
    }
};

QVN_GUITEST_MAIN_AS(TestDemo, didarad::applicationInfo())
#include "test_demo.moc"
