/*
 * Runs one record through a leaf: fetch the float, keep it for the details text, let the subclass
 * judge it, then set the state.
 */
#include "didarad/standards/src/singlevaluetest.h"

#include "gui/measurand/src/channelmeasurandrequest.h"

namespace didarad::standards {

SingleValueTest::SingleValueTest(const QString& symbol, int channel)
{
    addMeasurandRequest(symbol, new gui::measurand::ChannelMeasurandRequest(symbol, uint(channel)));
    m_request = SourceRequest(measurandRequest(symbol));
}

bool SingleValueTest::check(const gui::storage::IMeasuringValueSource& source, size_t index)
{
    m_value = m_request.floatValue(source, index);
    // detailsText() reads m_value, so the new value is stored first.
    detailsChanged();
    const bool passed = passes(m_value);
    setState(passed ? didarad::common::Ok : didarad::common::Failed);
    return passed;
}

} // namespace didarad::standards
