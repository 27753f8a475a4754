#include "didarad/standards/src/rangeusagetests.h"

#include "gui/measurand/src/channelmeasurandrequest.h"

namespace didarad::standards {

using didarad::common::Failed;
using didarad::common::Ok;
using gui::measurand::ChannelMeasurandRequest;
using gui::storage::IMeasuringValueSource;

namespace {

bool usagePasses(double usage)
{
    return usage > 2.0 && usage < 100.0;
}

QString usageText(double usage)
{
    return QStringLiteral("%1% < %2% < %3%")
        .arg(QStringLiteral("2"), QString::number(usage, 'f', 2), QStringLiteral("100"));
}

} // namespace

QString RangeUsageTest::name() const
{
    return tr("Range usage");
}

VoltageRangeUsageTest::VoltageRangeUsageTest(int channel)
{
    addMeasurandRequest(QStringLiteral("ovru"), new ChannelMeasurandRequest(QStringLiteral("ovru"), uint(channel)));
    m_request = measurandRequest(QStringLiteral("ovru"));
}

QString VoltageRangeUsageTest::name() const
{
    return tr("Voltage range usage");
}

bool VoltageRangeUsageTest::check(const IMeasuringValueSource& source, size_t index)
{
    m_usage = floatValue(source, m_request, index);
    detailsChanged();
    const bool passed = usagePasses(m_usage);
    setState(passed ? Ok : Failed);
    return passed;
}

QString VoltageRangeUsageTest::detailsText() const
{
    return usageText(m_usage);
}

CurrentRangeUsageTest::CurrentRangeUsageTest(int channel)
{
    addMeasurandRequest(QStringLiteral("ovri"), new ChannelMeasurandRequest(QStringLiteral("ovri"), uint(channel)));
    m_request = measurandRequest(QStringLiteral("ovri"));
}

QString CurrentRangeUsageTest::name() const
{
    return tr("Current range usage");
}

bool CurrentRangeUsageTest::check(const IMeasuringValueSource& source, size_t index)
{
    m_usage = floatValue(source, m_request, index);
    detailsChanged();
    const bool passed = usagePasses(m_usage);
    setState(passed ? Ok : Failed);
    return passed;
}

QString CurrentRangeUsageTest::detailsText() const
{
    return usageText(m_usage);
}

MonitoredValuesTest::MonitoredValuesTest(int channel)
{
    for (const char* symbol : {"pf", "q", "s", "itrms"})
        addMeasurandRequest(QLatin1String(symbol), new ChannelMeasurandRequest(QLatin1String(symbol), uint(channel)));
    for (const char* symbol : {"cycr", "urng", "irng"})
        addMeasurandRequest(QLatin1String(symbol), new ChannelMeasurandRequest(QLatin1String(symbol), 0));
    setState(Ok);
}

QString MonitoredValuesTest::name() const
{
    return tr("Monitored values");
}

bool MonitoredValuesTest::check(const IMeasuringValueSource&, size_t)
{
    return true;
}

} // namespace didarad::standards
