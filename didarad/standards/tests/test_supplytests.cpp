/*
 * Checks supply, range usage, duration and monitored-value tests by feeding them made-up records
 * and comparing state, details text and signals with expected ones. Most cases build a leaf, add
 * it to a group, append records to a Records source and pass each to the group's test(), so the
 * result also shows how a leaf's outcome travels up the tree. The larger sets are data-driven: a
 * *_data slot fills a table and the slot of the same name runs once per row. Each case builds its
 * own tree and source, and the records must go in time order of the scenario because leaves carry
 * state from one record to the next.
 */
#include "didarad/standards/src/durationtests.h"
#include "didarad/standards/src/rangeusagetests.h"
#include "didarad/standards/src/supplytests.h"
#include "didarad/standards/tests/treetestsupport.h"

#include "gui/common/tests/errorcheck.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace didarad::standards;
using namespace didarad::common;
using testsupport::errorOf;
using testsupport::Records;

namespace {

// NaN makes every ordered comparison false, so a check written as "fail if above or below" would
// let it through; the rows using it expect a failure.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Gives the next representable float upwards, the smallest possible step over a limit. above(2.0f)
// still prints as 2.00, so such rows prove that the comparison uses the raw value and not the
// rounded text.
float above(float x)
{
    return std::nextafter(x, infinity);
}

// The mirror of above(): the nearest float under x, for stepping just outside a lower limit or
// just inside an upper one.
float below(float x)
{
    return std::nextafter(x, -infinity);
}

// The leaf of a kind with the one symbol it reads: "utrms230" is the rms voltage test of a
// rated 230 V, "freq50" the frequency test of a rated 50 Hz.
std::pair<ICompositeMeasurementTest*, QString> leafOf(const QString& kind)
{
    // The digits after the five-letter prefix become the rated value: "utrms230" gives "230" and
    // then 230.0f. The symbol returned is the bare "utrms", since that is what the record must
    // contain.
    if (kind.startsWith(QLatin1String("utrms")))
        return {new SupplyUtrmsTest(0, kind.mid(5).toFloat()), QStringLiteral("utrms")};
    if (kind.startsWith(QLatin1String("freq")))
        return {new SupplyFrequencyTest(0, kind.mid(4).toFloat()), QStringLiteral("freq")};
    // From here on the kind has no rated value in it and doubles as the symbol.
    if (kind == QLatin1String("flcn"))
        return {new SupplyMinimumCrestFactorTest(0), kind};
    if (kind == QLatin1String("flcx"))
        return {new SupplyMaximumCrestFactorTest(0), kind};
    if (kind == QLatin1String("ovru"))
        return {new VoltageRangeUsageTest(0), kind};
    // Any kind not matched above ends here, so a mistyped kind in a table yields a current range
    // leaf instead of an error. The leaf is returned as a raw pointer that the caller has to
    // place: names() wraps it in a unique_ptr, readings() adds it to a group.
    return {new CurrentRangeUsageTest(0), QStringLiteral("ovri")};
}

// Turns the state into the same text the tables hold ("Ok", "Failed!", "Unfinished"), so a
// mismatch is reported in readable words.
QString stateText(const ICompositeTest& test)
{
    return testStateToString(test.state());
}

} // namespace

