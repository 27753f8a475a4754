/*
 * Fills combo boxes from the name tables of enumerations and reads the selected entry back as
 * stored text. The Enumeration specialisations give the one template its table and its invalid
 * value for each type. setEnumComboBox() first works out the wanted items and texts, then compares
 * them with the box and rebuilds it only if they differ, and finally sets the selection.
 * storedEnumText() is the way back and relies on the item data written there.
 */
#include "didarad/view/src/enumcombobox.h"

#include "didarad/common/src/standardtypes.h"
#include "didarad/hal/src/shunttype.h"
#include "didarad/model/src/powersupplydetails.h"

#include <QComboBox>
#include <QStandardItemModel>
#include <optional>

namespace didarad::view {

using namespace didarad::common;
using didarad::hal::ShuntType;
using didarad::model::PowerSupplyRegion;
using gui::common::EnumNameTable;

namespace {

// An empty list matches nothing, so without exclusions the whole table is offered.
bool containsAny(const QString& text, const QStringList& parts)
{
    for (const QString& part : parts)
        if (text.contains(part))
            return true;
    return false;
}

// Each enumeration's table and, where it has one, the value that stands for no choice.
template <typename E>
struct Enumeration;

template <>
struct Enumeration<MeasurementStandard>
{
    static const EnumNameTable<MeasurementStandard>& table() { return measurementStandardTable(); }
    static constexpr std::optional<int> invalid = InvalidMeasurementStandard;
};

template <>
struct Enumeration<MeasurementMethod>
{
    static const EnumNameTable<MeasurementMethod>& table() { return measurementMethodTable(); }
    static constexpr std::optional<int> invalid = InvalidMeasurementMethod;
};

// "Custom limit" is a limit of its own, no missing choice.
template <>
struct Enumeration<RegulationLimit>
{
    static const EnumNameTable<RegulationLimit>& table() { return regulationLimitTable(); }
    static constexpr std::optional<int> invalid = std::nullopt;
};

template <>
struct Enumeration<ProductMode>
{
    static const EnumNameTable<ProductMode>& table() { return productModeTable(); }
    static constexpr std::optional<int> invalid = InvalidProductMode;
};

template <>
struct Enumeration<PowerSupplyRegion>
{
    // Built on the first call and kept, since callers hold a reference to it.
    static const EnumNameTable<PowerSupplyRegion>& table()
    {
        static const EnumNameTable<PowerSupplyRegion> table = didarad::model::buildPowerSupplyRegionNameTable();
        return table;
    }
    static constexpr std::optional<int> invalid = std::nullopt;
};

template <>
struct Enumeration<ShuntType>
{
    static const EnumNameTable<ShuntType>& table()
    {
        static const EnumNameTable<ShuntType> table = didarad::hal::buildShuntTypeNameTable();
        return table;
    }
    static constexpr std::optional<int> invalid = std::nullopt;
};

} // namespace

template <typename E>
void setEnumComboBox(gui::view::FormProxy& form, const QString& name, int value, const QStringList& excluded)
{
    const EnumNameTable<E>& table = Enumeration<E>::table();
    QList<E> items;
    for (const E item : table.values())
        if (!containsAny(table.toString(item), excluded))
            items.append(item);
    std::optional<E> current;
    // For an enumeration without an invalid value the first comparison is true for any number, and
    // the table alone decides. The table check also keeps numbers that name no value from being
    // selected.
    if (value != Enumeration<E>::invalid && table.values().contains(static_cast<E>(value))) {
        current = static_cast<E>(value);
        // With the table A, B, C, the exclusion of B and the value B, the items become A, C, B and
        // index 2 is selected. A value that is already offered is not added twice.
        if (!items.contains(*current))
            items.append(*current);
    }
    QComboBox* box = form.widget<QComboBox>(name);
    QStringList stored;
    QStringList shown;
    for (const E item : items) {
        stored.append(table.toString(item));
        shown.append(table.displayText(item));
    }
    // Unchanged items stay, so that a list the operator has open does not close.
    bool same = box->count() == items.size();
    // Both texts are compared: after a change of language the stored texts agree but the shown
    // ones do not, and the box has to be filled again.
    for (int i = 0; same && i < box->count(); ++i)
        same = box->itemData(i).toString() == stored.at(i) && box->itemText(i) == shown.at(i);
    if (!same) {
        // The items are written into the box's own model, so a model of another kind is replaced
        // and not filled. The box is the parent of the new one and deletes it.
        if (!qobject_cast<QStandardItemModel*>(box->model()))
            box->setModel(new QStandardItemModel(box));
        box->clear();
        for (qsizetype i = 0; i < items.size(); ++i)
            box->addItem(shown.at(i), stored.at(i));
    }
    // Set even if the items were kept, because the value may have changed; -1 leaves nothing
    // selected.
    box->setCurrentIndex(current ? int(items.indexOf(*current)) : -1);
}

QString storedEnumText(const QComboBox& box)
{
    // An item added without data yields an invalid variant, and its visible text is used instead.
    const QVariant stored = box.currentData();
    return stored.isValid() ? stored.toString() : box.currentText();
}

// The template is defined in this source, so only the types instantiated here can be linked. A
// further enumeration needs a line here as well as its Enumeration specialisation.
template void setEnumComboBox<MeasurementStandard>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<MeasurementMethod>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<RegulationLimit>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<ProductMode>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<PowerSupplyRegion>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<ShuntType>(gui::view::FormProxy&, const QString&, int, const QStringList&);

} // namespace didarad::view
