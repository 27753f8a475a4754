#pragma once

// The external current input's scale: what the instrument multiplies the current it measures by,
// 1 divided by a shunt's resistance. It holds the scale in single precision, from 0.000001 to
// 1,000,000; the float nearest to 0.000001 lies just below that number, so the range is judged
// as the instrument holds it.

#include "gui/common/src/configvariant.h"

#include <QVariant>

namespace didarad::hal {

inline constexpr double lowestCurrentScale = 0.000001;
inline constexpr double highestCurrentScale = 1000000;

// Every scale the instrument can hold, its ends included.
gui::common::ConfigRange currentScaleRange();

// The scale for the shunt of the test equipment (invalid: none; float: a resistance in ohms; an
// integer: a ShuntType): 1 without a shunt, 1/R for a resistance, 1/n + 0.00001 for the maker's
// shunt n (a "-P" model counts as its plain one). Not a finite number above 0 for a resistance
// of 0 or less.
float currentScale(const QVariant& shunt);

// The instrument can hold the scale of the shunt: what a shunt that is entered must give, so that
// the instrument's settings kept with it are taken back.
bool holdsCurrentScale(const QVariant& shunt);

} // namespace didarad::hal
