#include "didarad/standards/src/samplingcyclictests.h"

#include "didarad/standards/src/numbertexts.h"

namespace didarad::standards {

using didarad::common::Ok;
using didarad::common::Unfinished;
using didarad::common::Warning;
using gui::storage::IMeasuringValueSource;

// ---- SamplingCyclicPowerStabilityTest ----

SamplingCyclicPowerStabilityTest::SamplingCyclicPowerStabilityTest(int channel, int64_t cycleDuration,
                                                                   QSharedPointer<IMeasurementPhase> warmUp)
    : m_cycleDuration(cycleDuration)
    , m_power(*this, channel)
    , m_stability(warmUp)
{
}

QString SamplingCyclicPowerStabilityTest::name() const
{
    return tr("Power stability");
}

bool SamplingCyclicPowerStabilityTest::check(const IMeasuringValueSource& source, size_t index)
{
    const bool usable = m_power.read(source, index);
    switch (m_stability.add(source, index, m_power, usable)) {
    case AfterWarmUp::Skipped:
        return true;
    case AfterWarmUp::WarmingUp:
        show(Shown::WarmingUp);
        return true;
    case AfterWarmUp::Waiting:
        show(Shown::Waiting);
        return true;
    case AfterWarmUp::Judged:
        break;
    }
    // Unbalanced periods leave the text and the state as they were.
    if (!m_stability.periods().isBalanced())
        return true;
    m_slope = m_stability.periods().slope();
    m_limit = m_stability.limit();
    show(m_limit > m_slope ? Shown::Below : Shown::Above);
    setState(m_shown == Shown::Below ? Ok : Unfinished);
    return true;
}

void SamplingCyclicPowerStabilityTest::show(Shown shown)
{
    m_shown = shown;
    m_remaining = m_stability.remaining();
    detailsChanged();
}

QString SamplingCyclicPowerStabilityTest::detailsText() const
{
    const QString slope = texts::fixed2(double(m_slope) * 1000.0);
    const QString limit = texts::fixed2(double(m_limit) * 1000.0);
    switch (m_shown) {
    case Shown::WarmingUp:
        return tr("warming up (%1 remaining)").arg(texts::minutes(m_remaining));
    case Shown::Waiting:
        return tr("waiting for minimum duration (%1 remaining)").arg(texts::minutes(m_remaining));
    case Shown::Below:
        return tr("slope %1 mW/h < %2 mW/h").arg(slope, limit);
    case Shown::Above:
        break;
    }
    return tr("slope %1 mW/h > %2 mW/h").arg(slope, limit);
}

// ---- SamplingCyclicPowerLimitsTest ----

SamplingCyclicPowerLimitsTest::SamplingCyclicPowerLimitsTest(int channel, float limit,
                                                             QSharedPointer<IMeasurementPhase> warmUp)
    : m_limit(limit, Warning, PowerLimit::AtTheLimit::IsAbove, PowerLimit::Wording::AveragePower)
    , m_power(*this, channel)
    , m_mean(warmUp)
{
}

QString SamplingCyclicPowerLimitsTest::name() const
{
    return tr("Power limits");
}

bool SamplingCyclicPowerLimitsTest::check(const IMeasuringValueSource& source, size_t index)
{
    const bool usable = m_power.read(source, index);
    switch (m_mean.add(source, index, m_power, usable)) {
    case AfterWarmUp::Skipped:
        return true;
    case AfterWarmUp::WarmingUp:
        m_remaining = m_mean.remaining();
        detailsChanged();
        return true;
    default:
        break;
    }
    const double mean = m_mean.mean();
    root()->setResult(mean);
    detailsChanged();
    setState(m_limit.judge(mean, mean));
    return true;
}

QString SamplingCyclicPowerLimitsTest::detailsText() const
{
    if (!m_limit.isJudged())
        return tr("warming up (%1 remaining)").arg(texts::minutes(m_remaining));
    return m_limit.text();
}

} // namespace didarad::standards
