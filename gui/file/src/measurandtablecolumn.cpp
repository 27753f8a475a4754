/*
 * Implements a column that stores a complete measurand and takes its cell size, data type and
 * title from it. The byte size is computed when the measurand is set and kept in m_byteSize.
 */
#include "gui/file/src/measurandtablecolumn.h"

#include "gui/common/src/errormessage.h"
#include "gui/file/src/tablemodel.h"

#include <limits>

namespace gui::file {

using gui::measurand::Measurand;

MeasurandTableColumn::MeasurandTableColumn() = default;

MeasurandTableColumn::MeasurandTableColumn(const Measurand& measurand)
    : m_measurand(measurand)
    , m_byteSize(cellSize(measurand))
{
}

int MeasurandTableColumn::cellSize(const Measurand& measurand)
{
    const uint32_t size = measurand.byteSize(nullptr);
    // Rows are addressed with int offsets; a list this long can only come from a damaged file.
    if (size > uint32_t(std::numeric_limits<int>::max()))
        THROW_ERROR(QStringLiteral("measurand '%1' is too large for a column: %2 bytes").arg(measurand.symbol()).arg(size));
    return int(size);
}

QString MeasurandTableColumn::tagName() const
{
    return QStringLiteral("measurandColumn");
}

void MeasurandTableColumn::serialize(QDomElement& element) const
{
    gui::common::serializeChild(element, m_measurand);
}

void MeasurandTableColumn::deserialize(const QDomElement& element)
{
    // The measurand is read into a local and taken over last, so an element refused for its value
    // count or cell size leaves the column as it was.
    Measurand measurand;
    gui::common::deserializeChild(element, measurand);
    const uint32_t values = measurand.valueCount(nullptr);
    if (values > TableModel::maxColumnValues)
        THROW_ERROR(QStringLiteral("column '%1' holds %2 values, at most %3 are allowed")
                        .arg(titleOf(measurand))
                        .arg(values)
                        .arg(TableModel::maxColumnValues));
    m_byteSize = cellSize(measurand);
    m_measurand = measurand;
}

int MeasurandTableColumn::dataType() const
{
    return m_measurand.dataType();
}

QString MeasurandTableColumn::title() const
{
    return titleOf(m_measurand);
}

QString MeasurandTableColumn::titleOf(const Measurand& measurand)
{
    // The text ends at the first zero byte or at the array's size, whichever comes first. Question
    // marks are removed wherever they stand, so "utrms2?" gives "utrms2".
    const QByteArray query = measurand.queryCommand();
    QString text = QString::fromLatin1(query.constData(), qsizetype(qstrnlen(query.constData(), size_t(query.size()))));
    return text.remove(QLatin1Char('?'));
}

} // namespace gui::file
