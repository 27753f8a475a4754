/*
 * Gives the sampling method's group of tests its translatable name.
 */
#include "didarad/standards/src/samplingmethodtest.h"

namespace didarad::standards {

QString SamplingMethodTest::name() const
{
    return tr("Sampling method");
}

} // namespace didarad::standards
