#pragma once

#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/sourcerequest.h"

namespace didarad::standards {

// A leaf that judges one f32 value per record, Ok or Failed, and shows the latest value.
class SingleValueTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    bool check(const gui::storage::IMeasuringValueSource& source, size_t index) override;

protected:
    // Registers the request under the symbol on the channel.
    SingleValueTest(const QString& symbol, int channel);

    virtual bool passes(float value) const = 0;
    virtual QString valueText(float value) const = 0;
    QString detailsText() const override { return valueText(m_value); }

private:
    SourceRequest m_request;
    float m_value = 0;
};

} // namespace didarad::standards
