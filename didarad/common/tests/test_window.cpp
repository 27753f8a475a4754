#include "didarad/common/src/exactsum.h"
#include "didarad/common/src/floatingwindow.h"
#include "didarad/common/src/linearregression.h"
#include "didarad/common/src/wideint.h"

#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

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

__int128 int128Of(const QString& text)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    unsigned __int128 magnitude = 0;
    for (const QChar c : text.mid(negative ? 1 : 0))
        magnitude = magnitude * 10 + unsigned(c.digitValue());
    return negative ? -__int128(magnitude) : __int128(magnitude);
}

// (a f << s - b g << t) 2^e in wide integers of the given width.
template <int Limbs>
double wideValue(__int128 a, __int128 f, unsigned s, __int128 b, __int128 g, unsigned t, int e)
{
    WideInt<Limbs> value = WideInt<Limbs>::of(a).times(f).shiftedLeft(s);
    value -= WideInt<Limbs>::of(b).times(g).shiftedLeft(t);
    return value.toDouble(e);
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
        FloatingWindow window(1000, FloatingWindow::Statistics::SumAndExtremes);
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
        FloatingWindow window(5000, FloatingWindow::Statistics::SumAndExtremes);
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

    // (a f << s - b g << t) 2^e, against the exact value rounded once (with rational numbers).
    void wideIntegers_data()
    {
        QTest::addColumn<QStringList>("operands"); // a, f, s, b, g, t, e
        QTest::addColumn<double>("value");
        QTest::newRow("small") << QStringList{"5", "3", "0", "2", "7", "0", "0"} << 1.0;
        QTest::newRow("negative") << QStringList{"-5", "3", "0", "2", "7", "0", "-3"} << -3.625;
        QTest::newRow("128 bits by 128 bits")
            << QStringList{"85070591730234615865843651857942065209", "-1267650600228229401496703205383", "3",
                           "-1329227995784915872903807060280344477", "170141183460469231731687303715884105727", "0",
                           "-149"}
            << 3.1691144113123774e+29;
        QTest::newRow("a tie rounds to even") << QStringList{"9007199254740993", "1", "0", "0", "0", "0", "0"}
                                              << 9007199254740992.0;
        QTest::newRow("a bit beyond a tie") << QStringList{"9007199254740993", "1", "200", "-1", "1", "0", "-200"}
                                            << 9007199254740994.0;
        QTest::newRow("shifted apart")
            << QStringList{"1267650600228229401496703205377", "134217728", "64",
                           "170141183460469231731687303715884105727", "134217728", "63", "-149"}
            << -2.951479007813063e+20;
        QTest::newRow("zero") << QStringList{"12345", "678", "10", "8369910", "1024", "0", "0"} << 0.0;
    }

    void wideIntegers()
    {
        QFETCH(QStringList, operands);
        QFETCH(double, value);
        const __int128 a = int128Of(operands[0]);
        const __int128 f = int128Of(operands[1]);
        const unsigned s = operands[2].toUInt();
        const __int128 b = int128Of(operands[3]);
        const __int128 g = int128Of(operands[4]);
        const unsigned t = operands[5].toUInt();
        const int e = operands[6].toInt();
        const auto exactly = [](double x) { return QString::number(x, 'g', 17); };
        QCOMPARE(exactly(wideValue<6>(a, f, s, b, g, t, e)), exactly(value));
        QCOMPARE(exactly(wideValue<12>(a, f, s, b, g, t, e)), exactly(value));
    }

    // Pairs added ("+x:y") and taken off ("-x:y"): the slope of the pairs held, against the
    // exact least-squares slope of their values (computed with rational numbers), to within a
    // few units in the last place.
    void exactSlope_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<double>("slope");
        QTest::newRow("huge value at the mean x") << "+1000:0.3 +2000:0.301 +3000:-1e20 +4000:0.303 -1000:0.3"
                                                  << 1.0000020265579223e-06;
        QTest::newRow("flat beside a huge value at the mean x") << "+0:0.5 +1000:3e38 +2000:0.5" << 0.0;
        QTest::newRow("tiny and huge values") << "+1000:1e-30 +2000:1 +3000:-3e38 +4000:3e38" << 6.000000010995511e+34;
        QTest::newRow("a huge value came and went") << "+0:1e20 +1000:1 +2000:2 +3000:3 -0:1e20" << 0.001;
        QTest::newRow("2^50 from the first pair") << "+0:1 +1125899906842624:1 +1125899906843624:2 -0:1" << 0.001;
        QTest::newRow("2^32 apart, all held") << "+0:0.1 +4294967296:0.2 +8589934592:0.3" << 2.3283065579693396e-11;
        QTest::newRow("2^32 apart, backwards") << "+8589934592:0.3 +4294967296:0.2 +0:0.1" << 2.3283065579693396e-11;
        QTest::newRow("2^32 apart, first gone") << "+0:1 +4294967296:2 +4294968296:3 -0:1" << 0.001;
        QTest::newRow("ends of 64 bits") << "+-9223372036854775807:0 +9223372036854775807:1" << 5.421010862427522e-20;
        QTest::newRow("2^62 apart with a huge value")
            << "+-4611686018427387904:0.1 +0:0.2 +4611686018427387904:0.3 +4611686018427387905:1e30"
            << 59138301207.27273;
        QTest::newRow("one pair") << "+5000:2" << double(NAN);
        QTest::newRow("not finite held") << "+0:1 +1000:inf +2000:3" << double(NAN);
        QTest::newRow("not finite gone") << "+0:1 +1000:inf +2000:3 -1000:inf" << 0.001;
    }

    void exactSlope()
    {
        QFETCH(QString, pairs);
        QFETCH(double, slope);
        LinearRegression regression;
        for (const QString& pair : pairs.split(QLatin1Char(' '))) {
            const qint64 x = pair.mid(1).section(QLatin1Char(':'), 0, 0).toLongLong();
            const float y = pair.section(QLatin1Char(':'), 1).toFloat();
            if (pair.at(0) == QLatin1Char('+'))
                regression.add(x, y);
            else
                regression.remove(x, y);
        }
        const double got = regression.slope();
        if (std::isnan(slope))
            QVERIFY2(std::isnan(got), qPrintable(QString::number(got, 'g', 17)));
        else
            QVERIFY2(std::fabs(got - slope) <= 1e-15 * std::fabs(slope),
                     qPrintable(QStringLiteral("%1, not %2").arg(got, 0, 'g', 17).arg(slope, 0, 'g', 17)));
    }

    // A rising 1.2 W a second through a 20-second window, with a huge value given as the nth
    // sample, or as every 25th: after every add the window's sum is that of the samples held
    // now, and once the huge value has left, so is the regression's slope (relative difference
    // at most 1e-9 to a fresh pass), whatever passed through before.
    void sumsOfWhatIsHeld_data()
    {
        QTest::addColumn<float>("huge");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("every");
        for (const float huge : {1e20f, -1e20f, 9.8e37f, -FLT_MAX, 1e-30f})
            for (const int at : {0, 1, 10, 21})
                QTest::addRow("%g at %d", double(huge), at) << huge << at << 0;
        QTest::newRow("1e20 every 25th") << 1e20f << 3 << 25;
    }

    void sumsOfWhatIsHeld()
    {
        QFETCH(float, huge);
        QFETCH(int, at);
        QFETCH(int, every);
        FloatingWindow window(20000);
        LinearRegression regression;
        for (int i = 0; i < 300; ++i) {
            const bool odd = i == at || (every > 0 && i > at && (i - at) % every == 0);
            const qint64 t = 5000 + 1000 * qint64(i);
            window.add(t, odd ? huge : float(1.2 + 0.001 * i));
            regression.add(t, odd ? huge : float(1.2 + 0.001 * i));
            for (const FloatingWindow::Sample& removed : window.removed())
                regression.remove(removed.timestamp, removed.value);
            double fresh = 0.0;
            bool holdsHuge = false;
            for (size_t k = 0; k < window.size(); ++k) {
                fresh += double(window.sample(k).value);
                holdsHuge = holdsHuge || window.sample(k).value == huge;
            }
            QVERIFY2(std::fabs(window.sum() - fresh) <= 1e-9 * std::fabs(fresh),
                     qPrintable(QStringLiteral("sample %1: sum %2, afresh %3").arg(i).arg(window.sum(), 0, 'g', 17)
                                    .arg(fresh, 0, 'g', 17)));
            if (holdsHuge || window.size() < 2)
                continue;
            const double slope = twoPassSlope(window);
            QVERIFY2(std::fabs(regression.slope() - slope) <= 1e-9 * std::fabs(slope),
                     qPrintable(QStringLiteral("sample %1: slope %2, afresh %3").arg(i)
                                    .arg(regression.slope(), 0, 'g', 17).arg(slope, 0, 'g', 17)));
        }
    }

    // Terms as "+v", "-v" (take v off) or "+v*f" (v times the factor f, "-f" a negative one);
    // the sum as a double.
    void exactSum_data()
    {
        QTest::addColumn<QString>("terms");
        QTest::addColumn<double>("sum");
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("a huge value comes and goes") << "+1e20 +1.5 +0.25 -1e20" << 1.75;
        QTest::newRow("the largest float comes and goes") << "+3.4028235e38 +3.4028235e38 +1 -3.4028235e38 -3.4028235e38"
                                                           << 1.0;
        QTest::newRow("negative") << "+1 -3.5" << -2.5;
        QTest::newRow("smallest float") << "+1.4e-45" << 0x1p-149;
        QTest::newRow("smallest beside huge") << "+1.4e-45 +1e30 -1e30 +1.4e-45" << 0x1p-148;
        QTest::newRow("products") << "+0.5*6 +2*-3 +1e20*18446744073709551615 -1e20*18446744073709551615" << -3.0;
        QTest::newRow("rounded once") << "+16777216 +1 +1" << 16777218.0;
        QTest::newRow("infinity comes and goes") << "+inf +2 -inf" << 2.0;
        QTest::newRow("NaN comes and goes") << "+nan +2 -nan" << 2.0;
        QTest::newRow("infinity held") << "+inf +2" << double(INFINITY);
        QTest::newRow("both infinities") << "+inf +-inf" << double(NAN);
        QTest::newRow("0 times infinity") << "+inf*0" << double(NAN);
    }

    void exactSum()
    {
        QFETCH(QString, terms);
        QFETCH(double, sum);
        // As in use; with no near part and carries after every term; with a near part that
        // overflows at once and carries after every second term; rebasing at every miss.
        const QList<std::tuple<unsigned, quint32, quint32>> widths{
            {100, 1u << 30, 16}, {0, 1, 16}, {126, 2, 16}, {100, 1u << 30, 1}, {60, 3, 2}};
        for (const auto& [nearBits, termsBetweenCarries, missesBeforeRebase] : widths) {
            ExactSum exact(nearBits, termsBetweenCarries, missesBeforeRebase);
            for (const QString& term : terms.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const float value = term.mid(1).section(QLatin1Char('*'), 0, 0).toFloat();
                const QString factorText = term.section(QLatin1Char('*'), 1);
                const bool negative = factorText.startsWith(QLatin1Char('-'));
                const quint64 factor = factorText.isEmpty() ? 1 : factorText.mid(negative ? 1 : 0).toULongLong();
                if (term.at(0) == QLatin1Char('+'))
                    exact.addProduct(factor, negative, value);
                else
                    exact.subtractProduct(factor, negative, value);
            }
            if (std::isnan(sum))
                QVERIFY(std::isnan(exact.value()));
            else
                QCOMPARE(exact.value(), sum);
        }
    }

    // Random floats of every magnitude and sign, some times random 64-bit factors: the sum does
    // not depend on the order of the terms nor on where they are kept, and taking terms off
    // leaves the sum of the others, to the bit; moderate values sum as in long double.
    void exactSumOfRandomTerms()
    {
        QRandomGenerator random(149);
        struct Term
        {
            float value;
            quint64 factor;
            bool negative;
        };
        QList<Term> terms;
        while (terms.size() < 4000) {
            const quint32 bits = random.generate();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isfinite(value))
                terms.append({value, terms.size() % 3 ? 1 : random.generate64(), bool(random.bounded(2))});
        }
        ExactSum forward;
        ExactSum backward(126, 7, 1);
        ExactSum later(0, 1);
        // Read after every term: reading moves what it can to the 128-bit number.
        ExactSum read(100, 1u << 30, 2);
        for (qsizetype i = 0; i < terms.size(); ++i) {
            forward.addProduct(terms[i].factor, terms[i].negative, terms[i].value);
            read.addProduct(terms[i].factor, terms[i].negative, terms[i].value);
            (void)read.value();
            const Term& back = terms[terms.size() - 1 - i];
            backward.addProduct(back.factor, back.negative, back.value);
            if (i >= 2000)
                later.addProduct(terms[i].factor, terms[i].negative, terms[i].value);
        }
        const auto exactly = [](double x) { return QString::number(x, 'g', 17); };
        QCOMPARE(exactly(backward.value()), exactly(forward.value()));
        QCOMPARE(exactly(read.value()), exactly(forward.value()));
        for (qsizetype i = 0; i < 2000; ++i) {
            forward.subtractProduct(terms[i].factor, terms[i].negative, terms[i].value);
            backward.subtractProduct(terms[i].factor, terms[i].negative, terms[i].value);
            read.subtractProduct(terms[i].factor, terms[i].negative, terms[i].value);
            (void)read.value();
        }
        QCOMPARE(exactly(forward.value()), exactly(later.value()));
        QCOMPARE(exactly(backward.value()), exactly(later.value()));
        QCOMPARE(exactly(read.value()), exactly(later.value()));

        ExactSum moderate;
        long double reference = 0.0L;
        for (int i = 0; i < 4000; ++i) {
            const float value = float(random.bounded(2000000)) / 1024.0f - 900.0f;
            moderate.add(value);
            reference += value;
        }
        QCOMPARE(moderate.value(), double(reference)); // multiples of 1/1024: exact in either
    }

    // A first term far from the ordinary ones that follow: after a few misses the ordinary terms
    // go to the 128-bit number again (few terms take the full width), and the sum, taken as it
    // grows and after the first term has gone again, stays that of the terms held.
    void exactSumAfterAnOddFirstTerm_data()
    {
        QTest::addColumn<float>("first");
        QTest::newRow("tiny") << 1e-30f;
        QTest::newRow("tiny, negative") << -1e-30f;
        QTest::newRow("smallest") << 1.4e-45f;
        QTest::newRow("huge") << 1e20f;
        QTest::newRow("largest, negative") << -FLT_MAX;
    }

    void exactSumAfterAnOddFirstTerm()
    {
        QFETCH(float, first);
        ExactSum sum;
        sum.add(first);
        long double reference = 0.0L;
        for (int i = 0; i < 2000; ++i) {
            const float term = float(i % 97) / 64.0f - 0.7f;
            sum.add(term);
            reference += term; // steps of 2^-24 below 2^12: exact
            // Two doubles added once: correctly rounded.
            const double expected = double(reference) + double(first);
            QVERIFY2(sum.value() == expected, qPrintable(QStringLiteral("term %1: %2, not %3")
                                                             .arg(i)
                                                             .arg(sum.value(), 0, 'g', 17)
                                                             .arg(expected, 0, 'g', 17)));
        }
        QVERIFY2(sum.wideTerms() <= 16, qPrintable(QString::number(sum.wideTerms())));
        sum.subtract(first);
        QVERIFY(sum.value() == double(reference));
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
