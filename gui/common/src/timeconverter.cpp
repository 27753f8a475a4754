#include "gui/common/src/timeconverter.h"

#include "gui/common/src/errormessage.h"

namespace gui::common {

namespace {
constexpr int64_t MsPerDay = 86400000;
constexpr uint64_t MsPerSecond = 1000;
constexpr uint64_t MsPerMinute = 60 * MsPerSecond;
constexpr uint64_t MsPerHour = 60 * MsPerMinute;
} // namespace

QTime msToDaytime(qint64 ms)
{
    if (ms >= MsPerDay)
        THROW_ERROR(QStringLiteral("conversion ms to daytime failed: %1 ms are more than one day").arg(ms));
    // A null QTime stays null under addMSecs in Qt 6, so count from midnight; a negative count
    // above -1 day wraps back from it.
    return QTime(0, 0).addMSecs(static_cast<int>(ms % MsPerDay));
}

QString durationText(int64_t ms, DurationFormat format)
{
    // The magnitude in unsigned arithmetic, so that INT64_MIN has one too.
    const bool negative = ms < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    const uint64_t hours = magnitude / MsPerHour;
    const uint64_t minutes = magnitude % MsPerHour / MsPerMinute;
    const uint64_t seconds = magnitude % MsPerMinute / MsPerSecond;
    const uint64_t millis = magnitude % MsPerSecond;

    const QLatin1Char zero('0');
    QString text;
    if (negative)
        text += QLatin1Char('-');
    // A negative duration always shows its hours, whatever the form.
    if (format == DurationFormat::HoursMinutesSeconds || hours > 0 || negative)
        text += QStringLiteral("%1:").arg(hours, 2, 10, zero);
    text += QStringLiteral("%1:%2.%3").arg(minutes, 2, 10, zero).arg(seconds, 2, 10, zero).arg(millis, 3, 10, zero);
    return text;
}

} // namespace gui::common
