/*
 * Turns the outcome of each record into a test's state and text. check() reads the power, hands
 * the record to the judgement and acts on the answer: a skipped record changes nothing, the
 * warm-up and the waiting time only refresh the text, and a judged record can set the state.
 * detailsText() computes no verdict of its own but words what check() has left in the members.
 */
#include "didarad/standards/src/afterwarmuptests.h"

#include "didarad/standards/src/numbertexts.h"

namespace didarad::standards {

using didarad::common::Ok;
using didarad::common::TestState;
using didarad::common::Warning;
using gui::storage::IMeasuringValueSource;

// ---- PeriodStabilityTest ----

PeriodStabilityTest::PeriodStabilityTest(int channel, QSharedPointer<IMeasurementPhase> warmUp, TestState unstable,
                                         Unbalanced unbalanced)
    : m_power(*this, channel)
    , m_stability(warmUp)
    , m_unstable(unstable)
    , m_unbalanced(unbalanced)
{
}

QString PeriodStabilityTest::name() const
{
    return tr("Power stability");
}

bool PeriodStabilityTest::check(const IMeasuringValueSource& source, size_t index)
{
    // An unusable record is passed on instead of ending the check here, since the phases still
    // need its timestamp.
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
    // Leaves before the slope is computed, so the last verdict stands; if there is none yet, the
    // warm-up or waiting text stays.
    if (m_unbalanced == Unbalanced::Kept && !m_stability.periods().isBalanced())
        return true;
    m_slope = m_stability.periods().slope();
    m_limit = m_stability.limit();
    // Equality counts as Above: a slope of 0.01 W/h against a limit of 0.01 W/h gives m_unstable.
    // show() must come before setState(), which takes the verdict from m_shown.
    show(m_slope < m_limit ? Shown::Below : Shown::Above);
    setState(m_shown == Shown::Below ? Ok : m_unstable);
    return true;
}

void PeriodStabilityTest::show(Shown shown)
{
    m_shown = shown;
    m_remaining = m_stability.remaining();
    detailsChanged();
}

QString PeriodStabilityTest::detailsText() const
{
    // W/h to mW/h: 0.0105 becomes 10.5. Widening to double first keeps the multiplication from
    // rounding in float.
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

// ---- MeanAfterWarmUpLimitsTest ----

MeanAfterWarmUpLimitsTest::MeanAfterWarmUpLimitsTest(int channel, float limit, QSharedPointer<IMeasurementPhase> warmUp,
                                                     Precision precision)
    : m_limit(limit, Warning, PowerLimit::AtTheLimit::IsAbove, PowerLimit::Wording::AveragePower)
    , m_power(*this, channel)
    , m_mean(warmUp)
    , m_precision(precision)
{
}

QString MeanAfterWarmUpLimitsTest::name() const
{
    return tr("Power limits");
}

bool MeanAfterWarmUpLimitsTest::check(const IMeasuringValueSource& source, size_t index)
{
    const bool usable = m_power.read(source, index);
    switch (m_mean.add(source, index, m_power, usable)) {
    case AfterWarmUp::Skipped:
        return true;
    case AfterWarmUp::WarmingUp:
        m_remaining = m_mean.remaining();
        detailsChanged();
        return true;
    case AfterWarmUp::Waiting: // a mean has nothing to wait for
    case AfterWarmUp::Judged:
        break;
    }
    const bool single = m_precision == Precision::Single;
    // Single rounds to float and widens again, so the limit is compared with the very value that
    // is published: a mean of 0.1 is judged as about 0.1000000015.
    const double mean = single ? double(float(m_mean.mean())) : m_mean.mean();
    // Two calls, because a conditional expression would turn both values into double.
    if (single)
        root()->setResult(float(mean));
    else
        root()->setResult(mean);
    detailsChanged();
    setState(m_limit.judge(mean, mean));
    return true;
}

QString MeanAfterWarmUpLimitsTest::detailsText() const
{
    // Nothing is judged before the first usable record after the warm-up. If an unusable record
    // completed the warm-up, the text still shows the time stored last.
    if (!m_limit.isJudged())
        return tr("warming up (%1 remaining)").arg(texts::minutes(m_remaining));
    return m_limit.text();
}

} // namespace didarad::standards
