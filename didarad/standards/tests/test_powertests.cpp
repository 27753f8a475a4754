/*
 * Feeds synthetic power recordings to six power-measuring methods and compares the states, texts
 * and results they show with literal expectations. A profile string becomes powers through
 * powerOf, timestampOf places them 1 s apart, and a subtree from powerSubtree takes them one by
 * one through test(source, index). The verdicts depend on what a tree has been given before, so
 * records go in ascending order and a data row builds its own tree. seen() flattens a tree into
 * strings, so that wording, decimals and result type are compared along with the verdict. Further
 * slots cover requested measurands, phase kinds, unusable records, retests, a day-long run and log
 * output.
 */
#include "didarad/standards/tests/powertestsupport.h"
#include "didarad/standards/tests/treetestsupport.h"

#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace didarad::standards;
using namespace didarad::common;
using testsupport::errorOf;
using testsupport::powerSubtree;
using testsupport::Records;

namespace {

// The power of record i (i seconds after the first), by a profile in a few words:
// "const P", "ramp P K" (P plus K mW/h), "square L H S" (L for the first half of each S
// seconds, then H), "step P N Q" (Q from record N), "spike P N Q" (Q at record N only),
// "alt A B" (A at even records, B at odd).
float powerOf(const QString& profile, int i)
{
    const QStringList w = profile.split(QLatin1Char(' '));
    const auto arg = [&](int k) { return w.at(k).toDouble(); };
    const QString& kind = w.at(0);
    // K is in mW/h and i in seconds, hence the division by 1000 and by 3600: "ramp 0.5 5" gives
    // 0.5 + 0.005 * 900 / 3600 = 0.50125 W at record 900. The sum is formed in double and rounded
    // to float once, at the end.
    if (kind == QLatin1String("ramp"))
        return float(arg(1) + arg(2) / 1000.0 * double(i) / 3600.0);
    // S must not be 0, as it is the divisor of i % S. With "square 0.4 0.6 60", records 0 to 29
    // have 0.4 W, 30 to 59 have 0.6 W, and record 60 is back at 0.4 W.
    if (kind == QLatin1String("square"))
        return float(i % w.at(3).toInt() < w.at(3).toInt() / 2 ? arg(1) : arg(2));
    // The record number stands between the two powers, so Q is word 3 and not word 2. Record N
    // itself already has Q: "step 0.5 60 3" gives 0.5 W at record 59 and 3 W at record 60.
    if (kind == QLatin1String("step"))
        return float(i < w.at(2).toInt() ? arg(1) : arg(3));
    if (kind == QLatin1String("spike"))
        return float(i == w.at(2).toInt() ? arg(3) : arg(1));
    if (kind == QLatin1String("alt"))
        return float(i % 2 == 0 ? arg(1) : arg(2));
    // "const" ends here, and so does a misspelled kind: it yields the constant power of word 1 and
    // no error.
    return float(arg(1));
}

// Record i lies i seconds after record 0, so in the tables below a record number is also the
// elapsed time in seconds: record 900 has timestamp 901000, which is 900 s after 1000.
qint64 timestampOf(int i)
{
    return 1000 + 1000 * qint64(i);
}

struct Record
{
    qint64 timestamp;
    float power;
    // Known to the test alone: run() hands the tree the timestamp and the power, and uses this
    // flag to decide where nothing may have changed.
    bool bad;
};

// Records 0..last of the profile, with an edit: "nan@k", "inf@k", "-inf@k" put an unusable
// record (that power, record k's timestamp) after records k and k + 7; "back@k" does so with
// record k's power 500 ms before its timestamp; "dup@k" repeats record k once (usable);
// "nan@first" puts an unusable record before record 0; "own@k" makes record k's own power NaN.
QList<Record> recordsOf(const QString& profile, int last, const QString& edit = QString())
{
    // With the default empty edit both parts are empty, and the loop below copies the profile
    // unchanged.
    const QString kind = edit.section(QLatin1Char('@'), 0, 0);
    const QString where = edit.section(QLatin1Char('@'), 1);
    // For "first" toInt() fails and gives 0, so "nan@first" has k = 0 and also adds an unusable
    // record after records 0 and 7, besides the one put before record 0.
    const int k = where.toInt();
    // "nan" and "own" both take the NaN of the last branch; "dup" and "back" never read this
    // value.
    const float bad = kind == QLatin1String("inf")    ? std::numeric_limits<float>::infinity()
                      : kind == QLatin1String("-inf") ? -std::numeric_limits<float>::infinity()
                                                      : std::numeric_limits<float>::quiet_NaN();
    QList<Record> records;
    // The unusable record carries record 0's own timestamp, so it is the power alone that makes it
    // unusable and record 0 does not go back in time after it.
    if (where == QLatin1String("first"))
        records.append({timestampOf(0), bad, true});
    for (int i = 0; i <= last; ++i) {
        const Record r{timestampOf(i), powerOf(profile, i), false};
        // Here the record is replaced, not followed by another one, so its usable power is lost
        // and the list keeps its length.
        if (kind == QLatin1String("own") && i == k) {
            records.append({r.timestamp, bad, true});
            continue;
        }
        // The two places k and k + 7 give a test two chances to complain, which lets the caller
        // check that it logs just once. If k + 7 lies beyond last, the second place is dropped.
        if (kind.isEmpty() || kind == QLatin1String("own") || (i != k && i != k + 7)) {
            records.append(r);
            continue;
        }
        // The usable record has to come first: the added one must repeat its timestamp, or step
        // back from it, when it arrives.
        records.append(r);
        // Unlike the other edits, this one acts at k alone; at k + 7 nothing is added.
        if (kind == QLatin1String("dup")) {
            if (i == k)
                records.append(r);
        } else if (kind == QLatin1String("back")) {
            // The power is a normal one, so the timestamp alone spoils the record. Half a second
            // back still lies after record k - 1, which shows that the comparison is with the
            // latest record and not with an older one.
            records.append({r.timestamp - 500, r.power, true});
        } else {
            records.append({r.timestamp, bad, true});
        }
    }
    return records;
}

// "<state> <details>" of each leaf, and the root's "p_result" as "<type> <value>" (empty
// without a result).
QStringList seen(const ICompositeTest& root)
{
    QStringList leaves;
    for (const ICompositeTest* leaf : root.children())
        leaves.append(testStateToString(leaf->state()) + QLatin1Char(' ') + leaf->details());
    // property() gives an invalid QVariant as long as no result has been published, and that
    // becomes the empty last entry of the expected lists.
    const QVariant result = root.property("p_result");
    // The type name is part of the text because the methods differ in it: "double 0.5" and "float
    // 0.5" are different results here. Six significant digits hide the rounding of float powers
    // but still show a mean that is off by one record.
    leaves.append(result.isValid() ? QStringLiteral("%1 %2").arg(QLatin1String(result.metaType().name()))
                                         .arg(result.toDouble(), 0, 'g', 6)
                                   : QString());
    return leaves;
}

} // namespace

