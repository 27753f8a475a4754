// The test tree of the test builder under crafted records, as a damaged recording or an odd
// instrument gives them, and the floating window and regression that the non-cyclic stability
// test drives with the same readings. Checked:
// - no test throws and no sanitizer reports anything;
// - a refused record (power not finite or the instrument's not-a-number code, beyond 10 times the
//   record's voltage range times its current range, a timestamp back in time or more than 64 bits
//   of milliseconds from the first) changes no state, details text or power result of the
//   method's tests;
// - the published mean power of every limits test that averages (non-cyclic: over its window,
//   cyclic and average reading: from the warm-up's end, limited duration: over the run) is the
//   exact mean of the records it took;
// - a published power below -0.01 W never leaves the limits test Ok, and one from there up leaves
//   it Ok exactly when it lies below the limit (or at it, in limited duration);
// - the window's sum, mean, minimum and maximum are those of the samples it holds, and the
//   regression's slope is the exact least-squares slope of the same samples (a window as the
//   non-cyclic tests drive it, and one of the cycle duration's fixed size that takes every
//   finite reading, beyond the ranges or not);
// - the certificate's test duration is never negative.
//
// Input, little-endian: kind (byte: non-cyclic, varying power, cyclic, limited duration, average
// reading, direct reading), limit and standard (byte), warm-up (u16, 100 ms), maximum duration
// (u16, s), cycle (u16, 100 ms), supply (byte; odd: a custom region, then voltage and frequency
// as f32). Then records until the end: the step from the previous timestamp (i16, 10 ms; -32768:
// an absolute i64 timestamp follows), "p" (f32), a byte whose low two bits count changed values
// of the record, each its number (byte; the values in the order of the tree's query texts,
// "huam" as 14 values) and the value (f32). fuzz/testtree_input.py writes such inputs.
#include "fuzz/support/bignumber.h"
#include "fuzz/support/fuzzsupport.h"

#include "didarad/certificate/src/testcertificate.h"
#include "didarad/common/src/floatingwindow.h"
#include "didarad/common/src/linearregression.h"
#include "didarad/common/src/regulations.h"
#include "didarad/standards/src/sourcerequest.h"
#include "didarad/standards/tests/treetestsupport.h"
#include "gui/common/src/logger.h"

#include <QCoreApplication>
#include <cmath>
#include <limits>
#include <optional>

using namespace didarad::common;
using didarad::standards::ICompositeMeasurementTest;
using fuzzsupport::BigNumber;

