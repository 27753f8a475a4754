/*
 * Defines the range usage group, its two leaf tests and a test that only requests further
 * quantities. The leaf tests differ in symbol and name; the limits and the text come from their
 * common base, which supplies them to the single-value test through passes() and valueText().
 */
#include "didarad/standards/src/rangeusagetests.h"

#include "didarad/standards/src/numbertexts.h"
#include "gui/measurand/src/channelmeasurandrequest.h"

namespace didarad::standards {

using gui::measurand::ChannelMeasurandRequest;

QString RangeUsageTest::name() const
{
    return tr("Range usage");
}

RangeUsageLeafTest::RangeUsageLeafTest(const QString& symbol, int channel)
    : SingleValueTest(symbol, channel)
{
}

bool RangeUsageLeafTest::passes(float usage) const
{
    // Both limits are exclusive: 2 % and 100 % themselves fail, and a NaN fails because its
    // comparisons are false.
    return usage > 2.0f && usage < 100.0f;
}

// A usage of 45.678 gives "2% < 45.68% < 100%".
QString RangeUsageLeafTest::valueText(float usage) const
{
    // The same text whether or not the usage passes.
    return QStringLiteral("%1% < %2% < %3%")
        .arg(QStringLiteral("2"), texts::fixed2(usage), QStringLiteral("100"));
}

VoltageRangeUsageTest::VoltageRangeUsageTest(int channel)
    : RangeUsageLeafTest(QStringLiteral("ovru"), channel)
{
}

QString VoltageRangeUsageTest::name() const
{
    return tr("Voltage range usage");
}

CurrentRangeUsageTest::CurrentRangeUsageTest(int channel)
    : RangeUsageLeafTest(QStringLiteral("ovri"), channel)
{
}

QString CurrentRangeUsageTest::name() const
{
    return tr("Current range usage");
}

MonitoredValuesTest::MonitoredValuesTest(int channel)
{
    for (const char* symbol : {"pf", "q", "s", "itrms"})
        addMeasurandRequest(QLatin1String(symbol), new ChannelMeasurandRequest(QLatin1String(symbol), uint(channel)));
    // These are requested on channel 0, whatever channel the test was built for.
    for (const char* symbol : {"cycr", "urng", "irng"})
        addMeasurandRequest(QLatin1String(symbol), new ChannelMeasurandRequest(QLatin1String(symbol), 0));
    // Set once here, because check() does not touch the state.
    setState(didarad::common::Ok);
}

QString MonitoredValuesTest::name() const
{
    return tr("Monitored values");
}

bool MonitoredValuesTest::check(const gui::storage::IMeasuringValueSource&, size_t)
{
    return true;
}

} // namespace didarad::standards
