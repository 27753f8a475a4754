/*
 * Runs the com controller's model registry, connect and disconnect handling and adapter hand-over
 * against a real simulator process, from the test's own thread. A test registers models by name,
 * calls setupCommunication with the simulator's parameters and then checks which adapter each side
 * holds. Cases that need no instrument work without the simulator; the others skip themselves when
 * it is not built. Expected failures are compared as message text obtained through errorOf, while
 * outcomes that arrive later are awaited with signal spies or read from captured log lines.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"
#include "gui/model/tests/modeltestsupport.h"
#include "gui/com/tests/simulatorprocess.h"

#include "gui/common/src/logger.h"
#include "gui/controller/src/comcontroller.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace gui::model;
using gui::controller::ComController;

namespace {

// Each call creates a separate RecordingModel, so comparing two PModels tells a replacement from
// the model it replaced.
PModel newModel()
{
    return PModel(new testsupport::RecordingModel);
}

// Builds parameters for a local socket that nobody serves, to make an attempt fail. The values go
// in through deserialize, from an XML element made here.
std::unique_ptr<gui::com::IConnectionParameters> absentLocalSocket()
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("connectionParametersUnix"));
    // The process id keeps test runs going on at the same time apart: process 4242 asks for
    // "no-such-tarvo-4242".
    element.setAttribute(QStringLiteral("serverName"), QStringLiteral("no-such-tarvo-%1").arg(QCoreApplication::applicationPid()));
    auto parameters = std::make_unique<gui::com::ConnectionParametersUnix>();
    parameters->deserialize(element);
    return parameters;
}

} // namespace

class TestComController : public QObject
{
    Q_OBJECT

private slots:
    void registry();
    void addOrReplaceHandsOverAdapter();
    void notConnected();
    void failedAttemptThenConnect();
    void otherParametersReconnect();
    void lostInstrumentEndsOnlyTheConnection();
    void attemptCutShort_data();
    void attemptCutShort();
};

void TestComController::registry()
{
    ComController controller;
    const PModel first = newModel();
    controller.addModel(QStringLiteral("didaradTest"), first);
    // A second add under a taken name must fail and leave the first model in place, which the
    // lookup after it confirms.
    QCOMPARE(testsupport::errorOf([&] { controller.addModel(QStringLiteral("didaradTest"), newModel()); }),
             QStringLiteral("com controller already contains model 'didaradTest'"));
    QCOMPARE(controller.model(QStringLiteral("didaradTest")), first);

    // Names are case-sensitive.
    QVERIFY(!controller.containsModel(QStringLiteral("DidaradTest")));
    controller.addModel(QStringLiteral("DidaradTest"), newModel());
    QVERIFY(controller.model(QStringLiteral("DidaradTest")) != first);

    // Replace, remove and lookup of an unknown name share one message. containsModel answers false
    // instead of failing, and here it also shows that the refused replaceModel did not add "x".
    const QString missing = QStringLiteral("com controller does not contain model 'x'");
    QCOMPARE(testsupport::errorOf([&] { controller.replaceModel(QStringLiteral("x"), newModel()); }), missing);
    QCOMPARE(testsupport::errorOf([&] { controller.removeModel(QStringLiteral("x")); }), missing);
    QCOMPARE(testsupport::errorOf([&] { controller.model(QStringLiteral("x")); }), missing);
    QVERIFY(!controller.containsModel(QStringLiteral("x")));

    const PModel second = newModel();
    controller.replaceModel(QStringLiteral("didaradTest"), second);
    QCOMPARE(controller.model(QStringLiteral("didaradTest")), second);
    controller.removeModel(QStringLiteral("didaradTest"));
    QVERIFY(!controller.containsModel(QStringLiteral("didaradTest")));
}

void TestComController::addOrReplaceHandsOverAdapter()
{
    if (!SimulatorProcess::available())
        QSKIP("the simulator is not built");
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP9"}));
    ComController controller;
    // Connecting comes before any model is added, so the adapter can reach the models only through
    // addOrReplaceModel: first when the name is new, then when it is taken.
    controller.setupCommunication(*simulator.parameters());
    const PModel old = newModel();
    controller.addOrReplaceModel(QStringLiteral("didaradConfig"), old);
    QCOMPARE(old->comAdapter(), controller.comAdapter().data());

    // The replace message is looked for among Debug lines, so the level must be lowered before the
    // call. It goes back to Info afterwards, for the tests that follow.
    gui::common::Logger::instance()->setLogLevel(gui::common::Debug);
    // The communication thread logs too, at this level.
    testsupport::LogLines logged;
    const PModel replacement = newModel();
    controller.addOrReplaceModel(QStringLiteral("didaradConfig"), replacement);
    gui::common::Logger::instance()->setLogLevel(gui::common::Info);
    QVERIFY(testsupport::loggedMessages(logged, QStringLiteral("Debug")).contains(QStringLiteral("com controller replace model 'didaradConfig'")));
    QCOMPARE(controller.model(QStringLiteral("didaradConfig")), replacement);
    QCOMPARE(replacement->comAdapter(), controller.comAdapter().data());
}

void TestComController::notConnected()
{
    ComController controller;
    QVERIFY(!controller.isConnected());
    controller.tearDownCommunication();
    // Only the first 18 characters, the length of "invalid idn string", are compared, so whatever
    // follows them in the message does not matter.
    QCOMPARE(testsupport::errorOf([&] { controller.deviceType(); }).left(18), QStringLiteral("invalid idn string"));
    QCOMPARE(testsupport::errorOf([&] { controller.connectionParameters(); }), QStringLiteral("no com thread available"));
    // Unlike the two calls above, asking for the identification without a connection is no error;
    // it yields an invalid value.
    QVERIFY(!controller.deviceIdn().isValid());
}

void TestComController::failedAttemptThenConnect()
{
    ComController controller;
    const PModel model = newModel();
    // The model is registered before any connection exists, so it must be left without an adapter
    // by the failed attempt and receive one from the successful attempt below.
    controller.addModel(QStringLiteral("didaradConfig"), model);
    const auto absent = absentLocalSocket();
    QCOMPARE(testsupport::errorOf([&] { controller.setupCommunication(*absent); }),
             QStringLiteral("Error opening device %1.").arg(absent->describe()));
    QVERIFY(!controller.isConnected());
    QCOMPARE(model->comAdapter(), nullptr);
    controller.tearDownCommunication(); // nothing to end

    // The skip stands here and not at the top, so the failing half is checked even without a
    // simulator.
    if (!SimulatorProcess::available())
        QSKIP("the simulator is not built");
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
    controller.setupCommunication(*simulator.parameters());
    QVERIFY(controller.isConnected());
    QCOMPARE(controller.deviceType(), int(gui::common::TarvoP7));
    QCOMPARE(model->comAdapter(), controller.comAdapter().data());
}

void TestComController::otherParametersReconnect()
{
    if (!SimulatorProcess::available())
        QSKIP("the simulator is not built");
    SimulatorProcess p7;
    SimulatorProcess p9;
    // The two simulators differ in transport as well as in model, so their parameters cannot be
    // taken for the same connection.
    QVERIFY(p7.start(QStringLiteral("tcp"), {"--model", "TarvoP7", "--rate", "200"}));
    QVERIFY(p9.start(QStringLiteral("local"), {"--model", "TarvoP9"}));
    ComController controller;
    auto line = QSharedPointer<LineModel>::create(testsupport::handlerFor(gui::common::TarvoP7));
    line->setMeasurands(testsupport::measurandsOf(gui::common::TarvoP7, {"cycr"}));
    controller.addModel(QStringLiteral("didaradTest"), line);
    controller.setupCommunication(*p7.parameters());
    // The spy is attached before fetching starts so that no early arrival is missed. Its wait
    // returns at the first new signal; 60000 ms is only the upper limit.
    QSignalSpy arrived(line.data(), &IModel::dataArrived);
    line->startFetching();
    QVERIFY(arrived.wait(60000));

    // The same parameters again: the connection stays, and the fetching model is not stopped.
    const ComAdapter* adapter = controller.comAdapter().data();
    controller.setupCommunication(*p7.parameters());
    QVERIFY(line->isFetching());
    QCOMPARE(line->comAdapter(), adapter);
    // wait counts only signals emitted after it is called, so this shows data still flowing, not
    // the arrivals from before the second setup.
    QVERIFY(arrived.wait(60000));

    // Connecting elsewhere stops the fetching model and hands it the new connection's adapter.
    controller.setupCommunication(*p9.parameters());
    QVERIFY(!line->isFetching());
    QCOMPARE(controller.deviceType(), int(gui::common::TarvoP9));
    QCOMPARE(line->comAdapter(), controller.comAdapter().data());
}

// A link that breaks while streaming is reported and torn down; the program (this test) goes on
// and can connect again.
void TestComController::lostInstrumentEndsOnlyTheConnection()
{
    if (!SimulatorProcess::available())
        QSKIP("the simulator is not built");
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("tcp"),
                            {"--model", "TarvoP7", "--rate", "200", "--fault", "disconnect", "--fault-after", "5"}));
    ComController controller;
    auto line = QSharedPointer<LineModel>::create(testsupport::handlerFor(gui::common::TarvoP7));
    line->setMeasurands(testsupport::measurandsOf(gui::common::TarvoP7, {"cycr"}));
    controller.addModel(QStringLiteral("didaradTest"), line);
    controller.setupCommunication(*simulator.parameters());
    QSignalSpy arrived(line.data(), &IModel::dataArrived);
    // Both spies must exist before fetching starts, because the break follows from the streaming
    // and is signalled once only through connectionLost.
    QSignalSpy lost(&controller, &ComController::connectionLost);
    line->startFetching();

    QVERIFY(lost.wait(60000));
    // The first argument of the first signal is the reason for the loss, which must not be empty.
    QVERIFY(!lost.first().first().toString().isEmpty());
    QVERIFY(!controller.isConnected());
    QVERIFY(!controller.comAdapter());
    QVERIFY(!line->isFetching());
    QVERIFY(arrived.size() >= 1);

    // The simulator serves the next connection; the controller can open it.
    controller.setupCommunication(*simulator.parameters());
    QVERIFY(controller.isConnected());
    QCOMPARE(line->comAdapter(), controller.comAdapter().data());
}

// The program quits while a connection attempt waits for the instrument (an end of session during
// the start's reconnection): the attempt's wait ends at once, and whatever the instrument does then,
// neither the controller's end nor the next attempt may wait for good.
void TestComController::attemptCutShort_data()
{
    // The second column picks the branch by its exact text; "controller goes" matches neither
    // branch and leads straight to the controller's destruction. Both connecting branches require
    // success, so they are paired only with an instrument that answers again.
    QTest::addColumn<bool>("answers"); // the instrument answers once the attempt was given up
    QTest::addColumn<QString>("then");
    QTest::newRow("answers late, controller goes") << true << "controller goes";
    QTest::newRow("answers late, next attempt") << true << "next attempt";
    // The given-up attempt has left the instrument to whoever comes next.
    QTest::newRow("answers late, another controller connects") << true << "another controller";
    QTest::newRow("never answers, controller goes") << false << "controller goes";
}

void TestComController::attemptCutShort()
{
    QFETCH(bool, answers);
    QFETCH(QString, then);
    if (!SimulatorProcess::available())
        QSKIP("the simulator is not built");
    SimulatorProcess simulator;
    QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
    const auto parameters = simulator.parameters();
    testsupport::LogLines logged;
    auto controller = std::make_unique<ComController>();
    // Freezing before the attempt keeps the instrument from answering, so the attempt is still
    // waiting when the exit arrives.
    QVERIFY(simulator.freeze());

    // The program quits as soon as the worker opens the link; exec() runs the attempt's wait.
    const QMetaObject::Connection quit = connect(
        gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, QCoreApplication::instance(),
        [](const QString& line) {
            // The queued connection runs this in the application's thread, from within the
            // attempt's wait. exit ends the nested event loops of that thread too, so both that
            // wait and the exec below return.
            if (line.contains(QLatin1String("comthread opening")))
                QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    QString error;
    // The timer starts the attempt from inside exec, since exit has no effect on a loop that is
    // not yet running. Capturing by reference works because exec returns only after this call has
    // finished.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [&] { error = testsupport::errorOf([&] { controller->setupCommunication(*parameters); }); });
    QCoreApplication::exec();
    // Later attempts log the same opening line; still connected, the handler would call exit
    // during their wait as well.
    disconnect(quit);
    QCOMPARE(error, QStringLiteral("Error opening device %1.").arg(parameters->describe()));
    QCOMPARE(logged.count(QStringLiteral("connection attempt to %1 given up before it ended").arg(parameters->describe())), 1);

    if (answers)
        QVERIFY(simulator.thaw());
    // The given-up controller is still alive in both branches: the first reuses it, the second
    // connects beside it and destroys the other controller at the end of the block.
    if (then == QLatin1String("next attempt")) {
        controller->setupCommunication(*parameters);
        QVERIFY(controller->isConnected());
    } else if (then == QLatin1String("another controller")) {
        ComController other;
        other.setupCommunication(*parameters);
        QVERIFY(other.isConnected());
    }
    // Destroying the controller before the last check brings the messages of its shutdown into the
    // count; in the "never answers" row the instrument is still frozen at this point.
    controller.reset();
    QCOMPARE(logged.count(QStringLiteral("did not end within")), 0);
}

// Creates a QCoreApplication without a GUI, which the event loops, timers and the process id above
// rely on.
QTEST_GUILESS_MAIN(TestComController)
#include "test_comcontroller.moc"