namespace {

constexpr int maximumRecords = 4000;
constexpr double twoThirds = 0.6666666666666666;
// Below this a mean is a reading of a current connected the wrong way round.
constexpr double lowestPower = -0.01;

enum Kind { NonCyclic, VaryingPower, Cyclic, LimitedDuration, AverageReading, DirectReading, KindCount };

didarad::model::TestParameters parametersOf(fuzzsupport::Input& in, Kind kind)
{
    didarad::model::TestParameters p;
    const uint8_t limit = in.byte();
    p.regulationLimit = limit % 4;
    p.measurementStandard = (limit & 4) ? En50564_2011 : Iec62301_2011;
    p.measurementMethod = kind == AverageReading ? AverageReadingMethod
                          : kind == DirectReading ? DirectMeterReadingMethod
                                                  : SamplingMethod;
    p.productMode = kind == VaryingPower ? NonCyclicVaryingPowerMode
                    : kind == Cyclic ? CyclicMode
                    : kind == LimitedDuration ? LimitedDurationMode
                                              : NonCyclicMode;
    p.warmUpDurationInMs = int64_t(in.little<uint16_t>()) * 100;
    p.maximumMeasurementDurationInMs = int64_t(in.little<uint16_t>()) * 1000;
    p.cycleDurationForCyclicModeInMs = int64_t(in.little<uint16_t>()) * 100;
    p.ambientTemperature = 23.0f;
    p.airspeed = 0.1f;
    if (in.byte() & 1) {
        const float voltage = in.f32();
        const float frequency = in.f32();
        p.powerSupplyDetails.setRegion(didarad::model::CustomRegion, voltage, frequency);
    } else {
        p.powerSupplyDetails.setRegion(didarad::model::Europe, 0, 0);
    }
    return p;
}

// The values of the measurands in the source's order for a steady measurement at the rated supply.
QList<float> steadyRecord(const QStringList& symbols, const didarad::model::TestParameters& p)
{
    QList<float> values;
    for (const QString& symbol : symbols) {
        if (symbol == QLatin1String("p"))
            values << 0.3f;
        else if (symbol == QLatin1String("utrms"))
            values << p.powerSupplyDetails.ratedVoltage();
        else if (symbol == QLatin1String("freq"))
            values << p.powerSupplyDetails.ratedFrequency();
        else if (symbol == QLatin1String("flcn") || symbol == QLatin1String("flcx"))
            values << 1.41f;
        else if (symbol == QLatin1String("huam"))
            for (int k = 0; k < 14; ++k)
                values << (k == 1 ? p.powerSupplyDetails.ratedVoltage() : 0.0f);
        else if (symbol == QLatin1String("ovru") || symbol == QLatin1String("ovri"))
            values << 50.0f;
        else if (symbol == QLatin1String("urng"))
            values << 300.0f;
        else if (symbol == QLatin1String("irng"))
            values << 0.05f;
        else
            values << 1.0f;
    }
    return values;
}

// Where each symbol's (first) value lies in a record.
int positionOf(const QStringList& symbols, const QString& wanted)
{
    int at = 0;
    for (const QString& symbol : symbols) {
        if (symbol == wanted)
            return at;
        at += symbol == QLatin1String("huam") ? 14 : 1;
    }
    return -1;
}

struct Shown
{
    QStringList verdicts; // of the method's tests: class, state and details
    QVariant result;

    bool operator==(const Shown& other) const { return verdicts == other.verdicts && result == other.result; }
};

// The method's tests are the root's children before the supply group.
Shown shownOf(const ICompositeMeasurementTest& root)
{
    Shown shown;
    for (const ICompositeTest* child : root.children()) {
        const QByteArray name = child->metaObject()->className();
        if (name.endsWith("SupplyVoltageTest"))
            break;
        shown.verdicts << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(int(child->state())).arg(child->details());
        for (const ICompositeTest* leaf : child->children())
            shown.verdicts << QStringLiteral("  %1 %2").arg(int(leaf->state())).arg(leaf->details());
    }
    shown.result = root.result();
    return shown;
}

QString describe(const Shown& shown)
{
    return shown.verdicts.join(QStringLiteral("; ")) + QStringLiteral(" result ") + shown.result.toString();
}

// The exact mean of the readings a test took, under one rule of which readings are usable.
struct ReadingsMean
{
    BigNumber sum;
    int64_t count = 0;

    void add(float value)
    {
        sum += BigNumber::ofScaledFloat(value);
        ++count;
    }
    double value() const { return std::ldexp(sum.toDouble(), -149) / double(count); }
};

bool near(double value, double reference, double relative, double absolute = 1e-300)
{
    if (std::isnan(value) || std::isnan(reference))
        return false;
    return std::fabs(value - reference) <= relative * std::fabs(reference) + absolute;
}

// A floating window and a regression of its samples, checked against sums of their own after
// every sample. Its size is given with each sample: the non-cyclic tests extend theirs to two
// thirds of the time since the tree's first record once their warm-up is over; a window of the
// cycle duration's fixed size leaves the regression's first pair behind.
class WindowModel
{
public:
    explicit WindowModel(int64_t size)
        : m_window(size, FloatingWindow::Statistics::SumAndExtremes)
    {
    }

    void take(int64_t timestamp, float value, int64_t size)
    {
        if (size > m_window.windowSize())
            m_window.extend(size);
        FUZZ_CHECK(m_window.add(timestamp, value),
                   QStringLiteral("the window refused a usable sample at %1 ms").arg(timestamp));
        m_regression.add(timestamp, value);
        addPair(timestamp, value, false);
        for (const FloatingWindow::Sample& removed : m_window.removed()) {
            m_regression.remove(removed.timestamp, removed.value);
            addPair(removed.timestamp, removed.value, true);
        }
        check();
    }

