/*
 * Judges the mains supply record by record, with one node that only gives the group its name and
 * five leaves that do the judging. Four leaves supply just passes() and valueText(); the inherited
 * check() reads the value, and both functions get that same value. The distortion leaf has its own
 * check() because it reduces a list of amplitudes to one number before comparing. NaN fails every
 * ordered comparison, so it fails each verdict by itself, but the texts have to single it out or
 * they would show a misleading relation.
 */
#include "didarad/standards/src/supplytests.h"

#include "didarad/standards/src/numbertexts.h"

#include "gui/common/src/errormessage.h"
#include "gui/measurand/src/listmeasurandrequest.h"

#include <QChar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace didarad::standards {

using didarad::common::Failed;
using didarad::common::Ok;
using gui::storage::IMeasuringValueSource;
using texts::fixed2;

namespace {

constexpr float minimumCrestFactor = 1.34f;
constexpr float maximumCrestFactor = 1.49f;
constexpr float distortionLimit = 0.02f;
// Elements 0 to 13 of the list; element 1 is the divisor and element 0 does not enter the sum.
constexpr uint32_t harmonicCount = 14;
const QChar plusMinus(0x00B1);

// Reads the floats from wherever the record holds them, aligned or not.
float distortionOf(const char* amplitudes, uint32_t count)
{
    // Must come before the copy below, which takes a fixed 14 floats whatever the count says.
    if (count != harmonicCount)
        THROW_ERROR(QStringLiteral("wrong number of harmonics: %1 (required 14)").arg(count));
    float a[harmonicCount];
    std::memcpy(a, amplitudes, sizeof a);
    // An amplitude the instrument had no value for reads as NaN; it is rare, so it is looked
    // for in one pass without branches first.
    float largest = 0.0f;
    for (float amplitude : a) {
        const float magnitude = std::fabs(amplitude);
        // NaN and infinity both fail the comparison and count as 0, so an infinite element cannot
        // hide a finite not-a-number code elsewhere in the list.
        largest = std::max(largest, magnitude < std::numeric_limits<float>::infinity() ? magnitude : 0.0f);
    }
    if (isNotANumberCode(largest))
        for (float& amplitude : a)
            amplitude = instrumentValue(amplitude);
    // The quotients first, so that the divisions run side by side.
    float q[harmonicCount - 2];
    // Index i + 2 covers elements 2 to 13. A zero fundamental gives infinity or NaN here, which
    // carries through to the result and fails in check().
    for (uint32_t i = 0; i < harmonicCount - 2; ++i)
        q[i] = a[i + 2] / a[1];
    // Root of the summed squares: with a[1] = 500, a[2] = 3, a[3] = 4 and the rest 0, the
    // quotients 0.006 and 0.008 give 0.01, that is 1 %.
    double sum = 0.0;
    for (float qi : q)
        sum += qi * qi;
    return float(std::sqrt(sum));
}

} // namespace

QString SupplyVoltageTest::name() const
{
    return tr("Supply voltage");
}

// ---- SupplyUtrmsTest ----

SupplyUtrmsTest::SupplyUtrmsTest(int channel, float ratedVoltage)
    : SingleValueTest(QStringLiteral("utrms"), channel)
    , m_rated(ratedVoltage)
    , m_lower(float(double(ratedVoltage) * 0.99))
    , m_upper(float(double(ratedVoltage) * 1.01))
{
}

QString SupplyUtrmsTest::name() const
{
    return tr("Voltage trms");
}

bool SupplyUtrmsTest::passes(float voltage) const
{
    // The bounds are rounded to float like the reading, so a reading of 227.7 V equals the lower
    // bound for 230 V and passes.
    return m_lower <= voltage && voltage <= m_upper;
}

QString SupplyUtrmsTest::valueText(float voltage) const
{
    const double rated = m_rated;
    // Asked first, because NaN is neither above nor below the band and would otherwise end in the
    // text for a passing voltage.
    if (std::isnan(voltage))
        return QStringLiteral("NaN != (%1 V %2 1%)").arg(fixed2(rated), plusMinus);
    if (voltage > m_upper)
        return QStringLiteral("%1 V > %2 V").arg(fixed2(voltage), fixed2(rated * 1.01));
    if (voltage < m_lower)
        return QStringLiteral("%1 V < %2 V").arg(fixed2(voltage), fixed2(rated * 0.99));
    return QStringLiteral("%1 V (%2 V %3 1%)").arg(fixed2(voltage), fixed2(rated), plusMinus);
}

// ---- SupplyFrequencyTest ----

SupplyFrequencyTest::SupplyFrequencyTest(int channel, float ratedFrequency)
    : SingleValueTest(QStringLiteral("freq"), channel)
    , m_rated(ratedFrequency)
{
}

QString SupplyFrequencyTest::name() const
{
    return tr("Voltage frequency");
}

bool SupplyFrequencyTest::passes(float frequency) const
{
    const double rated = m_rated;
    // Compared in double: at a rated 50 Hz the tolerance is 0.5 Hz, so 49.5 passes and 49.4 fails.
    // NaN and infinite readings compare false.
    return std::fabs(double(frequency) - rated) <= 0.01 * rated;
}

