#pragma once

#include "didarad/standards/src/fixedmeasurementphase.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/powerlimit.h"
#include "didarad/standards/src/powerreadings.h"

#include <QSharedPointer>

namespace didarad::standards {

// What the two direct reading tests share: the warm-up, the open-ended measurement that starts
// at the record completing it, and whether the stability test found the power stable last.
struct DirectReadingPhases
{
    QSharedPointer<FixedMeasurementPhase> warmUp;
    QSharedPointer<IMeasurementPhase> measurement;
    bool powerStable = false;
};

using PDirectReadingPhases = QSharedPointer<DirectReadingPhases>;

// The direct meter reading method. Both tests skip an unusable record (see PowerReadings)
// before they touch anything.
class DirectReadingMethodTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    DirectReadingMethodTest() = default;
    QString name() const override;
};

// After at least 10 minutes of measuring, stable while the power has changed by less than the
// slope limit per hour between the measurement's first record and the latest one.
class DirectReadingPowerStabilityTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    DirectReadingPowerStabilityTest(int channel, PDirectReadingPhases phases);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    enum class Shown { WarmingUp, Measuring, Below, Above };

    PowerReadings m_power;
    PDirectReadingPhases m_phases;
    bool m_hasFirstPower = false;
    float m_firstPower = 0.0f;
    Shown m_shown = Shown::WarmingUp;
    int64_t m_time = 0;
    float m_slope = 0.0f;
    float m_limit = 0.0f;
};

// On every record with stable power: the mean of the measurement's first and the latest power
// against the regulation limit, at or above which (or below -0.01 W) the test fails; publishes
// it as the root's "p_result" (a float). Keeps its last result while the power is not stable.
class DirectReadingPowerLimitsTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    DirectReadingPowerLimitsTest(int channel, float limit, PDirectReadingPhases phases);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    PowerReadings m_power;
    PDirectReadingPhases m_phases;
    PowerLimit m_limit;
    bool m_hasFirstPower = false;
    float m_firstPower = 0.0f;
};

} // namespace didarad::standards