    int64_t windowSize() const { return m_window.windowSize(); }
    int64_t count() const { return m_count; }
    // Of the values held, from their exact sum.
    double exactMean() const { return std::ldexp(m_sumY.toDouble(), -149) / double(m_count); }

private:
    void addPair(int64_t x, float y, bool takeOff)
    {
        const BigNumber bx = BigNumber::ofInteger(x);
        const BigNumber by = BigNumber::ofScaledFloat(y);
        if (takeOff) {
            --m_count;
            m_sumX -= bx;
            m_sumXX -= bx * bx;
            m_sumY -= by;
            m_sumXY -= bx * by;
        } else {
            ++m_count;
            m_sumX += bx;
            m_sumXX += bx * bx;
            m_sumY += by;
            m_sumXY += bx * by;
        }
    }

    void check()
    {
        const size_t size = m_window.size();
        FUZZ_CHECK(int64_t(size) == m_count && m_regression.count() == m_count,
                   QStringLiteral("window %1, regression %2, pairs %3").arg(size).arg(m_regression.count()).arg(m_count));
        const double sum = m_window.sum();
        const double exact = std::ldexp(m_sumY.toDouble(), -149);
        FUZZ_CHECK(sum == exact, QStringLiteral("window sum %1, exact sum %2").arg(sum, 0, 'g', 17).arg(exact, 0, 'g', 17));
        FUZZ_CHECK(m_window.mean() == sum / double(size),
                   QStringLiteral("window mean %1 of sum %2").arg(m_window.mean(), 0, 'g', 17).arg(sum, 0, 'g', 17));
        // A walk over the window on every sample would make a run quadratic in its length.
        if (size <= 32 || ++m_walked % 16 == 0) {
            ExactSum fresh;
            float minimum = std::numeric_limits<float>::infinity();
            float maximum = -std::numeric_limits<float>::infinity();
            for (size_t i = 0; i < size; ++i) {
                const float value = m_window.sample(i).value;
                fresh.add(value);
                minimum = std::min(minimum, value);
                maximum = std::max(maximum, value);
            }
            FUZZ_CHECK(sum == fresh.value(), QStringLiteral("window sum %1, fresh sum %2 of %3 samples")
                                                 .arg(sum, 0, 'g', 17).arg(fresh.value(), 0, 'g', 17).arg(size));
            FUZZ_CHECK(m_window.minimum() == minimum && m_window.maximum() == maximum,
                       QStringLiteral("window minimum %1 and maximum %2, held %3 and %4")
                           .arg(double(m_window.minimum())).arg(double(m_window.maximum()))
                           .arg(double(minimum)).arg(double(maximum)));
        }

        // n Σxy - Σx Σy over n Σx² - (Σx)², with y in steps of 2^-149.
        const BigNumber n = BigNumber::ofInteger(m_count);
        const BigNumber numerator = n * m_sumXY - m_sumX * m_sumY;
        const BigNumber denominator = n * m_sumXX - m_sumX * m_sumX;
        const double slope = m_regression.slope();
        if (denominator.isZero()) {
            FUZZ_CHECK(!std::isfinite(slope),
                       QStringLiteral("slope %1 of %2 pairs of one timestamp").arg(slope, 0, 'g', 17).arg(m_count));
            return;
        }
        const double exactSlope = std::ldexp(numerator.toDouble() / denominator.toDouble(), -149);
        FUZZ_CHECK(near(slope, exactSlope, 1e-9),
                   QStringLiteral("slope %1, exact %2, of %3 pairs from %4 ms to %5 ms")
                       .arg(slope, 0, 'g', 17).arg(exactSlope, 0, 'g', 17).arg(m_count)
                       .arg(m_window.sample(0).timestamp).arg(m_window.sample(size - 1).timestamp));
    }

