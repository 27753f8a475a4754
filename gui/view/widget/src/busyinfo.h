#pragma once

#include <QDialog>
#include <QString>

namespace gui::view {

// A borderless notice shown at once over its parent window, whose input it blocks, until the
// sender emits the signal (as SIGNAL() makes it); then it deletes itself. The creator neither
// keeps nor deletes it; one that ends its wait otherwise may delete it through a QPointer.
class BusyInfo : public QDialog
{
    Q_OBJECT

public:
    BusyInfo(QWidget* parent, const QString& text, QObject* sender, const char* signal);
};

} // namespace gui::view
