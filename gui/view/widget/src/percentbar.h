#pragma once

#include <QBrush>
#include <QWidget>

namespace gui::view {

// A vertical bar for a percentage from 0 to 100, growing from the bottom: green on grey while the
// value lies strictly between 2 and 100, red on dark red otherwise. Values outside 0..100 are
// drawn clamped but judged as given.
class PercentBar : public QWidget
{
    Q_OBJECT

public:
    explicit PercentBar(QWidget* parent = nullptr);

    int value() const { return m_value; }

public slots:
    // Emits valueChanged() on every call, also when the value stays the same.
    void setValue(int value);

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setBackground(const QBrush& brush);

    int m_minimum = 0;
    int m_maximum = 100;
    int m_value = 0;
    int m_lowerLimit = 2;
    int m_upperLimit = 100;
    QBrush m_barBrush; // none until the first value: a new bar shows only its background
};

} // namespace gui::view
