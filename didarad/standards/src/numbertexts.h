#pragma once

#include "gui/common/src/timeconverter.h"

#include <QString>
#include <cstdint>

// How the tests write numbers: with a point whatever the user's locale; "nan", "inf" and
// "-inf" for the numbers that are not finite.
namespace didarad::standards::texts {

// Two digits after the point.
inline QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

// Six significant digits, fixed or with an exponent by the magnitude, no trailing zeros.
inline QString general(double value)
{
    return QString::number(value, 'g', 6);
}

// "mm:ss.zzz" below an hour, else "hh:mm:ss.zzz".
inline QString minutes(int64_t ms)
{
    return gui::common::durationText(ms, gui::common::DurationFormat::MinutesSeconds);
}

// "hh:mm:ss.zzz".
inline QString hours(int64_t ms)
{
    return gui::common::durationText(ms, gui::common::DurationFormat::HoursMinutesSeconds);
}

} // namespace didarad::standards::texts