class TestSupplyTests : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots and runs none of them if it fails. The expected
    // texts use a decimal point, as in "230.00 V", so only under a comma locale would number
    // formatting that follows the locale be noticed. The slot checks the locale but does not set
    // it, so it has to be in place before the program starts.
    void initTestCase()
    {
        // The texts are checked under a locale with a decimal comma.
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    }

    void names_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("utrms") << "utrms230" << "Voltage trms";
        QTest::newRow("freq") << "freq50" << "Voltage frequency";
        QTest::newRow("flcn") << "flcn" << "Minimum crest factor";
        QTest::newRow("flcx") << "flcx" << "Maximum crest factor";
        QTest::newRow("ovru") << "ovru" << "Voltage range usage";
        QTest::newRow("ovri") << "ovri" << "Current range usage";
    }

    void names()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // This leaf joins no group, so the unique_ptr is what deletes it.
        std::unique_ptr<ICompositeMeasurementTest> leaf(leafOf(kind).first);
        QCOMPARE(leaf->name(), name);
        // Before its first record a measuring leaf is Unfinished with empty details. Duration and
        // monitored-value tests differ: durations() and monitoredValuesOnlyAsk() expect Ok at that
        // point.
        QCOMPARE(leaf->state(), Unfinished);
        QCOMPARE(leaf->details(), QString());
    }

    void groupAndOtherNames()
    {
        QCOMPARE(SupplyVoltageTest().name(), QStringLiteral("Supply voltage"));
        QCOMPARE(SupplyUthd13Test(0).name(), QStringLiteral("Voltage total harmonic distortion"));
        QCOMPARE(RangeUsageTest().name(), QStringLiteral("Range usage"));
        QCOMPARE(MaximumMeasurementDurationTest(0).name(), QStringLiteral("Maximum test duration"));
        QCOMPARE(MinimumMeasurementDurationTest(0).name(), QStringLiteral("Minimum test duration"));
        QCOMPARE(MonitoredValuesTest(0).name(), QStringLiteral("Monitored values"));
    }

    // Readings, one per record, through a group (so that a failed leaf is frozen); the leaf's
    // state and details after the last.
    void readings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<float>>("readings");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("details");

        // The limits at 1% of 230 V, which is 2.3 V: 230 + 2.3 = 232.3 and 230 - 2.3 = 227.7. Both
        // limits themselves pass; the first float beyond either fails.
        const float hi230 = 232.3f;
        const float lo230 = 227.7f;
        QTest::newRow("utrms rated") << "utrms230" << QList<float>{230.0f} << "Ok" << "230.00 V (230.00 V ± 1%)";
        QTest::newRow("utrms 229.87") << "utrms230" << QList<float>{229.87f} << "Ok" << "229.87 V (230.00 V ± 1%)";
        QTest::newRow("utrms +1%") << "utrms230" << QList<float>{hi230} << "Ok" << "232.30 V (230.00 V ± 1%)";
        // Reading and limit differ by one float step, so both print as 232.30 and the text looks
        // contradictory. That is expected: the details are rounded to two decimals, the decision
        // is not.
        QTest::newRow("utrms +1% and a bit") << "utrms230" << QList<float>{above(hi230)} << "Failed!"
                                             << "232.30 V > 232.30 V";
        QTest::newRow("utrms 232.31") << "utrms230" << QList<float>{232.31f} << "Failed!" << "232.31 V > 232.30 V";
        QTest::newRow("utrms 233") << "utrms230" << QList<float>{233.0f} << "Failed!" << "233.00 V > 232.30 V";
        QTest::newRow("utrms -1%") << "utrms230" << QList<float>{lo230} << "Ok" << "227.70 V (230.00 V ± 1%)";
        QTest::newRow("utrms -1% and a bit") << "utrms230" << QList<float>{below(lo230)} << "Failed!"
                                             << "227.70 V < 227.70 V";
        QTest::newRow("utrms 227") << "utrms230" << QList<float>{227.0f} << "Failed!" << "227.00 V < 227.70 V";
        // NaN is neither above nor below a limit, so it has a text of its own with "!=" and the
        // whole tolerance. The infinities do compare and use the ordinary ">" and "<" texts.
        QTest::newRow("utrms NaN") << "utrms230" << QList<float>{notANumber} << "Failed!" << "NaN != (230.00 V ± 1%)";
        QTest::newRow("utrms inf") << "utrms230" << QList<float>{infinity} << "Failed!" << "inf V > 232.30 V";
        QTest::newRow("utrms -inf") << "utrms230" << QList<float>{-infinity} << "Failed!" << "-inf V < 227.70 V";
        // A second rated value shows that the limits follow the constructor argument: 1% of 100 V
        // gives 99 and 101.
        QTest::newRow("utrms 101 on 100") << "utrms100" << QList<float>{101.0f} << "Ok" << "101.00 V (100.00 V ± 1%)";
        QTest::newRow("utrms 99 on 100") << "utrms100" << QList<float>{99.0f} << "Ok" << "99.00 V (100.00 V ± 1%)";
        QTest::newRow("utrms above 101 on 100") << "utrms100" << QList<float>{above(101.0f)} << "Failed!"
                                                << "101.00 V > 101.00 V";
        // The second reading is within limits, yet state and details must stay those of the first
        // failure.
        QTest::newRow("utrms failed stays failed") << "utrms230" << QList<float>{233.0f, 230.0f} << "Failed!"
                                                   << "233.00 V > 232.30 V";
        // While the leaf passes, its details follow the newest reading, here 229.50 and not
        // 231.00.
        QTest::newRow("utrms latest shown") << "utrms230" << QList<float>{231.0f, 229.5f} << "Ok"
                                            << "229.50 V (230.00 V ± 1%)";

        // Same rule as for the voltage with the unit Hz: 50 ± 0.5 gives 49.5 and 50.5, and 60 ±
        // 0.6 gives 59.4 and 60.6 below.
        QTest::newRow("freq +1%") << "freq50" << QList<float>{50.5f} << "Ok" << "50.50 Hz (50.00 Hz ± 1%)";
        QTest::newRow("freq above +1%") << "freq50" << QList<float>{above(50.5f)} << "Failed!" << "50.50 Hz > 50.50 Hz";
        QTest::newRow("freq -1%") << "freq50" << QList<float>{49.5f} << "Ok" << "49.50 Hz (50.00 Hz ± 1%)";
        QTest::newRow("freq below -1%") << "freq50" << QList<float>{below(49.5f)} << "Failed!" << "49.50 Hz < 49.50 Hz";
        QTest::newRow("freq 60.6 on 60") << "freq60" << QList<float>{60.6f} << "Ok" << "60.60 Hz (60.00 Hz ± 1%)";
        QTest::newRow("freq 59.4 on 60") << "freq60" << QList<float>{59.4f} << "Ok" << "59.40 Hz (60.00 Hz ± 1%)";
        QTest::newRow("freq NaN") << "freq50" << QList<float>{notANumber} << "Failed!" << "NaN != (50.00 Hz ± 1%)";
        QTest::newRow("freq inf") << "freq50" << QList<float>{infinity} << "Failed!" << "inf Hz > 50.50 Hz";
        QTest::newRow("freq -inf") << "freq50" << QList<float>{-infinity} << "Failed!" << "-inf Hz < 49.50 Hz";
        QTest::newRow("freq failed stays failed") << "freq50" << QList<float>{51.0f, 50.0f} << "Failed!"
                                                  << "51.00 Hz > 50.50 Hz";

        // A lower limit only. The limit itself passes although the text then reads "1.34 > 1.34";
        // one float step lower fails and flips the sign in the text.
        QTest::newRow("flcn at 1.34") << "flcn" << QList<float>{1.34f} << "Ok" << "1.34 > 1.34";
        QTest::newRow("flcn above 1.34") << "flcn" << QList<float>{above(1.34f)} << "Ok" << "1.34 > 1.34";
        QTest::newRow("flcn below 1.34") << "flcn" << QList<float>{below(1.34f)} << "Failed!" << "1.34 < 1.34";
        QTest::newRow("flcn 1.2") << "flcn" << QList<float>{1.2f} << "Failed!" << "1.20 < 1.34";
        // NaN and +inf fail even though +inf lies above the minimum, and the details are then the
        // bare number. Only -inf, which really is below the limit, gets the comparison text.
        QTest::newRow("flcn NaN") << "flcn" << QList<float>{notANumber} << "Failed!" << "nan";
        QTest::newRow("flcn inf") << "flcn" << QList<float>{infinity} << "Failed!" << "inf";
        QTest::newRow("flcn -inf") << "flcn" << QList<float>{-infinity} << "Failed!" << "-inf < 1.34";

        // The upper-limit counterpart: 1.49 passes and the next float up fails. The odd case is
        // mirrored too, with -inf failing as a bare number and +inf shown with the comparison.
        QTest::newRow("flcx at 1.49") << "flcx" << QList<float>{1.49f} << "Ok" << "1.49 < 1.49";
        QTest::newRow("flcx below 1.49") << "flcx" << QList<float>{below(1.49f)} << "Ok" << "1.49 < 1.49";
        QTest::newRow("flcx above 1.49") << "flcx" << QList<float>{above(1.49f)} << "Failed!" << "1.49 > 1.49";
        QTest::newRow("flcx 1.41") << "flcx" << QList<float>{1.41f} << "Ok" << "1.41 < 1.49";
        QTest::newRow("flcx NaN") << "flcx" << QList<float>{notANumber} << "Failed!" << "nan";
        QTest::newRow("flcx inf") << "flcx" << QList<float>{infinity} << "Failed!" << "inf > 1.49";
        QTest::newRow("flcx -inf") << "flcx" << QList<float>{-infinity} << "Failed!" << "-inf";
        QTest::newRow("flcx failed stays failed") << "flcx" << QList<float>{1.6f, 1.41f} << "Failed!" << "1.60 > 1.49";

        // Here both ends are excluded, unlike the limits above: exactly 2 and exactly 100 fail.
        // The text has the same form for a pass and a failure, so only the state tells them apart.
        QTest::newRow("ovru 45.23") << "ovru" << QList<float>{45.23f} << "Ok" << "2% < 45.23% < 100%";
        QTest::newRow("ovru at 2") << "ovru" << QList<float>{2.0f} << "Failed!" << "2% < 2.00% < 100%";
        QTest::newRow("ovru above 2") << "ovru" << QList<float>{above(2.0f)} << "Ok" << "2% < 2.00% < 100%";
        QTest::newRow("ovru 2.01") << "ovru" << QList<float>{2.01f} << "Ok" << "2% < 2.01% < 100%";
        QTest::newRow("ovru 99.99") << "ovru" << QList<float>{99.99f} << "Ok" << "2% < 99.99% < 100%";
        // Rounds to "100.00%" but is still under 100, so it passes; the next row prints the same
        // text and fails.
        QTest::newRow("ovru below 100") << "ovru" << QList<float>{below(100.0f)} << "Ok" << "2% < 100.00% < 100%";
        QTest::newRow("ovru at 100") << "ovru" << QList<float>{100.0f} << "Failed!" << "2% < 100.00% < 100%";
        QTest::newRow("ovru NaN") << "ovru" << QList<float>{notANumber} << "Failed!" << "2% < nan% < 100%";
        QTest::newRow("ovru inf") << "ovru" << QList<float>{infinity} << "Failed!" << "2% < inf% < 100%";
        QTest::newRow("ovru -inf") << "ovru" << QList<float>{-infinity} << "Failed!" << "2% < -inf% < 100%";
        QTest::newRow("ovru failed stays failed") << "ovru" << QList<float>{1.0f, 50.0f} << "Failed!"
                                                  << "2% < 1.00% < 100%";
        // The current leaf uses the same bounds and text, so one failing and one passing row are
        // enough to show that it reads its own symbol.
        QTest::newRow("ovri 0.5") << "ovri" << QList<float>{0.5f} << "Failed!" << "2% < 0.50% < 100%";
        QTest::newRow("ovri 12.5") << "ovri" << QList<float>{12.5f} << "Ok" << "2% < 12.50% < 100%";
    }

    void readings()
    {
        QFETCH(QString, kind);
        QFETCH(QList<float>, readings);
        QFETCH(QString, state);
        QFETCH(QString, details);
        const auto [leaf, symbol] = leafOf(kind);
        SupplyVoltageTest group;
        group.addTest(leaf);
        // The symbol under test comes second, behind an unrelated "p" that is 1.0 in each record.
        // A leaf that took the first value instead of looking up its symbol would be judged on
        // 1.0.
        Records records({QStringLiteral("p"), symbol});
        // The spy watches the group and not the leaf, so it counts failures as they arrive one
        // level up. It must exist before the first record, or an early signal would be missed.
        QSignalSpy failed(&group, &ICompositeTest::testFailed);
        bool ok = true;
        // Records are 1000 ms apart. Only the last return value is kept, so in the two-record
        // failure rows it shows that a frozen failure still makes the group return false.
        for (int i = 0; i < readings.size(); ++i)
            ok = group.test(records.source(), records.append(1000 * (i + 1), {1.0f, readings.at(i)}));
        QCOMPARE(stateText(*leaf), state);
        QCOMPARE(leaf->details(), details);
        QCOMPARE(ok, state == QLatin1String("Ok"));
        // One signal even when a second record follows the failure: the group reports the change
        // to failed, not each record after it.
        QCOMPARE(failed.count(), state == QLatin1String("Ok") ? 0 : 1);
    }

    // Amplitudes: the fundamental (element 1), one harmonic order (0: all of 2 to 13) and its
    // amplitude, the others 0; element 0 is 1000 and never read.
    void distortion_data()
    {
        QTest::addColumn<float>("fundamental");
        QTest::addColumn<int>("order");
        QTest::addColumn<float>("amplitude");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("details");
        // The expected percentage is the root of the summed squares of elements 2 to 13, divided
        // by the fundamental. With twelve harmonics of 0.5 on 100 that is sqrt(12) * 0.5 = 1.73%,
        // and with 0.6 it is 2.08%, which is over the limit.
        QTest::newRow("none") << 100.0f << 2 << 0.0f << "Ok" << "0.00% < 2.00%";
        // Exactly 2% passes; the next row is one float step higher and fails. That row uses order
        // 13, so it also proves that the last element is counted.
        QTest::newRow("exactly 2%") << 100.0f << 2 << 2.0f << "Ok" << "2.00% < 2.00%";
        QTest::newRow("above 2%") << 100.0f << 13 << above(2.0f) << "Failed!" << "2.00% > 2.00%";
        QTest::newRow("2.37%") << 100.0f << 7 << 2.37f << "Failed!" << "2.37% > 2.00%";
        QTest::newRow("1.5%") << 200.0f << 3 << 3.0f << "Ok" << "1.50% < 2.00%";
        QTest::newRow("twelve of 0.5%") << 100.0f << 0 << 0.5f << "Ok" << "1.73% < 2.00%";
        QTest::newRow("twelve of 0.6%") << 100.0f << 0 << 0.6f << "Failed!" << "2.08% > 2.00%";
        // Dividing by a zero fundamental gives infinity, and 0/0 in the next row gives NaN. Both
        // must end as a failure with the value in the text, not as an exception or a pass.
        QTest::newRow("no fundamental") << 0.0f << 0 << 1.0f << "Failed!" << "inf% > 2.00%";
        QTest::newRow("all zero") << 0.0f << 2 << 0.0f << "Failed!" << "nan% > 2.00%";
        QTest::newRow("NaN harmonic") << 100.0f << 5 << notANumber << "Failed!" << "nan% > 2.00%";
    }

    void distortion()
    {
        QFETCH(float, fundamental);
        QFETCH(int, order);
        QFETCH(float, amplitude);
        QFETCH(QString, state);
        QFETCH(QString, details);
        // The index is the harmonic order, so 14 elements cover 0 to 13.
        QList<float> values(14, 0.0f);
        values[0] = 1000.0f;
        values[1] = fundamental;
        // A nonzero order makes both bounds equal and sets that one element; order 0 runs from 2
        // to 13 and sets twelve.
        for (int i = order ? order : 2; i <= (order ? order : 13); ++i)
            values[i] = amplitude;
        SupplyVoltageTest group;
        auto* leaf = new SupplyUthd13Test(0);
        group.addTest(leaf);
        Records records({QStringLiteral("huam")});
        group.test(records.source(), records.append(1000, values));
        QCOMPARE(stateText(*leaf), state);
        QCOMPARE(leaf->details(), details);
    }

    void distortionFromALongerList()
    {
        // The source holds 21 amplitudes; the test reads its 14 of them.
        QList<float> values(21, 0.0f);
        // Only element 3 should count, giving 1.5 / 100 = 1.50%. If element 20 were included, the
        // result would be about 50% and the leaf would fail.
        values[1] = 100.0f;
        values[3] = 1.5f;
        values[20] = 50.0f;
        // Built by hand because the request has to span elements 0 to 20, more than the leaf asks
        // for.
        testing::RecordListSource source({testing::typed(
            Float32DataType, new gui::measurand::ListMeasurandRequest(QStringLiteral("huam"), 0, 0, 20, -1))});
        // The source takes raw bytes: 21 floats of 4 bytes make 84. The cast reads the list's own
        // storage, and the byte array copies it.
        const QByteArray bytes(reinterpret_cast<const char*>(values.constData()), qsizetype(values.size() * 4));
        source.storeValues(1000, bytes.constData(), size_t(bytes.size()));
        SupplyVoltageTest group;
        auto* leaf = new SupplyUthd13Test(0);
        group.addTest(leaf);
        group.test(source, 0);
        QCOMPARE(leaf->details(), QStringLiteral("1.50% < 2.00%"));
    }

    void followsTheSourceItIsGiven()
    {
        // A tree that judged one source (a live run) judges another (a saved recording), where
        // the value lies elsewhere in the record.
        SupplyVoltageTest group;
        // The three voltages used below all lie within 227.7 to 232.3. A failure would freeze the
        // leaf and hide whether it reads the new source.
        auto* leaf = new SupplyUtrmsTest(0, 230.0f);
        group.addTest(leaf);
        Records live({QStringLiteral("utrms")});
        group.test(live.source(), live.append(1000, {229.0f}));
        QCOMPARE(leaf->details(), QStringLiteral("229.00 V (230.00 V ± 1%)"));
        // "utrms" moves from position 0 to position 2. A position remembered from the live source
        // would pick up 1.0 here and fail.
        Records saved({QStringLiteral("p"), QStringLiteral("freq"), QStringLiteral("utrms")});
        group.test(saved.source(), saved.append(2000, {1.0f, 50.0f, 231.0f}));
        QCOMPARE(leaf->details(), QStringLiteral("231.00 V (230.00 V ± 1%)"));
        // Going back to the first source must work as well, so a remembered position may not
        // outlive a change of source in either direction.
        group.test(live.source(), live.append(3000, {228.0f}));
        QCOMPARE(leaf->details(), QStringLiteral("228.00 V (230.00 V ± 1%)"));
    }

    // Calls the calculation directly with one element too few and one too many; the exact length
    // is a precondition, and a list of another length raises an error and is not cut or padded.
    void distortionNeeds14Amplitudes()
    {
        QCOMPARE(errorOf([] { SupplyUthd13Test::totalHarmonicDistortion(QList<float>(13, 1.0f)); }),
                 QStringLiteral("wrong number of harmonics: 13 (required 14)"));
        QCOMPARE(errorOf([] { SupplyUthd13Test::totalHarmonicDistortion(QList<float>(15, 1.0f)); }),
                 QStringLiteral("wrong number of harmonics: 15 (required 14)"));
    }

    void wrongTypeLeavesStateAndDetails()
    {
        SupplyVoltageTest group;
        auto* leaf = new SupplyUtrmsTest(0, 230.0f);
        group.addTest(leaf);
        Records good({QStringLiteral("utrms")});
        // A good reading first, so that there is a state and a text which the error could spoil.
        group.test(good.source(), good.append(1000, {231.0f}));
        Records wrong({QStringLiteral("utrms")}, Float64DataType);
        // Two 4-byte floats fill the eight bytes of one f64 value.
        wrong.append(2000, {0.0f, 0.0f});
        QCOMPARE(errorOf([&] { group.test(wrong.source(), 0); }),
                 QStringLiteral("measurand types not compatible: float given but measurand has type f64!"));
        // The type error must be raised before the leaf changes anything, so the earlier verdict
        // and text survive.
        QCOMPARE(leaf->state(), Ok);
        QCOMPARE(leaf->details(), QStringLiteral("231.00 V (230.00 V ± 1%)"));
    }

    // Record offsets in ms from the first record; the state, details and stop requests after
    // the last record.
    void durations_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QList<qint64>>("offsets");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("details");
        QTest::addColumn<int>("stops");

        // Milliseconds: 3 h is 10,800,000 and 24 h is 86,400,000.
        const qint64 h3 = 3 * 3600000;
        const qint64 h24 = 24 * 3600000;
        QTest::newRow("max: first record") << "max" << h3 << QList<qint64>{0} << "Ok"
                                           << "00:00:00.000 (max. 03:00:00.000)" << 0;
        // The maximum is inclusive; it takes 1 ms more, as in the next row, to fail.
        QTest::newRow("max: at the maximum") << "max" << h3 << QList<qint64>{0, h3} << "Ok"
                                             << "03:00:00.000 (max. 03:00:00.000)" << 0;
        QTest::newRow("max: 1 ms over") << "max" << h3 << QList<qint64>{0, h3 + 1} << "Failed!"
                                        << "03:00:00.001 (exceeded max 03:00:00.000)" << 0;
        // The third record is 5 s over, but the text stays at the 1 ms that caused the failure.
        QTest::newRow("max: frozen once over") << "max" << h3 << QList<qint64>{0, h3 + 1, h3 + 5000} << "Failed!"
                                               << "03:00:00.001 (exceeded max 03:00:00.000)" << 0;
        QTest::newRow("max: 24 h") << "max" << h24 << QList<qint64>{0, h24} << "Ok"
                                   << "24:00:00.000 (max. 24:00:00.000)" << 0;
        // The hour field goes past 24, so the text has to be built as a length of time; a
        // time-of-day format would wrap or give up.
        QTest::newRow("max: 25 h") << "max" << h24 << QList<qint64>{0, 25 * 3600000} << "Failed!"
                                   << "25:00:00.000 (exceeded max 24:00:00.000)" << 0;
        // A record older than the first gives a negative duration. It is under the maximum and
        // passes, with the sign in front of the whole text.
        QTest::newRow("max: backward") << "max" << h3 << QList<qint64>{0, -1500} << "Ok"
                                       << "-00:00:01.500 (max. 03:00:00.000)" << 0;
        QTest::newRow("max: 0") << "max" << qint64(0) << QList<qint64>{0, 1} << "Failed!"
                                << "00:00:00.001 (exceeded max 00:00:00.000)" << 0;

        const qint64 m15 = 15 * 60000;
        // Falling short of the minimum is Unfinished, not a failure, since later records can still
        // reach it.
        QTest::newRow("min: first record") << "min" << m15 << QList<qint64>{0} << "Unfinished"
                                           << "00:00:00.000 (required 00:15:00.000)" << 0;
        QTest::newRow("min: 1 ms short") << "min" << m15 << QList<qint64>{0, m15 - 1} << "Unfinished"
                                         << "00:14:59.999 (required 00:15:00.000)" << 0;
        QTest::newRow("min: reached") << "min" << m15 << QList<qint64>{0, m15} << "Ok" << "00:15:00.000 reached" << 1;
        // The record at offset 0 asks for nothing; those at m15, m15 + 7 and m15 + 9 each send a
        // stop request, hence 3. The text names the required duration, so it no longer changes.
        QTest::newRow("min: stop on every later record") << "min" << m15 << QList<qint64>{0, m15, m15 + 7, m15 + 9}
                                                         << "Ok" << "00:15:00.000 reached" << 3;
        // With a required duration of 0 the first record already satisfies it and sends the stop.
        QTest::newRow("min: 0 reached at once") << "min" << qint64(0) << QList<qint64>{0} << "Ok"
                                                << "00:00:00.000 reached" << 1;
        QTest::newRow("min: 25 h") << "min" << qint64(25) * 3600000 << QList<qint64>{0, h24} << "Unfinished"
                                   << "24:00:00.000 (required 25:00:00.000)" << 0;
        QTest::newRow("min: backward") << "min" << m15 << QList<qint64>{0, -1} << "Unfinished"
                                       << "-00:00:00.001 (required 00:15:00.000)" << 0;
    }

    void durations()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, duration);
        QFETCH(QList<qint64>, offsets);
        QFETCH(QString, state);
        QFETCH(QString, details);
        QFETCH(int, stops);
        // The two branches are pointers to different classes; casting one to the common base lets
        // the conditional convert the other.
        ICompositeMeasurementTest* leaf = kind == QLatin1String("max")
                                              ? static_cast<ICompositeMeasurementTest*>(new MaximumMeasurementDurationTest(duration))
                                              : new MinimumMeasurementDurationTest(duration);
        RangeUsageTest group;
        group.addTest(leaf);
        // A duration leaf starts as Ok, and the minimum test turns Unfinished only with its first
        // record.
        QCOMPARE(leaf->state(), Ok);
        // Watches the group, so a stop request counts only if it is passed up from the leaf.
        QSignalSpy stopSpy(&group, &ICompositeTest::stopTests);
        Records records({QStringLiteral("p")});
        bool ok = true;
        // The large base shows that durations are measured from the first record's time and not
        // from zero. It also keeps timestamps positive for the rows with negative offsets.
        for (qint64 offset : offsets)
            ok = group.test(records.source(), records.append(1700000000000 + offset, {1.0f}));
        QCOMPARE(stateText(*leaf), state);
        QCOMPARE(leaf->details(), details);
        QCOMPARE(stopSpy.count(), stops);
        // Unfinished still returns true; only a failure makes the group return false.
        QCOMPARE(ok, state != QLatin1String("Failed!"));
    }

    void monitoredValuesOnlyAsk()
    {
        MonitoredValuesTest monitored(1);
        QCOMPARE(monitored.state(), Ok);
        QStringList queries;
        for (const gui::measurand::PMeasurandRequest& request : monitored.measurandRequests())
            queries.append(QString::fromLatin1(request->queryCommand()));
        // The order of the queries is checked as well as their content. The extra parentheses keep
        // the macro from splitting the braced list at its commas.
        QCOMPARE(queries, (QStringList{"cycr?", "irng?", "itrms1?", "pf1?", "q1?", "s1?", "urng?"}));
        // The record holds none of the queried values, and the test still returns true and keeps
        // empty details: it requests values but judges nothing.
        Records records({QStringLiteral("p")});
        QVERIFY(monitored.test(records.source(), records.append(1000, {1.0f})));
        QCOMPARE(monitored.state(), Ok);
        QCOMPARE(monitored.details(), QString());
    }

    // A day at one record per second through a tree with a 24 h maximum: no time text gives up.
    void dayLongRun()
    {
        // The order must match the values below. "huam" takes 14 floats and each other symbol one,
        // so 14 symbols need 27 floats.
        const QStringList symbols{"utrms", "freq", "flcn", "flcx", "huam", "ovru", "ovri",
                                  "pf", "q", "s", "itrms", "cycr", "urng", "irng"};
        Records records(symbols);
        QList<float> values{230.0f, 50.0f, 1.41f, 1.42f};
        // The amplitudes for "huam" start here: element 0, the fundamental of 100, then twelve
        // harmonics of 0.1. That is sqrt(12) * 0.1 / 100, about 0.35%, well below 2%.
        values.append(1000.0f);
        values.append(100.0f);
        values.append(QList<float>(12, 0.1f));
        values.append({50.0f, 40.0f, 0.5f, 0.1f, 1.0f, 0.02f, 0.2f, 300.0f, 0.1f});
        SupplyVoltageTest root;
        root.addTest(new SupplyUtrmsTest(0, 230.0f));
        root.addTest(new SupplyFrequencyTest(0, 50.0f));
        root.addTest(new SupplyMinimumCrestFactorTest(0));
        root.addTest(new SupplyMaximumCrestFactorTest(0));
        root.addTest(new SupplyUthd13Test(0));
        // A group inside the root group, so the passing verdict has to come up through two levels.
        auto* range = new RangeUsageTest;
        range->addTest(new VoltageRangeUsageTest(0));
        range->addTest(new CurrentRangeUsageTest(0));
        root.addTest(range);
        auto* duration = new MaximumMeasurementDurationTest(24 * 3600000);
        root.addTest(duration);
        root.addTest(new MonitoredValuesTest(0));
        root.checkValueSource(records.source());
        QSignalSpy allOk(&root, &ICompositeTest::allTestsOk);
        const int seconds = 24 * 3600;
        // The loop includes its end value, so the last record lies exactly 24 h after the first,
        // the longest duration that still passes.
        for (int s = 0; s <= seconds; ++s)
            QVERIFY(root.test(records.source(), records.append(1000 + qint64(s) * 1000, values)));
        // One signal per record, the first included: 86,400 + 1.
        QCOMPARE(allOk.count(), seconds + 1);
        QCOMPARE(duration->details(), QStringLiteral("24:00:00.000 (max. 24:00:00.000)"));
        // One millisecond past the maximum fails the duration leaf, and that alone must turn the
        // whole root to Failed.
        root.test(records.source(), records.append(1000 + qint64(seconds) * 1000 + 1, values));
        QCOMPARE(root.state(), Failed);
        QCOMPARE(duration->details(), QStringLiteral("24:00:00.001 (exceeded max 24:00:00.000)"));
    }
};

// Runs the slots under a QCoreApplication, with no display needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSupplyTests)
#include "test_supplytests.moc"
