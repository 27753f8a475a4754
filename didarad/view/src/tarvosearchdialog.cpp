/*
 * Lets the operator pick a device while a search is still filling the list. The constructors load
 * and wire the form; beginSearch must follow, since it supplies the connector, the list's model
 * and the running search. Both ways of picking a device end in connectRow, which stops the search,
 * closes the dialog and then asks the connector to connect. Connector and search are held by
 * guarded pointers, which turn null if either is destroyed before the dialog.
 */
#include "didarad/view/src/tarvosearchdialog.h"

#include "gui/common/src/errormessage.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/searchcom/src/search.h"
#include "gui/uitools/src/formloader.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>

namespace didarad::view {

namespace {

QWidget* loadSearchForm()
{
    const gui::controller::GuiApplication* application = gui::controller::GuiApplication::instance();
    // Without an application instance the path is relative to the working directory.
    const QString path = application ? application->pathInApplicationDir(QStringLiteral("dialogs/tarvosearchform.ui"))
                                     : QStringLiteral("dialogs/tarvosearchform.ui");
    QWidget* form = gui::uitools::loadForm(path, QString());
    if (!form)
        THROW_ERROR(QStringLiteral("cannot load form '%1'").arg(path));
    return form;
}

} // namespace

TarvoSearchDialog::TarvoSearchDialog(QWidget* parent) : TarvoSearchDialog(loadSearchForm(), parent)
{
}

TarvoSearchDialog::TarvoSearchDialog(QWidget* form, QWidget* parent) : QDialog(parent), m_form(this)
{
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    // Makes the form a child of the dialog before the lookups below can throw; the QDialog base is
    // then destroyed together with its children.
    layout->addWidget(form);

    setObjectName(QStringLiteral("TarvoSearchDialog"));
    resize(500, 360);
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    // setSizePolicy replaces the whole policy, so the height-for-width flag is carried over.
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    setWindowTitle(QCoreApplication::translate("TarvoSearchDialog", "Searching for Tarvos..."));

    connect(m_form.widget<QPushButton>(QStringLiteral("connectButton")), &QPushButton::clicked, this, &TarvoSearchDialog::connectDevice);
    connect(m_form.widget<QPushButton>(QStringLiteral("abortButton")), &QPushButton::clicked, this, &TarvoSearchDialog::abortSearch);
    // Slots run in the order of their connection, so the search is aborted before the dialog
    // rejects.
    connect(m_form.widget<QPushButton>(QStringLiteral("abortButton")), &QPushButton::clicked, this, &QDialog::reject);
    auto* list = m_form.widget<QListView>(QStringLiteral("deviceListView"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only activated: with most styles a double click emits it as well, and that must not make a
    // second connection.
    connect(list, &QListView::activated, this, &TarvoSearchDialog::connectRow);
}

TarvoSearchDialog::~TarvoSearchDialog()
{
    abortSearch();
}

void TarvoSearchDialog::beginSearch(gui::controller::ComConnector* connector)
{
    m_connector = connector;
    auto* list = m_form.widget<QListView>(QStringLiteral("deviceListView"));
    list->setModel(connector->deviceModel());
    QAbstractItemModel* model = list->model();
    // Unique, so that a second search on the same model does not call updateUi twice for one
    // change.
    connect(model, &QAbstractItemModel::rowsInserted, this, &TarvoSearchDialog::updateUi, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TarvoSearchDialog::updateUi, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::modelReset, this, &TarvoSearchDialog::updateUi, Qt::UniqueConnection);
    m_search = connector->startSearch(m_form.widget<QProgressBar>(QStringLiteral("searchProgress")));
    // The model may already hold rows, for which no signal will come.
    updateUi();
}

void TarvoSearchDialog::updateUi()
{
    const QAbstractItemModel* model = m_form.widget<QListView>(QStringLiteral("deviceListView"))->model();
    m_form.setEnabled(QStringLiteral("connectButton"), model && model->rowCount() > 0);
}

void TarvoSearchDialog::connectDevice()
{
    auto* list = m_form.widget<QListView>(QStringLiteral("deviceListView"));
    const QModelIndexList selected = list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList();
    // With nothing selected and no model, value(0) gives an invalid index, and connectRow then
    // closes the dialog without connecting.
    const QModelIndex index = selected.isEmpty() && list->model() ? list->model()->index(0, 0) : selected.value(0);
    connectRow(index);
}

void TarvoSearchDialog::connectRow(const QModelIndex& index)
{
    abortSearch();
    // Hidden before the connection attempt, which waits in an event loop of its own.
    accept();
    if (m_connector && index.isValid())
        m_connector->connectDevice(index);
}

void TarvoSearchDialog::abortSearch()
{
    // Also when its thread has just ended: its end may still be on the way to the connector,
    // which must not then connect a device of its own.
    if (m_search)
        m_search->abort();
}

} // namespace didarad::view
