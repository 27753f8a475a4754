#include "gui/view/widget/src/workprogress.h"

#include "gui/common/src/longwork.h"
#include "gui/uitools/src/dialogdoor.h"

namespace gui::view {

const QString WorkProgress::cancelled = QStringLiteral("cancelled by the operator");

WorkProgress::WorkProgress(gui::common::LongWork& work, const QString& title, const QString& label, QWidget* parent)
    // Qt's own "Cancel", in the user's language.
    : QProgressDialog(parent)
{
    setWindowTitle(title);
    setLabelText(label);
    setRange(0, 100);
    setWindowModality(Qt::NonModal);
    // Shown now and closed when the work ends, not by the dialog's own guess or at 100 %.
    setMinimumDuration(0);
    setAutoReset(false);
    setAutoClose(false);
    connect(&work, &gui::common::LongWork::progressed, this, &QProgressDialog::setValue);
    connect(&work, &gui::common::LongWork::ended, this, &QObject::deleteLater);
    connect(&work, &QObject::destroyed, this, &QObject::deleteLater);
    connect(this, &QProgressDialog::canceled, &work, [&work] { work.giveUp(cancelled); });
}

WorkProgress* WorkProgress::show(gui::common::LongWork& work, const QString& title, const QString& label,
                                 gui::uitools::IDialogDoor& door, QWidget* parent)
{
    if (!work.running())
        return nullptr;
    auto* progress = new WorkProgress(work, title, label, parent);
    if (!door.showDialog(*progress)) {
        delete progress;
        return nullptr;
    }
    // Once it shows through the door: a value set before would show it of its own accord.
    progress->setValue(work.percent());
    return progress;
}

} // namespace gui::view
