#include "gui/common/tests/logcheck.h"
#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/testdoor.h"
#include "gui/view/widget/src/workprogress.h"

#include "gui/common/src/longwork.h"

#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

using gui::common::LongWork;
using gui::view::WorkProgress;

namespace {

// A record at a time: one slice a record.
class Counting : public LongWork
{
public:
    explicit Counting(size_t records) : LongWork(QStringLiteral("the counting"), records) {}

protected:
    // Reports the whole slice as done, so the work advances by exactly what it is asked for and
    // cannot stall.
    size_t advance(size_t, size_t count) override { return count; }
};

// An object given to deleteLater() goes when its DeferredDelete event is delivered. Sending these
// events here makes the deletion happen before the next check, without a return to the event loop.
void deferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestWorkProgress : public QObject
{
    Q_OBJECT
private slots:
    // The bounds are static and hold for any work in the process, so cleanup() puts the defaults
    // back after each test.
    void init() { LongWork::setSliceBounds({-1, 1}); }
    void cleanup() { LongWork::setSliceBounds({}); }

    // Over its window, titled, not modal: the window stays in use; it follows the work and goes
    // when the work ends, however it ends.
    void followsTheWork_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("finished") << "finished";
        QTest::newRow("given up") << "given up";
        QTest::newRow("work deleted") << "deleted";
    }

    void followsTheWork()
    {
        QFETCH(QString, end);
        QWidget window;
        window.show();
        testsupport::TestDoor door;
        // On the heap, because one row deletes the work while its progress window is still
        // showing; the other rows delete it at the end.
        auto* work = new Counting(4);
        work->start();
        QPointer<WorkProgress> progress = WorkProgress::show(*work, QStringLiteral("Exporting the values"),
                                                             QStringLiteral("Exporting recorded data..."), door, &window);
        QVERIFY(progress);
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->parentWidget(), &window);
        QCOMPARE(progress->windowModality(), Qt::NonModal);
        QCOMPARE(progress->windowTitle(), QStringLiteral("Exporting the values"));
        QCOMPARE(progress->labelText(), QStringLiteral("Exporting recorded data..."));
        // The window comes up after start() has already done one record, so the list begins with
        // its present value, 1 of 4 or 25.
        QList<int> shown{progress->value()};
        connect(progress->findChild<QProgressBar*>(), &QProgressBar::valueChanged, this, [&shown](int value) { shown << value; });
        if (end == QLatin1String("finished"))
            QTRY_VERIFY(!work->running());
        else if (end == QLatin1String("given up"))
            work->giveUp(QStringLiteral("File > New"));
        else
            delete work;
        deferredDeletes();
        QVERIFY(!progress);
        // Records two and three add 50 and 75. The fourth ends the work and with it the window, so
        // 100 does not appear. Given up or deleted work stays at 25.
        const QList<int> expected = end == QLatin1String("finished") ? QList<int>{25, 50, 75} : QList<int>{25};
        QCOMPARE(shown, expected);
        if (end != QLatin1String("deleted"))
            delete work;
    }

    // Cancel gives the work up, and the log says who did.
    void cancelGivesUp()
    {
        const testsupport::LogLines log;
        QWidget window;
        window.show();
        testsupport::TestDoor door;
        Counting work(4);
        work.start();
        QPointer<WorkProgress> progress = WorkProgress::show(work, QStringLiteral("t"), QStringLiteral("l"), door, &window);
        QVERIFY(progress);
        progress->findChild<QPushButton*>()->click();
        QVERIFY(!work.running());
        // start() did the first record and no event loop ran before the click, hence 1 of 4.
        QCOMPARE(log.count(QStringLiteral("the counting was given up after 1 of 4 records: cancelled by the operator")), 1);
        deferredDeletes();
        QVERIFY(!progress);
    }

    // Nothing shows once the work has ended, nor once nobody is there to see it.
    void notShown_data()
    {
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("shut");
        QTest::newRow("work ended") << true << false;
        QTest::newRow("door shut") << false << true;
    }

    void notShown()
    {
        QFETCH(bool, ended);
        QFETCH(bool, shut);
        QWidget window;
        window.show();
        testsupport::TestDoor door;
        door.shut = shut;
        // A single record is done within start(), so the work has ended before the window is asked
        // for; four records leave it running.
        Counting work(ended ? 1 : 4);
        work.start();
        QCOMPARE(work.running(), !ended);
        QVERIFY(!WorkProgress::show(work, QStringLiteral("Testing the recording"), QStringLiteral("l"), door, &window));
        // A shut door notes the window it refused, with its class and title. For ended work the
        // list stays empty.
        QCOMPARE(door.refused, shut ? QStringList{QStringLiteral("gui::view::WorkProgress 'Testing the recording': ")}
                                    : QStringList());
        // A null return does not prove that nothing came up, so the visible top-level windows are
        // looked through as well.
        for (QWidget* shown : QApplication::topLevelWidgets())
            QVERIFY2(shown == &window || !shown->isVisible(), shown->metaObject()->className());
    }
};

QVN_GUITEST_MAIN(TestWorkProgress)
#include "test_workprogress.moc"
