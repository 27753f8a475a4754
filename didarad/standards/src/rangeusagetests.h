#pragma once

#include "didarad/standards/src/icompositemeasurementtest.h"

namespace didarad::standards {

// The measured voltage and current must use more than 2 % and less than 100 % of the
// instrument's range; a usage that is not a number fails.
class RangeUsageTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    RangeUsageTest() = default;
    QString name() const override;
};

class VoltageRangeUsageTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    explicit VoltageRangeUsageTest(int channel);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    gui::measurand::PMeasurandRequest m_request;
    float m_usage = 0;
};

class CurrentRangeUsageTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    explicit CurrentRangeUsageTest(int channel);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    gui::measurand::PMeasurandRequest m_request;
    float m_usage = 0;
};

// Only asks the instrument for further quantities, recorded and shown but not judged.
class MonitoredValuesTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    explicit MonitoredValuesTest(int channel);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;
};

} // namespace didarad::standards
