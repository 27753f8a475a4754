#pragma once

#include "didarad/standards/src/singlevaluetest.h"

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

// A usage in % of the range, read from the symbol's measurand.
class RangeUsageLeafTest : public SingleValueTest
{
    Q_OBJECT

protected:
    RangeUsageLeafTest(const QString& symbol, int channel);
    bool passes(float usage) const override;
    QString valueText(float usage) const override;
};

class VoltageRangeUsageTest : public RangeUsageLeafTest
{
    Q_OBJECT

public:
    explicit VoltageRangeUsageTest(int channel);
    QString name() const override;
};

class CurrentRangeUsageTest : public RangeUsageLeafTest
{
    Q_OBJECT

public:
    explicit CurrentRangeUsageTest(int channel);
    QString name() const override;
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
