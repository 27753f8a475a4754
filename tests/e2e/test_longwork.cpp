// Long work of the window, a slice at a time from the event loop, and what the window shows
// meanwhile: a recording opened is tested again (its progress from the first slice, never the
// verdict of another recording), a big recording exported (the window repaints, its progress
// shows), a certificate asked for during a retest (it follows the verdict). In the lab of lab.h;
// slices of 1000 records, so that the work spans many of them.
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/logcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/common/src/longwork.h"
#include "gui/exporter/src/exporter.h"
#include "gui/file/src/recordfile.h"
#include "gui/record/src/filevaluesource.h"
#include "gui/record/src/recordfiletools.h"

#include <QBuffer>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using e2e::comesWithinMs;
using e2e::Lab;
using e2e::recordingsIn;
using e2e::testWithinMs;
using testsupport::chooseFile;
using testsupport::ModalAnswer;

namespace {

constexpr size_t sliceRecords = 1000;

// Slices of sliceRecords records while it exists.
struct Slices
{
    Slices() { gui::common::LongWork::setSliceBounds({-1, sliceRecords}); }
    ~Slices() { gui::common::LongWork::setSliceBounds({}); }
};

// Each progress dialog as it shows: "<title>: <label>".
class ProgressWatch : public QObject
{
public:
    ProgressWatch() { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (const auto* progress = qobject_cast<QProgressDialog*>(watched))
                shown << QStringLiteral("%1: %2").arg(progress->windowTitle(), progress->labelText());
        return false;
    }

    QStringList shown;
};

// Every message of the window's status bar from now on; "" when it is cleared.
class StatusWatch
{
public:
    explicit StatusWatch(const Lab& lab)
    {
        QObject::connect(lab->findChild<QStatusBar*>(QStringLiteral("statusBar")), &QStatusBar::messageChanged, &m_context,
                         [this](const QString& message) { messages << message; });
    }

    QStringList messages;

private:
    QObject m_context;
};

QString statusText(const Lab& lab)
{
    return lab->findChild<QStatusBar*>(QStringLiteral("statusBar"))->currentMessage();
}

// The CSV text of every record of the recording, written in one piece.
QByteArray exportedWhole(const QString& recording)
{
    gui::file::RecordFile file(recording);
    gui::record::FileValueSource source(&file);
    gui::exporter::Exporter exporter(&source, nullptr);
    exporter.setIterator(new gui::exporter::ValueIndexIterator(
        new gui::exporter::IndexRange(0, uint32_t(source.valueCount() - 1))));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    exporter.exportValues(&buffer);
    return buffer.data();
}

// Opens a recording of 60 slices, "big.tvr", through File > Open; its retest begins.
QString openBigRecording(Lab& lab)
{
    const QString path = lab.dataFile(QStringLiteral("big.tvr"));
    e2e::writeDriftingRecording(path, 60 * sliceRecords);
    ModalAnswer choose(chooseFile(path));
    lab.trigger("actionLoad");
    return choose.answered() ? path : QString();
}

} // namespace

