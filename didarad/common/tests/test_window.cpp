#include "didarad/common/src/floatingwindow.h"
#include "didarad/common/src/linearregression.h"

#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cmath>

using namespace didarad::common;
using testsupport::errorOf;

namespace {

QString timestampsOf(const FloatingWindow& window)
{
    QStringList held;
    for (size_t i = 0; i < window.size(); ++i)
        held.append(QString::number(window.sample(i).timestamp));
    return held.join(QLatin1Char(' '));
}

QString removedOf(const FloatingWindow& window)
{
    QStringList removed;
    for (const FloatingWindow::Sample& sample : window.removed())
        removed.append(QString::number(sample.timestamp));
    return removed.join(QLatin1Char(' '));
}

// The least-squares slope over the window's samples, in two passes: means first.
double twoPassSlope(const FloatingWindow& window)
{
    double meanX = 0.0;
    double meanY = 0.0;
    for (size_t i = 0; i < window.size(); ++i) {
        meanX += double(window.sample(i).timestamp);
        meanY += double(window.sample(i).value);
    }
    meanX /= double(window.size());
    meanY /= double(window.size());
    double sxy = 0.0;
    double sxx = 0.0;
    for (size_t i = 0; i < window.size(); ++i) {
        const double dx = double(window.sample(i).timestamp) - meanX;
        sxy += (double(window.sample(i).value) - meanY) * dx;
        sxx += dx * dx;
    }
    return sxy / sxx;
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private:
    testsupport::TemporaryLog m_log;

private slots:
    // Timestamps added one by one ("x" extends the window to the size that follows it); the held
    // and the removed timestamps after the last add.
    void evictions_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("adds");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("removed");
        QTest::newRow("first") << qint64(3000) << "0" << "0" << "";
        QTest::newRow("span equals size") << qint64(3000) << "0 1000 2000 3000" << "0 1000 2000 3000" << "";
        QTest::newRow("span beyond size") << qint64(3000) << "0 1000 2000 3000 4000" << "1000 2000 3000 4000" << "0";
        QTest::newRow("next evicts one") << qint64(3000) << "0 1000 2000 3000 4000 5000" << "2000 3000 4000 5000"
                                         << "1000";
        QTest::newRow("gap evicts several") << qint64(3000) << "0 1000 2000 3000 9000" << "3000 9000" << "0 1000 2000";
        QTest::newRow("never fewer than 2") << qint64(1000) << "0 5000 9000" << "5000 9000" << "0";
        QTest::newRow("size beyond history") << qint64(60000) << "0 1000 2000 3000 4000" << "0 1000 2000 3000 4000"
                                             << "";
        QTest::newRow("equal timestamps kept") << qint64(3000) << "0 1000 1000 2000" << "0 1000 1000 2000" << "";
        QTest::newRow("extend keeps more") << qint64(2000) << "0 1000 2000 x5000 3000 4000 5000"
                                           << "0 1000 2000 3000 4000 5000" << "";
        QTest::newRow("extend, then beyond") << qint64(2000) << "0 1000 2000 x3000 3000 4000 5000"
                                             << "2000 3000 4000 5000" << "1000";
    }

    void evictions()
    {
        QFETCH(qint64, size);
        QFETCH(QString, adds);
        QFETCH(QString, held);
        QFETCH(QString, removed);
        FloatingWindow window(size);
        for (const QString& add : adds.split(QLatin1Char(' '))) {
            if (add.startsWith(QLatin1Char('x')))
                window.extend(add.mid(1).toLongLong());
            else
                QVERIFY(window.add(add.toLongLong(), 1.0f));
        }
        QCOMPARE(timestampsOf(window), held);
        QCOMPARE(removedOf(window), removed);
        QCOMPARE(window.duration(), window.size() ? window.sample(window.size() - 1).timestamp - window.sample(0).timestamp : 0);
    }

    void earlierTimestampIgnored()
    {
        FloatingWindow window(1000, true);
        for (qint64 t : {0, 1000, 2000, 3000})
            window.add(t, 1.0f);
        QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        QVERIFY(!window.add(2999, 5.0f));
        QCOMPARE(timestampsOf(window), QStringLiteral("2000 3000"));
        QCOMPARE(removedOf(window), QStringLiteral("1000"));
        QCOMPARE(window.maximum(), 1.0f);
        QCOMPARE(testsupport::loggedMessages(logged, QStringLiteral("Warning")),
                 QStringList{"floating window ignored earlier timestamp: 2999 < 3000"});
    }

    void extendRefusesASmallerSize()
    {
        FloatingWindow window(3000);
        QCOMPARE(errorOf([&] { window.extend(2999); }),
                 QStringLiteral("new extended window size must not be smaller than original size"));
        QCOMPARE(window.windowSize(), 3000);
        window.extend(3000);
        QCOMPARE(window.windowSize(), 3000);
    }

    void emptyWindow()
    {
        FloatingWindow window(1000);
        QCOMPARE(window.duration(), 0);
        QVERIFY(std::isnan(window.mean()));
        QVERIFY(std::isnan(window.minimum()));
        QVERIFY(std::isnan(window.maximum()));
    }

