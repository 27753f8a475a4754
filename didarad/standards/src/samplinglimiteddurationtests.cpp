/*
 * Averages the power of a run and sums its energy, each in a test that reads the records for
 * itself. Both update with each usable record, so their texts show the run so far. The power test
 * passes its mean on to the root and to the limit, while the energy test has nothing to judge.
 */
#include "didarad/standards/src/samplinglimiteddurationtests.h"

#include "didarad/standards/src/numbertexts.h"

namespace didarad::standards {

using didarad::common::Ok;
using didarad::common::Warning;
using gui::storage::IMeasuringValueSource;

namespace {

// One hour is 3,600,000 ms, and this is its reciprocal.
constexpr float hoursPerMs = 2.7777778e-7f;

} // namespace

// ---- SamplingLimitedDurationPowerLimitsTest ----

SamplingLimitedDurationPowerLimitsTest::SamplingLimitedDurationPowerLimitsTest(int channel, float limit)
    : m_limit(limit, Warning, PowerLimit::AtTheLimit::Passes, PowerLimit::Wording::AveragePower)
    , m_power(*this, channel)
{
}

QString SamplingLimitedDurationPowerLimitsTest::name() const
{
    return tr("Power limits");
}

bool SamplingLimitedDurationPowerLimitsTest::check(const IMeasuringValueSource& source, size_t index)
{
    if (!m_power.read(source, index))
        return true;
    m_mean.add(m_power.power());
    const double mean = m_mean.value();
    // Published and compared in single precision, shown as summed.
    root()->setResult(float(mean));
    detailsChanged();
    setState(m_limit.judge(double(float(mean)), mean));
    return true;
}

QString SamplingLimitedDurationPowerLimitsTest::detailsText() const
{
    return m_limit.text();
}

// ---- SamplingLimitedDurationEnergyTest ----

SamplingLimitedDurationEnergyTest::SamplingLimitedDurationEnergyTest(int channel)
    : m_power(*this, channel)
{
    // Set once: check() leaves the state alone, so it stays Ok from the start.
    setState(Ok);
}

QString SamplingLimitedDurationEnergyTest::name() const
{
    return tr("Energy");
}

bool SamplingLimitedDurationEnergyTest::check(const IMeasuringValueSource& source, size_t index)
{
    if (!m_power.read(source, index))
        return true;
    const int64_t t = m_power.timestamp();
    // The first usable record only marks the start: without an earlier one there is no time span
    // to count.
    if (m_hasPrevious) {
        // Subtracted as integers before the conversion: a float cannot hold every millisecond
        // count above 16,777,216, but a short span stays exact.
        const float dt = float(t - m_previous);
        // The record's own power counts for the whole span before it: 3600 W after 1000 ms adds
        // about 1 Wh.
        m_energy.add(m_power.power() * (dt * hoursPerMs));
    }
    m_hasPrevious = true;
    // Only usable records get here, so the time across a skipped record is counted at the next
    // usable power.
    m_previous = t;
    detailsChanged();
    return true;
}

QString SamplingLimitedDurationEnergyTest::detailsText() const
{
    return tr("energy %1 Wh").arg(texts::general(energy()));
}

} // namespace didarad::standards
