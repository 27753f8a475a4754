#include "didarad/standards/src/averagereadingtests.h"

#include "didarad/standards/src/numbertexts.h"

namespace didarad::standards {

using didarad::common::Ok;
using didarad::common::Warning;
using gui::storage::IMeasuringValueSource;

QString AverageReadingMethodTest::name() const
{
    return tr("Average reading method");
}

// ---- AverageReadingPowerStabilityTest ----

AverageReadingPowerStabilityTest::AverageReadingPowerStabilityTest(int channel, QSharedPointer<IMeasurementPhase> warmUp)
    : m_power(*this, channel)
    , m_stability(warmUp)
{
}

QString AverageReadingPowerStabilityTest::name() const
{
    return tr("Power stability");
}

bool AverageReadingPowerStabilityTest::check(const IMeasuringValueSource& source, size_t index)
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
    m_slope = m_stability.periods().slope();
    m_limit = m_stability.limit();
    show(m_slope < m_limit ? Shown::Below : Shown::Above);
    setState(m_shown == Shown::Below ? Ok : Warning);
    return true;
}

void AverageReadingPowerStabilityTest::show(Shown shown)
{
    m_shown = shown;
    m_remaining = m_stability.remaining();
    detailsChanged();
}

QString AverageReadingPowerStabilityTest::detailsText() const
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

// ---- AverageReadingPowerLimitsTest ----

AverageReadingPowerLimitsTest::AverageReadingPowerLimitsTest(int channel, float limit,
                                                             QSharedPointer<IMeasurementPhase> warmUp)
    : m_limit(limit, Warning, PowerLimit::AtTheLimit::IsAbove, PowerLimit::Wording::AveragePower)
    , m_power(*this, channel)
    , m_mean(warmUp)
{
}

QString AverageReadingPowerLimitsTest::name() const
{
    return tr("Power limits");
}

bool AverageReadingPowerLimitsTest::check(const IMeasuringValueSource& source, size_t index)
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
    const float average = float(m_mean.mean());
    root()->setResult(average);
    detailsChanged();
    setState(m_limit.judge(average, average));
    return true;
}

QString AverageReadingPowerLimitsTest::detailsText() const
{
    if (!m_limit.isJudged())
        return tr("warming up (%1 remaining)").arg(texts::minutes(m_remaining));
    return m_limit.text();
}

} // namespace didarad::standards
