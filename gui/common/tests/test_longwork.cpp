#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"

#include "gui/common/src/longwork.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using gui::common::LongWork;

namespace {

// Notes every call in the order it comes ("prepare", "0+3" for three records from the first,
// "complete", "abandon"); "|" where the thread went back to its event loop between two slices.
// It needs no more from `needsNoMoreAt` on, and fails at `failsAt` ("prepare", "complete" or a
// record's number).
class NotingWork : public LongWork
{
public:
    NotingWork(size_t records, int needsNoMoreAt, const QString& failsAt)
        : LongWork(QStringLiteral("the noting work"), records)
        , m_needsNoMoreAt(needsNoMoreAt)
        , m_failsAt(failsAt)
    {
        connect(this, &LongWork::progressed, this, [this](int percent) {
            calls << QStringLiteral("|");
            shares << percent;
        });
    }

    QStringList calls;
    QList<int> shares;

protected:
    void prepare() override
    {
        calls << QStringLiteral("prepare");
        if (m_failsAt == QLatin1String("prepare"))
            THROW_ERROR("refused");
    }

    size_t advance(size_t first, size_t count) override
    {
        size_t did = 0;
        for (; did < count; ++did) {
            const size_t record = first + did;
            if (m_needsNoMoreAt >= 0 && record >= size_t(m_needsNoMoreAt))
                break;
            if (m_failsAt == QString::number(record)) {
                calls << QStringLiteral("%1+%2").arg(first).arg(did);
                THROW_ERROR(QStringLiteral("record %1 is bad").arg(record));
            }
        }
        calls << QStringLiteral("%1+%2").arg(first).arg(did);
        return did;
    }

    void complete() override
    {
        calls << QStringLiteral("complete");
        if (m_failsAt == QLatin1String("complete"))
            THROW_ERROR("not completed");
    }

    void abandon() noexcept override { calls << QStringLiteral("abandon"); }

private:
    int m_needsNoMoreAt;
    QString m_failsAt;
};

// How the work ended, as the signals said.
QString outcomeOf(const QSignalSpy& finished, const QSignalSpy& failed, const QSignalSpy& givenUp)
{
    QStringList outcomes;
    for (int i = 0; i < finished.size(); ++i)
        outcomes << QStringLiteral("finished");
    for (const QList<QVariant>& error : failed)
        outcomes << QStringLiteral("failed: ") + base::shownText(error.at(0).toString());
    for (const QList<QVariant>& why : givenUp)
        outcomes << QStringLiteral("given up: ") + why.at(0).toString();
    return outcomes.join(QStringLiteral(", "));
}

} // namespace

