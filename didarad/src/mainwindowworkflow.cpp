// The main window's test workflow: the configuration phase, the live test and the measuring-ranges
// dialog.
#include "didarad/src/mainwindow.h"

#include "didarad/src/mainwindowsupport.h"
#include "didarad/common/src/teststate.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "didarad/view/src/compositetestmodel.h"
#include "didarad/view/src/deviceconnectionlabelproxy.h"
#include "didarad/view/src/rangesformhandler.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/model/src/configurationmodel.h"
#include "gui/model/src/linemodel.h"
#include "gui/record/src/recording.h"
#include "gui/storage/src/imeasuringvaluesource.h"
#include "gui/uitools/src/dynamicui.h"
#include "gui/uitools/src/formloader.h"
#include "gui/view/model/src/tablevaluemodel.h"
#include "gui/view/widget/src/busyinfo.h"
#include "gui/view/widget/src/listvalueview.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTreeView>

namespace didarad {

using namespace didarad::mainwindow;
using didarad::standards::ICompositeMeasurementTest;
using gui::model::ConfigurationModel;

namespace {

// Enabled only while no test runs.
const char* const idleActions[] = {"actionEnterTestInformation", "actionConfigure", "actionGenerateProtocol",
                                   "actionReconnect", "actionDisconnect", "actionSearchDevices",
                                   "actionNew", "actionLoad", "actionSave", "actionSaveAs"};
// setTestRunning looks these buttons up by object name and skips a name it cannot find, so a
// button renamed in the form is no longer disabled during a test, without any message.
const char* const idleButtons[] = {"testInformationButton", "configureButton", "protocolButton"};

// Looks for a descendant by type and object name and throws the given text when there is none, so
// the callers use the result without a null check. The window keeps ownership of what is returned.
template <typename T>
T* requiredChild(const QWidget* window, const char* name, const char* missing)
{
    T* child = window->findChild<T*>(QLatin1String(name));
    if (!child)
        THROW_ERROR(missing);
    return child;
}

QTreeView* treeView(const QWidget* window)
{
    return requiredChild<QTreeView>(window, "treeView", "testtreeview does not exist");
}

QTableView* tableView(const QWidget* window)
{
    return requiredChild<QTableView>(window, "tableValueView", "tablevalueview does not exist");
}

gui::view::ListValueView* listValueView(const QWidget* window)
{
    return requiredChild<gui::view::ListValueView>(window, "listValueView", "listvalueview does not exist");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The configuration phase

void MainWindow::beginConfiguration(Continuation continuation)
{
    // Set before the stream is touched: if resuming fails, endConfiguration reads it to know
    // whether to bring the window back to idle or to take the notice of the ranges dialog away.
    m_continuation = continuation;
    m_configured = false;
    // Only the step that belongs to this phase is connected, and takeContinuation or
    // endConfiguration removes the connection again. Queued, the step runs from the event loop
    // after configurationFinished has returned, not inside the handling of the instrument's
    // answer.
    if (continuation == Continuation::Test)
        connect(this, &MainWindow::continueAfterConfiguration, this, &MainWindow::performTest, Qt::QueuedConnection);
    else
        connect(this, &MainWindow::continueAfterConfiguration, this, &MainWindow::startConfigurationDialog,
                Qt::QueuedConnection);
    // After a failed resume the phase has already been reported and ended, so no request may go
    // out.
    if (switchConfigurationStream(true))
        emit startConfiguration();
}

// Hands the configuration stream to the configuration model or takes it back. False means that
// failConfiguration has already dealt with the error and ended the phase, so a caller only has to
// return.
bool MainWindow::switchConfigurationStream(bool resume)
{
    try {
        if (resume)
            m_configurationModel->resumeComAdapter();
        else
            m_configurationModel->suspendComAdapter();
        return true;
    } catch (const std::exception& e) {
        failConfiguration(resume ? QStringLiteral("resuming the configuration stream failed")
                                 : QStringLiteral("releasing the configuration stream failed"),
                          e);
        return false;
    }
}

// Sends the settings when the request for them arrives. A failure to send ends the phase here; an
// answer comes later through configurationFinished or configurationFailed.
void MainWindow::configureInstrument()
{
    // A phase that ended before its request came (stopped, the link lost) sends nothing.
    if (m_continuation == Continuation::None || !m_configurationModel)
        return;
    try {
        m_configurationModel->configureDevice();
    } catch (const std::exception& e) {
        failConfiguration(QStringLiteral("configuring the instrument failed"), e);
        return;
    }
    // Started only once the request has gone out. Both kinds of answer stop it, and so does the
    // end of the phase.
    m_configurationTimer.start();
}

// Ends the phase after an exception and then tells the operator. A wait given up because the
// program ends is no failure: the phase ends with neither a log line nor a box.
void MainWindow::failConfiguration(const QString& what, const std::exception& error)
{
    if (givenUp(error)) {
        endConfiguration();
        return;
    }
    log(gui::common::Error, QStringLiteral("%1: %2").arg(what, textOf(error)));
    // Ended before the box: nothing of the phase goes on while it is open.
    endConfiguration();
    showBox(QMessageBox::Critical, tr("Device configuration error"), tr("Configuration of Tarvo failed:\n%1").arg(operatorText(error)));
}

// Ends a phase at any point and undoes what its starter had set up. It may be called when no phase
// is under way: the stream is released again, but neither the test actions nor the ranges notice
// are touched.
void MainWindow::endConfiguration()
{
    // Copied and cleared before the stream is released, because that can wait and let other
    // handlers run. They then find no phase to continue, and a nested call does not undo the same
    // phase twice.
    const Continuation continuation = m_continuation;
    m_continuation = Continuation::None;
    m_configured = false;
    m_continuationHeld = false;
    m_configurationTimer.stop();
    // Without this, the next phase would also queue a call to the step of this one. A call already
    // in the event queue still arrives after the disconnect; takeContinuation turns it away.
    disconnect(this, &MainWindow::continueAfterConfiguration, nullptr, nullptr);
    if (m_configurationModel && m_configurationModel->comAdapter()) {
        try {
            // An instrument that has not answered yet (or hangs) is not waited for: its answer
            // is dropped, and whoever needs the stream next waits for it to come back.
            m_configurationModel->abandonOperation();
            m_configurationModel->suspendComAdapter();
        } catch (const std::exception& e) {
            if (!givenUp(e))
                log(gui::common::Error, QStringLiteral("releasing the configuration stream failed: %1").arg(textOf(e)));
        }
    }
    // Comes after the release, whose errors are only logged, so the window returns to idle or the
    // notice goes even when the stream could not be given back.
    if (continuation == Continuation::Test)
        setTestRunning(false);
    else if (continuation == Continuation::RangesDialog)
        emit rangeConfigurationFinished();
}

// Begins a phase with Continuation::Test, so a configuration that succeeds goes on to performTest.
// Without a configuration model no phase begins and only a warning is logged.
void MainWindow::configureTarvo()
{
    if (!m_configurationModel) {
        log(gui::common::Warning, QStringLiteral("configure: no instrument set up"));
        return;
    }
    beginConfiguration(Continuation::Test);
}

// Takes a successful answer: stops the timer, releases the stream and then queues the next step.
// The stream has to be free first, since the test or the ranges dialog brings a model of its own.
void MainWindow::configurationFinished()
{
    // The model completes a failed configuration as well; its failure is being reported.
    if (m_continuation == Continuation::None || m_configurationModel->lastConfigFailed())
        return;
    m_configurationTimer.stop();
    // The wait for the stream lets the phase be ended meanwhile (the window closed, the link lost).
    if (!switchConfigurationStream(false) || m_continuation == Continuation::None)
        return;
    // Set only when the stream is released and the phase still stands. takeContinuation refuses
    // any call that arrives without it.
    m_configured = true;
    emit continueAfterConfiguration();
}

// The gate at the head of performTest and startConfigurationDialog. It returns true once for a
// phase, because it clears the phase while granting it. If a stop ends a test phase while
// performTest is queued, m_continuation is None when the call arrives, and performTest returns
// without recording.
bool MainWindow::takeContinuation(Continuation continuation)
{
    // Asked whether to stop: the answer decides whether it goes on (askToStopTest).
    if (m_questionOpen && m_continuation == continuation && m_configured) {
        // Phase, m_configured and the connection all stay as they are, so askToStopTest can emit
        // the signal again and the same step gets through on the second pass.
        m_continuationHeld = true;
        return false;
    }
    disconnect(this, &MainWindow::continueAfterConfiguration, nullptr, nullptr);
    // A continuation is queued: the phase it follows may have been ended before it arrives.
    if (m_continuation != continuation || !m_configured) {
        log(gui::common::Info, QStringLiteral("the configuration phase was ended; nothing follows it"));
        return false;
    }
    m_continuation = Continuation::None;
    m_configured = false;
    return true;
}

// Reports a rejected configuration and offers a retry. Retry leaves the phase and its connection
// in place, so a later success still leads to the step that was wanted in the first place.
void MainWindow::configurationFailed(QString errorMessage)
{
    log(gui::common::Error, QStringLiteral("instrument configuration failed: %1").arg(errorMessage));
    // Saving and restoring at connection and disconnection report their own failures.
    if (m_continuation == Continuation::None)
        return;
    // It has answered.
    m_configurationTimer.stop();
    // What it sent in place of its answer may be what it measured before the last stop.
    const QString cause = m_configurationModel && m_configurationModel->lateRecordTaken()
        ? stillSendingText() + QLatin1Char(' ') + tr("Please wait until it has sent them, then press Retry.")
        : tr("The instrument did not take every setting of the test. Please check the shunt in the test information, "
             "then press Retry.");
    const QMessageBox::StandardButton answer =
        showBox(QMessageBox::Critical, tr("Device configuration error"), tr("Configuration of Tarvo failed:\n%1").arg(cause),
                QMessageBox::Retry | QMessageBox::Abort, QMessageBox::Retry);
    // Checked again after the box, because the phase may have been ended or the link lost while it
    // was open. Retry then counts as Abort.
    if (answer == QMessageBox::Retry && m_continuation != Continuation::None && m_comController->isConnected())
        emit startConfiguration();
    else
        endConfiguration();
}

// ---------------------------------------------------------------------------------------------
// The test

void MainWindow::startTest()
{
    // An open recording can be tested again without an instrument, which is why this question
    // comes before the check for a connection.
    if (m_valueSource) {
        QMessageBox box(QMessageBox::Question, tr("Test again or new recording"),
                        tr("Should the existing recording be tested again with the current parameters or a new recording "
                           "be started?"),
                        QMessageBox::NoButton, this);
        QPushButton* again = box.addButton(tr("Test again"), QMessageBox::NoRole);
        QPushButton* fresh = box.addButton(tr("New recording"), QMessageBox::YesRole);
        // The reject role makes Escape and closing the box count as Abort, which then leaves
        // through the return below.
        box.addButton(tr("Abort"), QMessageBox::RejectRole);
        showBox(box);
        if (box.clickedButton() == static_cast<QAbstractButton*>(again)) {
            m_retestTimer.start();
            return;
        }
        if (box.clickedButton() != static_cast<QAbstractButton*>(fresh))
            return;
    }
    if (!connected) {
        showBox(QMessageBox::Critical, tr("Device connection required"), tr("Please connect to a device before starting the test."),
                QMessageBox::Ok);
        return;
    }
    // A new recording holds the test information from now on: test information changed since the
    // open recording was written goes into it first, or nowhere, as the operator chooses.
    if (!testInformationFits() || !mayLeaveRecording(ChangedInformation::Stays))
        return;
    // A save reloads the recording, which is not tested again now.
    m_retestTimer.stop();
    giveUpRetest(QStringLiteral("a new recording is started"));
    // Switched before the configuration begins, so that the action already reads "Stop test" and
    // can end the configuration too. If the phase fails, endConfiguration switches it back.
    setTestRunning(true);
    // Measures the time since the start, by which stopTestByOperator recognises the second click
    // of a double click.
    m_testStarted.start();
    // The test details go into the new recording.
    forgetHeldTestDetails();
    setCurrentFile(QString());
    clearViews();
    // Until the new test has a tree, there is none to certify.
    m_testTree.reset();
    showStatus(QString());
    beginConfiguration(Continuation::Test);
}

// Runs once the instrument is configured, in two halves. The first builds tests, model and
// recording in local variables; the second makes them the window's own, connects them and starts
// recording. A failure in the first half only needs the actions set back to idle.
void MainWindow::performTest()
{
    if (!takeContinuation(Continuation::Test))
        return;

    // A reference into m_testDetails: program, instrument and date are entered here because the
    // recording below embeds a copy of these details, and later changes would not reach it.
    didarad::model::TestEquipmentDetails& equipment = m_testDetails.instrumentationDetails.testEquipmentDetails;
    equipment.applicationInfo = application().applicationInfo();
    equipment.powermeterIdn = m_comController->deviceIdn();
    m_testDetails.date = QDate::currentDate();

    // Everything that can fail comes first, so that a failure leaves the window as it was.
    QSharedPointer<ICompositeMeasurementTest> root;
    gui::model::PModel model;
    QSharedPointer<gui::record::Recording> recording;
    // What the operator is told when the step that runs fails.
    QString problem = tr("The test cannot start with these test parameters. Please check them in the test information.");
    // The text in problem is changed ahead of the steps it describes, so the catch shows the one
    // that fits. If createTests throws, the operator is sent to the test parameters; if the
    // Recording constructor throws, the box names the file instead.
    try {
        root.reset(didarad::standards::createTests(m_testDetails.testParameters));
        // Deleted through the event loop, because a test can be stopped while a record is being
        // delivered; destroying the model at once could pull it away beneath its own call.
        model = gui::model::PModel(new gui::model::LineModel(m_timestampHandler), &QObject::deleteLater);
        model->setMeasurands(m_measurandValidator->createMeasurands(root->measurandRequests()));
        const QString directory = dataDirectory();
        if (!QDir().mkpath(directory)) {
            problem = tr("The folder '%1' for new recordings cannot be created. Please open or save a recording in "
                         "another folder; new recordings are made there.")
                          .arg(directory);
            THROW_ERROR(QStringLiteral("the folder '%1' cannot be created").arg(directory));
        }
        // The name carries the local start time to the minute: a start at 14:07:35 ends it in
        // "_14-07.tvr". Hyphens stand in for the colon, which Windows does not allow in file
        // names.
        const QString path = QStringLiteral("%1/Vurezuv_eridoreru_%2.tvr")
                                 .arg(directory, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm")));
        problem = tr("Recording to '%1' is not possible.").arg(path) + QLatin1Char('\n') + unwritableFileText(path);
        const gui::file::EmbeddedObjects embedded{QSharedPointer<didarad::model::TestDetails>::create(m_testDetails)};
        recording.reset(new gui::record::Recording(model, path, application().applicationInfo(), m_comController->deviceIdn(),
                                                   embedded));
        // An instrument whose records trail its answers may still send the last test's.
        recording->dropRowsBefore(m_configuredAt);
        // Checked while everything is still local: a source that does not suit the tests is
        // refused before the views and the former recording are given up.
        root->checkValueSource(*recording->valueSource());
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("the test cannot start: %1").arg(textOf(e)));
        showBox(QMessageBox::Critical, tr("Test cannot start"), problem + QLatin1Char('\n') + logHint());
        setTestRunning(false);
        return;
    }

    // A new recording is what "Save" saves from now on. Nothing shows the loaded file any more
    // when it goes.
    giveUpLongWork(QStringLiteral("a new recording begins"));
    clearViews();
    m_valueSource.reset();
    m_recordFile.reset();
    m_testTree = root;
    m_testTreeParameters = m_testDetails.testParameters;
    connect(root.data(), &ICompositeMeasurementTest::stopTests, this, &MainWindow::stopTest);
    showTestTree(root);
    // From here on testRunning() is true, because it looks for this model. It has to be added
    // before anything below can fail, or stopTest would find nothing to stop.
    m_comController->addModel(testModelName, model);
    m_recording = recording;
    holdTestDetails(recording->fileName());
    const QString file = recording->fileName();
    connect(recording.data(), &gui::record::Recording::recordingFailed, this, [this, file](const QString& message) {
        stopTestAfterError(tr("Recording failed"),
                           tr("Recording to '%1' has stopped; what was recorded so far is kept.").arg(file) + QLatin1Char('\n')
                               + unwritableFileText(file),
                           message);
    });
    // A check that throws stops the test instead of the program.
    const QPointer<ICompositeMeasurementTest> tree(root.data());
    // The test tree is the context object, so the connection ends with it and no values reach a
    // tree that has been destroyed.
    connect(recording->valueSource().data(), &gui::storage::IMeasuringValueSource::newValues, root.data(),
            [this, tree, file](const gui::storage::IMeasuringValueSource& source, size_t index) {
                try {
                    tree->test(source, index);
                } catch (const std::exception& e) {
                    stopTestAfterError(tr("Test stopped"),
                                       tr("Testing the values of '%1' failed; the test was stopped and what was recorded "
                                          "so far is kept.")
                                               .arg(file)
                                           + QLatin1Char('\n') + logHint(),
                                       textOf(e));
                }
            });
    m_valueSource = recording->valueSource();
    showValueSource(m_valueSource.data());
    log(gui::common::Info, QStringLiteral("Recording (and testing) is beginning. File='%1'.").arg(recording->fileName()));
    if (m_connectionLabel)
        m_connectionLabel->setRecording(true);
    // Starting comes last, when the tests, the views and the failure handler are connected, so the
    // first values already find them. A failure here goes through the normal stop, since the model
    // is registered by now.
    try {
        recording->start();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("starting the recording failed: %1").arg(textOf(e)));
        stopTestAfterError(tr("Test cannot start"),
                           tr("Recording to '%1' is not possible.").arg(file) + QLatin1Char('\n') + operatorText(e),
                           textOf(e));
    }
}

// The current file name comes first, then the loaded file, then the recording made by a test. The
// result is empty when there is none of them.
QString MainWindow::recordingName() const
{
    if (!m_fileName.isEmpty())
        return m_fileName;
    if (m_recordFile)
        return m_recordFile->fileName();
    return m_recording ? m_recording->fileName() : QString();
}

// Stops the test first and then reports. The reason goes to the log only; the operator sees title
// and text.
void MainWindow::stopTestAfterError(const QString& title, const QString& text, const QString& reason)
{
    const QString file = m_recording ? m_recording->fileName() : m_fileName;
    log(gui::common::Error, QStringLiteral("%1: %2: %3").arg(title, file, reason));
    stopTest();
    // Shown from the event loop: this runs inside the emission of a record.
    QMetaObject::invokeMethod(
        this, [this, title, text] { showBox(QMessageBox::Critical, title, text); }, Qt::QueuedConnection);
}

// The controller's list of models is the only record of a running test: performTest adds the
// model, stopTest removes it, and no separate flag has to be kept in step.
bool MainWindow::testRunning() const
{
    return m_comController->containsModel(testModelName);
}

// Also covers the configuration ahead of a recording: while the instrument is still being set up
// for a test, testRunning() is false but this is true.
bool MainWindow::testUnderWay() const
{
    return testRunning() || m_continuation == Continuation::Test;
}

// Only asks; stopping is left to the caller. The test goes on behind the open box, and a
// configuration that completes meanwhile is held back until the answer is known.
bool MainWindow::askToStopTest(const QString& question)
{
    m_questionOpen = true;
    const bool stop = showBox(QMessageBox::Question, tr("Test running"),
                              question + QLatin1Char('\n') + tr("What was recorded so far is kept."),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
    // Cleared before the held continuation is sent again; otherwise takeContinuation would hold it
    // a second time.
    m_questionOpen = false;
    // A configuration that completed meanwhile goes on where it was, unless the caller now ends it.
    if (m_continuationHeld) {
        m_continuationHeld = false;
        // After Yes nothing is sent and the phase stays as it is until the caller ends it. If the
        // phase ended while the box was open, endConfiguration has cleared the held flag and this
        // is not reached.
        if (!stop)
            emit continueAfterConfiguration();
    }
    return stop;
}

// Unlike stopTest, this also ends a configuration for the ranges dialog. After a test phase has
// been ended here, stopTest finds neither a phase nor a model and returns at once.
void MainWindow::endTestOrConfiguration()
{
    if (m_continuation != Continuation::None)
        endConfiguration();
    stopTest();
}

// With a double click interval of 500 ms, a click 200 ms after the start is ignored and one after
// 600 ms stops the test. Stops that come from the tests or from errors go straight to stopTest and
// are not held up by this.
void MainWindow::stopTestByOperator()
{
    // The second click of a double click on "Start testing" arrives here.
    if (m_testStarted.isValid() && m_testStarted.elapsed() < QApplication::doubleClickInterval()) {
        log(gui::common::Info, QStringLiteral("Stop ignored: it came %1 ms after the start.").arg(m_testStarted.elapsed()));
        return;
    }
    stopTest();
}

// The common end for the operator, the tests and errors. Further calls do nothing, because the
// model is gone after the first. The verdict is read from the test tree at the end, after the
// recording has been stopped.
void MainWindow::stopTest()
{
    if (m_continuation == Continuation::Test) {
        // Nothing has been recorded yet, and nothing will be.
        log(gui::common::Info, QStringLiteral("Test stopped while the instrument was being configured."));
        endConfiguration();
        return;
    }
    if (!testRunning())
        return;
    log(gui::common::Info, QStringLiteral("Stopping test/recording. File='%1'.").arg(m_recording ? m_recording->fileName() : QString()));
    // A failure here is only logged, so that the model is still removed, the recording stopped and
    // the actions set back.
    try {
        // The stream goes back now, not when the model is deleted: a restore of the instrument's
        // configuration right after this needs it.
        m_comController->model(testModelName)->releaseStream();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("stopping the test model failed: %1").arg(textOf(e)));
    }
    // From here on testRunning() is false, so a stop requested during the steps below returns at
    // once.
    m_comController->removeModel(testModelName);
    if (m_recording)
        m_recording->stop();
    setTestRunning(false);
    if (m_connectionLabel)
        m_connectionLabel->setOnline(m_comController->isConnected());
    // Without a test tree the state counts as unfinished, which is shown as "Test not completed".
    const int state = m_testTree ? m_testTree->state() : didarad::common::Unfinished;
    log(gui::common::Info, QStringLiteral("Test state='%1'.").arg(didarad::common::testStateToString(state)));
    announceVerdict(state);
    // Queued, because stopTest may run inside the delivery of a record, where an open box would
    // hold it up. The method is called by its name as text: renaming it without changing this
    // string would compile, but the box would no longer appear.
    if (state == didarad::common::Failed)
        QMetaObject::invokeMethod(this, "testFailed", Qt::QueuedConnection);
}

// Turns the state into the text of the status bar. Unfinished and every state without a case of
// its own come out as "Test not completed".
void MainWindow::announceVerdict(int state)
{
    QString text;
    switch (state) {
    case didarad::common::Ok:
        log(gui::common::Info, QStringLiteral("Test passed."));
        text = tr("Test passed");
        break;
    case didarad::common::Failed:
        text = tr("Test failed");
        break;
    case didarad::common::Warning:
        text = tr("Test ended with warnings");
        break;
    default:
        text = tr("Test not completed");
        break;
    }
    showStatus(text);
}

void MainWindow::showStatus(const QString& text)
{
    auto* bar = findChild<QStatusBar*>(QStringLiteral("statusBar"));
    if (!bar)
        return;
    if (text.isEmpty())
        bar->clearMessage();
    else
        bar->showMessage(text);
}

void MainWindow::testFailed()
{
    showBox(QMessageBox::Critical, tr("Test failed"),
            tr("The test has failed, because some values were outside the limits of the measurement standard "
               "or the EuP directive.\nPlease refer to the test list for more details."),
            QMessageBox::Ok);
}

// One action serves for both starting and stopping, so its handler is exchanged along with its
// text. Were the old one left connected, a single click would trigger both. Unique connections
// allow repeated calls with the same value, as when a phase is ended after the actions are already
// idle. Widgets that cannot be found are skipped.
void MainWindow::setTestRunning(bool running)
{
    if (auto* action = findChild<QAction*>(QStringLiteral("actionTest"))) {
        action->setText(running ? tr("&Stop test") : tr("&Start testing"));
        if (auto* button = findChild<QPushButton*>(QStringLiteral("testButton")))
            button->setText(action->text());
        if (running) {
            disconnect(action, &QAction::triggered, this, &MainWindow::startTest);
            connect(action, &QAction::triggered, this, &MainWindow::stopTestByOperator, Qt::UniqueConnection);
        } else {
            disconnect(action, &QAction::triggered, this, &MainWindow::stopTestByOperator);
            connect(action, &QAction::triggered, this, &MainWindow::startTest, Qt::UniqueConnection);
        }
    }
    for (const char* name : idleActions)
        if (auto* action = findChild<QAction*>(QLatin1String(name)))
            action->setEnabled(!running);
    for (const char* name : idleButtons)
        if (auto* button = findChild<QPushButton*>(QLatin1String(name)))
            button->setEnabled(!running);
}

// ---------------------------------------------------------------------------------------------
// Views

void MainWindow::showTestTree(QSharedPointer<ICompositeMeasurementTest> root)
{
    QTreeView* tree = treeView(this);
    // Stopping at the first failed test is the default. With the setting off, this connection is
    // not made and the test goes on after a failure. The setting is read when the tree is shown,
    // so a change takes effect with the next tree.
    if (application().settingValue(QStringLiteral("settings/user/stoponfail"), true).toBool())
        connect(root.data(), &ICompositeMeasurementTest::testFailed, this, &MainWindow::stopTest, Qt::UniqueConnection);
    connect(root.data(), &ICompositeMeasurementTest::allTestsOk, this, &MainWindow::stopTest, Qt::UniqueConnection);
    // A view does not delete the model it is given up for. The former one is deleted only after
    // the new one is set; on the first call it is null and the delete does nothing.
    QAbstractItemModel* former = tree->model();
    auto* model = new didarad::view::CompositeTestModel(this);
    model->setTest(root.data());
    tree->setModel(model);
    delete former;
    tree->expandAll();
    connect(root.data(), &ICompositeMeasurementTest::updated, this, &MainWindow::resizeTestTreeColumns, Qt::UniqueConnection);
    for (int column = 0; column < 3; ++column)
        tree->resizeColumnToContents(column);
}

// Feeds list and table from the same source and the same measurands. Both get a plain pointer, so
// the caller has to keep the source alive until clearViews or the next call replaces it.
void MainWindow::showValueSource(gui::storage::IMeasuringValueSource* source)
{
    const QList<gui::measurand::Measurand> measurands = source->measurands();
    listValueView(this)->setValueSource(source, measurands);
    QTableView* table = tableView(this);
    QAbstractItemModel* former = table->model();
    auto* model = new gui::view::TableValueModel(this);
    model->setValueSource(source, measurands);
    table->setModel(model);
    delete former;
    connect(model, &QAbstractItemModel::rowsInserted, table, &QAbstractItemView::scrollToBottom, Qt::UniqueConnection);
    // The scroll bar outlives the models, so without the unique connection each further recording
    // would add another call of changeAutoScroll.
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::changeAutoScroll, Qt::UniqueConnection);
}

// Has to run before the test tree or value source on show is released, since the models were given
// plain pointers to them. The three views are fetched first, so a missing one throws before
// anything is deleted. A Qt view whose model was destroyed returns null from model(), so a
// repeated call deletes nothing.
void MainWindow::clearViews()
{
    QTreeView* tree = treeView(this);
    gui::view::ListValueView* list = listValueView(this);
    QTableView* table = tableView(this);
    delete tree->model();
    list->clear();
    delete table->model();
}

void MainWindow::clearSelections()
{
    treeView(this)->clearSelection();
    tableView(this)->clearSelection();
}

// ---------------------------------------------------------------------------------------------
// The measuring ranges

void MainWindow::showConfigurationDialog()
{
    const auto connectionRequired = [this] {
        showBox(QMessageBox::Critical, tr("Device connection required"),
                tr("Please connect to a device before starting the configuration."), QMessageBox::Ok);
    };
    if (!connected) {
        connectionRequired();
        return;
    }
    // The notice stays until rangeConfigurationFinished is emitted, so the ways out below have to
    // emit it: directly when the instrument has gone, through endConfiguration when the phase
    // fails, or through the guard in startConfigurationDialog.
    new gui::view::BusyInfo(this, tr("Starting configuration dialog..."), this, SIGNAL(rangeConfigurationFinished()));
    if (showBox(QMessageBox::Information, tr("Please configure shunt"),
                tr("The measuring ranges depend on the used shunt.\nDo you want to configure a shunt?"),
                QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        enterTestInformation(QStringLiteral("testEquipmentForm"));
    // The instrument may have gone while the operator answered.
    if (!connected) {
        log(gui::common::Info, QStringLiteral("measuring ranges: the instrument went away while the shunt was asked for"));
        emit rangeConfigurationFinished();
        connectionRequired();
        return;
    }
    beginConfiguration(Continuation::RangesDialog);
}

// Shows the dialog after the configuration has succeeded. The locals are destroyed in reverse
// order: the handler first, while the widgets it works on still exist, then the dialog, and last
// the guard, which takes the notice away.
void MainWindow::startConfigurationDialog()
{
    if (!takeContinuation(Continuation::RangesDialog))
        return;
    // The notice goes, whatever the dialog comes to.
    const auto finished = qScopeGuard([this] { emit rangeConfigurationFinished(); });

    const std::unique_ptr<QDialog> dialog(loadDialogForm(QStringLiteral("dialogs/okdialog.ui")));
    std::unique_ptr<QWidget> form(dialog ? gui::uitools::loadForm(application().pathInApplicationDir(QStringLiteral("dialogs/rangesform.ui")),
                                                                  QStringLiteral("rangesForm"), this)
                                         : nullptr);
    // The loader has said what is missing.
    if (!form)
        return;
    dialog->setWindowTitle(tr("Configure measuring ranges"));
    std::unique_ptr<didarad::view::RangesFormHandler> handler;
    try {
        gui::uitools::insertWidget(dialog.get(), QStringLiteral("widgetParent"), form.get());
        // Given up only after the insertion has succeeded; if insertWidget throws, the form is
        // still deleted here.
        QWidget* inserted = form.release();
        handler = std::make_unique<didarad::view::RangesFormHandler>(inserted, this, *this);
        m_comController->addModel(rangesModelName, handler->createModel(m_measurandValidator.get(), m_timestampHandler));
        handler->start();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("the measuring ranges dialog cannot start: %1").arg(textOf(e)));
        showBox(QMessageBox::Critical, tr("Configure measuring ranges"),
                tr("The measuring ranges cannot be shown.\n%1").arg(operatorText(e)));
    }
    if (m_comController->containsModel(rangesModelName)) {
        execDialog(*dialog);
        handler.reset();
        // If the polling was already ended while the dialog was open, this finds no model and
        // returns.
        endRangesPolling();
    }
}

// Takes the ranges model out of service, either after the dialog has closed or while it is still
// open. A second call does nothing.
void MainWindow::endRangesPolling()
{
    if (!m_comController->containsModel(rangesModelName))
        return;
    // This shared pointer keeps the model alive after the controller has let go of it, for the
    // steps that follow.
    const gui::model::PModel model = m_comController->model(rangesModelName);
    m_comController->removeModel(rangesModelName);
    // A dialog still open (the window closes unattended) polls no more: nothing restarts the
    // model, and what it would ask now fails.
    model->disconnect();
    try {
        model->releaseStream();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("releasing the measuring ranges stream failed: %1").arg(textOf(e)));
    }
    // Reached even when the release failed, since that error is only logged.
    model->setComAdapter(nullptr);
}

} // namespace didarad
