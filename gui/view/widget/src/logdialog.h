#pragma once

#include "gui/uitools/src/dialogdoor.h"

#include <QDialog>

namespace gui::view {

// The log of this run in a list that follows the newest line, with a button (Ctrl+S) that saves
// a copy of the log file. Its file dialog and boxes come through the door of the window it serves.
class LogDialog : public QDialog
{
    Q_OBJECT

public:
    LogDialog(QWidget* parent, gui::uitools::IDialogDoor& door);

private slots:
    // Sending the log to the maker is not offered (the button stays disabled).
    void sendTo();
    void saveFile();

private:
    gui::uitools::IDialogDoor& m_door;
};

// The name proposed for a saved copy of the log: "log_<application name>_yyyy-MM-dd_hh-mm.log" in
// the directory.
QString proposedLogFileName(const QString& directory, const QDateTime& time);

} // namespace gui::view
