#pragma once

#include "didarad/standards/src/singlevaluetest.h"
#include "didarad/standards/src/sourcerequest.h"

#include <QList>

namespace didarad::standards {

// The mains supply of the appliance, judged on every record: rms voltage and frequency within
// 1 % of their rated values, crest factor from 1.34 to 1.49, harmonic distortion at most 2 %.
// A value that is not a finite number fails. Each leaf shows the value of its latest record.
class SupplyVoltageTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    SupplyVoltageTest() = default;
    QString name() const override;
};

class SupplyUtrmsTest : public SingleValueTest
{
    Q_OBJECT

public:
    SupplyUtrmsTest(int channel, float ratedVoltage);
    QString name() const override;

protected:
    bool passes(float voltage) const override;
    QString valueText(float voltage) const override;

private:
    float m_rated;
    // The band, inclusive: a voltage exactly 1 % off passes.
    float m_lower;
    float m_upper;
};

class SupplyFrequencyTest : public SingleValueTest
{
    Q_OBJECT

public:
    SupplyFrequencyTest(int channel, float ratedFrequency);
    QString name() const override;

protected:
    bool passes(float frequency) const override;
    QString valueText(float frequency) const override;

private:
    float m_rated;
};

class SupplyMinimumCrestFactorTest : public SingleValueTest
{
    Q_OBJECT

public:
    explicit SupplyMinimumCrestFactorTest(int channel);
    QString name() const override;

protected:
    bool passes(float crestFactor) const override;
    QString valueText(float crestFactor) const override;
};

class SupplyMaximumCrestFactorTest : public SingleValueTest
{
    Q_OBJECT

public:
    explicit SupplyMaximumCrestFactorTest(int channel);
    QString name() const override;

protected:
    bool passes(float crestFactor) const override;
    QString valueText(float crestFactor) const override;
};

class SupplyUthd13Test : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    explicit SupplyUthd13Test(int channel);
    QString name() const override;
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

    // The distortion of harmonics 2 to 13 against the fundamental (element 1), as a fraction.
    // Throws "wrong number of harmonics: %1 (required 14)".
    static float totalHarmonicDistortion(const QList<float>& amplitudes);

protected:
    QString detailsText() const override;

private:
    SourceRequest m_request;
    float m_distortion = 0;
};

} // namespace didarad::standards
