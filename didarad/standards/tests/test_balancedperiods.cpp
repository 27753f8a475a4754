#include "didarad/standards/src/balancedperiods.h"

#include "gui/common/tests/logcheck.h"

#include <QRandomGenerator>
#include <QtTest>
#include <cfloat>
#include <cmath>
#include <vector>

using didarad::standards::BalancedPeriods;

namespace {

// "first-last/count" of both periods.
QString periodsOf(const BalancedPeriods& periods)
{
    const auto text = [](const BalancedPeriods::Period& p) {
        return QStringLiteral("%1-%2/%3").arg(p.firstTimestamp).arg(p.lastTimestamp).arg(p.count);
    };
    return text(periods.firstPeriod()) + QLatin1Char(' ') + text(periods.secondPeriod());
}

// The periods kept as whole sample lists, moved sample by sample.
struct ListPeriods
{
    struct Sample
    {
        qint64 t;
        float v;
    };
    std::vector<Sample> a;
    std::vector<Sample> b;

    static qint64 duration(const std::vector<Sample>& p) { return p.empty() ? 0 : p.back().t - p.front().t; }
    // Summed afresh, in order.
    static double sum(const std::vector<Sample>& p)
    {
        double s = 0.0;
        for (const Sample& x : p)
            s += double(x.v);
        return s;
    }

    void add(qint64 t, float v)
    {
        if (a.size() <= 1) {
            a.push_back({t, v});
            if (a.size() == 2)
                b.push_back({t, v});
            return;
        }
        b.push_back({t, v});
        if (a.size() == 2 && b.size() <= 2)
            return;
        while (b.size() >= 2 && b[1].t - b[0].t < duration(b) - duration(a)) {
            b.erase(b.begin());
            a.push_back(b.front());
        }
    }
};

} // namespace

class TestBalancedPeriods : public QObject
{
    Q_OBJECT

private:
    testsupport::TemporaryLog m_log;

private slots:
    // Timestamps added (values 1); both periods and isBalanced() after the last.
    void boundary_data()
    {
        QTest::addColumn<QList<qint64>>("timestamps");
        QTest::addColumn<QString>("periods");
        QTest::addColumn<bool>("balanced");
        QTest::newRow("one") << QList<qint64>{0} << "0-0/1 0-0/0" << true;
        QTest::newRow("two share the boundary") << QList<qint64>{0, 1000} << "0-1000/2 1000-1000/1" << true;
        QTest::newRow("three") << QList<qint64>{0, 1000, 2000} << "0-1000/2 1000-2000/2" << true;
        QTest::newRow("excess of one gap stays") << QList<qint64>{0, 1000, 2000, 3000} << "0-1000/2 1000-3000/3"
                                                 << true;
        QTest::newRow("boundary moves") << QList<qint64>{0, 1000, 2000, 3000, 4000} << "0-2000/3 2000-4000/3" << true;
        // Counts that differ are balanced whatever the durations.
        QTest::newRow("uneven step moves") << QList<qint64>{0, 1000, 2000, 3200} << "0-2000/3 2000-3200/2" << true;
        QTest::newRow("equal counts, 201 ms apart") << QList<qint64>{0, 1000, 2000, 3000, 4201}
                                                    << "0-2000/3 2000-4201/3" << false;
        QTest::newRow("equal counts, 200 ms apart") << QList<qint64>{0, 1000, 2000, 3000, 4200}
                                                    << "0-2000/3 2000-4200/3" << true;
        QTest::newRow("a gap moves several") << QList<qint64>{0, 100, 200, 300, 400, 10000}
                                             << "0-400/5 400-10000/2" << true;
    }

    void boundary()
    {
        QFETCH(QList<qint64>, timestamps);
        QFETCH(QString, periods);
        QFETCH(bool, balanced);
        BalancedPeriods p;
        QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        for (qint64 t : timestamps)
            p.add(t, 1.0f);
        QCOMPARE(periodsOf(p), periods);
        QCOMPARE(p.isBalanced(), balanced);
        // The warning comes with the add that leaves equal counts more than 200 ms apart.
        QCOMPARE(testsupport::loggedMessages(logged, QStringLiteral("Warning")),
                 balanced ? QStringList() : QStringList{"balanced periods differ by more than 200 ms"});
    }

