/*
 * Maps the XML tags of the two column classes to functions that create them, so that a reader gets
 * the right object from an element.
 */
#include "gui/file/src/itablecolumn.h"

#include "gui/file/src/measurandtablecolumn.h"
#include "gui/file/src/simpletablecolumn.h"

namespace gui::file {

namespace {

template <typename T>
ITableColumn* createColumn()
{
    return new T();
}

} // namespace

ITableColumn::~ITableColumn() = default;

const gui::common::TPolymorphFactory<ITableColumn>& ITableColumn::factory()
{
    // Built by the lambda on the first call; later calls share it.
    static const gui::common::TPolymorphFactory<ITableColumn> columns = [] {
        gui::common::TPolymorphFactory<ITableColumn> f;
        f.registerType(QStringLiteral("simpleColumn"), &createColumn<SimpleTableColumn>);
        f.registerType(QStringLiteral("measurandColumn"), &createColumn<MeasurandTableColumn>);
        return f;
    }();
    return columns;
}

} // namespace gui::file
