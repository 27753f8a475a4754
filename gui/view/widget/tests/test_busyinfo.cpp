/*
 * Checks the life of a busy notice and what it blocks while it is up. A Worker stands for the work
 * being waited for: the notice is created with the worker's done() signal and has to disappear
 * after it. Since the notice goes by deferred deletion, the tests deliver the pending deletions
 * themselves before they look at it through a QPointer, which turns null when the object is gone.
 */
#include "gui/uitools/tests/guitestmain.h"
#include "gui/view/widget/src/busyinfo.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using gui::view::BusyInfo;

namespace {

// Through the window system, where modality applies (a click sent to the widget would not be
// stopped).
void click(QPushButton* button)
{
    // The event goes to the native window, so the button's centre has to be mapped to window
    // coordinates. The window needs its handle by then, hence it is shown first.
    QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(button->window(), button->rect().center()));
}

class Worker : public QObject
{
    Q_OBJECT
signals:
    void done();
};

// Objects given to deleteLater() live until their event is delivered; this delivers it at once,
// without running an event loop.
void deferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestBusyInfo : public QObject
{
    Q_OBJECT
private slots:
    void showsUntilTheSignal()
    {
        QWidget window;
        window.show();
        Worker worker;
        QPointer<BusyInfo> notice = new BusyInfo(&window, QStringLiteral("Restoring configuration..."), &worker,
                                                 SIGNAL(done()));
        QVERIFY(notice->isVisible());
        QVERIFY(notice->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(notice->contentsMargins(), QMargins(1, 1, 1, 1));
        auto* label = notice->findChild<QLabel*>();
        QCOMPARE(label->text(), QStringLiteral("Restoring configuration..."));
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        QCOMPARE(notice->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly)->frameShadow(), QFrame::Sunken);
        // Nothing may be scheduled for deletion before the signal comes.
        deferredDeletes();
        QVERIFY(notice);
        emit worker.done();
        deferredDeletes();
        QVERIFY(!notice);
    }

    // A wait that ends without the signal lets its creator delete the notice.
    void creatorMayDeleteItEarly()
    {
        QWidget window;
        Worker worker;
        QPointer<BusyInfo> notice = new BusyInfo(&window, QStringLiteral("busy"), &worker, SIGNAL(done()));
        delete notice;
        QVERIFY(!notice);
        // The signal now finds no receiver, as Qt drops the connections of a deleted object.
        emit worker.done();
        deferredDeletes();
    }

    void signalFromAnotherThread()
    {
        QWidget window;
        Worker worker;
        QThread thread;
        worker.moveToThread(&thread);
        thread.start();
        QPointer<BusyInfo> notice = new BusyInfo(&window, QStringLiteral("busy"), &worker, SIGNAL(done()));
        QMetaObject::invokeMethod(&worker, [&worker] { emit worker.done(); }, Qt::QueuedConnection);
        // The signal is emitted in the worker's thread, so this waits with a running event loop
        // until the notice is gone.
        QTRY_VERIFY(!notice);
        // A QThread must have finished before it is destroyed.
        thread.quit();
        thread.wait();
    }

    // Input to its own window is blocked, input to other windows is not.
    void blocksItsParentWindowOnly()
    {
        QWidget owner;
        auto* ownerButton = new QPushButton(QStringLiteral("owner"), &owner);
        QWidget other;
        auto* otherButton = new QPushButton(QStringLiteral("other"), &other);
        // The windows lie side by side, so neither covers the other's button.
        owner.setGeometry(0, 0, 200, 100);
        other.setGeometry(300, 0, 200, 100);
        owner.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        Worker worker;
        new BusyInfo(&owner, QStringLiteral("busy"), &worker, SIGNAL(done()));
        QSignalSpy ownerClicked(ownerButton, &QPushButton::clicked);
        QSignalSpy otherClicked(otherButton, &QPushButton::clicked);
        click(ownerButton);
        click(otherButton);
        QCOMPARE(ownerClicked.count(), 0);
        QCOMPARE(otherClicked.count(), 1);
        emit worker.done();
        deferredDeletes();
        // The same click counts now, which shows that the notice had stopped the first one.
        click(ownerButton);
        QCOMPARE(ownerClicked.count(), 1);
    }
};

QVN_GUITEST_MAIN(TestBusyInfo)
#include "test_busyinfo.moc"
