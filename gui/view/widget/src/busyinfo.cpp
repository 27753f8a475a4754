/*
 * Builds a frameless, window-modal box around one centred label and ties its life to a signal of
 * another object.
 */
#include "gui/view/widget/src/busyinfo.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace gui::view {

BusyInfo::BusyInfo(QWidget* parent, const QString& text, QObject* sender, const char* signal)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::WindowModal);
    setContentsMargins(1, 1, 1, 1);

    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(50, 10, 50, 10);
    auto* label = new QLabel(text, frame);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    inner->addWidget(label);
    outer->addWidget(frame);
    setLayout(outer);

    // deleteLater() leaves the deletion to the event loop, so the signal may arrive while this
    // dialog is still handling an event of its own.
    connect(sender, signal, this, SLOT(deleteLater()));
    setVisible(true);
}

} // namespace gui::view
