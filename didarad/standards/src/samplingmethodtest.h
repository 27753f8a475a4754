#pragma once

#include "didarad/standards/src/icompositemeasurementtest.h"

namespace didarad::standards {

// The group of the sampling method's tests; its state is theirs.
class SamplingMethodTest : public ICompositeMeasurementTest
{
    Q_OBJECT

public:
    SamplingMethodTest() = default;
    QString name() const override;
};

} // namespace didarad::standards
