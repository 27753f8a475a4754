#pragma once

#include "gui/view/widget/src/formproxy.h"

#include <QString>
#include <QStringList>

namespace didarad::view {

// Offers the texts of the enumeration E in the named combo box, in table order, less those that
// contain one of the excluded texts (case-sensitive), and selects the text of the value. A value
// whose text is excluded is offered as an extra item at the end, so that a stored record is shown
// and kept as it is; the invalid value of an enumeration and a number outside it select nothing.
// Defined for MeasurementStandard, MeasurementMethod, RegulationLimit, ProductMode,
// PowerSupplyRegion and ShuntType; the selection reads back with the enumeration's FromString.
template <typename E>
void setEnumComboBox(gui::view::FormProxy& form, const QString& name, int value, const QStringList& excluded = {});

} // namespace didarad::view
