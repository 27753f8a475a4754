#include "gui/view/model/src/logmodel.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"

namespace gui::view {

using gui::common::Logger;

LogModel::LogModel(QObject* parent)
    : QStringListModel(parent)
{
    QStringList lines = Logger::logFileLines();
    // The file ends with a line feed; what follows it is no line.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    setStringList(lines);
    connect(Logger::instance(), &Logger::logMessageAdded, this, &LogModel::onLogMessageAdded);
}

void LogModel::onLogMessageAdded(QString logMessage)
{
    const int row = rowCount();
    if (!insertRows(row, 1))
        THROW_ERROR("could not insert log row");
    setData(index(row), logMessage, Qt::EditRole);
}

} // namespace gui::view
