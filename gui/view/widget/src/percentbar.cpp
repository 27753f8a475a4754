/*
 * Draws a percentage as a vertical bar in one of two colour pairs. A new value chooses the bar's
 * brush and the widget's background together, asks for a repaint and then reports the value by
 * signal. Painting adds only the bar, because Qt has by then filled the background from the
 * palette.
 */
#include "gui/view/widget/src/percentbar.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace gui::view {

namespace {

const QBrush& normalBar()
{
    static const QBrush brush(QColor(0, 170, 0));
    return brush;
}

const QBrush& normalBackground()
{
    static const QBrush brush(QColor(150, 150, 150));
    return brush;
}

const QBrush& alarmBar()
{
    static const QBrush brush(QColor(255, 0, 0));
    return brush;
}

const QBrush& alarmBackground()
{
    static const QBrush brush(QColor(150, 0, 0));
    return brush;
}

} // namespace

PercentBar::PercentBar(QWidget* parent)
    : QWidget(parent)
{
    setBackground(normalBackground());
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PercentBar::setValue(int value)
{
    m_value = value;
    const bool normal = value > m_lowerLimit && value < m_upperLimit;
    m_barBrush = normal ? normalBar() : alarmBar();
    setBackground(normal ? normalBackground() : alarmBackground());
    update();
    emit valueChanged(value);
}

void PercentBar::setBackground(const QBrush& brush)
{
    QPalette p = palette();
    p.setBrush(QPalette::Window, brush);
    setPalette(p);
}

void PercentBar::paintEvent(QPaintEvent*)
{
    const int shown = std::max(m_minimum, std::min(m_maximum, m_value));
    const float fraction = float(shown) / float(m_maximum);
    // One pixel stays free at the top and bottom, and adding 0.5 before the floor rounds to the
    // nearest pixel: 34 at a height of 42 gives 13.6, so 14.
    const int barHeight = int(std::floor(fraction * float(height() - 2) + 0.5f));
    QPainter painter(this);
    painter.fillRect(1, height() - 1 - barHeight, width() - 2, barHeight, m_barBrush);
}

} // namespace gui::view
