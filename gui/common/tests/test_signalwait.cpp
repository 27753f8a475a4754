#include "gui/common/src/signalwait.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>

using gui::common::SignalWait;

namespace {

class Worker : public QObject
{
    Q_OBJECT
signals:
    void done();
    void failed(QString reason);
};

// "-": never; "now": before wait() is called; a number: that many ms after wait() started.
void schedule(const QString& when, const std::function<void()>& action)
{
    if (when == QLatin1String("now"))
        action();
    else if (when != QLatin1String("-"))
        QTimer::singleShot(when.toInt(), action);
}

} // namespace

class TestSignalWait : public QObject
{
    Q_OBJECT
private slots:
    void outcome_data()
    {
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("failed");
        QTest::addColumn<QString>("destroyed");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");
        // done       failed     destroyed  limit 300 ms
        QTest::newRow("signal") << "20" << "-" << "-" << int(SignalWait::Signalled) << "";
        QTest::newRow("signal before the wait") << "now" << "-" << "-" << int(SignalWait::Signalled) << "";
        QTest::newRow("abort") << "-" << "20" << "-" << int(SignalWait::Aborted) << "failed";
        QTest::newRow("abort before the wait") << "-" << "now" << "-" << int(SignalWait::Aborted) << "failed";
        QTest::newRow("first of both counts") << "60" << "20" << "-" << int(SignalWait::Aborted) << "failed";
        QTest::newRow("signal first") << "20" << "60" << "-" << int(SignalWait::Signalled) << "";
        QTest::newRow("sender gone") << "-" << "-" << "20" << int(SignalWait::Aborted) << "gone";
        QTest::newRow("nothing") << "-" << "-" << "-" << int(SignalWait::TimedOut) << "no answer within 0.3 s";
        QTest::newRow("too late") << "1000" << "-" << "-" << int(SignalWait::TimedOut) << "no answer within 0.3 s";
    }

    void outcome()
    {
        QFETCH(QString, done);
        QFETCH(QString, failed);
        QFETCH(QString, destroyed);
        QFETCH(int, outcome);
        QFETCH(QString, reason);

        QPointer<Worker> worker = new Worker;
        SignalWait wait(300);
        wait.succeedOn(worker.data(), &Worker::done);
        wait.abortOn(worker.data(), &Worker::failed, QStringLiteral("failed"));
        wait.abortOn(worker.data(), &QObject::destroyed, QStringLiteral("gone"));
        schedule(done, [worker] { if (worker) emit worker->done(); });
        schedule(failed, [worker] { if (worker) emit worker->failed(QStringLiteral("x")); });
        schedule(destroyed, [worker] { delete worker.data(); });

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(wait.wait(), outcome == SignalWait::Signalled);
        QCOMPARE(int(wait.outcome()), outcome);
        QCOMPARE(wait.reason(), reason);
        QVERIFY(clock.elapsed() < 60000);
        // A second wait does not wait again: no event is handled meanwhile.
        bool handled = false;
        QTimer::singleShot(0, [&handled] { handled = true; });
        QCOMPARE(wait.wait(), outcome == SignalWait::Signalled);
        QVERIFY(!handled);
        QTRY_VERIFY(handled);
        delete worker.data();
    }

    // The program's event loop is told to end while it runs a wait: the wait ends as it is, and a
    // wait after it does not wait at all, since nothing could end it any more. Once the program's
    // loop has returned, waits wait again.
    void programEnds()
    {
        Worker worker;
        SignalWait first(60000);
        first.succeedOn(&worker, &Worker::done);
        SignalWait next(60000);
        next.succeedOn(&worker, &Worker::done);
        bool handledDuringNext = false;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
            QVERIFY(!first.wait());
            QTimer::singleShot(0, [&handledDuringNext] { handledDuringNext = true; });
            QVERIFY(!next.wait());
        });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(first.outcome(), SignalWait::Ended);
        QCOMPARE(first.reason(), QStringLiteral("the program ends"));
        QCOMPARE(next.outcome(), SignalWait::Ended);
        QVERIFY(!handledDuringNext);

        SignalWait after(300);
        after.succeedOn(&worker, &Worker::done);
        QTimer::singleShot(20, &worker, [&worker] { emit worker.done(); });
        QVERIFY(after.wait());
    }

    // A signal that comes while its condition does not hold is not the awaited one.
    void condition()
    {
        Worker worker;
        int count = 0;
        SignalWait wait(60000);
        wait.succeedOn(&worker, &Worker::done, [&count] { return ++count == 3; });
        for (int i = 0; i < 3; ++i)
            QTimer::singleShot(10 * (i + 1), &worker, [&worker] { emit worker.done(); });
        QVERIFY(wait.wait());
        QCOMPARE(count, 3);
    }

    // Signals after the end change nothing, also after the helper is gone.
    void laterSignalsIgnored()
    {
        Worker worker;
        {
            SignalWait wait(50);
            wait.succeedOn(&worker, &Worker::done);
            wait.abortOn(&worker, &Worker::failed, QStringLiteral("failed"));
            QVERIFY(!wait.wait());
            emit worker.done();
            QCOMPARE(wait.outcome(), SignalWait::TimedOut);
        }
        emit worker.done();
        emit worker.failed(QString());
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "test_signalwait.moc"
