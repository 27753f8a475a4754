/*
 * Checks the composite test base class through a minimal concrete node. Trees are built either by
 * hand or from a compact text, in which the parser creates the nodes and hands them to their
 * parents. The cases cover how a parent's state follows from its children, the links between
 * nodes, the signals that climb to the root, deletion from the root down, details that are built
 * on reading, and the result property.
 */
#include "didarad/common/src/icompositetest.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace didarad::common;

namespace {

// Makes the abstract base usable and counts how often the details text is built, which is what
// detailsAreBuiltWhenRead() measures.
class Node : public ICompositeTest
{
public:
    explicit Node(TestState state = Unfinished) { setState(state); }
    QString name() const override { return QStringLiteral("node"); }

    // A text built from a number, as the measuring tests do.
    void show(int number)
    {
        // The number is stored before the change is announced, so a text built from then on uses
        // the new value.
        m_number = number;
        detailsChanged();
    }
    void showText(const QString& text) { setDetails(text); }
    int built = 0;

protected:
    QString detailsText() const override
    {
        // detailsText() is const, so counting needs the cast; it is well defined because the nodes
        // in these tests are not const objects.
        ++const_cast<Node*>(this)->built;
        return QStringLiteral("number %1").arg(m_number);
    }

private:
    int m_number = 0;
};

// Any character other than F, O and W gives Unfinished, so a mistyped letter in a row passes
// silently as U.
TestState stateOf(QChar c)
{
    switch (c.toLatin1()) {
    case 'F':
        return Failed;
    case 'O':
        return Ok;
    case 'W':
        return Warning;
    default:
        return Unfinished;
    }
}

// Children in a compact notation: O, U, W, F are leaves of that state, "(...)" a group of
// its own whose own state is F (a group's own state must not count).
void addChildren(ICompositeTest& parent, const QString& text, int& pos)
{
    // The position is shared by reference through the recursion: for "O (O W) U" the inner call
    // consumes "O W)" and returns, and the outer loop goes on at the blank before U.
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c == QLatin1Char(')'))
            return;
        if (c == QLatin1Char('(')) {
            // Failed is the strongest state, so if a group's own state leaked into the roll-up, "O
            // (O O)" would give Failed instead of Ok.
            auto* group = new Node(Failed);
            addChildren(*group, text, pos);
            parent.addTest(group);
        } else if (c != QLatin1Char(' ')) {
            parent.addTest(new Node(stateOf(c)));
        }
    }
}

} // namespace

class TestCompositeTest : public QObject
{
    Q_OBJECT

private slots:
    void rollUp_data()
    {
        // The expected precedence is Failed, Warning, Unfinished, Ok. It is not the numeric order:
        // the largest value in "W F U" is Warning (2), yet the result is Failed (-1).
        QTest::addColumn<QString>("children");
        QTest::addColumn<int>("state");
        QTest::newRow("leaf keeps its own") << "" << int(Unfinished);
        QTest::newRow("all ok") << "O O O" << int(Ok);
        QTest::newRow("unfinished over ok") << "O U O" << int(Unfinished);
        QTest::newRow("warning over unfinished") << "U W O" << int(Warning);
        QTest::newRow("failed over warning") << "W F U" << int(Failed);
        QTest::newRow("failed first") << "F W" << int(Failed);
        QTest::newRow("group of ok is ok") << "O (O O)" << int(Ok);
        QTest::newRow("nested warning") << "O (O (O W))" << int(Warning);
        QTest::newRow("nested failed") << "W ((F))" << int(Failed);
        // Without children the group counts as a leaf, so the Failed it was created with shows
        // through.
        QTest::newRow("empty group is its own") << "O ()" << int(Failed);
    }

    void rollUp()
    {
        QFETCH(QString, children);
        QFETCH(int, state);
        // Rows expecting Ok also prove that the root's own Unfinished is ignored once it has
        // children.
        Node root(Unfinished);
        int pos = 0;
        addChildren(root, children, pos);
        QCOMPARE(int(root.state()), state);
    }

