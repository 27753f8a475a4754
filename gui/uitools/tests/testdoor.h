#pragma once

// A door for code that is handed one, in tests without a window of the program:
//
//     testsupport::TestDoor door;          // open: shows each box and dialog (ModalAnswer answers)
//     RangesFormHandler handler(form, nullptr, door);
//     door.shut = true;                    // as once the program closes unattended
//     ...                                  // nothing shows; door.refused names what would have
//
// refused holds "<class> '<title>': <text>" of each box or dialog that did not show.
#include "gui/uitools/src/dialogdoor.h"

#include <QDialog>
#include <QMessageBox>
#include <QStringList>

namespace testsupport {

class TestDoor : public gui::uitools::IDialogDoor
{
public:
    std::optional<int> execDialog(QDialog& dialog) override
    {
        if (refuse(dialog))
            return std::nullopt;
        return dialog.exec();
    }

    bool showDialog(QDialog& dialog) override
    {
        if (refuse(dialog))
            return false;
        dialog.show();
        return true;
    }

    QWidget* doorWindow() override { return window; }

    bool shut = false;
    QStringList refused;
    QWidget* window = nullptr;

private:
    bool refuse(const QDialog& dialog)
    {
        if (!shut)
            return false;
        const auto* box = qobject_cast<const QMessageBox*>(&dialog);
        refused << QStringLiteral("%1 '%2': %3")
                       .arg(QString::fromLatin1(dialog.metaObject()->className()), dialog.windowTitle(),
                            box ? box->text() : QString());
        return true;
    }
};

} // namespace testsupport
