#pragma once

#include "gui/common/src/ixmlserializable.h"
#include "gui/file/src/itablecolumn.h"

#include <QList>
#include <QSharedPointer>
#include <cstdint>

namespace gui::file {

// The layout of a recording's rows: the columns in row order, where each cell starts inside
// the row data (behind the row's timestamp) and how many rows the file holds. Stored as
// <table numRows="0000000012"><columns>...</columns></table>; sizes and offsets are recomputed
// on reading, which refuses rows of more than maxRowDataSize bytes.
class TableModel : public gui::common::IXmlSerializable
{
public:
    TableModel();
    ~TableModel() override;

    // Takes ownership of the column.
    void addColumn(ITableColumn* column);
    int columnCount() const { return int(m_columns.size()); }
    // Both throw "error getting column: invalid column index %1" for an index past the last.
    ITableColumn* column(uint index) const;
    int columnOffset(uint index) const;
    int rowDataSize() const { return m_rowDataSize; }
    uint numRows() const { return m_numRows; }
    void addRows(int count) { m_numRows += uint(count); }

    // Where the cell of `index` starts and ends; the index must be valid.
    int cellStart(uint index) const { return m_offsets[index]; }
    int cellEnd(uint index) const
    {
        return index + 1 < uint(m_offsets.size()) ? m_offsets[index + 1] : m_rowDataSize;
    }

    // The count as stored: always ten digits, so that the header keeps its length.
    static QString numRowsText(uint numRows);

    // The most a table read from a file may hold: readers allocate per value and per row, and
    // anything larger comes from a damaged header.
    static constexpr uint32_t maxColumnValues = 65536;
    static constexpr int maxRowDataSize = 16 * 1024 * 1024;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;
    // Reads more columns, behind those read, from the children of a "columns" element: the
    // columns of a large header are read a batch at a time.
    void appendColumns(const QDomElement& columns);

private:
    void checkIndex(uint index) const;
    void recomputeLayout();
    // The layout from column `first` on, for columns read from a file, whose rows may not exceed
    // maxRowDataSize.
    void layOutReadColumns(qsizetype first);

    QList<QSharedPointer<ITableColumn>> m_columns;
    int m_rowDataSize = 0;
    QList<int> m_offsets;
    uint m_numRows = 0;
};

} // namespace gui::file