QString SupplyFrequencyTest::valueText(float frequency) const
{
    const double f = frequency;
    const double rated = m_rated;
    // With the passing band handled here, a plain comparison with the rated value is enough to
    // tell which side a failed reading lies on.
    if (passes(frequency))
        return QStringLiteral("%1 Hz (%2 Hz %3 1%)").arg(fixed2(f), fixed2(rated), plusMinus);
    if (f > rated)
        return QStringLiteral("%1 Hz > %2 Hz").arg(fixed2(f), fixed2(rated * 1.01));
    if (rated > f)
        return QStringLiteral("%1 Hz < %2 Hz").arg(fixed2(f), fixed2(rated * 0.99));
    // Reached only by values that compare neither way, such as a NaN reading.
    return QStringLiteral("NaN != (%1 Hz %2 1%)").arg(fixed2(rated), plusMinus);
}

// ---- SupplyMinimumCrestFactorTest ----

SupplyMinimumCrestFactorTest::SupplyMinimumCrestFactorTest(int channel)
    : SingleValueTest(QStringLiteral("flcn"), channel)
{
}

QString SupplyMinimumCrestFactorTest::name() const
{
    return tr("Minimum crest factor");
}

bool SupplyMinimumCrestFactorTest::passes(float crestFactor) const
{
    return std::isfinite(crestFactor) && crestFactor >= minimumCrestFactor;
}

QString SupplyMinimumCrestFactorTest::valueText(float crestFactor) const
{
    const double c = crestFactor;
    // These two fail passes(), yet the comparison below would give them the form of a passing
    // value, so they are shown without the limit. Negative infinity correctly gets the \"<\" form.
    if (std::isnan(c) || (std::isinf(c) && c > 0))
        return fixed2(c);
    const char* const form = minimumCrestFactor > c ? "%1 < %2" : "%1 > %2";
    return QString::fromLatin1(form).arg(fixed2(c), fixed2(minimumCrestFactor));
}

// ---- SupplyMaximumCrestFactorTest ----

SupplyMaximumCrestFactorTest::SupplyMaximumCrestFactorTest(int channel)
    : SingleValueTest(QStringLiteral("flcx"), channel)
{
}

QString SupplyMaximumCrestFactorTest::name() const
{
    return tr("Maximum crest factor");
}

bool SupplyMaximumCrestFactorTest::passes(float crestFactor) const
{
    return std::isfinite(crestFactor) && crestFactor <= maximumCrestFactor;
}

QString SupplyMaximumCrestFactorTest::valueText(float crestFactor) const
{
    const double c = crestFactor;
    // The mirror of the minimum test: here negative infinity would look like a pass, while
    // positive infinity fits the \">\" form.
    if (std::isnan(c) || (std::isinf(c) && c < 0))
        return fixed2(c);
    const char* const form = c > maximumCrestFactor ? "%1 > %2" : "%1 < %2";
    return QString::fromLatin1(form).arg(fixed2(c), fixed2(maximumCrestFactor));
}

// ---- SupplyUthd13Test ----

SupplyUthd13Test::SupplyUthd13Test(int channel)
{
    // The range 0 to 13 matches the 14 values distortionOf() insists on.
    addMeasurandRequest(QStringLiteral("huam"), new gui::measurand::ListMeasurandRequest(
                                                    QStringLiteral("huam"), uint(channel), 0, harmonicCount - 1, -1));
    m_request = SourceRequest(measurandRequest(QStringLiteral("huam")));
}

QString SupplyUthd13Test::name() const
{
    return tr("Voltage total harmonic distortion");
}

float SupplyUthd13Test::totalHarmonicDistortion(const QList<float>& amplitudes)
{
    return distortionOf(reinterpret_cast<const char*>(amplitudes.constData()), uint32_t(amplitudes.size()));
}

bool SupplyUthd13Test::check(const IMeasuringValueSource& source, size_t index)
{
    // Goes first because it throws unless the source holds the request as f32; only then are the
    // bytes interpreted.
    const char* raw = m_request.floatRecord(source, index);
    const gui::measurand::PMeasurandRequest& request = m_request.on(source);
    // The amplitudes start after the record's header, and the count is taken from the record
    // itself. A wrong count throws before the stored distortion or the state changes.
    m_distortion = distortionOf(raw + request->headerSize(), request->valueCount(raw));
    detailsChanged();
    const bool passed = std::isfinite(m_distortion) && m_distortion <= distortionLimit;
    setState(passed ? Ok : Failed);
    return passed;
}

QString SupplyUthd13Test::detailsText() const
{
    // The stored value is a fraction, so 0.015 is shown as 1.5 against the limit of 2.
    const double percent = m_distortion * 100.0f;
    const double limit = 2.0;
    const char* const form = m_distortion <= distortionLimit ? "%1% < %2%" : "%1% > %2%";
    return QString::fromLatin1(form).arg(fixed2(percent), fixed2(limit));
}

} // namespace didarad::standards
