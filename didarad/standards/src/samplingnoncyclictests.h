#pragma once

#include "didarad/common/src/floatingwindow.h"
#include "didarad/common/src/linearregression.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/minimummeasurementphase.h"
#include "didarad/standards/src/powerlimit.h"
#include "didarad/standards/src/powerreadings.h"

#include <QSharedPointer>

namespace didarad::standards {

// The sampling method for non-cyclic products. Once the shared minimum phase (the warm-up) has
// elapsed, each test judges a floating window over the latest two thirds of the elapsed time.
// The three tests share one phase, which the stability test updates first within a record;
// each skips an unusable record (see PowerReadings) before it touches anything.

// Stable when the slope of a straight line through the window's readings is at most the slope
// limit of the first power the test accepted; a slope that is not a finite number is not stable.
class SamplingNonCyclicPowerStabilityTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    // The phase must be a MinimumMeasurementPhase.
    SamplingNonCyclicPowerStabilityTest(int channel, QSharedPointer<IMeasurementPhase> phase);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    void traceWindow(const char* what) const;
    void traceResult() const;

    PowerReadings m_power;
    QSharedPointer<MinimumMeasurementPhase> m_phase;
    didarad::common::FloatingWindow m_window;
    didarad::common::LinearRegression m_regression;
    bool m_hasReference = false;
    float m_reference = 0.0f;
    // Shown: the remaining time while waiting, else the slope and its limit in mW/h.
    bool m_judged = false;
    bool m_stable = false;
    int64_t m_remaining = 0;
    double m_slope = 0.0;
    double m_limit = 0.0;
};

// Stable when every reading of the window lies within ±0.2 % of the window's mean.
class SamplingNonCyclicVaryingPowerStabilityTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    SamplingNonCyclicVaryingPowerStabilityTest(int channel, QSharedPointer<IMeasurementPhase> phase);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    enum class Shown { Waiting, Below, Above, Within };

    PowerReadings m_power;
    QSharedPointer<MinimumMeasurementPhase> m_phase;
    didarad::common::FloatingWindow m_window;
    Shown m_shown = Shown::Waiting;
    int64_t m_remaining = 0;
    float m_minimum = 0.0f;
    float m_maximum = 0.0f;
    double m_mean = 0.0;
};

// The window's mean power against the regulation limit, at or above which (or below -0.01 W) it
// warns; publishes it as the root's "p_result".
class SamplingNonCyclicPowerLimitsTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    SamplingNonCyclicPowerLimitsTest(int channel, float limit, QSharedPointer<IMeasurementPhase> phase);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    PowerLimit m_limit;
    PowerReadings m_power;
    QSharedPointer<MinimumMeasurementPhase> m_phase;
    didarad::common::FloatingWindow m_window;
    int64_t m_remaining = 0;
};

} // namespace didarad::standards
