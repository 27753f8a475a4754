#pragma once

#include "gui/view/widget/src/formproxy.h"

#include <QDialog>
#include <QModelIndex>
#include <QPointer>

namespace gui::controller {
class ComConnector;
}
namespace gui::searchcom {
class Search;
}

namespace didarad::view {

// The dialog in which the operator watches the device search and picks a device: the devices
// found so far (the connector's device list), the search's progress, "Connect" and "Abort".
// Activating a row connects it; "Connect" connects the selected row, or the first when none is
// selected. Either way the search is aborted first and the dialog closes (accepted), so one
// action makes one connection attempt. "Abort" aborts the search and rejects. A search still
// running when the dialog goes is aborted.
//
//     auto* dialog = new TarvoSearchDialog(window);
//     connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
//     dialog->show();
//     dialog->beginSearch(connector);
class TarvoSearchDialog : public QDialog
{
    Q_OBJECT

public:
    // Loads "dialogs/tarvosearchform.ui"; throws base::ErrorMessage when it cannot.
    explicit TarvoSearchDialog(QWidget* parent = nullptr);
    // Around a loaded search form, which it takes over even when it throws because the form
    // lacks a widget it needs.
    TarvoSearchDialog(QWidget* form, QWidget* parent);
    ~TarvoSearchDialog() override;

    // Shows the connector's device list and starts a search that fills it and drives the bar.
    void beginSearch(gui::controller::ComConnector* connector);

private slots:
    // "Connect" is enabled while the list has rows.
    void updateUi();
    void connectDevice();
    void connectRow(const QModelIndex& index);
    void abortSearch();

private:
    gui::view::FormProxy m_form;
    QPointer<gui::controller::ComConnector> m_connector;
    QPointer<gui::searchcom::Search> m_search;
};

} // namespace didarad::view