    void slope_data()
    {
        QTest::addColumn<QList<qint64>>("timestamps");
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<float>("slope");
        // Averages 1.0 and 1.01 W with mid-points 30 minutes apart.
        QTest::newRow("0.02 W/h") << QList<qint64>{0, 1800000, 3600000} << QList<float>{1.0f, 1.0f, 1.02f} << 0.02f;
        QTest::newRow("falling is positive too") << QList<qint64>{0, 1800000, 3600000}
                                                 << QList<float>{1.02f, 1.02f, 1.0f} << 0.02f;
        QTest::newRow("flat") << QList<qint64>{0, 1000, 2000, 3000, 4000} << QList<float>{2.0f, 2.0f, 2.0f, 2.0f, 2.0f}
                              << 0.0f;
        // One sample: the second period is empty, its mid-point and average count as 0.
        QTest::newRow("single sample") << QList<qint64>{3600000} << QList<float>{1.0f} << -1.0f;
    }

    void slope()
    {
        QFETCH(QList<qint64>, timestamps);
        QFETCH(QList<float>, values);
        QFETCH(float, slope);
        BalancedPeriods p;
        for (int i = 0; i < timestamps.size(); ++i)
            p.add(timestamps.at(i), values.at(i));
        QCOMPARE(p.slope(), slope);
    }

    void slopeOfEqualMidPoints()
    {
        BalancedPeriods p;
        p.add(1000, 1.0f);
        p.add(1000, 2.0f);
        QVERIFY(!std::isfinite(p.slope()));
    }

    // Irregular steps, equal timestamps included: the boundary where moving whole sample lists
    // puts it, and the sums of what each period holds.
    void followsTheListAlgorithm()
    {
        QRandomGenerator random(50564);
        BalancedPeriods p;
        ListPeriods lists;
        qint64 t = 0;
        for (int i = 0; i < 5000; ++i) {
            t += random.bounded(4) * 250;
            p.add(t, float(t % 7000) / 4.0f);
            lists.add(t, float(t % 7000) / 4.0f);
            const BalancedPeriods::Period a = p.firstPeriod();
            const BalancedPeriods::Period b = p.secondPeriod();
            QCOMPARE(qint64(a.count), qint64(lists.a.size()));
            QCOMPARE(qint64(b.count), qint64(lists.b.size()));
            QCOMPARE(a.lastTimestamp, lists.a.back().t);
            if (!lists.b.empty())
                QCOMPARE(b.firstTimestamp, lists.b.front().t);
            QCOMPARE(a.sum, ListPeriods::sum(lists.a)); // quarters: exact in every order
            QCOMPARE(b.sum, ListPeriods::sum(lists.b));
        }
    }

    // A steady 1.2 with one huge value, given as the nth sample: it passes through the second
    // period into the first. After every add each period's sum is that of the samples it holds
    // (relative difference at most 1e-9), whatever left it before.
    void sumsOfWhatIsHeld_data()
    {
        QTest::addColumn<float>("huge");
        QTest::addColumn<int>("at");
        for (const float huge : {1e20f, -1e20f, 9.8e37f, -FLT_MAX})
            for (const int at : {0, 1, 2, 5, 40})
                QTest::addRow("%g at %d", double(huge), at) << huge << at;
    }

    void sumsOfWhatIsHeld()
    {
        QFETCH(float, huge);
        QFETCH(int, at);
        BalancedPeriods p;
        ListPeriods lists;
        for (int i = 0; i < 200; ++i) {
            const qint64 t = 1000 * qint64(i);
            const float v = i == at ? huge : 1.2f + 0.001f * float(i % 10);
            p.add(t, v);
            lists.add(t, v);
            for (const auto& [held, fresh] : {std::pair(p.firstPeriod().sum, ListPeriods::sum(lists.a)),
                                              std::pair(p.secondPeriod().sum, ListPeriods::sum(lists.b))})
                QVERIFY2(std::fabs(held - fresh) <= 1e-9 * std::fabs(fresh),
                         qPrintable(QStringLiteral("sample %1: %2 held, %3 afresh").arg(i).arg(held, 0, 'g', 17)
                                        .arg(fresh, 0, 'g', 17)));
        }
    }
};

QTEST_GUILESS_MAIN(TestBalancedPeriods)
#include "test_balancedperiods.moc"
