// A recording opened in the window is tested again a slice at a time from the event loop. Wherever
// the slices end, the window shows what one loop over the same records into one tree shows:
// every test's state and text, the test's duration among them.
#include "didarad/standards/tests/treetestsupport.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/standbyrecording.h"
#include "gui/common/tests/logcheck.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "didarad/view/src/compositetestmodel.h"
#include "gui/common/src/longwork.h"
#include "gui/common/src/timeconverter.h"
#include "gui/file/src/recordfile.h"
#include "gui/record/src/filevaluesource.h"

#include <QAction>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using testsupport::ModalAnswer;
using testsupport::ShownWindow;

namespace {

constexpr uint records = 4000;

didarad::model::TestParameters parameters()
{
    return testsupport::testParameters(QStringLiteral("warmUp=600000"));
}

// Every row of the model, depth first: "<indent><name> | <state> | <details>".
QStringList shownRows(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(parent); ++column)
            cells << model.index(row, column, parent).data().toString();
        rows << QString(depth * 2, QLatin1Char(' ')) + cells.join(QStringLiteral(" | "));
        rows << shownRows(model, model.index(row, 0, parent), depth + 1);
    }
    return rows;
}

} // namespace

class TestRetest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        testsupport::rememberDevice(QString());
        auto details = QSharedPointer<didarad::model::TestDetails>::create();
        details->testParameters = parameters();
        details->instrumentationDetails.testEquipmentDetails.powermeterIdn = testsupport::fixtureIdn();
        testsupport::DriftingRecording recording;
        recording.measurands = testsupport::treeMeasurands(parameters());
        recording.records = records;
        // A straight line would give the same slope without a record, or with one twice.
        recording.rippleWatts = 0.05f;
        recording.embedded = {details};
        testsupport::writeDriftingRecording(m_recording, recording);

        // One loop over the records into one tree, as a test judges them live.
        gui::file::RecordFile file(m_recording);
        gui::record::FileValueSource source(&file);
        QCOMPARE(source.valueCount(), size_t(records));
        const std::unique_ptr<didarad::standards::ICompositeMeasurementTest> root(didarad::standards::createTests(parameters()));
        for (size_t index = 0; index < records && root->state() != didarad::common::Ok; ++index)
            root->test(source, index);
        didarad::view::CompositeTestModel model(nullptr);
        model.setTest(root.get());
        m_oneLoop = shownRows(model);
        // The whole recording was judged.
        const QString duration = gui::common::durationText(int64_t(records - 1) * 1000, gui::common::DurationFormat::HoursMinutesSeconds);
        QVERIFY2(m_oneLoop.filter(QStringLiteral("Maximum test duration | Ok | %1 (max.").arg(duration)).size() == 1,
                 qPrintable(m_oneLoop.join(QLatin1Char('\n'))));
    }

    void cleanup() { gui::common::LongWork::setSliceBounds({}); }

    // Slices of a record, around the 256 records between two looks at the clock, of one record
    // less than the recording, and of every record.
    void slicesShowWhatOneLoopShows_data()
    {
        QTest::addColumn<int>("sliceRecords"); // 0: as many as 25 ms take
        QTest::newRow("1") << 1;
        QTest::newRow("255") << 255;
        QTest::newRow("256") << 256;
        QTest::newRow("257") << 257;
        QTest::newRow("999") << 999;
        QTest::newRow("all but one") << int(records - 1);
        QTest::newRow("all") << int(records);
        QTest::newRow("as the program slices") << 0;
    }

    void slicesShowWhatOneLoopShows()
    {
        QFETCH(int, sliceRecords);
        if (sliceRecords > 0)
            gui::common::LongWork::setSliceBounds({-1, size_t(sliceRecords)});
        const testsupport::LogLines log;
        ShownWindow window;
        QStringList statusShown;
        connect(window->findChild<QStatusBar*>(QStringLiteral("statusBar")), &QStatusBar::messageChanged, this,
                [&statusShown](const QString& message) { statusShown << message; });
        ModalAnswer choose(testsupport::chooseFile(m_recording));
        window->findChild<QAction*>(QStringLiteral("actionLoad"))->trigger();
        QVERIFY(choose.answered());
        QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Test state=")), 1, 120000);
        const QAbstractItemModel* shown = window->findChild<QTreeView*>(QStringLiteral("treeView"))->model();
        QVERIFY(shown);
        QCOMPARE(shownRows(*shown), m_oneLoop);
        // It went back to the event loop once a slice, and said how far it had come each time.
        const int slices = sliceRecords > 0 ? int((records + uint(sliceRecords) - 1) / uint(sliceRecords)) : 1;
        const QStringList progress = statusShown.filter(QStringLiteral("Testing recorded data..."));
        QVERIFY2(progress.size() >= std::min(slices, 100), qPrintable(progress.join(QLatin1Char('\n'))));
        QCOMPARE(progress.first(), QStringLiteral("Testing recorded data... 0 %"));
    }

private:
    QTemporaryDir m_folder;
    const QString m_recording = m_folder.filePath(QStringLiteral("drifting.tvr"));
    QStringList m_oneLoop;
};

QVN_GUITEST_MAIN_AS(TestRetest, didarad::applicationInfo())
#include "test_retest.moc"
