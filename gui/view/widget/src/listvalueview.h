#pragma once

#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/measurand/src/measurand.h"
#include "gui/storage/src/formattedvaluesource.h"
#include "gui/view/model/src/refreshthrottle.h"

#include <QFont>
#include <QHash>
#include <QSharedPointer>
#include <QWidget>
#include <cstddef>
#include <cstdint>

class QGridLayout;
class QLabel;

namespace gui::view {

// The newest values of a source in large print: a row per measurand, its name on the left and its
// value on the right; a list shows one line per element on both sides. However many measurands
// and elements a recording holds (a list may hold 65,536 elements, a header 100,000 columns),
// only the first shownRows rows and shownElements elements are built, followed by how many more
// there are. Labels are built once per source; records only set the value texts, a few times a
// second (see RefreshThrottle).
class ListValueView : public QWidget
{
    Q_OBJECT

public:
    explicit ListValueView(QWidget* parent);

    // The measurands and the elements of a list that are shown.
    static constexpr qsizetype shownRows = 100;
    static constexpr uint32_t shownElements = 32;

    // Replaces the rows by those of the measurands; the source is not owned. Throws with an empty
    // message for a measurand of several values whose request is no list; the rows before it stay.
    void setValueSource(gui::storage::IMeasuringValueSource* source, const QList<gui::measurand::Measurand>& measurands);
    // Shows nothing until the next source.
    void clear();

    using QWidget::update;

public slots:
    void update(const gui::storage::IMeasuringValueSource& valueSource, size_t valueIndex);

private:
    struct ValueLabel
    {
        QLabel* label;
        // The elements shown; 0 for a single value.
        uint32_t shown;
        bool more;
    };

    void addRow(const gui::measurand::Measurand& measurand);
    void addMoreRow(qsizetype more);
    void refresh();

    QSharedPointer<gui::storage::FormattedValueSource> m_formatter;
    // Keyed by query text: a second measurand of the same request gets a row but no value.
    QHash<gui::measurand::MeasurandRequestKey, ValueLabel> m_valueLabels;
    QGridLayout* m_grid;
    QFont m_nameFont;
    QFont m_valueFont;
    int m_rows = 0;
    size_t m_newestIndex = 0;
    RefreshThrottle m_refresh;
    bool m_warned = false;
};

} // namespace gui::view