    void treeLinks()
    {
        Node root;
        auto* group = new Node;
        auto* leaf = new Node;
        root.addTest(group);
        group->addTest(leaf);
        QVERIFY(root.isRoot());
        QVERIFY(!leaf->isRoot());
        QCOMPARE(leaf->parentTest(), group);
        QCOMPARE(leaf->root(), &root);
        QCOMPARE(root.root(), &root);
        QCOMPARE(group->children(), QList<ICompositeTest*>{leaf});
        // Qt's parent-child deletion therefore does not apply to these nodes; see
        // destructorDeletesTheSubtree().
        QVERIFY(!leaf->parent()); // not QObject parenthood
    }

    void failuresAndStopsReachTheRoot()
    {
        Node root;
        auto* group = new Node;
        auto* leaf = new Node;
        auto* sibling = new Node;
        root.addTest(group);
        group->addTest(leaf);
        root.addTest(sibling);
        // The spies watch the root alone, while the changes are made one and two levels below it.
        QSignalSpy failed(&root, &ICompositeTest::testFailed);
        QSignalSpy stops(&root, &ICompositeTest::stopTests);

        leaf->setState(Warning);
        leaf->setState(Ok);
        QCOMPARE(failed.count(), 0);
        leaf->setState(Failed);
        leaf->setState(Failed);
        sibling->setState(Failed);
        // Two from the leaf and one from the sibling: setting Failed again on a failed node is
        // reported again.
        QCOMPARE(failed.count(), 3);

        emit leaf->stopTests();
        QCOMPARE(stops.count(), 1);
        // A request to stop is not counted as a failure.
        QCOMPARE(failed.count(), 3);
    }

    void destructorDeletesTheSubtree()
    {
        auto* root = new Node;
        auto* group = new Node;
        // A QPointer turns null when its object is destroyed, so the grandchild can be checked
        // without touching freed memory.
        QPointer<Node> leaf = new Node;
        root->addTest(group);
        group->addTest(leaf);
        delete root;
        QVERIFY(leaf.isNull());
    }

    void detailsAreBuiltWhenRead()
    {
        Node node;
        QCOMPARE(node.details(), QString());
        for (int i = 1; i <= 100; ++i)
            node.show(i);
        // A hundred changes cost no build; the first read builds the text from the latest number,
        // and the second read reuses it.
        QCOMPARE(node.built, 0);
        QCOMPARE(node.details(), QStringLiteral("number 100"));
        QCOMPARE(node.details(), QStringLiteral("number 100"));
        QCOMPARE(node.built, 1);
        node.showText(QStringLiteral("fixed"));
        QCOMPARE(node.details(), QStringLiteral("fixed"));
        // A change announced after a fixed text replaces it, so the last of the two calls decides.
        node.show(7);
        QCOMPARE(node.details(), QStringLiteral("number 7"));
    }

    void resultIsAPropertyOfTheNode()
    {
        Node root;
        // An invalid variant stands for "no result yet".
        QVERIFY(!root.property("p_result").isValid());
        root.setResult(QVariant(0.25));
        QCOMPARE(root.property("p_result").metaType(), QMetaType::fromType<double>());
        QCOMPARE(root.property("p_result").toDouble(), 0.25);
        // setProperty() returns true only for a declared property; for a dynamic one it would
        // return false. The type checks around it show that the variant is kept as given, float or
        // double, without conversion.
        QVERIFY(root.setProperty("p_result", QVariant(0.5f)));
        QCOMPARE(root.property("p_result").metaType(), QMetaType::fromType<float>());
        QCOMPARE(root.result().toFloat(), 0.5f);
    }
};

QTEST_GUILESS_MAIN(TestCompositeTest)
#include "test_compositetest.moc"
