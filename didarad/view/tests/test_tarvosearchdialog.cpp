// The search dialog over a scripted search. Found devices are serial ports that do not exist, so
// every connection attempt ends at once in deviceConnectionError, with the parameters tried.
#include "gui/searchcom/tests/scriptedsearch.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/view/src/tarvosearchdialog.h"
#include "gui/controller/src/comconnector.h"

#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

using didarad::view::TarvoSearchDialog;
using gui::com::ConnectableDevice;
using gui::com::PConnectionParameters;
using gui::controller::ComConnector;
using gui::controller::ComController;
using gui::searchcom::Search;

namespace {

// An upper bound, not a delay: each wait returns as soon as its condition holds, so the ten
// seconds are spent only by a check that fails.
constexpr int timeoutMs = 10000;

// The order of the members matters. The connector takes the controller, the dialog exists before
// its spy, and the spies are connected before the constructor body runs, so signals sent during
// beginSearch() are already counted.
struct Fixture
{
    // The kind is added before the detectors are handed over, and both come before beginSearch(),
    // which creates the Search as a child of the connector. That is why findChild() can fetch it
    // right after the call.
    explicit Fixture(const QString& interfaces)
    {
        script.addKind(QStringLiteral("rs232"), interfaces);
        connector.setSearchDetectors(script.detectors());
        dialog->show();
        dialog->beginSearch(&connector);
        search = connector.findChild<Search*>();
    }
    ~Fixture()
    {
        // A probe may still wait at its gate when a check has failed halfway, so the gates open
        // before anything is torn down. The dialog has no parent and QPointer does not own it,
        // hence the delete; on a null pointer it does nothing.
        script.openAllGates();
        delete dialog;
    }

    QListView* list() const { return dialog->findChild<QListView*>(QStringLiteral("deviceListView")); }
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QLatin1String(name)); }
    // The serial port names of the rows, in order.
    QStringList rows() const
    {
        QStringList names;
        const QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << testsupport::Script::interfaceName(model->index(row, 0).data(Qt::UserRole).value<ConnectableDevice>().connectionParameters());
        return names;
    }
    // The serial port of each connection attempt.
    QStringList attempts() const
    {
        QStringList names;
        // The first argument of deviceConnectionError holds the parameters tried, so the names
        // compare directly with those of rows().
        for (const QList<QVariant>& attempt : failed)
            names << testsupport::Script::interfaceName(attempt.first().value<PConnectionParameters>());
        return names;
    }
    // The Search object deletes itself at its end, which clears the QPointer. Returns false if
    // that has not happened within the timeout.
    bool waitForEnd() { return QTest::qWaitFor([this] { return !search; }, timeoutMs); }

    testsupport::Script script;
    QSharedPointer<ComController> controller = QSharedPointer<ComController>::create();
    ComConnector connector{controller};
    QPointer<TarvoSearchDialog> dialog = new TarvoSearchDialog;
    QPointer<Search> search;
    QSignalSpy connected{&connector, &ComConnector::deviceConnected};
    QSignalSpy failed{&connector, &ComConnector::deviceConnectionError};
    QSignalSpy searchFinished{&connector, &ComConnector::searchFinished};
    QSignalSpy finished{dialog.data(), &QDialog::finished};
};

} // namespace

class TestTarvoSearchDialog : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void connectFollowsTheList();
    void chooseDevice_data();
    void chooseDevice();
    void abortClosesAndAborts();
    void searchThatHasEnded();
};

void TestTarvoSearchDialog::form()
{
    TarvoSearchDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("TarvoSearchDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Searching for Tarvos..."));
    QCOMPARE(dialog.size(), QSize(500, 360));
    // No search has been given to this dialog, so the list is empty and there is nothing to
    // connect to.
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("connectButton"))->isEnabled());
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("abortButton"))->text(), QStringLiteral("Abort"));
    const QListView* list = dialog.findChild<QListView*>(QStringLiteral("deviceListView"));
    // A single selected row gives Connect one device to take, and without edit triggers a double
    // click or Enter is free to choose the device instead of editing its row.
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Enabled with the first row; a new search empties the list (a model reset) and disables it.
void TestTarvoSearchDialog::connectFollowsTheList()
{
    // The tilde makes the probe of port a wait at its gate; once opened, it yields one device.
    Fixture f(QStringLiteral("a+1~"));
    QVERIFY(!f.button("connectButton")->isEnabled());
    QVERIFY(f.script.gate(QStringLiteral("a")).waitForArrival(timeoutMs));
    // A running search is not enough to enable the button while no device has been found.
    QVERIFY(!f.button("connectButton")->isEnabled());
    f.script.gate(QStringLiteral("a")).open();
    QTRY_VERIFY_WITH_TIMEOUT(f.button("connectButton")->isEnabled(), timeoutMs);
    QVERIFY(f.waitForEnd());
    QCOMPARE(f.dialog->findChild<QProgressBar*>(QStringLiteral("searchProgress"))->value(), 1);

    f.connector.startSearch(); // waits at the gate again
    QVERIFY(!f.button("connectButton")->isEnabled());
    QVERIFY(f.attempts().isEmpty());
}

