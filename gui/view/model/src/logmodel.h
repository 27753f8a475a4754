#pragma once

#include <QString>
#include <QStringListModel>

namespace gui::view {

// The log lines of this run: those already in the log file, then one row for every line the
// process-wide logger writes, whatever thread logs it.
class LogModel : public QStringListModel
{
    Q_OBJECT

public:
    explicit LogModel(QObject* parent);

public slots:
    void onLogMessageAdded(QString logMessage);
};

} // namespace gui::view
