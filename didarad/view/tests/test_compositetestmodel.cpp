/*
 * Checks CompositeTestModel by building small trees of tests from a compact text and comparing
 * what the model reports for single cells. Cells are addressed by paths of row numbers: indexAt()
 * turns a path into an index, pathOf() turns an index back into a path, and nodeAt() goes on to
 * the test behind the index so that a case can change its state or details. The model only gets a
 * raw pointer from setTest(), so each case keeps the tree in a unique_ptr declared before the
 * model. Only rootDeletedWhileShown() lets the tree go first, and it expects the model to empty
 * itself.
 */
#include "didarad/common/src/icompositetest.h"
#include "didarad/view/src/compositetestmodel.h"
#include "gui/uitools/tests/guitestmain.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>
#include <memory>

using didarad::common::ICompositeTest;
using didarad::common::TestState;
using didarad::view::CompositeTestModel;

namespace {

// A test with a fixed name and no behaviour of its own. show() hands its text to setDetails(),
// which is how a case fills the details column.
class Node : public ICompositeTest
{
public:
    explicit Node(const QString& name)
        : m_name(name)
    {
    }
    QString name() const override { return m_name; }
    void show(const QString& text) { setDetails(text); }

private:
    QString m_name;
};

// A tree from a compact text: names, with a group's children in parentheses.
void addChildren(ICompositeTest& parent, const QString& text, int& pos)
{
    QString name;
    // The node added last at this level, which gets the children of a parenthesis that follows. A
    // name must therefore come before the first parenthesis of a level.
    Node* last = nullptr;
    // Ends the name collected so far and adds its node. An empty name adds nothing, so separators
    // may follow each other: in "High)) Duration" the first parenthesis adds High, the second and
    // the space add no node.
    auto flush = [&] {
        if (name.isEmpty())
            return;
        last = new Node(name);
        parent.addTest(last);
        name.clear();
    };
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c == QLatin1Char('(')) {
            flush();
            // The position is shared by reference, so after the call this level goes on behind the
            // group's closing parenthesis.
            addChildren(*last, text, pos);
        } else if (c == QLatin1Char(')')) {
            flush();
            return;
        } else if (c == QLatin1Char(' ')) {
            flush();
        } else {
            name += c;
        }
    }
    // The last name of a text has no separator behind it; without this, Duration would be lost.
    flush();
}

// As paths: Supply is 0 with Voltage 0.0 and Frequency 0.1, Ranges is 1 with Current 1.0, which
// holds Low 1.0.0 and High 1.0.1, and Duration is 2. The expected values of the cases below depend
// on this order.
const char* const treeText = "Supply(Voltage Frequency) Ranges(Current(Low High)) Duration";

// The root's own name is in no expected text, since the model shows only what is below the root.
// An empty text gives a root without children.
std::unique_ptr<Node> tree(const QString& text = QString::fromLatin1(treeText))
{
    auto root = std::make_unique<Node>(QStringLiteral("root"));
    int pos = 0;
    addChildren(*root, text, pos);
    return root;
}

// "1.0.1" is row 1 of the top level, its row 0, that one's row 1; "" is the invisible root.
QModelIndex indexAt(const QAbstractItemModel& model, const QString& path, int column = 0)
{
    QModelIndex index;
    // Skipping empty parts makes "" an empty list and so leaves the index invalid. Otherwise ""
    // would split into one empty part, which converts to row 0.
    const QStringList rows = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // The column counts for the last step only. The steps before it stay in column 0, because only
    // that column has children.
    for (qsizetype i = 0; i < rows.size(); ++i)
        index = model.index(rows.at(i).toInt(), i + 1 == rows.size() ? column : 0, index);
    return index;
}

// The inverse of indexAt() apart from the column, which is not kept. An invalid index gives "",
// the path of the invisible root.
QString pathOf(QModelIndex index)
{
    QStringList rows;
    for (; index.isValid(); index = index.parent())
        rows.prepend(QString::number(index.row()));
    return rows.join(QLatin1Char('.'));
}

