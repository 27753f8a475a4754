#include "didarad/standards/src/durationtests.h"

#include "gui/common/src/timeconverter.h"

namespace didarad::standards {

using didarad::common::Failed;
using didarad::common::Ok;
using didarad::common::Unfinished;
using gui::common::DurationFormat;
using gui::common::durationText;

MaximumMeasurementDurationTest::MaximumMeasurementDurationTest(int64_t maximumDuration)
    : m_maximum(maximumDuration)
{
    setState(Ok);
}

QString MaximumMeasurementDurationTest::name() const
{
    return tr("Maximum test duration");
}

bool MaximumMeasurementDurationTest::check(const gui::storage::IMeasuringValueSource&, size_t)
{
    m_elapsed = elapsedTime();
    detailsChanged();
    if (m_elapsed > m_maximum)
        setState(Failed);
    return state() != Failed;
}

QString MaximumMeasurementDurationTest::detailsText() const
{
    const QString elapsed = durationText(m_elapsed, DurationFormat::HoursMinutesSeconds);
    const QString maximum = durationText(m_maximum, DurationFormat::HoursMinutesSeconds);
    if (m_elapsed > m_maximum)
        return tr("%1 (exceeded max %2)").arg(elapsed, maximum);
    return tr("%1 (max. %2)").arg(elapsed, maximum);
}

MinimumMeasurementDurationTest::MinimumMeasurementDurationTest(int64_t requiredDuration)
    : m_required(requiredDuration)
{
    setState(Ok);
}

QString MinimumMeasurementDurationTest::name() const
{
    return tr("Minimum test duration");
}

bool MinimumMeasurementDurationTest::check(const gui::storage::IMeasuringValueSource&, size_t)
{
    m_elapsed = elapsedTime();
    detailsChanged();
    if (m_elapsed < m_required) {
        setState(Unfinished);
    } else {
        setState(Ok);
        emit stopTests();
    }
    return true;
}

QString MinimumMeasurementDurationTest::detailsText() const
{
    const QString required = durationText(m_required, DurationFormat::HoursMinutesSeconds);
    if (m_elapsed < m_required)
        return tr("%1 (required %2)").arg(durationText(m_elapsed, DurationFormat::HoursMinutesSeconds), required);
    return tr("%1 reached").arg(required);
}

} // namespace didarad::standards