    // A random stream with random steps (equal timestamps included) and growing window sizes:
    // the running sum, minimum and maximum against a pass over the held samples.
    void statisticsFollowTheHeldSamples()
    {
        QRandomGenerator random(62301);
        FloatingWindow window(5000, true);
        qint64 t = 0;
        for (int i = 0; i < 20000; ++i) {
            t += random.bounded(3) * 500;
            const float value = float(random.bounded(1000)) / 8.0f - 40.0f;
            QVERIFY(window.add(t, value));
            if (i % 97 == 0)
                window.extend(window.windowSize() + random.bounded(3000));
            double sum = 0.0;
            float lowest = window.sample(0).value;
            float highest = lowest;
            for (size_t k = 0; k < window.size(); ++k) {
                sum += window.sample(k).value;
                lowest = std::min(lowest, window.sample(k).value);
                highest = std::max(highest, window.sample(k).value);
            }
            QCOMPARE(window.sum(), sum); // eighths: exact in every order
            QCOMPARE(window.minimum(), lowest);
            QCOMPARE(window.maximum(), highest);
        }
        QVERIFY(window.size() > 16); // the buffers have wrapped and grown
    }

    // Pairs on a line, the x not starting at 0 and with duplicates: the slope of the line.
    void slopeOfALine_data()
    {
        QTest::addColumn<QList<qint64>>("xs");
        QTest::addColumn<double>("slope");
        QTest::newRow("rising") << QList<qint64>{1000, 2000, 3000, 5000} << 0.25;
        QTest::newRow("falling") << QList<qint64>{7000, 8000, 8000, 9500} << -0.5;
        QTest::newRow("flat") << QList<qint64>{0, 1000, 2000} << 0.0;
    }

    void slopeOfALine()
    {
        QFETCH(QList<qint64>, xs);
        QFETCH(double, slope);
        LinearRegression regression;
        for (qint64 x : xs)
            regression.add(x, float(3.0 + slope * double(x - xs.first()) / 1000.0));
        QCOMPARE(regression.slope() * 1000.0, slope);
    }

    void duplicatePairsBothCount()
    {
        // (0, 0), (1000, 1), (2000, 0) lie on a flat fit; a second (2000, 0) tilts it.
        LinearRegression regression;
        regression.add(0, 0.0f);
        regression.add(1000, 1.0f);
        regression.add(2000, 0.0f);
        QCOMPARE(regression.slope(), 0.0);
        regression.add(2000, 0.0f);
        QCOMPARE(regression.count(), 4);
        QCOMPARE(regression.slope(), -250.0 / 2750000.0);
        regression.remove(2000, 0.0f);
        regression.remove(2000, 0.0f);
        QCOMPARE(regression.slope(), 1.0 / 1000.0);
    }

    void slopeWithoutTwoDistinctX()
    {
        LinearRegression regression;
        regression.add(5000, 2.0f);
        QVERIFY(!std::isfinite(regression.slope()));
        regression.add(5000, 3.0f);
        QVERIFY(!std::isfinite(regression.slope()));
        regression.remove(5000, 2.0f);
        regression.remove(5000, 3.0f);
        QCOMPARE(regression.count(), 0);
        QCOMPARE(errorOf([&] { regression.remove(5000, 2.5f); }),
                 QStringLiteral("LinearRegression: trying to remove non-existing value pair 5000, 2.5"));
    }

    // A day at 10 records per second, the window following two thirds of the elapsed time
    // after a 15-minute minimum, the power rising by a thousandth of the slope limit: the
    // running slope against a two-pass slope over the window.
    void slopeAfterADay()
    {
        const double limitPerMs = 0.01 / 3600000.0; // 10 mW/h in W per ms
        const qint64 minimum = 900000;
        FloatingWindow window(qint64(double(minimum) * 0.6666666666666666));
        LinearRegression regression;
        const qint64 start = 1700000000000;
        for (qint64 elapsed = 0; elapsed <= 24 * 3600000; elapsed += 100) {
            const float power = float(0.75 + limitPerMs / 1000.0 * double(elapsed));
            if (elapsed >= minimum)
                window.extend(qint64(double(elapsed) * 0.6666666666666666));
            window.add(start + elapsed, power);
            regression.add(start + elapsed, power);
            for (const FloatingWindow::Sample& removed : window.removed())
                regression.remove(removed.timestamp, removed.value);
        }
        QCOMPARE(regression.count(), qint64(window.size()));
        const double expected = twoPassSlope(window);
        QVERIFY2(std::fabs(regression.slope() - expected) <= 1e-9 * limitPerMs,
                 qPrintable(QStringLiteral("%1 vs %2").arg(regression.slope(), 0, 'g', 17).arg(expected, 0, 'g', 17)));
        QVERIFY(std::fabs(expected - limitPerMs / 1000.0) < 0.05 * limitPerMs / 1000.0);
    }
};

QTEST_GUILESS_MAIN(TestWindow)
#include "test_window.moc"
