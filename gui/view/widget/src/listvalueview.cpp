#include "gui/view/widget/src/listvalueview.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/uitools/src/formloader.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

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
    m_grid->setHorizontalSpacing(2 * m_valueFont.pointSize());
    layout->addLayout(m_grid);
    layout->addStretch();
}

void ListValueView::setValueSource(IMeasuringValueSource* source, const QList<Measurand>& measurands)
{
    auto formatter = QSharedPointer<FormattedValueSource>::create(source);
    clear();
    m_formatter = formatter;
    connect(source, &IMeasuringValueSource::newValues, this,
            qOverload<const IMeasuringValueSource&, size_t>(&ListValueView::update), Qt::UniqueConnection);
    for (const Measurand& measurand : measurands)
        addRow(measurand);
    // A source with records already (a recording loaded or saved) shows its newest, as a test does.
    if (source->valueCount() > 0)
        update(*source, source->valueCount() - 1);
}

void ListValueView::clear()
{
    if (m_formatter && m_formatter->source())
        disconnect(m_formatter->source(), nullptr, this, nullptr);
    m_formatter.reset();
    m_valueLabels.clear();
    m_refresh.cancel();
    m_warned = false;
    gui::uitools::clearLayout(m_grid);
    m_rows = 0;
}

void ListValueView::addRow(const Measurand& measurand)
{
    QString text = measurand.displayName();
    const uint32_t count = measurand.valueCount(nullptr);
    if (count > 1) {
        const auto* list = dynamic_cast<const ListMeasurandRequest*>(measurand.request().data());
        if (!list)
            THROW_ERROR("");
        for (uint i = list->listMin(); i <= list->listMax(); ++i)
            text += QStringLiteral(" :%1\n").arg(i, 3, 10, QLatin1Char(' '));
        text.chop(1);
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

    m_grid->addWidget(name, m_rows, 0);
    m_grid->addWidget(value, m_rows, 1);
    ++m_rows;

    const MeasurandRequestKey key(measurand.request());
    if (!m_valueLabels.contains(key))
        m_valueLabels.insert(key, ValueLabel{value, count > 1});
}

void ListValueView::update(const IMeasuringValueSource&, size_t valueIndex)
{
    if (!m_formatter)
        return;
    m_newestIndex = valueIndex;
    m_refresh.request();
}

void ListValueView::refresh()
{
    for (auto it = m_valueLabels.cbegin(); it != m_valueLabels.cend(); ++it) {
        try {
            const QString text = it->list
                ? m_formatter->joinedValueText(QStringLiteral("\n"), it.key().request(), m_newestIndex)
                : m_formatter->valueText(it.key().request(), m_newestIndex);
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