// Relies on the model keeping the test itself as the internal pointer of its indexes, and on the
// tree holding nothing but Node objects. The path "" gives null, the internal pointer of an
// invalid index.
Node* nodeAt(const QAbstractItemModel& model, const QString& path)
{
    return static_cast<Node*>(indexAt(model, path).internalPointer());
}

// Marks every text it translates with its context.
class MarkingTranslator : public QTranslator
{
public:
    // A translator that has loaded no file counts as empty by default, although this one has an
    // answer for every text.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        // The State header becomes "[didarad::view::CompositeTestModel] State", so a comparison
        // shows both that a text is translated and under which context it is looked up.
        return QStringLiteral("[%1] %2").arg(QLatin1String(context), QString::fromUtf8(sourceText));
    }
};

} // namespace

class TestCompositeTestModel : public QObject
{
    Q_OBJECT

private slots:
    void mapping_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // An empty parent path stands for the top level, whose parent is the invalid index.
        QTest::addColumn<QString>("parentPath");
        QTest::addColumn<int>("rows");
        QTest::newRow("top first") << "0" << "Supply" << "" << 2;
        QTest::newRow("top last") << "2" << "Duration" << "" << 0;
        QTest::newRow("second level") << "0.1" << "Frequency" << "0" << 0;
        QTest::newRow("under second top") << "1.0" << "Current" << "1" << 2;
        QTest::newRow("third level") << "1.0.1" << "High" << "1.0" << 0;
    }

    void mapping()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, parentPath);
        QFETCH(int, rows);
        auto root = tree();
        CompositeTestModel model(nullptr);
        // Turns a broken rule of the item model interface into a test failure. It is attached
        // before setTest() so that it also watches the model being filled.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTest(root.get());
        const QModelIndex index = indexAt(model, path);
        QCOMPARE(model.data(index).toString(), name);
        QCOMPARE(pathOf(model.parent(index)), parentPath);
        // An invalid index has column -1. A valid parent must lie in column 0, even when it is
        // asked for from a child.
        QCOMPARE(model.parent(index).column(), parentPath.isEmpty() ? -1 : 0);
        QCOMPARE(model.rowCount(index), rows);
        // Only the first column carries the tree.
        QCOMPARE(model.rowCount(indexAt(model, path, 1)), 0);
        QCOMPARE(model.rowCount(indexAt(model, path, 2)), 0);
        QCOMPARE(model.columnCount(index), 3);
    }

    void stateColumn_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        QTest::newRow("failed") << -1 << "Failed!" << "#c11824";
        QTest::newRow("ok") << 0 << "Ok" << "#89ba17";
        QTest::newRow("unfinished") << 1 << "Unfinished" << "#e6e6e6";
        QTest::newRow("warning") << 2 << "Warning" << "#ffff00";
        // A state the model has no text for gives an empty text and no brush, for which "none"
        // stands here.
        QTest::newRow("other") << 7 << "" << "none";
    }

    void stateColumn()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QString, background);
        auto root = tree();
        CompositeTestModel model(nullptr);
        model.setTest(root.get());
        // State and details change only after setTest(), so the model must report the test's
        // present values and not those it had when it was set.
        nodeAt(model, QStringLiteral("0.1"))->setState(TestState(state));
        nodeAt(model, QStringLiteral("0.1"))->show(QStringLiteral("50.02 Hz"));
        const QModelIndex index = indexAt(model, QStringLiteral("0.1"), 1);
        QCOMPARE(model.data(index).toString(), text);
        const QVariant brush = model.data(index, Qt::BackgroundRole);
        QCOMPARE(brush.isValid() ? brush.value<QBrush>().color().name() : QStringLiteral("none"), background);
        QCOMPARE(model.data(index, Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter));
        QCOMPARE(model.data(indexAt(model, QStringLiteral("0.1"), 2)).toString(), QStringLiteral("50.02 Hz"));
        for (int column : {0, 2}) {
            QVERIFY(!model.data(indexAt(model, QStringLiteral("0.1"), column), Qt::BackgroundRole).isValid());
            QVERIFY(!model.data(indexAt(model, QStringLiteral("0.1"), column), Qt::TextAlignmentRole).isValid());
        }
    }

    void translatedTexts()
    {
        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        auto root = tree();
        CompositeTestModel model(nullptr);
        model.setTest(root.get());
        QStringList headers;
        // Section 3 lies behind the last column and must give an empty text.
        for (int section = 0; section < 4; ++section)
            headers << model.headerData(section, Qt::Horizontal).toString();
        const QString state = model.data(indexAt(model, QStringLiteral("0"), 1)).toString();
        // The texts are compared only after the translator is removed, because a failing QCOMPARE
        // leaves the function at once.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(headers, (QStringList{"[didarad::view::CompositeTestModel] Test name",
                                       "[didarad::view::CompositeTestModel] State",
                                       "[didarad::view::CompositeTestModel] Details", ""}));
        // The state's text is looked up under the context TestState, not the model's own. A node
        // whose state was never set reads as unfinished.
        QCOMPARE(state, QStringLiteral("[TestState] Unfinished"));
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    }

    void emptyModels()
    {
        CompositeTestModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 3);
        QVERIFY(!model.index(0, 0).isValid());
        // An update without a test must do no harm.
        model.update();
        auto root = tree(QString());
        model.setTest(root.get());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Details"));
    }

    // Each parent's rows in one range, state and details columns: "parent:rows/columns".
    void everyChangedRowSignalled()
    {
        auto root = tree();
        CompositeTestModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTest(root.get());
        model.setTest(root.get()); // connected once, however often it is set
        // Attached after both setTest() calls, so it counts only the signals of the updates that
        // follow.
        QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
        emit root->updated();
        QStringList ranges;
        for (const QList<QVariant>& call : spy) {
            const auto first = call.at(0).value<QModelIndex>();
            const auto last = call.at(1).value<QModelIndex>();
            QCOMPARE(first.parent(), last.parent());
            ranges << QStringLiteral("%1:%2-%3/%4-%5")
                          .arg(pathOf(first.parent()))
                          .arg(first.row())
                          .arg(last.row())
                          .arg(first.column())
                          .arg(last.column());
        }
        // The first update is announced at once, without the event loop. A parent's range comes
        // before those of its children, tests without children have none, and column 0 is left out
        // because names do not change.
        QCOMPARE(ranges, (QStringList{":0-2/1-2", "0:0-1/1-2", "1:0-0/1-2", "1.0:0-1/1-2"}));

        // Updates that follow within the refresh interval are announced once, when it ends.
        emit root->updated();
        emit root->updated();
        // Both updates are still held back, so the count stays at the 4 ranges of the first one.
        // The single later round adds 4 more, which makes 8.
        QCOMPARE(spy.count(), 4);
        QTRY_COMPARE(spy.count(), 8);
    }

    // The view must not keep an index into the deleted tree (the sanitizers catch the rest).
    void rootDeletedWhileShown()
    {
        auto root = tree();
        CompositeTestModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTest(root.get());
        QTreeView view;
        view.setModel(&model);
        view.expandAll();
        // Makes the view hold an index to the deepest node, which the deletion has to invalidate.
        view.setCurrentIndex(indexAt(model, QStringLiteral("1.0.1")));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Deletes the whole tree under the model. Exactly one reset must follow within this call,
        // as no event loop runs before the check.
        root.reset();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!view.currentIndex().isValid());
        // Grabbing paints the view again, which would use any index still kept into the deleted
        // tree.
        QVERIFY(!view.grab().isNull());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QVN_GUITEST_MAIN(TestCompositeTestModel)
#include "test_compositetestmodel.moc"