// Action: "double-click", "enter" (on the row), "connect" (the button with the row selected, -1:
// none). One action, one attempt, one close.
void TestTarvoSearchDialog::chooseDevice_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("connectedRow");
    // The names count rows from 1, the columns from 0: "row 2" is index 1.
    QTest::newRow("double click on row 2") << "double-click" << 1 << 1;
    QTest::newRow("Enter on row 3") << "enter" << 2 << 2;
    QTest::newRow("Connect with row 2 selected") << "connect" << 1 << 1;
    // With nothing selected, Connect takes the first row, index 0.
    QTest::newRow("Connect without selection") << "connect" << -1 << 0;
}

void TestTarvoSearchDialog::chooseDevice()
{
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(int, connectedRow);
    // Three devices, then a port whose probe waits: the search is still running.
    Fixture f(QStringLiteral("a+1 b+2 c+3 d+~"));
    QTRY_COMPARE_WITH_TIMEOUT(f.rows().size(), 3, timeoutMs);
    QVERIFY(f.script.gate(QStringLiteral("d")).waitForArrival(timeoutMs));
    // Taken from the list before the action, so the test does not depend on the order in which the
    // ports were found.
    const QString chosen = f.rows().at(connectedRow);
    QListView* list = f.list();
    QVERIFY(QTest::qWaitForWindowExposed(f.dialog));

    // In single selection mode making the row current also selects it, which Connect and Enter
    // rely on.
    if (row >= 0)
        list->setCurrentIndex(list->model()->index(row, 0));
    const QPoint at = row >= 0 ? list->visualRect(list->model()->index(row, 0)).center() : QPoint();
    if (action == QLatin1String("double-click")) {
        // Through the window system: press, release, press (a double click), release.
        QTest::mouseDClick(f.dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, list->viewport()->mapTo(f.dialog, at));
    } else if (action == QLatin1String("enter")) {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        if (row < 0)
            list->clearSelection();
        f.button("connectButton")->click();
    }

    // Checked without waiting: the attempt, its failure and the close have all happened by the
    // time the action returns.
    QCOMPARE(f.attempts(), QStringList{chosen});
    QVERIFY(f.connected.isEmpty());
    QVERIFY(!f.dialog->isVisible());
    QCOMPARE(f.finished.size(), 1);
    QCOMPARE(f.finished.first().first().toInt(), int(QDialog::Accepted));
    // Port d still holds the search at its gate, so the object exists and can be asked. This must
    // come before the gate is opened.
    QVERIFY(f.search->isAborted());
    f.script.gate(QStringLiteral("d")).open();
    QVERIFY(f.waitForEnd());
    // Counted again after the end, so a late second attempt would show. An aborted search also
    // sends no searchFinished.
    QCOMPARE(f.attempts().size(), 1);
    QVERIFY(f.searchFinished.isEmpty());
}

void TestTarvoSearchDialog::abortClosesAndAborts()
{
    Fixture f(QStringLiteral("a+~ b+1"));
    QVERIFY(f.script.gate(QStringLiteral("a")).waitForArrival(timeoutMs));
    f.button("abortButton")->click();
    QCOMPARE(f.finished.size(), 1);
    QCOMPARE(f.finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(f.search->isAborted());
    // The abort only marks the search; its object goes once the waiting probe has been let
    // through.
    f.script.gate(QStringLiteral("a")).open();
    QVERIFY(f.waitForEnd());
    QVERIFY(f.searchFinished.isEmpty());
    QVERIFY(f.attempts().isEmpty());
}

// Its object deleted itself: the dialog neither aborts nor touches it, and still connects.
void TestTarvoSearchDialog::searchThatHasEnded()
{
    Fixture f(QStringLiteral("a+1 b+1"));
    QVERIFY(f.waitForEnd());
    // Unlike an aborted search, one that runs to its end reports it, exactly once.
    QCOMPARE(f.searchFinished.size(), 1);
    QCOMPARE(f.rows().size(), 2);
    f.button("connectButton")->click();
    QCOMPARE(f.attempts(), QStringList{f.rows().first()});
    // Deleted here to show that the dialog can go after its search. The QPointer turns null, so
    // the fixture's own delete has nothing left to do.
    delete f.dialog;
}

QVN_GUITEST_MAIN(TestTarvoSearchDialog)
#include "test_tarvosearchdialog.moc"