class TestLongWork : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { LongWork::setSliceBounds({}); }

    // Every record is done once and in order, each slice within its bounds: records (0 for
    // none) and time (0 ms ends a slice after its first batch of 256 records, -1 for none).
    void slices_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("sliceRecords");
        QTest::addColumn<int>("budgetMs");
        QTest::addColumn<int>("needsNoMoreAt"); // -1: it needs every record
        QTest::addColumn<QString>("failsAt");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("outcome");
        // row                          records  slice  budget  no more  fails    calls                            outcome
        QTest::newRow("one slice")          << 10   << 0   << -1 << -1 << "" << "prepare 0+10 complete"        << "finished";
        QTest::newRow("slices of 3")        << 10   << 3   << -1 << -1 << ""
            << "prepare 0+3 | 3+3 | 6+3 | 9+1 complete" << "finished";
        QTest::newRow("slices of 5")        << 10   << 5   << -1 << -1 << "" << "prepare 0+5 | 5+5 complete" << "finished";
        QTest::newRow("slice of all")       << 10   << 10  << -1 << -1 << "" << "prepare 0+10 complete"        << "finished";
        QTest::newRow("batches in slices")  << 1000 << 300 << -1 << -1 << ""
            << "prepare 0+256 256+44 | 300+256 556+44 | 600+256 856+44 | 900+100 complete" << "finished";
        QTest::newRow("time spent")         << 600  << 0   << 0  << -1 << ""
            << "prepare 0+256 | 256+256 | 512+88 complete" << "finished";
        QTest::newRow("no records")         << 0    << 3   << -1 << -1 << "" << "prepare complete"             << "finished";
        QTest::newRow("needs no more")      << 10   << 3   << -1 << 5  << ""
            << "prepare 0+3 | 3+2 complete" << "finished";
        QTest::newRow("no more at a slice's end") << 10 << 3 << -1 << 6 << ""
            << "prepare 0+3 | 3+3 | 6+0 complete" << "finished";
        QTest::newRow("refused")            << 10   << 3   << -1 << -1 << "prepare" << "prepare abandon"   << "failed: refused";
        QTest::newRow("bad record")         << 10   << 3   << -1 << -1 << "4"
            << "prepare 0+3 | 3+1 abandon" << "failed: record 4 is bad";
        QTest::newRow("not completed")      << 10   << 3   << -1 << -1 << "complete"
            << "prepare 0+3 | 3+3 | 6+3 | 9+1 complete abandon" << "failed: not completed";
    }

    void slices()
    {
        QFETCH(int, records);
        QFETCH(int, sliceRecords);
        QFETCH(int, budgetMs);
        QFETCH(int, needsNoMoreAt);
        QFETCH(QString, failsAt);
        QFETCH(QString, calls);
        QFETCH(QString, outcome);
        LongWork::setSliceBounds({budgetMs, size_t(sliceRecords)});
        NotingWork work(size_t(records), needsNoMoreAt, failsAt);
        QSignalSpy finished(&work, &LongWork::finished);
        QSignalSpy failed(&work, &LongWork::failed);
        QSignalSpy givenUp(&work, &LongWork::givenUp);
        QSignalSpy ended(&work, &LongWork::ended);
        QSignalSpy started(&work, &LongWork::started);
        work.start();
        QCOMPARE(started.size(), failsAt == QLatin1String("prepare") ? 0 : 1);
        // The first slice comes at once, the others from the event loop.
        QCOMPARE(work.calls.indexOf(QStringLiteral("|")) < 0, ended.size() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
        QCOMPARE(work.calls.join(QLatin1Char(' ')), calls);
        QCOMPARE(outcomeOf(finished, failed, givenUp), outcome);
        QVERIFY(!work.running());
        // Each slice that leaves records to do says how far the work has come, further each time.
        for (qsizetype i = 0; i < work.shares.size(); ++i)
            QVERIFY2(work.shares.at(i) < 100 && (i == 0 || work.shares.at(i) > work.shares.at(i - 1)),
                     qPrintable(QStringLiteral("share %1").arg(work.shares.at(i))));
    }

    // Given up, before its start, between slices or once it has ended: logged once with how far it
    // came, what it made undone, and nothing after it.
    void givenUp_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("logged");
        QTest::newRow("before its start") << "before" << "abandon" << "given up: File > New"
                                          << "the noting work was given up after 0 of 10 records: File > New";
        QTest::newRow("after a slice") << "slice" << "prepare 0+3 | abandon" << "given up: File > New"
                                       << "the noting work was given up after 3 of 10 records: File > New";
        QTest::newRow("once finished") << "end" << "prepare 0+3 | 3+3 | 6+3 | 9+1 complete" << "finished" << "";
    }

    void givenUp()
    {
        QFETCH(QString, when);
        QFETCH(QString, calls);
        QFETCH(QString, outcome);
        QFETCH(QString, logged);
        LongWork::setSliceBounds({-1, 3});
        const testsupport::LogLines log;
        NotingWork work(10, -1, QString());
        QSignalSpy finished(&work, &LongWork::finished);
        QSignalSpy failed(&work, &LongWork::failed);
        QSignalSpy givenUp(&work, &LongWork::givenUp);
        QSignalSpy ended(&work, &LongWork::ended);
        if (when == QLatin1String("before")) {
            work.giveUp(QStringLiteral("File > New"));
            work.start();
        } else {
            work.start();
            if (when == QLatin1String("end"))
                QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60000);
            work.giveUp(QStringLiteral("File > New"));
        }
        // Nothing more comes from the event loop.
        QTest::qWait(50);
        QCOMPARE(work.calls.join(QLatin1Char(' ')), calls);
        QCOMPARE(outcomeOf(finished, failed, givenUp), outcome);
        QCOMPARE(ended.size(), 1);
        const QStringList lines = log.lines().filter(QStringLiteral("was given up"));
        QCOMPARE(lines.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty())
            QVERIFY2(lines.first().endsWith(QStringLiteral("] [Info] ") + logged), qPrintable(lines.first()));
    }

private:
    testsupport::TemporaryLog m_log;
};

QTEST_GUILESS_MAIN(TestLongWork)
#include "test_longwork.moc"
