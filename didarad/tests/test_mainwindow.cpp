// The main window without an instrument: identity, defaults, form and actions.
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/urlcatcher.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/view/src/tarvosearchdialog.h"
#include "gui/view/widget/src/listvalueview.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTcpServer>
#include <QTreeView>
#include <QtTest>

using testsupport::ModalAnswer;
using testsupport::ShownWindow;
using testsupport::UrlCatcher;

namespace {

quint16 closedTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// A label that is not in the form gives "<missing>" rather than an empty string. Otherwise the row
// of testLabels() that expects "" would also pass with the label gone.
QString labelText(const didarad::MainWindow& window, const QString& name)
{
    const auto* label = window.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

// Each test opens a window of its own, so what one test changes in a window cannot reach the next.
// Only the settings outlive a window, and init() resets the ones that matter here.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and before each data row. It clears the device
    // that actions() remembers, which would otherwise still be there for the windows opened later.
    void init()
    {
        testsupport::rememberDevice(QString());
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), false);
    }

    void buildInformation()
    {
        // The text and the two numbers are compared separately and must be changed together: the
        // minor number 8 appears as "08" in the text, giving "1.08". The window title in
        // freshWindow() carries the same text.
        QCOMPARE(QString::fromLatin1(didarad::BuildInfo::version), QStringLiteral("1.08"));
        QCOMPARE(didarad::BuildInfo::versionMajor, 1);
        QCOMPARE(didarad::BuildInfo::versionMinor, 8);
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Kalmet Duvurid"));
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("QVN Orvalen"));
        // fromString() returns an invalid date and time unless the whole text fits the format, so
        // this checks the layout of the build time without fixing its value.
        QVERIFY(QDateTime::fromString(QString::fromLatin1(didarad::BuildInfo::buildTime), QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                    .isValid());
    }

    void freshWindow()
    {
        const QDate before = QDate::currentDate();
        ShownWindow window;
        QVERIFY(window.formLoaded);
        QCOMPARE(window->windowTitle(), QStringLiteral("Kalmet Duvurid 1.08"));
        QCOMPARE(window->size(), QSize(1000, 750));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->pos(), QPoint(0, 0));

        const didarad::model::TestDetails& details = window->testDetails();
        // Today, also where midnight passed while the window opened.
        QVERIFY(details.date >= before && details.date <= QDate::currentDate());
        // 900000 ms are 15 minutes; the 10800000 ms below are 3 hours.
        QCOMPARE(details.testParameters.warmUpDurationInMs, int64_t(900000));
        QCOMPARE(details.testParameters.maximumMeasurementDurationInMs, int64_t(10800000));
        QCOMPARE(details.testParameters.powerSupplyDetails.region(), int(didarad::model::Europe));
        QCOMPARE(details.testParameters.powerSupplyDetails.ratedVoltage(), 230.0f);
        QCOMPARE(details.testParameters.powerSupplyDetails.ratedFrequency(), 50.0f);
        QCOMPARE(details.instrumentationDetails.testEquipmentDetails.applicationInfo.appName(), QStringLiteral("Kalmet Duvurid"));
        QVERIFY(!details.instrumentationDetails.testEquipmentDetails.powermeterIdn.isValid());

        QVERIFY(window->findChild<gui::view::ListValueView*>(QStringLiteral("listValueView")));
        // Nothing remembered: the label offers a search.
        QVERIFY(labelText(*window, QStringLiteral("deviceConnectionLabel")).contains(QStringLiteral("tarvo://search")));
        QVERIFY(!window->isConnected());
    }

    // The texts of a window to which no test details were given. The plain literals fit the
    // QString columns because Qt Test stores a const char* in a data row as a QString.
    void testLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("device under test") << "deviceUnderTestLabel" << "";
        QTest::newRow("standard") << "measuringStandardLabel" << "IEC 62301:2011";
        QTest::newRow("method") << "measuringMethodLabel" << "sampling";
        QTest::newRow("limit") << "powerLimitLabel" << "EuP 2013";
        QTest::newRow("product mode") << "productModeLabel" << "non-cyclic mode";
    }

    void testLabels()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        ShownWindow window;
        QCOMPARE(labelText(*window, label), text);
    }

    // Works on a copy of the window's details and hands it back through setTestDetails(). Each of
    // the four enum values set here differs from the default that testLabels() expects, so a label
    // that is not refreshed fails.
    void labelsFollowTestDetails()
    {
        ShownWindow window;
        didarad::model::TestDetails details = window->testDetails();
        // QLabel::text() returns the string as it was set, so the angle brackets must arrive
        // unchanged: an escaped or stripped "<b>" would fail the comparison below.
        details.applianceDetails.model = QStringLiteral("WM 7<b>");
        details.testParameters.measurementStandard = didarad::common::En50564_2011;
        details.testParameters.measurementMethod = didarad::common::DirectMeterReadingMethod;
        details.testParameters.regulationLimit = didarad::common::EuP2010WithDisplay;
        details.testParameters.productMode = didarad::common::LimitedDurationMode;
        window->setTestDetails(details);
        QCOMPARE(labelText(*window, QStringLiteral("deviceUnderTestLabel")), QStringLiteral("WM 7<b>"));
        QCOMPARE(labelText(*window, QStringLiteral("measuringStandardLabel")), QStringLiteral("EN 50564:2011"));
        QCOMPARE(labelText(*window, QStringLiteral("measuringMethodLabel")), QStringLiteral("direct meter reading"));
        QCOMPARE(labelText(*window, QStringLiteral("powerLimitLabel")), QStringLiteral("EuP 2010 with display"));
        QCOMPARE(labelText(*window, QStringLiteral("productModeLabel")), QStringLiteral("mode of limited duration"));
    }

    // What each action of the form does in a window without instrument or data. "box:T": a
    // modal window titled T; "search dialog": the device search opens; "closes": the window
    // closes; "opens the manual": the desktop gets the manual; "nothing": no window at all.
    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("effect");
        const char* const rows[][2] = {
            {"actionNew", "nothing"},
            {"actionLoad", "box:Select file to load"},
            {"actionSave", "box:Select/input file to save to"},
            {"actionSaveAs", "box:Select/input file to save to"},
            {"actionExport", "box:Nothing to export"},
            {"actionQuit", "closes"},
            {"actionReconnect", "box:Device connection error"},
            {"actionDisconnect", "nothing"},
            {"actionSearchDevices", "box:No instrument found"},
            {"actionConfigure", "box:Device connection required"},
            {"actionEnterTestInformation", "box:Test information"},
            {"actionTest", "box:Device connection required"},
            {"actionGenerateProtocol", "box:No completed test"},
            {"actionShowLog", "box:Log messages"},
            {"actionPreferences", "box:Preferences"},
            {"actionManual", "opens the manual"},
            {"actionAbout", "box:About"},
        };
        // The action's name is also the row's name, so one action can be run alone from the
        // command line, as in "actions:actionQuit".
        for (const auto& row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
    }

    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QString, effect);
        // Remembered but not there: the start-up reconnection fails silently, the action aloud.
        testsupport::rememberDevice(
            QStringLiteral("<connectionParametersTCP hostAddress=\"127.0.0.1\" port=\"%1\"/>").arg(closedTcpPort()));
        // The search looks at no port of the machine, also when the test is run by hand.
        const QByteArray ports = qgetenv("QVN_SERIAL_PORTS");
        // A failed check returns from the function at once, so the variable is put back by a guard
        // and not by a last statement. The guard refers to ports, which must therefore be declared
        // before it.
        const auto restore = qScopeGuard([&] { qputenv("QVN_SERIAL_PORTS", ports); });
        qputenv("QVN_SERIAL_PORTS", QByteArray());
        ShownWindow window;
        // Gives the start-up reconnection time to fail before the answerer below exists, so that
        // only what the action opens is counted.
        QTest::qWait(200);

        // Closed without a choice, whatever its buttons.
        ModalAnswer box([](QWidget* modal) { qobject_cast<QDialog*>(modal)->done(0); });
        // In place before the action is triggered, so that a URL opened straight from the action
        // is caught too.
        UrlCatcher desktop;
        window->findChild<QAction*>(action)->trigger();
        if (effect.startsWith(QLatin1String("box:"))) {
            QVERIFY(box.wait());
            // Skips the four characters of "box:", so "box:About" expects the title "About".
            QCOMPARE(box.title(), effect.mid(4));
        } else {
            // A window that should not appear can only be waited for: the event loop runs for 50
            // ms, and the title of an unexpected one goes into the failure message.
            QTest::qWait(50);
            QVERIFY2(!box.answered(), qPrintable(box.title()));
        }
        // Null where no search dialog was created, hence the test of the pointer before
        // isVisible(). It is looked up after the box was answered, because the dialog must outlast
        // that box.
        auto* search = window->findChild<didarad::view::TarvoSearchDialog*>();
        // With no port to search the search ends at once; its dialog stays for the operator to close.
        QCOMPARE(search && search->isVisible(), action == QLatin1String("actionSearchDevices"));
        const QUrl manual = QUrl::fromLocalFile(testsupport::app()->pathInApplicationDir(QStringLiteral("help/Kalmet_Didarad_manual.pdf")));
        if (effect == QLatin1String("opens the manual"))
            QTRY_COMPARE_WITH_TIMEOUT(desktop.urls(), QList<QUrl>{manual}, 60000);
        else
            QCOMPARE(desktop.urls(), QList<QUrl>{});
        // Only the row of actionQuit expects "closes"; after every other action the window must
        // still be visible.
        QCOMPARE(window->isVisible(), effect != QLatin1String("closes"));
        QVERIFY(!window->isConnected());
    }

    // The loader says what is wrong once; the window runs on, empty, and can be closed.
    void missingForm()
    {
        // Must exist before the window: the warning comes up while the window is being built, and
        // answered() is checked below without waiting.
        ModalAnswer warning(QMessageBox::Ok);
        ShownWindow window(QStringLiteral("dialogs/nosuchform.ui"));
        QVERIFY(!window.formLoaded);
        QVERIFY(warning.answered());
        QCOMPARE(warning.title(), QStringLiteral("Internal error"));
        QVERIFY(warning.text().contains(QStringLiteral("nosuchform.ui")));
        QVERIFY(window->findChildren<QWidget*>().isEmpty());
        // Lets the event loop run, so that work the window put off until after its start also
        // meets the missing form.
        QTest::qWait(200);
        QVERIFY(window->isVisible());
        QVERIFY(window->close());
    }

    void showPdfOpensTheFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/tmp/certificate.pdf";
        QTest::newRow("blanks") << "/tmp/a folder/test certificate.pdf";
        // In a URL a bare "#" starts the fragment and "%" starts an escape. The path comes back
        // whole from toLocalFile() only if it was turned into a URL as a local file and not parsed
        // as URL text.
        QTest::newRow("hash and percent") << "/tmp/#1 100%.pdf";
    }

    void showPdfOpensTheFile()
    {
        QFETCH(QString, path);
        ShownWindow window;
        UrlCatcher catcher;
        // The slot is called by name through the meta-object, so renaming it or changing its
        // parameter breaks this test when it runs, not when it is compiled.
        QMetaObject::invokeMethod(window.window.get(), "showPdf", Q_ARG(QString, path));
        QTRY_COMPARE_WITH_TIMEOUT(catcher.urls().size(), 1, 60000);
        QCOMPARE(catcher.urls().first().toLocalFile(), path);
    }

    // Without a program for PDF files the operator is told which file to open: the desktop's
    // opener is missing, or it ends with an error of its own.
    void noPdfViewer_data()
    {
        QTest::addColumn<QString>("what");
        // The enum travels through the table as an int, and noPdfViewer() casts it back.
        QTest::addColumn<int>("opener");
        QTest::newRow("certificate, opener fails") << "certificate" << int(UrlCatcher::Fails);
        QTest::newRow("certificate, no opener") << "certificate" << int(UrlCatcher::Missing);
        QTest::newRow("manual, opener fails") << "manual" << int(UrlCatcher::Fails);
        QTest::newRow("manual, no opener") << "manual" << int(UrlCatcher::Missing);
    }

    void noPdfViewer()
    {
        QFETCH(QString, what);
        QFETCH(int, opener);
        ShownWindow window;
        UrlCatcher desktop(static_cast<UrlCatcher::Opener>(opener));
        // Set up before the action or slot runs, as the box may open during that call.
        ModalAnswer box(QMessageBox::Ok);
        // The certificate's path, with a blank in it; the manual's rows replace it by the file
        // that actionManual opens. The message must name the path as it is, not as an encoded URL.
        QString path = QStringLiteral("/tmp/a folder/certificate.pdf");
        if (what == QLatin1String("manual")) {
            path = testsupport::app()->pathInApplicationDir(QStringLiteral("help/Kalmet_Didarad_manual.pdf"));
            window->findChild<QAction*>(QStringLiteral("actionManual"))->trigger();
        } else {
            QMetaObject::invokeMethod(window.window.get(), "showPdf", Q_ARG(QString, path));
        }
        QVERIFY(box.wait(60000));
        QCOMPARE(box.title(), QStringLiteral("No PDF viewer"));
        QCOMPARE(box.text(), QStringLiteral("No program could open '%1'.\nPlease open the file with a PDF viewer.").arg(path));
    }

    // The table follows new rows while it is scrolled to its end, and stays where the operator
    // scrolled to otherwise.
    void autoScroll()
    {
        ShownWindow window;
        auto* table = window->findChild<QTableView*>(QStringLiteral("tableValueView"));
        QStandardItemModel model(0, 1);
        table->setModel(&model);
        QScrollBar* bar = table->verticalScrollBar();
        // A connection by SIGNAL and SLOT strings is resolved only at run time. connect() reports
        // a name or signature that does not match through its result, hence the check.
        QVERIFY(connect(bar, SIGNAL(valueChanged(int)), window.window.get(), SLOT(changeAutoScroll(int))));
        const auto addRows = [&model](int count) {
            for (int i = 0; i < count; ++i)
                model.appendRow(new QStandardItem(QString::number(model.rowCount())));
        };
        // Enough rows to overflow the table, so that the scroll bar has a range and its end
        // differs from its start.
        addRows(100);
        table->scrollToBottom();
        QTRY_COMPARE(bar->value(), bar->maximum());
        addRows(20);
        // Without rows out of sight the value and the maximum are both 0 and would compare equal,
        // so the range is checked as well.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());

        bar->setValue(bar->maximum() / 2);
        // Read back from the bar and not calculated again, because the maximum grows with the rows
        // added next while the position must not move.
        const int kept = bar->value();
        addRows(20);
        QTest::qWait(50);
        QCOMPARE(bar->value(), kept);

        bar->setValue(bar->maximum());
        // Reads maximum() anew, so the end is reached even if the range grew during the first
        // call. Otherwise it does nothing, as a scroll bar emits no valueChanged for an unchanged
        // value.
        bar->setValue(bar->maximum());
        addRows(20);
        QTRY_COMPARE(bar->value(), bar->maximum());
        // The model is declared after the window and so is destroyed before it; the table lets go
        // of it first.
        table->setModel(nullptr);
    }

    void autoScrollNeedsTheTable()
    {
        ShownWindow window;
        delete window->findChild<QTableView*>(QStringLiteral("tableValueView"));
        // The direct connection runs the slot inside the lambda, so that its error arises while
        // errorOf() is watching and not later in the event loop.
        QCOMPARE(testsupport::errorOf([&] {
                     QMetaObject::invokeMethod(window.window.get(), "changeAutoScroll", Qt::DirectConnection, Q_ARG(int, 0));
                 }),
                 QStringLiteral("tablevalueview does not exist"));
    }

    // Measuring the tree is done for a burst of updates once, not once per update.
    void treeColumnsFittedOncePerBurst()
    {
        ShownWindow window;
        auto* tree = window->findChild<QTreeView*>(QStringLiteral("treeView"));
        QStandardItemModel model(1, 3);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("Supply voltage")));
        tree->setModel(&model);
        QSignalSpy resized(tree->header(), &QHeaderView::sectionResized);
        // The first argument of sectionResized is the logical index of the section, so this counts
        // the resizes of column 0 and leaves out the other two.
        const auto firstColumnFits = [&resized] {
            int fits = 0;
            for (const QList<QVariant>& resize : resized)
                fits += resize.first().toInt() == 0 ? 1 : 0;
            return fits;
        };
        // The header signals only a width that really changes. 80 characters need far more room
        // than "Supply voltage", so fitting the column must show up in the spy.
        model.item(0, 0)->setText(QString(80, QLatin1Char('x')));
        for (int i = 0; i < 1000; ++i)
            QMetaObject::invokeMethod(window.window.get(), "resizeTestTreeColumns");
        // All 1000 requests came without a return to the event loop, and none of them may have
        // resized the column yet: the fitting is put off until the loop runs.
        QCOMPARE(firstColumnFits(), 0);
        QTRY_COMPARE(firstColumnFits(), 1);
        // Time for a late second fitting to show itself; the count must stay at 1.
        QTest::qWait(300);
        QCOMPARE(firstColumnFits(), 1);
        // Measured against 70 characters and not the 80 in the cell, which leaves some tolerance
        // but is still far wider than the text the column held at first.
        QVERIFY(tree->columnWidth(0) > tree->fontMetrics().horizontalAdvance(QString(70, QLatin1Char('x'))));
        tree->setModel(nullptr);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end, after the definition it refers to.
QVN_GUITEST_MAIN_AS(TestMainWindow, didarad::applicationInfo())
#include "test_mainwindow.moc"