// Qt Test runs the private slots as test functions and calls the slot with the suffix _data first
// to fill the table that QFETCH reads. New rows therefore need the column order of the addColumn
// calls, with values of exactly those types, which is why the numbers are wrapped in qint64() and
// given an f.
class TestPowerTests : public QObject
{
    Q_OBJECT

private:
    testsupport::TemporaryLog m_log;

private slots:
    // Records 0..at of the profile, 1 s apart from 1000 ms; every leaf's state and details, then
    // the published result.
    void profiles_data()
    {
        // The column "at" is the last record fed, so a row feeds at + 1 records. "expected" has
        // one entry per leaf in the order of the children and then the result, which stays empty
        // while no mean has been judged.
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("warmUp");
        QTest::addColumn<float>("limit");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("at");
        QTest::addColumn<QStringList>("expected");
        // Non-cyclic: a 15-minute minimum unless stated; judged from record 900.
        QTest::newRow("nc waiting 90 s") << "noncyclic" << qint64(120000) << 1.0f << "const 0.5" << 30
            << QStringList{"Unfinished waiting for minimum duration (01:30.000 remaining)",
                           "Unfinished waiting for minimum duration (01:30.000 remaining)",
                           ""};

        // One second before the end: 900 s are required and record 899 is 899 s after the first.
        // Together with the next row this fixes the minimum duration as inclusive, since record
        // 900 is judged.
        QTest::newRow("nc last wait") << "noncyclic" << qint64(900000) << 1.0f << "const 0.5" << 899
            << QStringList{"Unfinished waiting for minimum duration (00:01.000 remaining)",
                           "Unfinished waiting for minimum duration (00:01.000 remaining)",
                           ""};
        // The slope limit is 10 mW/h per watt of the reference power but never below 10 mW/h: 0.5
        // W would give 5 and gets 10, while the 2 W rows below get 20 and the 500 W rows 5000.
        QTest::newRow("nc const") << "noncyclic" << qint64(900000) << 1.0f << "const 0.5" << 900
            << QStringList{"Ok slope 0 mW/h < 10 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.5"};
        // The result shows which records count: 0.500833 is the ramp's value at record 600, the
        // middle of records 300 to 900. The non-cyclic mean thus covers the last two thirds of the
        // recording; over the whole of it the result would be 0.500625.
        QTest::newRow("nc ramp 5") << "noncyclic" << qint64(900000) << 1.0f << "ramp 0.5 5" << 900
            << QStringList{"Ok slope 5 mW/h < 10 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.500833"};
        // With 1800 s recorded the last two thirds are records 600 to 1800, whose middle is record
        // 1200: 0.5 + 0.0099 * 1200 / 3600 = 0.5033. This row and the next enclose the limit of 10
        // mW/h from both sides.
        QTest::newRow("nc ramp 9.9") << "noncyclic" << qint64(900000) << 1.0f << "ramp 0.5 9.9" << 1800
            << QStringList{"Ok slope 9.9 mW/h < 10 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.5033"};
        QTest::newRow("nc ramp 10.1") << "noncyclic" << qint64(900000) << 1.0f << "ramp 0.5 10.1" << 1800
            << QStringList{"Warning slope 10.1 mW/h > 10 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.503367"};
        // The magnitude of the slope is compared, so a falling power is a warning too; the text
        // keeps the sign and reads "-15 mW/h > 10 mW/h".
        QTest::newRow("nc ramp -15") << "noncyclic" << qint64(900000) << 1.0f << "ramp 0.5 -15" << 900
            << QStringList{"Warning slope -15 mW/h > 10 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.4975"};
        // The powers are float, whose steps near 2 W are about 0.24 µW against a rise of 4.2 µW
        // per record, so the fitted slope comes out as 14.9999 and not as 15.
        QTest::newRow("nc 2 W ramp 15") << "noncyclic" << qint64(900000) << 1.0f << "ramp 2 15" << 900
            << QStringList{"Ok slope 14.9999 mW/h < 20 mW/h",
                           "Warning average power 2.00 W > 1 W",
                           "double 2.0025"};
        QTest::newRow("nc 2 W ramp 25") << "noncyclic" << qint64(900000) << 1.0f << "ramp 2 25" << 900
            << QStringList{"Warning slope 25 mW/h > 20 mW/h",
                           "Warning average power 2.00 W > 1 W",
                           "double 2.00417"};
        // A mean equal to the limit counts as above it in this method, so the text reads "1.00 W >
        // 1 W". The limited-duration method takes the same mean as Ok.
        QTest::newRow("nc at limit") << "noncyclic" << qint64(900000) << 1.0f << "const 1" << 900
            << QStringList{"Ok slope 0 mW/h < 10 mW/h",
                           "Warning average power 1.00 W > 1 W",
                           "double 1"};
        QTest::newRow("nc under limit") << "noncyclic" << qint64(900000) << 1.0f << "const 0.99" << 900
            << QStringList{"Ok slope 0 mW/h < 10 mW/h",
                           "Ok average power 0.99 W < 1 W",
                           "double 0.99"};
        // The text rounds to two decimals, the published result does not: 0.4321 W is shown as
        // 0.43 W.
        QTest::newRow("nc 0.4321") << "noncyclic" << qint64(900000) << 0.5f << "const 0.4321" << 900
            << QStringList{"Ok slope 0 mW/h < 10 mW/h",
                           "Ok average power 0.43 W < 0.5 W",
                           "double 0.4321"};

        // With no minimum duration the first record is judged at once, and a line through a single
        // point has no slope. NaN is not below the limit, so the verdict is a warning, while the
        // mean is already usable.
        QTest::newRow("nc slope of one sample") << "noncyclic" << qint64(0) << 1.0f << "const 0.5" << 0
            << QStringList{"Warning slope nan mW/h > 10 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.5"};

        // Varying power: the band is ±0.2 % of the window's mean, its edges inside.
        QTest::newRow("vp 60 min warm-up") << "varying" << qint64(3600000) << 1.0f << "const 0.5" << 0
            << QStringList{"Unfinished waiting for minimum duration (01:00:00.000 remaining)",
                           "Unfinished waiting for minimum duration (01:00:00.000 remaining)",
                           "Unfinished waiting for minimum duration (01:00:00.000 remaining)",
                           ""};
        QTest::newRow("vp const") << "varying" << qint64(900000) << 1000.0f << "const 500" << 900
            << QStringList{"Ok slope 0 mW/h < 5000 mW/h",
                           "Ok 500.00 W - 500.00 W (in 500.00 W ± 0.2%)",
                           "Ok average power 500.00 W < 1000 W",
                           "double 500"};
        // The window is records 300 to 900, 601 in number, so one spike of 0.95 W lifts the mean
        // by 0.95 / 601 to 500.0016 W. The upper edge is then about 501.002 W and 500.95 W stays
        // inside. The slope is a least-squares fit: 200 s * 0.95 W / 18090100 s² is 37.81 mW/h.
        QTest::newRow("vp +0.19") << "varying" << qint64(900000) << 1000.0f << "spike 500 800 500.95" << 900
            << QStringList{"Ok slope 37.8112 mW/h < 5000 mW/h",
                           "Ok 500.00 W - 500.95 W (in 500.00 W ± 0.2%)",
                           "Ok average power 500.00 W < 1000 W",
                           "double 500.002"};
        // The same spike 0.1 W higher crosses the upper edge of about 501.002 W. The slope and the
        // mean hardly move, so the band test alone turns to a warning.
        QTest::newRow("vp +0.21") << "varying" << qint64(900000) << 1000.0f << "spike 500 800 501.05" << 900
            << QStringList{"Ok slope 41.7903 mW/h < 5000 mW/h",
                           "Warning 501.05 W > 501.00 W",
                           "Ok average power 500.00 W < 1000 W",
                           "double 500.002"};
        QTest::newRow("vp -0.21") << "varying" << qint64(900000) << 1000.0f << "spike 500 800 498.95" << 900
            << QStringList{"Ok slope -41.7903 mW/h < 5000 mW/h",
                           "Warning 498.95 W < 499.00 W",
                           "Ok average power 500.00 W < 1000 W",
                           "double 499.998"};
        // Records 300 to 900 hold 301 readings of 499 W and 300 of 501 W, so the mean is 500 - 1 /
        // 601 = 499.9983 W and the upper edge 500.9983 W. The reading of 501 W is just outside,
        // though both sides of the text round to 501.00. The slope limit of 4990 comes from the
        // first record's 499 W.
        QTest::newRow("vp odd window shifts the band") << "varying" << qint64(900000) << 1000.0f << "alt 499 501" << 900
            << QStringList{"Ok slope 0 mW/h < 4990 mW/h",
                           "Warning 501.00 W > 501.00 W",
                           "Ok average power 500.00 W < 1000 W",
                           "double 499.998"};
        // One more record gives the window 300 to 901 with as many readings of 499 W as of 501 W.
        // The mean is exactly 500 W, the edges are 499 W and 501 W, and readings on them count as
        // inside.
        QTest::newRow("vp readings at both edges") << "varying" << qint64(900000) << 1000.0f << "alt 499 501" << 901
            << QStringList{"Ok slope 59.6022 mW/h < 4990 mW/h",
                           "Ok 499.00 W - 501.00 W (in 500.00 W ± 0.2%)",
                           "Ok average power 500.00 W < 1000 W",
                           "double 500"};
        // Both sides are violated here, 498.9 W below and 501.1 W above, and the text names the
        // lower one.
        QTest::newRow("vp readings past both edges") << "varying" << qint64(900000) << 1000.0f << "alt 498.9 501.1" << 900
            << QStringList{"Ok slope 0 mW/h < 4989 mW/h",
                           "Warning 498.90 W < 499.00 W",
                           "Ok average power 500.00 W < 1000 W",
                           "double 499.998"};

        // Cyclic: a 10-minute warm-up, then 20 minutes of measuring; judged from record 1800.
        QTest::newRow("cy first") << "cyclic" << qint64(600000) << 1.0f << "const 0.5" << 0
            << QStringList{"Unfinished warming up (10:00.000 remaining)",
                           "Unfinished warming up (10:00.000 remaining)",
                           ""};
        // The two leaves part at the end of the warm-up: the limits test judges the mean from the
        // first measuring record on, whereas the stability test needs its full 20 minutes. The
        // measuring phase includes record 600 itself.
        QTest::newRow("cy warm end") << "cyclic" << qint64(600000) << 1.0f << "const 0.5" << 600
            << QStringList{"Unfinished waiting for minimum duration (20:00.000 remaining)",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.5"};
        QTest::newRow("cy last wait") << "cyclic" << qint64(600000) << 1.0f << "const 0.5" << 1799
            << QStringList{"Unfinished waiting for minimum duration (00:01.000 remaining)",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.5"};
        QTest::newRow("cy const") << "cyclic" << qint64(600000) << 1.0f << "const 0.5" << 1800
            << QStringList{"Ok slope 0.00 mW/h < 10.00 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.5"};
        // The window of records 600 to 1800 holds 20 whole cycles with a mean of 0.5 W plus record
        // 1800, which starts a new cycle at 0.4 W: 0.5 - 0.1 / 1201 = 0.499917. The switching
        // itself must not show up as a slope.
        QTest::newRow("cy square") << "cyclic" << qint64(600000) << 1.0f << "square 0.4 0.6 60" << 1800
            << QStringList{"Ok slope 0.00 mW/h < 10.00 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.499917"};
        QTest::newRow("cy ramp 5") << "cyclic" << qint64(600000) << 1.0f << "ramp 0.5 5" << 1800
            << QStringList{"Ok slope 5.00 mW/h < 10.00 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.501667"};
        // Too steep a slope leaves the cyclic stability test unfinished, so that more records can
        // still settle it; the average reading below gives a warning for the same ramp. The mean
        // is the ramp's value at record 1200, the middle of the measuring phase: 0.5 + 0.015 / 3 =
        // 0.505.
        QTest::newRow("cy ramp 15") << "cyclic" << qint64(600000) << 1.0f << "ramp 0.5 15" << 1800
            << QStringList{"Unfinished slope 15.00 mW/h > 10.00 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "double 0.505"};
        QTest::newRow("cy at limit") << "cyclic" << qint64(600000) << 1.0f << "const 1" << 1800
            << QStringList{"Ok slope 0.00 mW/h < 10.00 mW/h",
                           "Warning average power 1.00 W > 1 W",
                           "double 1"};

        // Limited duration: no warm-up; a mean at the limit is Ok.
        QTest::newRow("ld first") << "limited" << qint64(0) << 1.0f << "const 1" << 0
            << QStringList{"Ok average power 1.00 W < 1 W",
                           "Ok energy 0 Wh",
                           "float 1"};
        // Energy is counted over the time between records, so one record gives 0 Wh and the second
        // adds 2 W for 1 s, which is 2 / 3600 = 0.000555556 Wh.
        QTest::newRow("ld second") << "limited" << qint64(0) << 1.0f << "const 2" << 1
            << QStringList{"Warning average power 2.00 W > 1 W",
                           "Ok energy 0.000555556 Wh",
                           "float 2"};
        QTest::newRow("ld hour") << "limited" << qint64(0) << 1.0f << "const 2" << 3600
            << QStringList{"Warning average power 2.00 W > 1 W",
                           "Ok energy 2 Wh",
                           "float 2"};
        QTest::newRow("ld over") << "limited" << qint64(0) << 1.0f << "const 1.01" << 10
            << QStringList{"Warning average power 1.01 W > 1 W",
                           "Ok energy 0.00280556 Wh",
                           "float 1.01"};

        // Direct reading: judged from 10 minutes after the warm-up; a result at the limit fails.
        QTest::newRow("dr 0 warm-up") << "direct" << qint64(0) << 1.0f << "const 0.5" << 0
            << QStringList{"Unfinished measuring (00:00:00.000 of at least 10 min)",
                           "Unfinished waiting for stable power",
                           ""};
        // The direct method writes its times with hours even when they are 0, unlike the other
        // methods, which start at the minutes below one hour.
        QTest::newRow("dr warming") << "direct" << qint64(60000) << 1.0f << "const 0.5" << 0
            << QStringList{"Unfinished warming up (00:01:00.000 remaining)",
                           "Unfinished waiting for stable power",
                           ""};
        QTest::newRow("dr 599") << "direct" << qint64(0) << 1.0f << "const 0.5" << 599
            << QStringList{"Unfinished measuring (00:09:59.000 of at least 10 min)",
                           "Unfinished waiting for stable power",
                           ""};
        QTest::newRow("dr 600") << "direct" << qint64(0) << 1.0f << "const 0.5" << 600
            << QStringList{"Ok slope in W/h: 0 < 0.01",
                           "Ok 0.50 W < 1.00 W",
                           "float 0.5"};
        // While the slope is too steep the limits test does not judge at all, so it still waits
        // and there is no result. The numbers are in W/h here: 15 mW/h reads 0.015 and the limit
        // 0.01.
        QTest::newRow("dr ramp 15") << "direct" << qint64(0) << 1.0f << "ramp 0.5 15" << 600
            << QStringList{"Unfinished slope in W/h: 0.015 > 0.01",
                           "Unfinished waiting for stable power",
                           ""};
        // The mean runs over the whole measurement: its middle is record 300, and 0.5 + 0.005 *
        // 300 / 3600 = 0.500417.
        QTest::newRow("dr ramp 5") << "direct" << qint64(0) << 1.0f << "ramp 0.5 5" << 600
            << QStringList{"Ok slope in W/h: 0.005 < 0.01",
                           "Ok 0.50 W < 1.00 W",
                           "float 0.500417"};
        QTest::newRow("dr at limit") << "direct" << qint64(0) << 1.0f << "const 1" << 600
            << QStringList{"Ok slope in W/h: 0 < 0.01",
                           "Failed! 1.00 W > 1.00 W",
                           "float 1"};
        // The power was stable up to record 649, and the limits test keeps that verdict and its
        // 0.5 W when the step makes the stability test unfinished again. The slope here is the
        // change from the first to the latest record: 0.1 W in 700 s is 0.514286 W/h.
        QTest::newRow("dr unstable later") << "direct" << qint64(0) << 1.0f << "step 0.5 650 0.6" << 700
            << QStringList{"Unfinished slope in W/h: 0.514286 > 0.01",
                           "Ok 0.50 W < 1.00 W",
                           "float 0.5"};
        QTest::newRow("dr 2 W") << "direct" << qint64(0) << 3.0f << "const 2" << 600
            << QStringList{"Ok slope in W/h: 0 < 0.02",
                           "Ok 2.00 W < 3.00 W",
                           "float 2"};

        // Average reading: a 1-minute warm-up unless stated, then 20 minutes; judged from record 1260.
        QTest::newRow("av 25 min") << "average" << qint64(1500000) << 1.0f << "const 0.5" << 0
            << QStringList{"Unfinished warming up (25:00.000 remaining)",
                           "Unfinished warming up (25:00.000 remaining)",
                           ""};
        // From one hour on, the remaining time gets an hours field; the row of 25 minutes above
        // has none.
        QTest::newRow("av 65 min") << "average" << qint64(3900000) << 1.0f << "const 0.5" << 0
            << QStringList{"Unfinished warming up (01:05:00.000 remaining)",
                           "Unfinished warming up (01:05:00.000 remaining)",
                           ""};
        QTest::newRow("av warm end") << "average" << qint64(60000) << 1.0f << "const 0.5" << 60
            << QStringList{"Unfinished waiting for minimum duration (20:00.000 remaining)",
                           "Ok average power 0.50 W < 1 W",
                           "float 0.5"};
        QTest::newRow("av const") << "average" << qint64(60000) << 1.0f << "const 0.5" << 1260
            << QStringList{"Ok slope 0.00 mW/h < 10.00 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "float 0.5"};
        // The warm-up is left out of the mean: records 60 to 1260 have their middle at record 660,
        // and 0.5 + 0.015 * 660 / 3600 = 0.50275.
        QTest::newRow("av ramp 15") << "average" << qint64(60000) << 1.0f << "ramp 0.5 15" << 1260
            << QStringList{"Warning slope 15.00 mW/h > 10.00 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "float 0.50275"};
        QTest::newRow("av ramp 5") << "average" << qint64(60000) << 1.0f << "ramp 0.5 5" << 1260
            << QStringList{"Ok slope 5.00 mW/h < 10.00 mW/h",
                           "Ok average power 0.50 W < 1 W",
                           "float 0.500917"};
        QTest::newRow("av at limit") << "average" << qint64(60000) << 1.0f << "const 1" << 1260
            << QStringList{"Ok slope 0.00 mW/h < 10.00 mW/h",
                           "Warning average power 1.00 W > 1 W",
                           "float 1"};
    }

    void profiles()
    {
        QFETCH(QString, method);
        QFETCH(qint64, warmUp);
        QFETCH(float, limit);
        QFETCH(QString, profile);
        QFETCH(int, at);
        QFETCH(QStringList, expected);
        auto root = powerSubtree(method, warmUp, limit);
        Records records({QStringLiteral("p")});
        // A record is appended just before it is tested, so the source never holds a later record
        // than the one being judged, as in a live measurement. append() gives the index that
        // test() needs.
        for (int i = 0; i <= at; ++i)
            root->test(records.source(), records.append(timestampOf(i), {powerOf(profile, i)}));
        QCOMPARE(seen(*root), expected);
    }

    void names_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("noncyclic") << "noncyclic" << QStringList{"Sampling method", "Power stability", "Power limits"};
        // Two leaves share the name "Power stability", one for the slope and one for the band
        // around the mean. A leaf can therefore not be found by name here, and the tests go by
        // position.
        QTest::newRow("varying") << "varying"
                                 << QStringList{"Sampling method", "Power stability", "Power stability", "Power limits"};
        QTest::newRow("cyclic") << "cyclic" << QStringList{"Sampling method", "Power stability", "Power limits"};
        QTest::newRow("limited") << "limited" << QStringList{"Sampling method", "Power limits", "Energy"};
        QTest::newRow("direct") << "direct"
                                << QStringList{"Direct meter reading method", "Power stability", "Power limits"};
        QTest::newRow("average") << "average"
                                 << QStringList{"Average reading method", "Power stability", "Power limits"};
    }

    void names()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, names);
        auto root = powerSubtree(method, 0, 1.0f);
        // The group's own name goes first, then the leaves in child order, so the comparison also
        // fixes that order, on which the first() and last() calls of the other slots rely.
        QStringList seenNames{root->name()};
        for (const ICompositeTest* leaf : root->children())
            seenNames.append(leaf->name());
        QCOMPARE(seenNames, names);
        // Only the energy test is Ok before the first record; nothing shows a text but the
        // direct limits test.
        QCOMPARE(root->children().last()->state(), method == QLatin1String("limited") ? Ok : Unfinished);
        QCOMPARE(root->children().last()->details(),
                 method == QLatin1String("direct") ? QStringLiteral("waiting for stable power") : QString());
    }

    // Each method's tests ask for the power and for the ranges that bound it, of their own
    // channel; a source without the ranges is taken all the same.
    void requestsOfTheChannel_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("queries");
        for (const char* method : {"noncyclic", "varying", "cyclic", "limited", "direct", "average"}) {
            // Channel 0 is written without a number, "p?", while channel 2 gives "p2?".
            QTest::addRow("%s, channel 0", method) << method << 0 << "irng? p? urng?";
            QTest::addRow("%s, channel 2", method) << method << 2 << "irng2? p2? urng2?";
        }
    }

    void requestsOfTheChannel()
    {
        QFETCH(QString, method);
        QFETCH(int, channel);
        QFETCH(QString, queries);
        auto root = powerSubtree(method, 0, 1.0f, channel);
        QStringList seen;
        for (const gui::measurand::PMeasurandRequest& request : root->measurandRequests())
            seen << QString::fromLatin1(request->queryCommand());
        QCOMPARE(seen.join(QLatin1Char(' ')), queries);
        // The source offers just the power of the channel and neither of the two ranges. An empty
        // message from errorOf means that checkValueSource accepted it.
        const testing::RecordListSource powerOnly({testing::typed(
            Float32DataType, new gui::measurand::ChannelMeasurandRequest(QStringLiteral("p"), uint(channel)))});
        QCOMPARE(errorOf([&] { root->checkValueSource(powerOnly); }), QString());
    }

    // The text of the comparison with the limit in both wordings: none before the first
    // judgement; "-" for none.
    void powerLimitText_data()
    {
        QTest::addColumn<int>("wording");
        QTest::addColumn<int>("atTheLimit");
        QTest::addColumn<QString>("compared");
        QTest::addColumn<QString>("text");
        // The enumerators travel through the table as int and are cast back to their own types
        // where the PowerLimit is built.
        const int average = int(PowerLimit::Wording::AveragePower);
        const int power = int(PowerLimit::Wording::Power);
        const int passes = int(PowerLimit::AtTheLimit::Passes);
        const int above = int(PowerLimit::AtTheLimit::IsAbove);
        QTest::newRow("average, before") << average << above << "-" << "";
        QTest::newRow("power, before") << power << above << "-" << "";
        // The two wordings differ in how they print the limit as well: with "average power" it is
        // written as short as possible, "0.5 W", otherwise with two decimals, "0.50 W".
        QTest::newRow("average, below") << average << above << "0.3" << "average power 0.30 W < 0.5 W";
        QTest::newRow("average, at, above") << average << above << "0.5" << "average power 0.50 W > 0.5 W";
        QTest::newRow("average, at, passes") << average << passes << "0.5" << "average power 0.50 W < 0.5 W";
        // A negative value is below the limit as a number, but the hint about the connection takes
        // the place of the comparison, even where a value at the limit passes.
        QTest::newRow("average, negative")
            << average << passes << "-0.3" << "average power -0.30 W is negative: check the current connection";
        QTest::newRow("power, below") << power << above << "0.3" << "0.30 W < 0.50 W";
        QTest::newRow("power, at") << power << above << "0.5" << "0.50 W > 0.50 W";
        QTest::newRow("power, negative") << power << above << "-0.3" << "-0.30 W is negative: check the current connection";
    }

    void powerLimitText()
    {
        QFETCH(int, wording);
        QFETCH(int, atTheLimit);
        QFETCH(QString, compared);
        QFETCH(QString, text);
        PowerLimit limit(0.5f, Warning, PowerLimit::AtTheLimit(atTheLimit), PowerLimit::Wording(wording));
        // Without this call the object stays in its initial state, which is what the two "before"
        // rows check: not judged and an empty text.
        if (compared != QLatin1String("-"))
            limit.judge(compared.toDouble(), compared.toDouble());
        QCOMPARE(limit.isJudged(), compared != QLatin1String("-"));
        QCOMPARE(limit.text(), text);
    }

    void phasesOfTheWrongKind()
    {
        // Both phases last 1000 ms, so their kind is the one thing a constructor can object to.
        // The non-cyclic tests need a minimum phase, the cyclic and average-reading tests a fixed
        // one.
        const QSharedPointer<IMeasurementPhase> fixed(new FixedMeasurementPhase(1000));
        const QSharedPointer<IMeasurementPhase> minimum(new MinimumMeasurementPhase(1000));
        // The temporary is built and dropped inside the lambda, so the message comes from the
        // constructor and a wrong phase is refused before any record arrives.
        QCOMPARE(errorOf([&] { SamplingNonCyclicPowerStabilityTest(0, fixed); }),
                 QStringLiteral("a minimum measurement phase required"));
        QCOMPARE(errorOf([&] { SamplingNonCyclicPowerLimitsTest(0, 1.0f, fixed); }),
                 QStringLiteral("a minimum measurement phase required"));
        QCOMPARE(errorOf([&] { SamplingCyclicPowerStabilityTest(0, minimum); }),
                 QStringLiteral("a fixed measurement phase required"));
        QCOMPARE(errorOf([&] { AverageReadingPowerLimitsTest(0, 1.0f, minimum); }),
                 QStringLiteral("a fixed measurement phase required"));
    }

    void cyclicWaitsForBalancedPeriods()
    {
        // Without a warm-up the measurement starts at record 0, which makes record 600 the middle
        // of the first 1200 intervals.
        auto root = powerSubtree(QStringLiteral("cyclic"), 0, 1.0f);
        const ICompositeTest* stability = root->children().first();
        Records records({QStringLiteral("p")});
        // From record 900 on, half a second late: at record 1200 both periods have 600
        // intervals, 500 ms apart in duration.
        const auto feed = [&](int i) {
            root->test(records.source(), records.append(timestampOf(i) + (i >= 900 ? 500 : 0), {0.5f}));
            return testStateToString(stability->state()) + QLatin1Char(' ') + stability->details();
        };
        // Stops at record 1198, because feed(1199) is called in the comparison below. Each record
        // may be fed once, in order.
        for (int i = 0; i < 1199; ++i)
            feed(i);
        // Half a second is missing from the 20 minutes: record 1199 lies 1199.5 s after the first
        // because of the late start of its second part.
        QCOMPARE(feed(1199), QStringLiteral("Unfinished waiting for minimum duration (00:00.500 remaining)"));
        // 1200.5 s have passed, yet the test still waits: records 0 to 600 span 600.0 s and
        // records 600 to 1200 span 600.5 s. The text shows this difference of 500 ms as the time
        // remaining, and the next record settles it.
        QCOMPARE(feed(1200), QStringLiteral("Unfinished waiting for minimum duration (00:00.500 remaining)"));
        QCOMPARE(feed(1201), QStringLiteral("Ok slope 0.00 mW/h < 10.00 mW/h"));
    }

    void detailsFollowTheLatestRecord()
    {
        // Texts are built when read; reading now and then must show the latest record's.
        auto root = powerSubtree(QStringLiteral("average"), 60000, 1.0f);
        Records records({QStringLiteral("p")});
        const ICompositeTest* stability = root->children().first();
        // The text is read at record 30, during the warm-up, and then not again until record 70,
        // which is in the next phase. A text kept from the first reading would still say "warming
        // up". At record 70, 10 s of the 20 minutes have passed, which leaves 19:50.
        for (int i = 0; i <= 70; ++i) {
            root->test(records.source(), records.append(timestampOf(i), {0.5f}));
            if (i == 30)
                QCOMPARE(stability->details(), QStringLiteral("warming up (00:30.000 remaining)"));
        }
        QCOMPARE(stability->details(), QStringLiteral("waiting for minimum duration (19:50.000 remaining)"));
    }

    // Unusable records (a power that is not finite, a timestamp back in time) change no state,
    // no text and no result where they arrive, are logged once per test, and leave every verdict
    // as if they had not been there; a repeated record is usable.
    void unusableRecords_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("warmUp");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("edit");
        // The positions follow from the phases. For "cyclic" with a warm-up of 60 s, record 30 is
        // in the warm-up, record 100 in the wait and record 1300 after the first judgement at 60 +
        // 1200 = 1260. A position also needs 7 more records before last, for the second unusable
        // one.
        const struct
        {
            const char* method;
            qint64 warmUp;
            int last;
            QList<int> at; // while warming up or waiting, and while judging
        } methods[] = {
            {"noncyclic", 120000, 300, {50, 200}},  {"varying", 120000, 300, {50, 200}},
            {"cyclic", 60000, 1400, {30, 100, 1300}}, {"limited", 0, 100, {0, 50}},
            {"direct", 60000, 700, {30, 100, 680}},   {"average", 60000, 1300, {30, 100, 1280}},
        };
        for (const auto& m : methods) {
            for (const char* kind : {"nan", "inf", "-inf", "back"}) {
                for (int k : m.at)
                    QTest::addRow("%s %s@%d", m.method, kind, k)
                        << m.method << m.warmUp << "ramp 0.5 5" << m.last << QStringLiteral("%1@%2").arg(kind).arg(k);
            }
            QTest::addRow("%s nan@first", m.method) << m.method << m.warmUp << "ramp 0.5 5" << m.last << "nan@first";
            // A repeated record is usable and may count in a mean, so the profile is constant: on
            // a ramp the final texts could differ from those of the unedited list.
            QTest::addRow("%s dup", m.method) << m.method << m.warmUp << "const 0.5" << m.last
                                              << QStringLiteral("dup@%1").arg(m.at.last());
            // With records 1 s apart, warmUp / 1000 is the record at which the warm-up ends:
            // 120000 ms gives record 120. Its own power is lost, so a constant profile is needed
            // to expect the same final texts. "limited" has no warm-up and gets no such row.
            if (m.warmUp > 0)
                QTest::addRow("%s nan@warm-up end", m.method)
                    << m.method << m.warmUp << "const 0.5" << m.last << QStringLiteral("own@%1").arg(m.warmUp / 1000);
        }
    }

