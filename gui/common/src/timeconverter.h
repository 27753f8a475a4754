#pragma once

#include <QString>
#include <QTime>
#include <cstdint>

namespace gui::common {

// A count of milliseconds as a clock time counted from 00:00:00.000 (for time edits). One day or
// more throws "conversion ms to daytime failed: %1 ms are more than one day"; a negative count
// wraps back from midnight (-1000 ms is 23:59:59).
QTime msToDaytime(qint64 ms);

enum class DurationFormat : int {
    HoursMinutesSeconds, // "hh:mm:ss.zzz"
    MinutesSeconds       // "mm:ss.zzz" below one hour, "hh:mm:ss.zzz" from one hour on
};

// A duration as the tests print it. Hours are not bounded (90,000,000 ms is "25:00:00.000"), a
// negative duration is "-" and the "hh:mm:ss.zzz" text of its magnitude in both forms. Never
// throws.
QString durationText(int64_t ms, DurationFormat format);

} // namespace gui::common
