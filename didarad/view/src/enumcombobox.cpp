#include "didarad/view/src/enumcombobox.h"

#include "didarad/common/src/standardtypes.h"
#include "didarad/hal/src/shunttype.h"
#include "didarad/model/src/powersupplydetails.h"

#include <optional>

namespace didarad::view {

using namespace didarad::common;
using didarad::hal::ShuntType;
using didarad::model::PowerSupplyRegion;
using gui::common::EnumNameTable;

namespace {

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
    QStringList items;
    for (const QString& text : table.names())
        if (!containsAny(text, excluded))
            items.append(text);
    QString current;
    if (value != Enumeration<E>::invalid && table.values().contains(static_cast<E>(value))) {
        current = table.toString(static_cast<E>(value));
        if (!items.contains(current))
            items.append(current);
    }
    form.setComboBoxItems(name, items, current);
}

template void setEnumComboBox<MeasurementStandard>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<MeasurementMethod>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<RegulationLimit>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<ProductMode>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<PowerSupplyRegion>(gui::view::FormProxy&, const QString&, int, const QStringList&);
template void setEnumComboBox<ShuntType>(gui::view::FormProxy&, const QString&, int, const QStringList&);

} // namespace didarad::view