    void unusableRecords()
    {
        QFETCH(QString, method);
        QFETCH(qint64, warmUp);
        QFETCH(QString, profile);
        QFETCH(int, last);
        QFETCH(QString, edit);
        // The leaves after the last record; what an unusable record changed goes to `changed`.
        const auto run = [&](const QList<Record>& list, QStringList& changed) {
            auto root = powerSubtree(method, warmUp, 1.0f);
            Records records({QStringLiteral("p")});
            for (const Record& r : list) {
                // Taken before each record, since a usable one may change the texts. The
                // comparison below covers states, details and result together, so even a remaining
                // time that moves on would be noticed.
                const QStringList before = seen(*root);
                const size_t index = records.append(r.timestamp, {r.power});
                root->test(records.source(), index);
                if (r.bad && seen(*root) != before)
                    changed.append(QStringLiteral("record %1: %2").arg(index).arg(seen(*root).join(QLatin1Char('|'))));
            }
            return seen(*root);
        };
        QStringList changed;
        // This list holds no unusable record, so the run gives the reference and adds nothing to
        // `changed`.
        const QStringList clean = run(recordsOf(profile, last), changed);
        // Created after the reference run, so that it counts the messages of the edited run alone.
        QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        const QList<Record> edited = recordsOf(profile, last, edit);
        QStringList final;
        // errorOf turns an error in the edited run into a message, which the next line can print
        // for the row at hand.
        const QString error = errorOf([&] { final = run(edited, changed); });
        QVERIFY2(error.isNull(), qPrintable(error));
        QCOMPARE(changed, QStringList());
        QCOMPARE(final, clean);
        const bool anyBad = std::any_of(edited.cbegin(), edited.cend(), [](const Record& r) { return r.bad; });
        const QStringList warnings = testsupport::loggedMessages(logged, QStringLiteral("Warning"));
        // Warnings are the one kind of message allowed: a message of another level would make the
        // total larger than the number of warnings.
        QCOMPARE(warnings.size(), int(logged.count()));
        // The number equals the leaves of the method, three for "varying" and two for the others,
        // however many unusable records the list has. For "dup" no record is bad and the log must
        // stay empty.
        QCOMPARE(warnings.size(), !anyBad ? 0 : method == QLatin1String("varying") ? 3 : 2);
        for (const QString& warning : warnings)
            QVERIFY2(warning.startsWith(QLatin1String("didarad::standards::"))
                         && warning.contains(QLatin1String(" skips record ")),
                     qPrintable(warning));
    }

