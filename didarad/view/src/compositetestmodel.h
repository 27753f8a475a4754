#pragma once

#include "didarad/common/src/icompositetest.h"
#include "gui/view/model/src/refreshthrottle.h"

#include <QAbstractItemModel>
#include <QPointer>

namespace didarad::view {

// A test tree for item views: the root's children are the top-level rows, three columns (name,
// state, details). Everything is read from the tests when a view asks; the model owns no test.
// When the root is destroyed the model resets to empty, so no view keeps an index into the
// deleted tree.
class CompositeTestModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CompositeTestModel(QObject* parent);
    ~CompositeTestModel() override;

    // Shows the tree (not owned) from scratch, also when it is the one shown; null shows nothing.
    void setTest(didarad::common::ICompositeTest* test);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

public slots:
    // States and details of every row of every level may have changed.
    void update();

private:
    didarad::common::ICompositeTest* testOf(const QModelIndex& index) const;
    void signalChildren(const didarad::common::ICompositeTest* test);
    void rootDestroyed();

    QPointer<didarad::common::ICompositeTest> m_root;
    gui::view::RefreshThrottle m_changes;
};

} // namespace didarad::view
