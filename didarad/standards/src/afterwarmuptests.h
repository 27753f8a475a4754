#pragma once

#include "didarad/standards/src/afterwarmup.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/powerlimit.h"
#include "didarad/standards/src/powerreadings.h"

#include <QSharedPointer>

namespace didarad::standards {

// The two tests that follow a shared fixed warm-up (the cyclic sampling and the average reading
// method), each as the method sets it. The phases take every timed record, unusable ones
// included (their time runs on timestamps); an unusable record then changes nothing else, not
// even the text. The stability test updates the warm-up first within a record.

// Stable when two balanced periods of at least 20 minutes together differ by less than the slope
// limit of the power at the warm-up's end (the first usable record from there).
class PeriodStabilityTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    enum class Unbalanced { Judged, Kept };

    // The phase must be a FixedMeasurementPhase. `unstable`: the state at or above the slope
    // limit; Kept: periods that are not balanced leave the text and the state as they were.
    PeriodStabilityTest(int channel, QSharedPointer<IMeasurementPhase> warmUp, didarad::common::TestState unstable,
                        Unbalanced unbalanced);
    QString detailsText() const override;

private:
    enum class Shown { WarmingUp, Waiting, Below, Above };

    void show(Shown shown);

    PowerReadings m_power;
    PeriodStability m_stability;
    didarad::common::TestState m_unstable;
    Unbalanced m_unbalanced;
    Shown m_shown = Shown::WarmingUp;
    int64_t m_remaining = 0;
    float m_slope = 0.0f;
    float m_limit = 0.0f;
};

// The mean of every usable record from the warm-up's end against the regulation limit, at or
// above which (or below -0.01 W) it warns; publishes it as the root's "p_result".
class MeanAfterWarmUpLimitsTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    // The precision in which the mean is published and compared with the limit.
    enum class Precision { Single, Double };

    // The phase must be a FixedMeasurementPhase.
    MeanAfterWarmUpLimitsTest(int channel, float limit, QSharedPointer<IMeasurementPhase> warmUp, Precision precision);
    QString detailsText() const override;

private:
    PowerLimit m_limit;
    PowerReadings m_power;
    MeanAfterWarmUp m_mean;
    Precision m_precision;
    int64_t m_remaining = 0;
};

} // namespace didarad::standards