    // A saved recording tested again from row k: the phases start there, and the reference
    // power is that row's, not the first row's (5 W there would raise the slope limit).
    void retestFromARow_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<qint64>("warmUp");
        QTest::addColumn<int>("last");
        QTest::addColumn<QStringList>("expected");
        // Judging starts at row 100, so the 120 s are complete at row 220; the next row stops at
        // 219, one second short.
        QTest::newRow("noncyclic") << "noncyclic" << qint64(120000) << 220
                                   << QStringList{"Ok slope 0 mW/h < 10 mW/h", "Ok average power 0.50 W < 1 W",
                                                  "double 0.5"};
        QTest::newRow("noncyclic, one short") << "noncyclic" << qint64(120000) << 219
                                              << QStringList{"Unfinished waiting for minimum duration (00:01.000 remaining)",
                                                             "Unfinished waiting for minimum duration (00:01.000 remaining)",
                                                             ""};
        // Row 1360 is the start at 100 plus 60 s of warm-up plus 1200 s of measuring. A reference
        // power of 5 W would show here as a limit of 50 mW/h.
        QTest::newRow("cyclic") << "cyclic" << qint64(60000) << 1360
                                << QStringList{"Ok slope 0.00 mW/h < 10.00 mW/h", "Ok average power 0.50 W < 1 W",
                                               "double 0.5"};
        // Ten seconds from row 100 to row 110 at 0.5 W are 5 / 3600 = 0.00138889 Wh; the 5 W
        // before row 100 must not count.
        QTest::newRow("limited") << "limited" << qint64(0) << 110
                                 << QStringList{"Ok average power 0.50 W < 1 W", "Ok energy 0.00138889 Wh", "float 0.5"};
        QTest::newRow("direct") << "direct" << qint64(60000) << 760
                                << QStringList{"Ok slope in W/h: 0 < 0.01", "Ok 0.50 W < 1.00 W", "float 0.5"};
        QTest::newRow("average") << "average" << qint64(60000) << 1360
                                 << QStringList{"Ok slope 0.00 mW/h < 10.00 mW/h", "Ok average power 0.50 W < 1 W",
                                                "float 0.5"};
    }

    void retestFromARow()
    {
        QFETCH(QString, method);
        QFETCH(qint64, warmUp);
        QFETCH(int, last);
        QFETCH(QStringList, expected);
        Records records({QStringLiteral("p")});
        // The recording is complete before the first row is judged, so the tests see a source that
        // already holds rows before and after the one they are given.
        for (int i = 0; i <= last; ++i)
            records.append(timestampOf(i), {powerOf(QStringLiteral("step 5 100 0.5"), i)});
        auto root = powerSubtree(method, warmUp, 1.0f);
        for (size_t index = 100; index <= size_t(last); ++index)
            root->test(records.source(), index);
        QCOMPARE(seen(*root), expected);
        // The first leaf must be an ICompositeMeasurementTest for this cast, as static_cast checks
        // nothing at run time. Its start is row 100's timestamp, 101000, and not the recording's
        // first one.
        QCOMPARE(static_cast<ICompositeMeasurementTest*>(root->children().first())->startTimestamp(),
                 timestampOf(100));
    }

    // A day at 10 records per second through every method at once, the power rising by
    // 1 mW/h: no time text gives up, and the verdicts are the day's (the varying-power band is
    // too narrow for 16 mW over the last 16 hours; the energy is 12 Wh plus 0.288 Wh).
    void dayAtTenRecordsPerSecond()
    {
        // 36000 records make an hour, and the one extra record closes the last interval, so that
        // exactly 24 hours pass between the first and the last.
        const qint64 records = 24 * 36000 + 1;
        testsupport::GeneratedSource source(size_t(records), 1000, 100, [](size_t i) {
            return float(0.5 + 0.001 * double(i) / 36000.0);
        });
        SamplingMethodTest root;
        const QStringList methods{"noncyclic", "varying", "cyclic", "limited", "direct", "average"};
        // release() takes the subtree out of its smart pointer before it is handed to the common
        // root, which then passes every record to the six groups.
        for (const QString& method : methods)
            root.addTest(powerSubtree(method, 900000, 1.0f).release());
        for (size_t i = 0; i < size_t(records); ++i)
            root.test(source, i);
        QStringList verdicts;
        // seen() appends the result behind the leaves; mid() cuts it off, so that just the
        // verdicts are compared.
        for (const ICompositeTest* group : root.children())
            verdicts.append(seen(*group).mid(0, group->children().size()).join(QStringLiteral(" | ")));
        // The power ends at 0.524 W. The non-cyclic methods average the last 16 hours, centred on
        // hour 16, which gives 0.516 W; the others average from the start or the warm-up's end and
        // get about 0.512 W. The band's lower edge is 0.516 * 0.998 = 0.515 W, above the 0.508 W
        // of hour 8, so the text has 0.51 on both sides. The energy is 24 h * 0.512 W.
        QCOMPARE(verdicts,
                 (QStringList{"Ok slope 1 mW/h < 10 mW/h | Ok average power 0.52 W < 1 W",
                              "Ok slope 1 mW/h < 10 mW/h | Warning 0.51 W < 0.51 W | Ok average power 0.52 W < 1 W",
                              "Ok slope 1.00 mW/h < 10.00 mW/h | Ok average power 0.51 W < 1 W",
                              "Ok average power 0.51 W < 1 W | Ok energy 12.288 Wh",
                              "Ok slope in W/h: 0.001 < 0.01 | Ok 0.51 W < 1.00 W",
                              "Ok slope 1.00 mW/h < 10.00 mW/h | Ok average power 0.51 W < 1 W"}));
    }

    // With the log at Debug the stability test traces its window; a day and more of elapsed
    // time is written as hours beyond 24.
    void debugTraces()
    {
        gui::common::Logger* logger = gui::common::Logger::instance();
        // The logger is shared by the whole program, so its level is remembered here and put back
        // below.
        const int level = logger->logLevel();
        logger->setLogLevel(gui::common::Debug);
        auto root = powerSubtree(QStringLiteral("noncyclic"), 2000, 1.0f);
        Records records({QStringLiteral("p")});
        // These records complete the minimum of 2000 ms and leave a window from 1000 to 3000. The
        // spy is created after them, so it sees the traces of the last record alone.
        for (qint64 t : {1000, 2000, 3000})
            root->test(records.source(), records.append(t, {0.5f}));
        QSignalSpy logged(logger, &gui::common::Logger::logMessageAdded);
        root->test(records.source(), records.append(1000 + 90000000, {0.5f}));
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the Debug level to the slots that follow.
        logger->setLogLevel(level);
        // The last record comes 90000000 ms, or 25 h, after the first; two thirds of that are
        // 60000000 ms. From timestamp 3000 to the last record are 89998000 ms, still more than two
        // thirds, so the older part of the window is not needed. The difference is 60000000 -
        // 89998000 = -29998000.
        QCOMPARE(testsupport::loggedMessages(logged, QStringLiteral("Debug")),
                 (QStringList{"test duration 90000000 (25:00:00.000)",
                              "floating window duration 2000 (00:00:02.000)",
                              "two thirds 6e+07 (16:40:00.000)",
                              "extended floating window duration 2000 (00:00:02.000)",
                              "appended floating window duration 89998000 (24:59:58.000)",
                              "2/3 duration: 6e+07 - float window: 89998000 > 1",
                              "two thirds 60000000 (16:40:00.000",
                              "diff: -29998000"}));
        QCOMPARE(root->children().first()->state(), Ok);
    }

    // The stability limit follows the power at the warm-up's end, or the first usable power
    // after it: 3 W there allow 30 mW/h, 0.5 W only 10 mW/h. The warm-up ends at record 60.
    void referencePower_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("lastWarmUpRecordUsable");
        QTest::addColumn<QString>("expected");
        // The step comes at record 60, so the reference is 3 W and the measuring phase sees
        // nothing but 3 W, hence a slope of 0.
        QTest::newRow("cyclic, 3 W at the end") << "cyclic" << "step 0.5 60 3" << true
                                               << "Ok slope 0.00 mW/h < 30.00 mW/h";
        // Record 60 still has 0.5 W and is the single low one in the measuring phase. It lowers
        // the mean of the first half by about 2.5 / 601 = 0.00416 W, and over the roughly 600 s
        // between the halves that is about 25 mW/h, too much for the 10 mW/h that 0.5 W allow.
        QTest::newRow("cyclic, 0.5 W at the end") << "cyclic" << "step 0.5 61 3" << true
                                                 << "Unfinished slope 24.94 mW/h > 10.00 mW/h";
        // The powers are those of the row above, but record 60 is made unusable, so record 61 with
        // its 3 W becomes the reference and the low reading is gone from the slope.
        QTest::newRow("cyclic, end unusable") << "cyclic" << "step 0.5 61 3" << false
                                             << "Ok slope 0.00 mW/h < 30.00 mW/h";
        QTest::newRow("average, 3 W at the end") << "average" << "step 0.5 60 3" << true
                                                << "Ok slope 0.00 mW/h < 30.00 mW/h";
        QTest::newRow("average, 0.5 W at the end") << "average" << "step 0.5 61 3" << true
                                                  << "Warning slope 24.94 mW/h > 10.00 mW/h";
        QTest::newRow("average, end unusable") << "average" << "step 0.5 61 3" << false
                                              << "Ok slope 0.00 mW/h < 30.00 mW/h";
    }

    void referencePower()
    {
        QFETCH(QString, method);
        QFETCH(QString, profile);
        QFETCH(bool, lastWarmUpRecordUsable);
        QFETCH(QString, expected);
        // Just the stability leaf is compared below; the power limit of 10 W has no part in the
        // expected text.
        auto root = powerSubtree(method, 60000, 10.0f);
        const ICompositeTest* stability = root->children().first();
        Records records({QStringLiteral("p")});
        // Runs to record 1261 inclusive. If record 60 is unusable, the first measured record is
        // 61, and the 1200 s after it end exactly there.
        for (int i = 0; i <= 60 + 1201; ++i) {
            const float p = i == 60 && !lastWarmUpRecordUsable ? std::numeric_limits<float>::quiet_NaN()
                                                               : powerOf(profile, i);
            root->test(records.source(), records.append(timestampOf(i), {p}));
        }
        QCOMPARE(testStateToString(stability->state()) + QLatin1Char(' ') + stability->details(), expected);
    }

    void energyFromATimestampOfZero()
    {
        auto root = powerSubtree(QStringLiteral("limited"), 0, 1.0f);
        Records records({QStringLiteral("p")});
        // The first timestamp is 0, a valid start and not a sign of "not started yet". 2 W over
        // the full hour are 2 Wh; counted from the second record it would be 1 Wh.
        for (qint64 t : {0, 1800000, 3600000})
            root->test(records.source(), records.append(t, {2.0f}));
        QCOMPARE(root->children().last()->details(), QStringLiteral("energy 2 Wh"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to be
// included below because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestPowerTests)
#include "test_powertests.moc"
