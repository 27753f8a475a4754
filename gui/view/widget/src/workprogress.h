#pragma once

#include <QProgressDialog>
#include <QString>

namespace gui::common {
class LongWork;
}
namespace gui::uitools {
class IDialogDoor;
}

namespace gui::view {

// How far long work has come (gui::common::LongWork), over the window it serves: a titled
// dialog with a label, the share done and Cancel, which gives the work up. It is not modal, so
// the window stays in use, and goes when the work ends, however it ends.
class WorkProgress : public QProgressDialog
{
    Q_OBJECT

public:
    // Shown through the window's door, unless the work has ended or nobody is there to see it
    // (then null).
    static WorkProgress* show(gui::common::LongWork& work, const QString& title, const QString& label,
                              gui::uitools::IDialogDoor& door, QWidget* parent);

    // What the log gives as the reason when the operator cancels.
    static const QString cancelled;

private:
    WorkProgress(gui::common::LongWork& work, const QString& title, const QString& label, QWidget* parent);
};

} // namespace gui::view
