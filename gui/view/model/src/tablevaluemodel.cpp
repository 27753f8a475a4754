/*
 * Presents the records of a value source as table rows and formats cells on demand.
 * setValueSource() creates the formatter, connects the source and lays out a range of columns for
 * each measurand. From then on the source's newValues signal leads to update(), which notes the
 * newest index and asks the throttle, and the throttle calls announceRows() to insert the rows.
 * data() and headerData() read through the formatter and answer with an empty value when it fails.
 */
#include "gui/view/model/src/tablevaluemodel.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/measurand/src/listmeasurandrequest.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace gui::view {

using gui::measurand::ListMeasurandRequest;
using gui::measurand::Measurand;
using gui::measurand::PMeasurandRequest;
using gui::storage::FormattedValueSource;
using gui::storage::IMeasuringValueSource;

namespace {

QString withoutTags(QString text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return text.remove(tag);
}

QString queryText(const PMeasurandRequest& request)
{
    // The text ends at the first zero byte, or at the end of the array if it has none, so no bytes
    // behind a terminator get into an error message.
    const QByteArray query = request->queryCommand();
    return QString::fromLatin1(query.constData(), qstrnlen(query.constData(), size_t(query.size())));
}

} // namespace

TableValueModel::TableValueModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_announcements([this] { announceRows(); })
{
}

void TableValueModel::setValueSource(IMeasuringValueSource* source, const QList<Measurand>& measurands)
{
    beginResetModel();
    // The old source may live on. While connected, its announcements would be taken for records of
    // the new one.
    if (m_formatter) {
        if (IMeasuringValueSource* old = m_formatter->source())
            disconnect(old, nullptr, this, nullptr);
    }
    m_formatter.reset();
    m_measurands.clear();
    m_columns = 0;
    m_rows = 0;
    m_newestIndex = 0;
    // Drops a run still waiting for the old source and ends the interval, so the new source's
    // first record becomes a row at once.
    m_announcements.cancel();
    m_warned = false;
    try {
        m_formatter = QSharedPointer<FormattedValueSource>::create(source);
        connect(source, &IMeasuringValueSource::newValues, this, &TableValueModel::update);
        connect(source, &QObject::destroyed, this, &TableValueModel::sourceDestroyed);
        m_rows = int(source->valueCount());
        for (const Measurand& measurand : measurands)
            addColumns(measurand);
    } catch (...) {
        // A reset that was begun must also end on failure, or the views would wait for its end.
        endResetModel();
        throw;
    }
    endResetModel();
}

void TableValueModel::addColumns(const Measurand& measurand)
{
    Columns columns;
    columns.request = measurand.request();
    columns.name = withoutTags(measurand.displayName());
    columns.first = m_columns;
    const uint32_t count = measurand.valueCount(nullptr);
    // A single value keeps the defaults of Columns, so a list of one element gets a title without
    // an index.
    if (count > 1) {
        const auto* list = dynamic_cast<const ListMeasurandRequest*>(measurand.request().data());
        if (!list)
            THROW_ERROR(QStringLiteral("request '%1' is not a list measurand").arg(queryText(measurand.request())));
        // Compared with the room left, because the sum of m_columns and count could itself
        // overflow.
        if (count > uint32_t(std::numeric_limits<int>::max() - m_columns))
            THROW_ERROR(QStringLiteral("request '%1' has too many values for a table: %2")
                            .arg(queryText(measurand.request()))
                            .arg(count));
        columns.count = int(count);
        columns.firstListIndex = list->listMin();
    }
    m_measurands.append(columns);
    m_columns += columns.count;
}

void TableValueModel::sourceDestroyed()
{
    beginResetModel();
    // Without a formatter, data() and the row headers answer with empty values. The columns stay,
    // so their titles can still be shown.
    m_formatter.reset();
    m_rows = 0;
    m_announcements.cancel();
    endResetModel();
}

void TableValueModel::update(const IMeasuringValueSource&, size_t valueIndex)
{
    if (!m_formatter || valueIndex < size_t(m_rows))
        return;
    // Several announcements may fall into one interval; the highest index covers them all.
    m_newestIndex = std::max(m_newestIndex, valueIndex);
    m_announcements.request();
}

void TableValueModel::announceRows()
{
    if (!m_formatter || !m_formatter->source())
        return;
    // Never beyond what the source holds: a row the source lacks could not be shown.
    const size_t available = m_formatter->source()->valueCount();
    if (available <= size_t(m_rows) || m_newestIndex < size_t(m_rows))
        return;
    // With 1 row, newest index 3 and 5 records in the source, last is 3: rows 1 to 3 are inserted
    // and m_rows becomes 4. Record 4 waits for its own announcement.
    const int last = int(std::min(m_newestIndex, available - 1));
    beginInsertRows(QModelIndex(), m_rows, last);
    // Has to change between the begin and end calls, since views ask for the count once the
    // insertion ends.
    m_rows = last + 1;
    endInsertRows();
}

int TableValueModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TableValueModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

const TableValueModel::Columns& TableValueModel::columnsOf(int column) const
{
    if (column < 0 || column >= m_columns)
        THROW_ERROR(QStringLiteral("column %1 out of range (%2 columns)").arg(column).arg(m_columns));
    // The last measurand whose first column is not behind this one.
    const auto next = std::upper_bound(m_measurands.cbegin(), m_measurands.cend(), column,
                                       [](int c, const Columns& columns) { return c < columns.first; });
    // With first columns 0, 1 and 4, column 3 finds the entry at 4 and steps back to the one at 1.
    // The first entry starts at 0, so there is one to step back to.
    return *(next - 1);
}

QString TableValueModel::title(int column) const
{
    const Columns& columns = columnsOf(column);
    if (columns.count == 1)
        return columns.name;
    // For a list from index 0 whose first column is 1, column 2 gets index 0 + (2 - 1) = 1.
    return QStringLiteral("%1 :%2\n").arg(columns.name).arg(columns.firstListIndex + uint(column - columns.first));
}

QVariant TableValueModel::data(const QModelIndex& index, int role) const
{
    // A column beyond the last passes here and is rejected by columnsOf() inside the try block.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= m_rows)
        return QVariant();
    switch (role) {
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::DisplayRole:
        if (!m_formatter)
            return QVariant();
        try {
            const Columns& columns = columnsOf(index.column());
            return m_formatter->listValueText(columns.request, uint(index.column() - columns.first), size_t(index.row()));
        } catch (const std::exception& e) {
            warnOnce("value", e);
            return QVariant();
        }
    default:
        return QVariant();
    }
}

QVariant TableValueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
        // The range is checked here because title() throws for a bad column and no try block
        // surrounds this call.
        if (role == Qt::DisplayRole && section >= 0 && section < m_columns)
            return title(section);
        return QVariant();
    }
    if (role != Qt::DisplayRole || !m_formatter || section < 0 || section >= m_rows)
        return QVariant();
    try {
        return m_formatter->timestampText(size_t(section));
    } catch (const std::exception& e) {
        warnOnce("timestamp", e);
        return QVariant();
    }
}

bool TableValueModel::insertRows(int, int, const QModelIndex&)
{
    return true;
}

void TableValueModel::warnOnce(const char* what, const std::exception& error) const
{
    // Values and timestamps share the flag until setValueSource() clears it, so after a failed
    // value a failed timestamp of the same source is not logged.
    if (m_warned)
        return;
    m_warned = true;
    gui::common::Logger::instance()->log(
        gui::common::Warning,
        QStringLiteral("table cell %1 not shown: %2").arg(QLatin1String(what), QString::fromStdString(error.what()).trimmed()));
}

} // namespace gui::view
