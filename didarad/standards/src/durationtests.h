#pragma once

#include "didarad/standards/src/icompositemeasurementtest.h"

namespace didarad::standards {

// Fails a run that lasts longer than its maximum, measured from the first record it saw. A record
// without an elapsed time (see ICompositeMeasurementTest) changes nothing, here and below.
class MaximumMeasurementDurationTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    explicit MaximumMeasurementDurationTest(int64_t maximumDuration);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    int64_t m_maximum;
    int64_t m_elapsed = 0;
};

// Keeps a run going until its required duration has passed, then asks for the stop on every
// record.
class MinimumMeasurementDurationTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    explicit MinimumMeasurementDurationTest(int64_t requiredDuration);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    QString detailsText() const override;

private:
    int64_t m_required;
    int64_t m_elapsed = 0;
};

} // namespace didarad::standards
