/*
 * Answers a view's questions by walking the live test tree, with an index carrying the pointer of
 * the test it stands for. testOf() turns an index back into a test, and index(), parent(),
 * rowCount() and data() build on it. setTest() and rootDestroyed() swap the root inside a model
 * reset. update() goes through the throttle m_changes instead, which later runs signalChildren()
 * over the whole tree. Without a root there are no rows and no valid indexes.
 */
#include "didarad/view/src/compositetestmodel.h"

#include <QBrush>

namespace didarad::view {

using didarad::common::ICompositeTest;
using didarad::common::TestState;

namespace {

constexpr int nameColumn = 0;
constexpr int stateColumn = 1;
constexpr int detailsColumn = 2;
constexpr int columns = 3;

// A state without a colour gives an empty variant, which leaves the view's usual background. A new
// state needs a case both here and in stateText(), or its cell stays blank.
QVariant stateBrush(TestState state)
{
    static const QBrush failed(QColor(193, 24, 36));
    static const QBrush ok(QColor(137, 186, 23));
    static const QBrush unfinished(QColor(230, 230, 230));
    static const QBrush warning(Qt::yellow);
    switch (state) {
    case didarad::common::Failed:
        return failed;
    case didarad::common::Ok:
        return ok;
    case didarad::common::Unfinished:
        return unfinished;
    case didarad::common::Warning:
        return warning;
    }
    return QVariant();
}

QVariant stateText(TestState state)
{
    switch (state) {
    case didarad::common::Failed:
    case didarad::common::Ok:
    case didarad::common::Unfinished:
    case didarad::common::Warning:
        return didarad::common::testStateDisplayText(state);
    }
    // A paint must not throw for a state without a text.
    return QVariant();
}

} // namespace

// The callback reads m_root when it runs, not when the change was requested, so a delayed call
// works on the tree shown by then.
CompositeTestModel::CompositeTestModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_changes([this] { signalChildren(m_root); })
{
}

CompositeTestModel::~CompositeTestModel() = default;

void CompositeTestModel::setTest(ICompositeTest* test)
{
    beginResetModel();
    // Without this, the end of a tree shown earlier would still empty the model, and showing the
    // same tree again would connect it twice.
    if (m_root)
        disconnect(m_root, nullptr, this, nullptr);
    m_root = test;
    // The reset makes the views read everything anew, so an announcement still waiting has nothing
    // to add.
    m_changes.cancel();
    if (m_root) {
        connect(m_root, &ICompositeTest::updated, this, &CompositeTestModel::update);
        connect(m_root, &QObject::destroyed, this, &CompositeTestModel::rootDestroyed);
    }
    endResetModel();
}

void CompositeTestModel::rootDestroyed()
{
    // The guard reads null by now, so nothing a view asks during the reset reaches the tree.
    beginResetModel();
    m_root = nullptr;
    m_changes.cancel();
    endResetModel();
}

ICompositeTest* CompositeTestModel::testOf(const QModelIndex& index) const
{
    // Checked before the pointer in the index is used, because that pointer leads nowhere once the
    // tree is gone.
    if (!m_root)
        return nullptr;
    // The invalid index stands for the root, which has no row of its own.
    return index.isValid() ? static_cast<ICompositeTest*>(index.internalPointer()) : m_root.data();
}

QModelIndex CompositeTestModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0)
        return QModelIndex();
    const ICompositeTest* parentTest = testOf(parent);
    if (!parentTest || row >= parentTest->children().size())
        return QModelIndex();
    ICompositeTest* child = parentTest->children().at(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex CompositeTestModel::parent(const QModelIndex& index) const
{
    const ICompositeTest* test = testOf(index);
    ICompositeTest* parentTest = test ? test->parentTest() : nullptr;
    // The root is recognised by having no parent test. With root > A > B, the parent of B is A,
    // which has a parent and so gets an index; the parent of A is the root, which gives the
    // invalid index.
    if (!parentTest || !parentTest->parentTest())
        return QModelIndex();
    const int row = int(parentTest->parentTest()->children().indexOf(parentTest));
    // Children hang below the first column only, as rowCount() also says, so the parent's index
    // names that column whatever column was asked about.
    return createIndex(row, nameColumn, parentTest);
}

int CompositeTestModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const ICompositeTest* test = testOf(parent);
    return test ? int(test->children().size()) : 0;
}

int CompositeTestModel::columnCount(const QModelIndex&) const
{
    return columns;
}

QVariant CompositeTestModel::data(const QModelIndex& index, int role) const
{
    const ICompositeTest* test = index.isValid() ? testOf(index) : nullptr;
    if (!test)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case nameColumn:
            return test->name();
        case stateColumn:
            return stateText(test->state());
        case detailsColumn:
            return test->details();
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return index.column() == stateColumn ? QVariant(int(Qt::AlignHCenter)) : QVariant();
    case Qt::BackgroundRole:
        return index.column() == stateColumn ? stateBrush(test->state()) : QVariant();
    default:
        return QVariant();
    }
}

QVariant CompositeTestModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case nameColumn:
        return tr("Test name");
    case stateColumn:
        return tr("State");
    case detailsColumn:
        return tr("Details");
    default:
        return QVariant();
    }
}

void CompositeTestModel::update()
{
    m_changes.request();
}

void CompositeTestModel::signalChildren(const ICompositeTest* test)
{
    if (!test)
        return;
    // dataChanged takes two corners under the same parent, so one signal covers one group of
    // siblings: three children are announced from row 0, column 1 to row 2, column 2. The
    // recursion then does the same one level down.
    const auto& children = test->children();
    if (children.isEmpty())
        return;
    // Names never change: only state and details are announced.
    emit dataChanged(createIndex(0, stateColumn, children.first()),
                     createIndex(int(children.size()) - 1, detailsColumn, children.last()));
    for (const ICompositeTest* child : children)
        signalChildren(child);
}

} // namespace didarad::view
