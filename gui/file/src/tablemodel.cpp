/*
 * Keeps the columns of a row and works out where each cell starts, as a running sum of the column
 * sizes. Columns come in one by one through addColumn(), or in batches from XML through
 * deserialize() and then appendColumns(). Both ways update the offsets and the row data size
 * together with the columns.
 */
#include "gui/file/src/tablemodel.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/xmlhelper.h"

#include <QDomDocument>
#include <limits>

namespace gui::file {

TableModel::TableModel() = default;

TableModel::~TableModel() = default;

void TableModel::addColumn(ITableColumn* column)
{
    // The column is owned before anything can throw, so a column refused for its size is also
    // deleted.
    m_columns.append(QSharedPointer<ITableColumn>(column));
    try {
        recomputeLayout();
    } catch (...) {
        m_columns.removeLast();
        throw;
    }
}

void TableModel::checkIndex(uint index) const
{
    if (index >= uint(m_columns.size()))
        THROW_ERROR(QStringLiteral("error getting column: invalid column index %1").arg(index));
}

ITableColumn* TableModel::column(uint index) const
{
    checkIndex(index);
    return m_columns.at(qsizetype(index)).data();
}

int TableModel::columnOffset(uint index) const
{
    checkIndex(index);
    return m_offsets.at(qsizetype(index));
}

void TableModel::recomputeLayout()
{
    // Worked out in locals and stored at the end: when a row gets too large, the old layout stays.
    // Columns of 4, 4 and 12 bytes give the offsets 0, 4, 8 and the total 20.
    QList<int> offsets;
    int64_t total = 0;
    for (const QSharedPointer<ITableColumn>& column : m_columns) {
        offsets.append(int(total));
        total += column->byteSize();
        // A row is an 8-byte timestamp and the cells, addressed with int offsets.
        if (total > std::numeric_limits<int>::max() - 8)
            THROW_ERROR(QStringLiteral("error: row data size too large: %1 bytes").arg(total));
    }
    m_offsets = offsets;
    m_rowDataSize = int(total);
}

QString TableModel::numRowsText(uint numRows)
{
    // 12 becomes "0000000012"; the largest uint, 4294967295, has ten digits too, so no count is
    // longer.
    return QStringLiteral("%1").arg(numRows, 10, 10, QLatin1Char('0'));
}

QString TableModel::tagName() const
{
    return QStringLiteral("table");
}

void TableModel::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("numRows"), numRowsText(m_numRows));
    QDomElement columns = element.ownerDocument().createElement(QStringLiteral("columns"));
    element.appendChild(columns);
    for (const QSharedPointer<ITableColumn>& column : m_columns)
        gui::common::serializeChild(columns, *column);
}

void TableModel::deserialize(const QDomElement& element)
{
    m_columns.clear();
    // With no columns left this sets the layout to empty, before a read that may throw.
    recomputeLayout();
    m_numRows = gui::common::readUIntAttribute(element, QStringLiteral("numRows"));
    gui::common::readPolymorphCollection(element, QStringLiteral("columns"), m_columns);
    layOutReadColumns(0);
}

void TableModel::appendColumns(const QDomElement& columns)
{
    const qsizetype first = m_columns.size();
    gui::common::readPolymorphElements(columns, m_columns, ITableColumn::factory());
    layOutReadColumns(first);
}

// Adds to the layout without going over the earlier columns: behind three columns of 20 bytes
// together, `first` is 3 and the next cell starts at 20.
void TableModel::layOutReadColumns(qsizetype first)
{
    // Those before `first` keep their offsets: columns are read a batch at a time.
    int64_t total = first == 0 ? 0 : m_rowDataSize;
    m_offsets.resize(first);
    m_offsets.reserve(m_columns.size());
    for (qsizetype i = first; i < m_columns.size(); ++i) {
        m_offsets.append(int(total));
        total += m_columns.at(i)->byteSize();
        if (total > maxRowDataSize) {
            m_offsets.clear();
            m_rowDataSize = 0;
            THROW_ERROR(QStringLiteral("row data too large: %1 bytes up to column %2 '%3', at most %4 bytes are allowed")
                            .arg(total)
                            .arg(i)
                            .arg(m_columns.at(i)->title())
                            .arg(maxRowDataSize));
        }
    }
    m_rowDataSize = int(total);
}

} // namespace gui::file
