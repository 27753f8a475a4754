/*
 * Shows the newest record of a measuring value source as a grid of name and value labels.
 * setValueSource() drops the old rows, connects to the source and builds the new ones; from then
 * on each newValues signal reaches update(), which only notes the record's index and asks
 * m_refresh for a redraw. refresh() then fetches the texts through m_formatter and writes them
 * into the labels kept in m_valueLabels. Name and value labels of a list must have the same number
 * of lines, or elements and values drift apart.
 */
#include "gui/view/widget/src/listvalueview.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/uitools/src/formloader.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace gui::view {

using gui::measurand::ListMeasurandRequest;
using gui::measurand::Measurand;
using gui::measurand::MeasurandRequestKey;
using gui::storage::FormattedValueSource;
using gui::storage::IMeasuringValueSource;

ListValueView::ListValueView(QWidget* parent)
    : QWidget(parent)
    , m_refresh([this] { refresh(); })
{
    m_nameFont.setPointSize(12);
    m_nameFont.setBold(true);
    m_valueFont.setFamily(QStringLiteral("Monospace"));
    // Digits must stay in their columns where no font of that name is installed.
    m_valueFont.setStyleHint(QFont::Monospace);
    m_valueFont.setPointSize(12);
    m_valueFont.setBold(true);

    auto* layout = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    m_grid->setSpacing(6);
    m_grid->setObjectName(QStringLiteral("gridLayout"));
    // Replaces the horizontal part of the spacing of 6 set above: 2 * 12 = 24 pixels between name
    // and value, while rows stay 6 apart.
    m_grid->setHorizontalSpacing(2 * m_valueFont.pointSize());
    layout->addLayout(m_grid);
    layout->addStretch();
}

void ListValueView::setValueSource(IMeasuringValueSource* source, const QList<Measurand>& measurands)
{
    // Made before clear(), so that an exception here leaves the present rows and source in place.
    auto formatter = QSharedPointer<FormattedValueSource>::create(source);
    clear();
    m_formatter = formatter;
    // The overload must be named, because update() also stands for the repaint functions of
    // QWidget.
    connect(source, &IMeasuringValueSource::newValues, this,
            qOverload<const IMeasuringValueSource&, size_t>(&ListValueView::update), Qt::UniqueConnection);
    const qsizetype shown = std::min(measurands.size(), shownRows);
    for (qsizetype i = 0; i < shown; ++i)
        addRow(measurands.at(i));
    // For 250 measurands the loop builds 100 rows and this adds one that reports 150 more.
    if (measurands.size() > shown)
        addMoreRow(measurands.size() - shown);
    // A source with records already (a recording loaded or saved) shows its newest, as a test does.
    if (source->valueCount() > 0)
        update(*source, source->valueCount() - 1);
}

void ListValueView::clear()
{
    // Cuts every connection from the old source to this view; otherwise its records would go on
    // setting the index for the new source's rows.
    if (m_formatter && m_formatter->source())
        disconnect(m_formatter->source(), nullptr, this, nullptr);
    m_formatter.reset();
    // The entries hold plain pointers to labels in the grid, so they go before the grid is
    // emptied.
    m_valueLabels.clear();
    m_refresh.cancel();
    // Each source may log one warning of its own.
    m_warned = false;
    gui::uitools::clearLayout(m_grid);
    m_rows = 0;
}

void ListValueView::addRow(const Measurand& measurand)
{
    QString text = measurand.displayName();
    const uint32_t count = measurand.valueCount(nullptr);
    uint32_t shown = 0;
    QString toolTip;
    if (count > 1) {
        const auto* list = dynamic_cast<const ListMeasurandRequest*>(measurand.request().data());
        // Thrown before any label is made, so the failing measurand leaves no half-built row.
        if (!list)
            THROW_ERROR("");
        // With listMin() 1 and 40 values, 32 numbered lines from "  1" to " 32" follow the name,
        // then a line for the 8 others. The width of 3 keeps the colons aligned for numbers up to
        // 999.
        shown = std::min(count, shownElements);
        for (uint32_t k = 0; k < shown; ++k)
            text += QStringLiteral(" :%1\n").arg(list->listMin() + k, 3, 10, QLatin1Char(' '));
        // Drops the line break after the last number: refresh() joins the values without one, and
        // an extra line would shift the names against them.
        text.chop(1);
        if (count > shown) {
            text += QLatin1Char('\n') + tr("\u2026 %L1 more").arg(count - shown);
            toolTip = tr("Elements %L1 to %L2; the first %L3 are shown.").arg(list->listMin()).arg(list->listMax()).arg(shown);
        }
    }

    auto* name = new QLabel(this);
    name->setObjectName(measurand.symbol());
    name->setFont(m_nameFont);
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The name is rich text, where line breaks and runs of blanks would collapse: the element
    // numbers would no longer stand beside their values.
    name->setTextFormat(Qt::RichText);
    name->setText(QStringLiteral("<span style=\"white-space:pre\">%1</span>").arg(text));

    auto* value = new QLabel(this);
    value->setObjectName(measurand.symbol() + QStringLiteral("_value"));
    value->setFont(m_valueFont);

    name->setToolTip(toolTip);
    value->setToolTip(toolTip);

    m_grid->addWidget(name, m_rows, 0);
    m_grid->addWidget(value, m_rows, 1);
    ++m_rows;

    const MeasurandRequestKey key(measurand.request());
    // The first row of a request keeps its entry. A single value has shown 0, and its count of 1
    // exceeds that, so the second condition is what keeps "more" false for it.
    if (!m_valueLabels.contains(key))
        m_valueLabels.insert(key, ValueLabel{value, shown, count > shown && shown > 0});
}

void ListValueView::addMoreRow(qsizetype more)
{
    auto* label = new QLabel(tr("\u2026 %L1 more quantities").arg(more), this);
    label->setObjectName(QStringLiteral("moreQuantities"));
    label->setFont(m_nameFont);
    m_grid->addWidget(label, m_rows, 0, 1, 2);
    ++m_rows;
}

void ListValueView::update(const IMeasuringValueSource&, size_t valueIndex)
{
    // After clear() there is no formatter to read with, so a direct call does nothing.
    if (!m_formatter)
        return;
    // Only the latest index is kept: records that arrive between two redraws are skipped on
    // screen.
    m_newestIndex = valueIndex;
    m_refresh.request();
}

void ListValueView::refresh()
{
    for (auto it = m_valueLabels.cbegin(); it != m_valueLabels.cend(); ++it) {
        // Caught per label, so one value that fails keeps its old text and the others are still
        // refreshed.
        try {
            QString text;
            if (it->shown == 0) {
                text = m_formatter->valueText(it.key().request(), m_newestIndex);
            } else {
                // Element by element: the whole list's texts would cost as much as the list is long.
                QStringList lines;
                for (uint32_t k = 0; k < it->shown; ++k)
                    lines << m_formatter->listValueText(it.key().request(), k, m_newestIndex);
                // Stands beside the "more" line of the name: 40 elements give 33 lines on both
                // sides.
                if (it->more)
                    lines << QStringLiteral("\u2026");
                text = lines.join(QLatin1Char('\n'));
            }
            it->label->setText(text);
        } catch (const std::exception& e) {
            // Run from the event loop, an exception would end the program for a display fault.
            if (!m_warned)
                gui::common::Logger::instance()->log(
                    gui::common::Warning,
                    QStringLiteral("value not shown: %1").arg(QString::fromStdString(e.what()).trimmed()));
            m_warned = true;
        }
    }
}

} // namespace gui::view
