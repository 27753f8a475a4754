#pragma once

#include "gui/view/widget/src/formproxy.h"

#include <QString>
#include <QStringList>

class QComboBox;

namespace didarad::view {

// Offers the values of the enumeration E in the named combo box, in table order, less those whose
// texts contain one of the excluded texts (case-sensitive), and selects the value. A value whose
// text is excluded is offered as an extra item at the end, so that a stored record is shown and
// kept as it is; the invalid value of an enumeration and a number outside it select nothing.
// An item shows the translated text and holds the stored one as its data.
// Defined for MeasurementStandard, MeasurementMethod, RegulationLimit, ProductMode,
// PowerSupplyRegion and ShuntType.
template <typename E>
void setEnumComboBox(gui::view::FormProxy& form, const QString& name, int value, const QStringList& excluded = {});

// The stored text of the selected item, for the enumeration's FromString: its data, or its text
// in a box that was not filled by setEnumComboBox.
QString storedEnumText(const QComboBox& box);

} // namespace didarad::view