class TestLongWork : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // File > Open after a recording that passed: the status bar no longer shows "Test passed"
    // from the moment the other recording is opened, says from the first slice that it is being
    // tested and how far, and ends with that recording's own verdict, or with why it cannot be
    // tested.
    void openAfterAPassedRecording_data()
    {
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("progress"); // the progress dialog that shows, if any; "*" either way
        QTest::newRow("the one that passed") << "passed" << "Test passed" << "*";
        QTest::newRow("one that cannot be tested") << "custom limit" << "Not tested: illegal power limit selected" << "";
        QTest::newRow("a big one") << "big" << "Test failed" << "Testing the recording: Testing recorded data...";
    }

    void openAfterAPassedRecording()
    {
        QFETCH(QString, opened);
        QFETCH(QString, verdict);
        QFETCH(QString, progress);
        const Slices slices;
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        QCOMPARE(lab.runTest(), QStringLiteral("Ok"));
        QCOMPARE(statusText(lab), QStringLiteral("Test passed"));
        const QString passed = lab.dataFile(recordingsIn(lab.dataFolder()).value(0));
        QString path = passed;
        if (opened == QLatin1String("custom limit")) {
            path = lab.dataFile(QStringLiteral("custom.tvr"));
            didarad::model::TestDetails details = e2e::embeddedTestDetails(passed);
            details.testParameters.regulationLimit = didarad::common::CustomLimit;
            gui::record::RecordFileTools::copyFile(passed, path,
                                                   {QSharedPointer<didarad::model::TestDetails>::create(details)});
        } else if (opened == QLatin1String("big")) {
            path = lab.dataFile(QStringLiteral("big.tvr"));
            e2e::writeDriftingRecording(path, 30 * sliceRecords);
        }
        const int verdicts = int(lab.verdicts().size());
        const StatusWatch status(lab);
        const ProgressWatch progressShown;
        {
            ModalAnswer choose(chooseFile(path));
            ModalAnswer untestable(QMessageBox::Ok);
            lab.trigger("actionLoad");
            QVERIFY(choose.answered());
            if (opened == QLatin1String("custom limit")) {
                QVERIFY(untestable.answered());
                QCOMPARE(untestable.title(), QStringLiteral("Recording cannot be tested"));
            } else {
                QVERIFY(lab.waitForVerdicts(verdicts + 1));
            }
        }
        QCOMPARE(statusText(lab), verdict);
        // Nothing but its own: cleared as it opens, then how far its test has come, then its verdict.
        QVERIFY2(!status.messages.isEmpty() && status.messages.first().isEmpty(), qPrintable(status.messages.join(QLatin1Char('|'))));
        const QStringList between = status.messages.mid(1, status.messages.size() - 2);
        if (opened == QLatin1String("custom limit")) {
            QCOMPARE(between, QStringList());
        } else {
            QVERIFY2(!between.isEmpty() && between.first() == QLatin1String("Testing recorded data... 0 %"),
                     qPrintable(status.messages.join(QLatin1Char('|'))));
            for (const QString& message : between)
                QVERIFY2(message.startsWith(QLatin1String("Testing recorded data... ")), qPrintable(message));
            if (opened == QLatin1String("big"))
                QCOMPARE(between.size(), 30);
        }
        if (progress != QLatin1String("*"))
            QCOMPARE(progressShown.shown, progress.isEmpty() ? QStringList() : QStringList{progress});
        // A recording that cannot be tested says why in the log too.
        if (opened == QLatin1String("custom limit"))
            QCOMPARE(lab.logged(QStringLiteral("illegal power limit selected")), 1);
    }

    // The export of a big recording is written a slice at a time: the window repaints meanwhile
    // and shows how far it has come; the file holds what an export in one piece writes, and the
    // log says when it is written.
    void exportOfABigRecording()
    {
        const Slices slices;
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        const QString path = openBigRecording(lab);
        QVERIFY(!path.isEmpty());
        QVERIFY(lab.waitForVerdicts(1));
        const QString csv = lab.dataFile(QStringLiteral("big.csv"));
        // Repaints asked for every 10 ms, and those that come.
        int paints = 0;
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, &*lab, [&lab] { lab->update(); });
        struct Paints : QObject
        {
            int* count;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &paints;
        lab->installEventFilter(&counter);
        const ProgressWatch progressShown;
        QList<int> shares;
        ModalAnswer choose(chooseFile(csv));
        repaint.start(10);
        lab.trigger("actionExport");
        QVERIFY(choose.answered());
        // The slot has returned; the export goes on from the event loop.
        QCOMPARE(lab.logged(QStringLiteral("is written")), 0);
        auto* dialog = lab->findChild<QProgressDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QObject::connect(dialog, &QProgressDialog::canceled, &*lab, [] { QFAIL("cancelled"); });
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &*lab, [&shares, dialog = QPointer<QProgressDialog>(dialog)] {
            if (dialog && (shares.isEmpty() || shares.last() != dialog->value()))
                shares << dialog->value();
        });
        look.start(0);
        QTRY_COMPARE_WITH_TIMEOUT(lab.logged(QStringLiteral("] [Info] the export to '%1' is written: %2 records")
                                                 .arg(csv)
                                                 .arg(60 * sliceRecords)),
                                  1, testWithinMs);
        repaint.stop();
        look.stop();
        QVERIFY2(paints > 0, "the window did not repaint during the export");
        QCOMPARE(progressShown.shown, QStringList{QStringLiteral("Exporting the values: Exporting recorded data...")});
        QVERIFY2(shares.size() > 1, qPrintable(QStringLiteral("%1 shares shown").arg(shares.size())));
        QTRY_VERIFY(!lab->findChild<QProgressDialog*>());
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == exportedWhole(path));
    }

    // Create certificate during a long retest waits for it, the window taking input and its
    // progress shown meanwhile, then goes on with the verdict.
    void certificateDuringARetest()
    {
        const Slices slices;
        Lab lab;
        QVERIFY(lab.open({"--power", "0.3"}));
        const QString path = openBigRecording(lab);
        QVERIFY(!path.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(lab->retestUnderWay(), comesWithinMs);
        didarad::model::TestDetails details = lab->testDetails();
        details.testParameters.ambientTemperature = 23.5f;
        details.testParameters.airspeed = 0.2f;
        lab->setTestDetails(details);
        int turns = 0;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, &*lab, [&turns] { ++turns; });
        turn.start(0);
        qsizetype verdictsBefore = -1;
        ModalAnswer protocol([&](QWidget* dialog) {
            verdictsBefore = lab.verdicts().size();
            static_cast<QDialog*>(dialog)->reject();
        });
        lab.trigger("actionGenerateProtocol");
        // It waits from the event loop, not in one piece inside the slot.
        QVERIFY(lab->retestUnderWay());
        const auto* dialog = lab->findChild<QProgressDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->labelText(), QStringLiteral("Testing recorded data...\nThe certificate follows once every record is tested."));
        QVERIFY(protocol.wait(testWithinMs));
        QCOMPARE(protocol.title(), QStringLiteral("Select/input file to save protocol to"));
        QCOMPARE(verdictsBefore, 1);
        QVERIFY2(turns > 10, qPrintable(QStringLiteral("%1 turns of the event loop during the retest").arg(turns)));
        QCOMPARE(lab.logged(QStringLiteral("the certificate follows the retest of '%1'").arg(path)), 1);
    }
};

QVN_GUITEST_MAIN_AS(TestLongWork, didarad::applicationInfo())
#include "test_longwork.moc"
