#pragma once

#include "gui/measurand/src/measurand.h"
#include "gui/storage/src/formattedvaluesource.h"
#include "gui/view/model/src/refreshthrottle.h"

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QVector>
#include <cstddef>

namespace gui::view {

// The records of a value source as a table: a row per record with its timestamp as the row
// header, a column per element of each measurand. Cells are formatted when they are shown; the
// model keeps no values.
//
// Rows exist once the model has announced them, and it counts the rows it has announced, so that
// views always see the count its signals told them. Records the source announces become rows at
// once after a quiet interval, else together at the end of the interval (see RefreshThrottle):
// a view lays out and repaints its rows a few times a second, not for every record. Nothing the
// model answers a view throws.
class TableValueModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TableValueModel(QObject* parent);

    // Shows the source (not owned) with the columns of the measurands, in list order; a second
    // call replaces source, columns and rows. Records the source holds already are rows at once.
    // Throws "request '%1' is not a list measurand" for a measurand of several values whose
    // request is no list; the columns before it stay.
    void setValueSource(gui::storage::IMeasuringValueSource* source, const QList<gui::measurand::Measurand>& measurands);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows come only from the source: accepted and ignored.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

public slots:
    // Every record up to valueIndex that is not a row yet becomes one.
    void update(const gui::storage::IMeasuringValueSource& valueSource, size_t valueIndex);

private:
    // The columns of one measurand: one, or one per element of a list. Kept per measurand, not
    // per column: a list may hold tens of thousands of elements.
    struct Columns
    {
        gui::measurand::PMeasurandRequest request;
        QString name;
        int first = 0;          // the first column's number
        int count = 1;          // 1, or the list's element count
        uint firstListIndex = 0;
    };

    void addColumns(const gui::measurand::Measurand& measurand);
    void announceRows();
    void sourceDestroyed();
    // The measurand of a column; throws for a column outside 0..columnCount()-1.
    const Columns& columnsOf(int column) const;
    QString title(int column) const;
    // Logs the first failure of a source only: a failing cell fails again on every repaint.
    void warnOnce(const char* what, const std::exception& error) const;

    QSharedPointer<gui::storage::FormattedValueSource> m_formatter;
    QVector<Columns> m_measurands;
    int m_columns = 0;
    int m_rows = 0;
    size_t m_newestIndex = 0; // of the newest record announced by the source
    RefreshThrottle m_announcements;
    mutable bool m_warned = false;
};

} // namespace gui::view