    FloatingWindow m_window;
    LinearRegression m_regression;
    int64_t m_count = 0;
    BigNumber m_sumX, m_sumXX, m_sumY, m_sumXY;
    uint64_t m_walked = 0;
};

int64_t twoThirdsOf(int64_t elapsed)
{
    return int64_t(double(elapsed) * twoThirds);
}

// The limits test among the method's tests.
const ICompositeTest* limitsTestOf(const ICompositeMeasurementTest& root)
{
    for (const ICompositeTest* child : root.children())
        if (QByteArray(child->metaObject()->className()).endsWith("PowerLimitsTest"))
            return child;
    return nullptr;
}

bool fitsInt64(__int128 value)
{
    return value >= std::numeric_limits<int64_t>::min() && value <= std::numeric_limits<int64_t>::max();
}

// The range bound on a power reading: ten times the product of the record's own voltage and
// current ranges, or 10^7 W without usable ranges.
double powerBound(float voltageRange, float currentRange)
{
    const float u = didarad::standards::instrumentValue(voltageRange);
    const float i = didarad::standards::instrumentValue(currentRange);
    if (!(std::isfinite(u) && u > 0 && std::isfinite(i) && i > 0))
        return 1e7;
    return 10.0 * double(u) * double(i);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::makeApplication<QCoreApplication>("fuzz_testtree");
    gui::common::Logger::setLogDirectory(fuzzsupport::scratchFolder());
    gui::common::Logger::instance()->setLogLevel(gui::common::Fatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Input in(data, size);
    const Kind kind = Kind(in.byte() % KindCount);
    const didarad::model::TestParameters parameters = parametersOf(in, kind);

    std::unique_ptr<ICompositeMeasurementTest> root;
    try {
        root.reset(didarad::standards::createTests(parameters));
    } catch (const std::exception&) {
        return 0; // refused parameters
    }
    QStringList symbols;
    for (const auto& request : root->measurandRequests())
        symbols << request->symbol();
    testsupport::Records records(symbols);
    const QList<float> steady = steadyRecord(symbols, parameters);
    const int powerAt = positionOf(symbols, QStringLiteral("p"));
    const int voltageRangeAt = positionOf(symbols, QStringLiteral("urng"));
    const int currentRangeAt = positionOf(symbols, QStringLiteral("irng"));
    FUZZ_CHECK(powerAt >= 0 && voltageRangeAt >= 0 && currentRangeAt >= 0, QStringLiteral("no p, urng or irng"));
    const ICompositeTest* limits = limitsTestOf(*root);
    FUZZ_CHECK(limits, QStringLiteral("no power limits test"));
    const bool windowMean = kind == NonCyclic || kind == VaryingPower;
    const bool meanPublished = kind == Cyclic || kind == AverageReading || kind == LimitedDuration;
    const double limit = regulationLimitWatts(RegulationLimit(parameters.regulationLimit));

    // The non-cyclic tests' window, as they drive it.
    const int64_t warmUp = parameters.warmUpDurationInMs;
    WindowModel testsWindow(twoThirdsOf(warmUp));
    bool warmUpStarted = false;
    int64_t warmUpStart = 0;
    bool warmedUp = false;
    WindowModel fixedWindow(parameters.cycleDurationForCyclicModeInMs);
    int64_t timestamp = 1000;
    bool seenAny = false;
    int64_t first = 0;
    int64_t newest = 0;
    // The exact mean of the usable records from the first published mean on.
    std::optional<ReadingsMean> mean;

    for (int n = 0; n < maximumRecords && !in.atEnd(); ++n) {
        const int16_t step = in.little<int16_t>();
        if (step == std::numeric_limits<int16_t>::min())
            timestamp = in.little<int64_t>();
        else
            timestamp = int64_t(std::clamp<__int128>(__int128(timestamp) + step * 10, std::numeric_limits<int64_t>::min(),
                                                     std::numeric_limits<int64_t>::max()));
        QList<float> values = steady;
        values[powerAt] = in.f32();
        for (int changes = in.byte() & 3; changes > 0; --changes) {
            const int at = in.byte() % values.size();
            values[at] = in.f32();
        }

        const float power = didarad::standards::instrumentValue(values[powerAt]);
        const bool backward = seenAny && timestamp < newest;
        if (!seenAny)
            first = timestamp;
        const bool timed = !backward && fitsInt64(__int128(timestamp) - first);
        if (!seenAny || timestamp > newest)
            newest = timestamp;
        seenAny = true;
        const bool finite = timed && std::isfinite(power);
        const bool usable =
            finite && !(std::fabs(double(power)) > powerBound(values[voltageRangeAt], values[currentRangeAt]));

        const size_t index = records.append(timestamp, values);
        // Texts are built only where they are compared: they cost more than judging the record.
        const Shown before = usable ? Shown{{}, root->result()} : shownOf(*root);
        try {
            root->test(records.source(), index);
        } catch (const std::exception& e) {
            FUZZ_CHECK(false, QStringLiteral("record %1 at %2 ms: %3").arg(index).arg(timestamp).arg(QString::fromUtf8(e.what())));
        }
        const Shown after = usable ? Shown{{}, root->result()} : shownOf(*root);
        if (!usable)
            FUZZ_CHECK(after == before, QStringLiteral("refused record %1 at %2 ms, p %3, changed\n  %4\nto\n  %5")
                                            .arg(index).arg(timestamp).arg(double(values[powerAt]))
                                            .arg(describe(before), describe(after)));

        if (usable) {
            // Their shared phase starts at their first usable record.
            if (!warmUpStarted) {
                warmUpStarted = true;
                warmUpStart = timestamp;
            }
            warmedUp = warmedUp || timestamp - warmUpStart >= warmUp;
            testsWindow.take(timestamp, power,
                             warmedUp ? twoThirdsOf(timestamp - first) : testsWindow.windowSize());
        }
        if (finite)
            fixedWindow.take(timestamp, power, fixedWindow.windowSize());

        const double published = after.result.toDouble();
        if (windowMean && warmedUp) {
            FUZZ_CHECK(after.result.isValid() && published == testsWindow.exactMean(),
                       QStringLiteral("record %1: mean %2, exact %3 of the %4 readings in the window")
                           .arg(index).arg(published, 0, 'g', 17).arg(testsWindow.exactMean(), 0, 'g', 17)
                           .arg(testsWindow.count()));
        }
        if (meanPublished) {
            if (!mean && after.result.isValid() && !before.result.isValid())
                mean.emplace();
            if (mean) {
                if (usable)
                    mean->add(power);
                // Cyclic publishes a double, the others a float.
                const bool isFloat = after.result.typeId() == QMetaType::Float;
                const double reference = isFloat ? double(float(mean->value())) : mean->value();
                // A float is rounded once more; below its normal range, in steps of 1.4e-45.
                const bool matches = mean->count > 0 && (isFloat ? near(published, reference, 3e-7, 3e-45)
                                                                  : near(published, reference, 1e-9));
                FUZZ_CHECK(matches, QStringLiteral("record %1: mean %2, exact %3 of %4 readings")
                                        .arg(index).arg(published, 0, 'g', 17)
                                        .arg(mean->count ? mean->value() : 0.0, 0, 'g', 17).arg(mean->count));
            }
        }
        if (after.result.isValid()) {
            // The published power is the one compared; a NaN fails every comparison.
            const bool below = kind == LimitedDuration ? !(published > limit) : limit > published;
            const bool passes = !(published < lowestPower) && below;
            FUZZ_CHECK((limits->state() == Ok) == passes,
                       QStringLiteral("record %1: %2 W against %3 W %4: %5")
                           .arg(index).arg(published, 0, 'g', 17).arg(limit)
                           .arg(passes ? QStringLiteral("does not pass") : QStringLiteral("passes"), limits->details()));
        }
    }

    if (root->isStarted()) {
        didarad::model::TestDetails details;
        details.testParameters = parameters;
        details.instrumentationDetails.testEquipmentDetails.powermeterIdn = gui::common::ScpiIdn("QVN,TarvoP7,000123,4.160");
        QByteArray source;
        try {
            source = didarad::certificate::TestCertificate::texSource(details, *root);
        } catch (const std::exception& e) {
            FUZZ_CHECK(false, QStringLiteral("no certificate: %1").arg(QString::fromUtf8(e.what())));
        }
        const int at = source.indexOf("\\TestDuration{");
        FUZZ_CHECK(at >= 0 && source.at(at + 14) != '-',
                   QStringLiteral("certificate %1").arg(QString::fromLatin1(source.mid(at, 40))));
    }
    return 0;
}
