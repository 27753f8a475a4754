/*
 * Plays a list of operator and instrument actions against the real main window and two simulated
 * instruments, and returns the text of a failure, empty if there was none. run() sets up the
 * simulators and the program, performs one step after another and has the outcome judged after
 * each, then brings the instruments back to order and demands a working test. The lab object holds
 * the state that the other helpers share: window, instruments, steps, clock and failure. Boxes are
 * answered by a helper armed beforehand, because they open while a step is still being performed.
 * A step that ends the program starts it again, so the next step finds a window.
 */
#include "tests/e2e/explorer.h"

#include "didarad/tests/instrumentprobe.h"
#include "tests/e2e/lab.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/terminationrequests.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/configvariant.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace explorer {

namespace {

// Settings of each instrument's own, unlike those of a test and unlike each other's.
using gui::common::ConfigVariant;
// The index is that of the instrument: setUp() writes the first set to A and the second to B
// before the program sees either.
const QList<ConfigVariant> ownSettings[2] = {
    {ConfigVariant(int64_t(2)), ConfigVariant(int64_t(1)), ConfigVariant(int64_t(1)), ConfigVariant(2.5f)},
    {ConfigVariant(int64_t(0)), ConfigVariant(int64_t(2)), ConfigVariant(int64_t(1)), ConfigVariant(0.5f)},
};

// The operator's hands on the window; the instruments, a wait and the session's end come whatever
// shows over it.
bool operatorStep(Kind kind)
{
    // False for the kinds that need no free window; perform() skips the others while a modal
    // window is up.
    return kind != Kind::Freeze && kind != Kind::Drop && kind != Kind::Slow && kind != Kind::Wait
        && kind != Kind::LinkLost && kind != Kind::SessionEnd;
}

} // namespace

// Starts at step m_from, which is above 0 when an earlier run ended there. The first failure ends
// the loop and also skips finish(), but the clearing up at the end is done in either case.
QString Explorer::run()
{
    m_lab.startClock();
    connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, this,
            [this](const QString& line) { onLog(line); });
    // The timer also fires in the event loop of a modal box, so timed changes to the instruments
    // go on while a box is open.
    m_ticker.setInterval(20);
    connect(&m_ticker, &QTimer::timeout, this, [this] { m_lab.tick(); });
    m_ticker.start();
    // Armed before setUp(), which already opens the program's window.
    m_answers.arm();
    if (m_from > 0)
        qInfo().noquote() << QStringLiteral("the program ended at once at step %1; started again").arg(m_from);
    if (!setUp())
        return m_lab.failure().isEmpty() ? QStringLiteral("the lab could not be set up") : m_lab.failure();

    for (int i = m_from; i < m_lab.steps.size() && m_lab.failure().isEmpty(); ++i) {
        m_lab.stepIndex = i;
        // Told before the step is performed, since the boxes it opens are answered while perform()
        // still runs.
        m_answers.beginStep(i);
        const Step& step = m_lab.steps.at(i);
        qInfo().noquote() << QStringLiteral("step %1: %2").arg(i + 1).arg(describe(step));
        // An exception becomes a failure like any other, so the ticker is still stopped and the
        // window still taken down.
        try {
            perform(step);
            // Runs the event loop, so that what the step set going can proceed before it is
            // judged.
            QTest::qWait(step.pauseMs);
            if (m_lab.failure().isEmpty())
                m_judge.afterStep();
            if (m_lab.window()) {
                const int held = m_lab.heldInstrument();
                const QString instrument = held < 0 ? QStringLiteral("no instrument")
                                                    : QStringLiteral("instrument %1").arg(m_lab.instruments[held].name);
                qInfo().noquote() << QStringLiteral("  now %1, %2").arg(m_lab.state(), instrument);
            }
        } catch (const std::exception& e) {
            m_lab.fail(QStringLiteral("the explorer failed: %1").arg(QString::fromUtf8(e.what()).trimmed()));
        }
    }
    if (m_lab.failure().isEmpty()) {
        qInfo().noquote() << QStringLiteral("end: the instruments answer again; a test must run");
        try {
            finish();
        } catch (const std::exception& e) {
            m_lab.fail(QStringLiteral("the explorer failed: %1").arg(QString::fromUtf8(e.what()).trimmed()));
        }
    }
    // Stopped before the thaw, so that no further tick can act on an instrument whose freeze has
    // not run out.
    m_ticker.stop();
    for (Instrument& instrument : m_lab.instruments)
        instrument.simulator.thaw();
    if (!m_lab.failure().isEmpty()) {
        qInfo().noquote() << QStringLiteral("the program's last log lines:");
        for (const QString& line : m_lab.logTail())
            qInfo().noquote() << QStringLiteral("  ") + line;
    }
    // The window goes first, then the handling of termination requests that startProgram() tied to
    // it.
    m_lab.shown.reset();
    didarad::endTerminationRequests();
    return m_lab.failure();
}

// The order matters: settings, instruments, search ports and the remembered device must be in
// place before the program starts, because it reconnects that device at once. Returns false after
// noting the failure.
bool Explorer::setUp()
{
    m_lab.saveAndRestore = m_lab.plan.saveAndRestore;
    testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), m_lab.saveAndRestore);
    testsupport::setSetting(QStringLiteral("settings/user/stoponfail"), true);
    testsupport::setSetting(QStringLiteral("paths/datadir"), m_lab.data.path());
    QStringList ports;
    for (int i = 0; i < 2; ++i) {
        Instrument& instrument = m_lab.instruments[i];
        instrument.name = i == 0 ? QStringLiteral("A") : QStringLiteral("B");
        const QString serial = i == 0 ? QStringLiteral("41001") : QStringLiteral("41002");
        if (!instrument.simulator.start(QStringLiteral("pty"),
                                        {"--model", "TarvoP7", "--speed", "60", "--rate", "1", "--power", "0.3",
                                         "--idn", QStringLiteral("QVN,TarvoP7,%1,4.2").arg(serial)})) {
            m_lab.fail(QStringLiteral("simulator %1 did not start").arg(instrument.name));
            return false;
        }
        instrument.path = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*instrument.simulator.parameters()).interface();
        ports << instrument.path;
        bool written = false;
        try {
            // The probe lives in this block alone, so it is gone before the program connects on
            // the same port.
            testsupport::Probe probe(*instrument.simulator.parameters());
            written = probe.write(ownSettings[i]);
        } catch (const std::exception& e) {
            qInfo().noquote() << QString::fromUtf8(e.what()).trimmed();
        }
        // A refused write and an exception both end here; for an exception the reason has been
        // logged above.
        if (!written) {
            m_lab.fail(QStringLiteral("instrument %1 did not take its own settings").arg(instrument.name));
            return false;
        }
    }
    // The search finds both, the one in use excepted.
    qputenv("QVN_SERIAL_PORTS", QFile::encodeName(ports.join(QLatin1Char(':'))));
    // Makes A the last used device, which is why the wait below expects the program to connect by
    // itself.
    testsupport::rememberDevice(m_lab.instruments[0].simulator.parametersElement());
    // As "-lang de" on the command line does.
    if (m_lab.plan.german)
        testsupport::app()->applyLanguageOption({QStringLiteral("-lang"), QStringLiteral("de")});
    qInfo().noquote() << QStringLiteral("seed %1: save and restore %2, %3, instrument A on %4, B on %5")
                             .arg(m_lab.seed)
                             .arg(m_lab.saveAndRestore ? QStringLiteral("on") : QStringLiteral("off"),
                                  m_lab.plan.german ? QStringLiteral("German") : QStringLiteral("English"),
                                  m_lab.instruments[0].path, m_lab.instruments[1].path);
    startProgram();
    if (!QTest::qWaitFor([this] { return m_lab.shown && (*m_lab.shown)->isConnected(); }, e2e::comesWithinMs)) {
        m_lab.fail(QStringLiteral("the program did not connect instrument A at start"));
        return false;
    }
    m_judge.observeInstruments();
    return m_lab.failure().isEmpty();
}

// As the program starts: a new window that reconnects the last used device; the operator
// enters the lab's test information.
void Explorer::startProgram()
{
    // After a close or an end of session programEnded() has already removed the old window, so two
    // never exist side by side.
    m_lab.shown = std::make_unique<testsupport::ShownWindow>();
    // As main() does: the session's end reaches this window through the program's handler.
    didarad::closeOnTerminationRequests(**m_lab.shown);
    // Becomes true when the attempt to reconnect is over, either through deviceConnected below or
    // through a log line seen by onLog(). waitForTheStartsConnection() waits for it.
    m_startAttemptOver = false;
    // Starts from the details the window already holds and changes what the short test needs.
    didarad::model::TestDetails details = e2e::shortTest((*m_lab.shown)->testDetails());
    details.testParameters.ambientTemperature = 23.5f;
    details.testParameters.airspeed = 0.2f;
    (*m_lab.shown)->setTestDetails(details);
    m_judge.programStarted();
    // Heard after the window's own slots: the window has set the instrument up or let it go.
    gui::controller::ComConnector* connector = m_lab.window()->comConnector();
    // These connections end with the window that owns the senders, so they are made anew at each
    // start.
    connect(connector, &gui::controller::ComConnector::deviceConnected, this, [this] {
        m_startAttemptOver = true;
        m_judge.instrumentTaken();
    });
    connect(connector, &gui::controller::ComConnector::deviceDisconnected, this, [this](const gui::com::ConnectableDevice& device) {
        // The signal names a device; its connection parameters lead back to the lab's instrument.
        m_judge.instrumentLetGo(m_lab.instrumentOn(device.connectionParameters().data()));
    });
    connect(m_lab.window()->comController(), &gui::controller::ComController::connectionLost, this, [this] { m_judge.linkLost(); });
}

void Explorer::programEnded()
{
    // The judge is told while the window still exists.
    m_judge.programEnded();
    m_lab.shown.reset();
}

// The program started again reconnects the last used device, unless it hangs or has gone:
// its attempt ends connected, or with the log line of a failed reconnection.
void Explorer::waitForTheStartsConnection()
{
    // A failure noted meanwhile ends the wait early, and the failure about the missing connection
    // is then not raised.
    if (!QTest::qWaitFor([this] { return m_startAttemptOver || !m_lab.failure().isEmpty(); }, e2e::comesWithinMs))
        m_lab.fail(QStringLiteral("the program started again neither connected the last used device nor gave up"));
    else if (!m_lab.window()->isConnected())
        qInfo().noquote() << QStringLiteral("  started again without an instrument");
}

void Explorer::onLog(const QString& line)
{
    // Kept even while there is no window, so that the lines printed after a failure have no gap.
    m_lab.keepLogLine(line);
    if (!m_lab.window())
        return;
    if (line.contains(QLatin1String("[Fatal]")))
        m_lab.fail(QStringLiteral("logged: %1").arg(line));
    if (line.contains(QLatin1String("reconnecting the last used device failed")) || line.contains(QLatin1String("not connecting '")))
        m_startAttemptOver = true;
    // Takes the line before closingUnattended() is asked, so the answers below take account of
    // this line too.
    m_sessionEnd.onLog(line);
    // Nobody reads a box of an unattended close; the log is where it says what it could not do.
    if (m_sessionEnd.closingUnattended() && saysNotRestored(line))
        m_judge.markTold();
    m_judge.onLog(line, m_sessionEnd.closingUnattended());
}

void Explorer::perform(const Step& step)
{
    // A notice or box over the window keeps the operator's hands off it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && operatorStep(step.kind)) {
        // The skipped step is logged with the title of the window in its way, or with its class
        // name if it has no title.
        qInfo().noquote() << QStringLiteral("  the window is blocked by '%1'").arg(modal->windowTitle().isEmpty()
                                                                                  ? QString::fromLatin1(modal->metaObject()->className())
                                                                                  : modal->windowTitle());
        return;
    }
    switch (step.kind) {
    case Kind::TestButton:
    case Kind::TestAgain:
        m_lab.trigger("actionTest");
        break;
    case Kind::DoubleClick:
        doubleClick(step);
        break;
    case Kind::Ranges:
        // With a window to be left open the step is really an end of session, and is handled as
        // one.
        if (LeftOpen(step.leftOpen) == LeftOpen::None)
            m_lab.trigger("actionConfigure");
        else
            endSessionInRanges(step);
        break;
    case Kind::TestInformation:
        m_lab.trigger("actionEnterTestInformation");
        break;
    case Kind::Search:
        search(step);
        break;
    case Kind::LabelLink:
        followLabelLink(step);
        break;
    case Kind::Reconnect:
        m_lab.trigger("actionReconnect");
        break;
    case Kind::Disconnect:
        m_lab.trigger("actionDisconnect");
        break;
    case Kind::Files:
        // File actions are tried only when the window is idle; in any other state the step does
        // nothing but log that.
        if (m_lab.state() != QLatin1String("idle")) {
            qInfo().noquote() << QStringLiteral("  not idle: no file action");
            break;
        }
        m_lab.trigger(fileActions[step.option]);
        break;
    // Both kinds do the same here. The answer to the window's question is given elsewhere, and
    // closeProgram() learns from the window whether it closed.
    case Kind::CloseYes:
    case Kind::CloseNo:
        closeProgram();
        break;
    case Kind::SessionEnd:
        endSession(step);
        break;
    case Kind::Certificate:
        m_lab.trigger("actionGenerateProtocol");
        break;
    case Kind::Freeze:
        m_lab.target(step).frozenUntil = m_lab.now() + step.durationMs;
        // Applies the freeze at once instead of at the next tick, up to 20 ms later.
        m_lab.tick();
        break;
    case Kind::Drop: {
        Instrument& instrument = m_lab.target(step);
        // An instrument that is already gone keeps the restart time it was given first.
        if (!instrument.alive)
            break;
        instrument.simulator.stop();
        instrument.alive = false;
        instrument.stopped = false;
        // The tick brings it back once this time has come: dropped at 5000 for 3000 ms, it is due
        // at 8000.
        instrument.restartAt = m_lab.now() + step.durationMs;
        // It comes back with the simulator's own settings, whatever the window did.
        instrument.pending = false;
        instrument.lost = false;
        instrument.told = true;
        instrument.expected.clear();
        break;
    }
    case Kind::LinkLost:
        breakLink(step);
        break;
    case Kind::Slow:
        m_lab.target(step).slowUntil = m_lab.now() + step.durationMs;
        m_lab.tick();
        break;
    case Kind::Wait:
        QTest::qWait(step.durationMs);
        break;
    }
}

// The second click of a double click waits for the slot of the first, as input does; a box
// that the first opened takes it.
void Explorer::doubleClick(const Step& step)
{
    const char* name = doubleClickActions[step.option];
    // A box may have been opened and answered within trigger(). It is no longer visible then, but
    // the count has changed.
    const int windows = m_answers.windowsAnswered();
    QElapsedTimer between;
    between.start();
    m_lab.trigger(name);
    if (m_answers.windowsAnswered() != windows || QApplication::activeModalWidget()) {
        qInfo().noquote() << QStringLiteral("  the second click went to a box");
        return;
    }
    // The delay runs from the first click: with 200 ms wanted and 150 spent in the slot, 50 are
    // waited; if the slot took longer than 200, the second click follows at once.
    if (const qint64 left = step.delayMs - between.elapsed(); left > 0)
        QTest::qWait(int(left));
    // During the wait the window may have gone, the action may have been disabled or a box may
    // have opened; the second click then does nothing.
    if (!m_lab.window() || !m_lab.action(name)->isEnabled() || QApplication::activeModalWidget())
        return;
    m_lab.trigger(name);
}

// The link breaks as a pulled cable breaks it; the window says so, and the operator retries,
// reconnects or leaves it.
void Explorer::breakLink(const Step& step)
{
    const int held = m_lab.heldInstrument();
    if (held < 0) {
        qInfo().noquote() << QStringLiteral("  no instrument is connected");
        return;
    }
    Instrument& instrument = m_lab.instruments[held];
    // A link can be broken only on an instrument that runs and answers, so one that hangs or has
    // gone is left alone and the step ends.
    if (!instrument.alive || m_lab.now() < instrument.frozenUntil) {
        qInfo().noquote() << QStringLiteral("  instrument %1 hangs or has gone; its link stays").arg(instrument.name);
        return;
    }
    // Counted before the link breaks: the box may be answered before the wait below looks for it,
    // so its number is compared, not its presence.
    const int boxes = m_answers.lossBoxes();
    // A reconnect is no answer to the box. The box is answered with Nothing, and the operator's
    // Reconnect follows separately below.
    m_answers.answerLossWith(AfterLoss(step.option) == AfterLoss::Retry ? AfterLoss::Retry : AfterLoss::Nothing);
    if (!instrument.simulator.dropLink()) {
        // An answer left armed would be given to the box of some later loss.
        m_answers.forgetLossAnswer();
        m_lab.fail(QStringLiteral("the link of simulator %1 could not be broken").arg(instrument.name));
        return;
    }
    if (!QTest::qWaitFor([&] { return m_answers.lossBoxes() != boxes; }, e2e::comesWithinMs)) {
        m_answers.forgetLossAnswer();
        m_lab.fail(QStringLiteral("the link to instrument %1 broke, but the window did not say so").arg(instrument.name));
        return;
    }
    // A box that is still open would keep the operator from the action.
    if (AfterLoss(step.option) == AfterLoss::Reconnect && !QApplication::activeModalWidget())
        m_lab.trigger("actionReconnect");
}

QDialog* Explorer::searchDialog() const
{
    // Hidden dialogs of the same name are passed over; only a visible one is the search in
    // progress.
    for (QDialog* dialog : m_lab.window()->findChildren<QDialog*>(QStringLiteral("TarvoSearchDialog")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

void Explorer::search(const Step& step)
{
    // Listens before the search is triggered, so that one ending within trigger() is not missed.
    QSignalSpy ended(m_lab.window()->comConnector(), &gui::controller::ComConnector::searchFinished);
    m_lab.trigger("actionSearchDevices");
    finishSearch(step, ended);
}

// The list fills while the search runs; the operator waits for its end, then connects the
// chosen row or aborts.
bool Explorer::finishSearch(const Step& step, QSignalSpy& ended, const std::function<void()>& beforeConnect)
{
    // Returns true only if Connect was pressed, and beforeConnect is called in exactly that case,
    // just before the click. Callers rely on this to know whether their callback has run.
    QDialog* dialog = searchDialog();
    if (!dialog)
        return false;
    // Also ends when the dialog closes by itself. Running out of time is logged but is no failure:
    // the dialog is then used with what it has found.
    if (!QTest::qWaitFor([&] { return !ended.isEmpty() || !searchDialog(); }, e2e::comesWithinMs))
        qInfo().noquote() << QStringLiteral("  the search has not ended after a minute");
    // Looked up again, because the dialog may have been closed and deleted during the wait.
    dialog = searchDialog();
    if (!dialog)
        return false;
    if (const auto* list = dialog->findChild<QListView*>(QStringLiteral("deviceListView")); list && list->model()) {
        QStringList found;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            found << list->model()->index(row, 0).data().toString().simplified();
        qInfo().noquote() << QStringLiteral("  found: %1")
                                 .arg(found.isEmpty() ? QStringLiteral("nothing") : found.join(QStringLiteral(", ")));
    }
    auto* connectButton = dialog->findChild<QPushButton*>(QStringLiteral("connectButton"));
    auto* abortButton = dialog->findChild<QPushButton*>(QStringLiteral("abortButton"));
    // The last digit of the variant decides: 26 gives 6 and connects, 27 gives 7 and aborts. An
    // end of session wants the connection made, whatever the variant.
    const bool connecting = step.kind == Kind::SessionEnd || step.variant % 10 < 7;
    if (connecting && connectButton && connectButton->isEnabled()) {
        if (beforeConnect)
            beforeConnect();
        connectButton->click();
        return true;
    }
    // Also reached when the operator wanted to connect but the button is missing or disabled, so
    // the dialog does not stay open.
    if (abortButton)
        abortButton->click();
    return false;
}

void Explorer::followLabelLink(const Step& step)
{
    auto* label = m_lab.window()->findChild<QLabel*>(QStringLiteral("deviceConnectionLabel"));
    // Takes the link's target out of the label's rich text: what stands between the quotes after
    // href. A label without a link leaves nothing to click.
    const QRegularExpressionMatch link = QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(label->text());
    if (!link.hasMatch())
        return;
    QSignalSpy ended(m_lab.window()->comConnector(), &gui::controller::ComConnector::searchFinished);
    // Stands for the click. If this link opens no search, finishSearch() finds no dialog and
    // returns at once.
    emit label->linkActivated(link.captured(1));
    finishSearch(step, ended);
}

void Explorer::closeProgram()
{
    m_lab.closing = false;
    // If the operator declines, the window stays visible and the step ends with the program still
    // running. Otherwise the recordings are checked and the program is started again.
    if (m_lab.window()->close() || !m_lab.window()->isVisible()) {
        // Nothing may be recorded once the operator has chosen to close.
        m_lab.closing = true;
        // The sizes are taken before the wait for the link to go down, so data written during the
        // closing shows as a difference.
        const QMap<QString, qint64> sizes = m_judge.recordingSizes();
        // Once the link is down nothing more comes; what it sent before is delivered now.
        if (!QTest::qWaitFor([this] { return !m_lab.window()->comController()->isConnected(); }, e2e::comesWithinMs))
            m_lab.fail(QStringLiteral("the window was closed, but its link stays"));
        // Delivers what is still queued, so that a late write happens before the sizes are
        // compared.
        QCoreApplication::processEvents();
        if (m_judge.recordingSizes() != sizes)
            m_lab.fail(QStringLiteral("recorded after the window was closed"));
        // The recordings and instruments are looked at while the closed window still exists;
        // programEnded() removes it.
        m_judge.checkRecordings();
        m_judge.observeInstruments();
        m_lab.closing = false;
        programEnded();
        startProgram();
        waitForTheStartsConnection();
    }
    m_lab.closing = false;
}

void Explorer::endSession(const Step& step)
{
    // Armed before the end is asked for, so that boxes coming up on the way are met by this step's
    // answers.
    m_sessionEnd.arm(step);
    // Noted before anything is asked for: askToEnd() has to know whether the step found a box over
    // the window, not whether one opened later.
    const bool blocked = QApplication::activeModalWidget() != nullptr;
    if (m_sessionEnd.endsTheProgram(step, [this, &step, blocked] { askToEnd(step, blocked); }))
        startAgain();
}

// Where the step finds the program, or takes it, the session's end is asked for.
void Explorer::askToEnd(const Step& step, bool blocked)
{
    switch (SessionMoment(step.option)) {
    case SessionMoment::Now:
        m_sessionEnd.requestIn(0);
        break;
    case SessionMoment::Later:
        m_sessionEnd.requestIn(step.delayMs);
        break;
    case SessionMoment::WhileHung:
        // The instrument hangs first, so the request arrives while it does not answer.
        m_lab.hangHeldInstrument(step.durationMs);
        m_sessionEnd.requestIn(step.delayMs);
        break;
    case SessionMoment::DuringDisconnect:
        // Requested before the disconnect is triggered, because trigger() may return only after
        // the disconnect is over. Behind a box the operator cannot disconnect, and just the
        // request remains.
        m_sessionEnd.requestIn(step.delayMs);
        if (!blocked)
            m_lab.trigger("actionDisconnect");
        break;
    case SessionMoment::DuringReplacement:
        if (blocked) {
            m_sessionEnd.requestIn(step.delayMs);
            break;
        }
        {
            // The request goes out once in either case: just before Connect is pressed, or
            // afterwards if finishSearch() returns false and so did not call back.
            QSignalSpy ended(m_lab.window()->comConnector(), &gui::controller::ComConnector::searchFinished);
            m_lab.trigger("actionSearchDevices");
            // The end of the session comes while the former instrument is let go of.
            if (!finishSearch(step, ended, [this, &step] { m_sessionEnd.requestIn(step.delayMs); }))
                m_sessionEnd.requestIn(step.delayMs);
        }
        break;
    }
}

// The operator opens the measuring ranges; the answers leave the step's window open and end the
// session there. Without an instrument, or where its configuration fails, that window does not
// come: the session ends as the step's last window closes.
void Explorer::endSessionInRanges(const Step& step)
{
    // Like endSession(), but the moment is set by the answers: they send the request when the
    // window to be left open appears.
    m_sessionEnd.arm(step);
    if (m_sessionEnd.endsTheProgram(step, [this] {
            QSignalSpy finished(m_lab.window(), &didarad::MainWindow::rangeConfigurationFinished);
            // Read before the action is triggered, since it decides whether there is a
            // configuration to wait for at all.
            const bool connected = m_lab.window()->isConnected();
            m_lab.trigger("actionConfigure");
            if (connected)
                (void)QTest::qWaitFor([&] { return m_sessionEnd.requestSent() || !finished.isEmpty(); }, e2e::comesWithinMs);
            // Covers both a missing instrument and a configuration that ended early; without it
            // the step would wait for an end that nobody asked for.
            if (!m_sessionEnd.requestSent()) {
                qInfo().noquote() << QStringLiteral("  no window of the measuring ranges was left open; the session ends now");
                m_sessionEnd.requestIn(0);
            }
        }))
        startAgain();
}

// The program as it starts again after the end of the session.
void Explorer::startAgain()
{
    // As in closeProgram(), the recordings and instruments are checked before the old window is
    // taken down.
    m_judge.checkRecordings();
    m_judge.observeInstruments();
    programEnded();
    startProgram();
    waitForTheStartsConnection();
}

// With Reconnect, else through the search; false when no instrument can be connected.
bool Explorer::connectAtTheEnd()
{
    // Does nothing if an instrument is connected already, so finish() can call it before each
    // attempt.
    if (!m_lab.window()->isConnected()) {
        m_lab.trigger("actionReconnect");
        (void)QTest::qWaitFor([this] { return m_lab.window()->isConnected(); }, e2e::comesWithinMs);
    }
    if (!m_lab.window()->isConnected()) {
        QSignalSpy ended(m_lab.window()->comConnector(), &gui::controller::ComConnector::searchFinished);
        m_lab.trigger("actionSearchDevices");
        Step connectStep;
        // Zero makes finishSearch() choose Connect and not Abort, whatever the kind of the step.
        connectStep.variant = 0;
        finishSearch(connectStep, ended);
        (void)QTest::qWaitFor([this] { return m_lab.window()->isConnected(); }, e2e::comesWithinMs);
    }
    if (!m_lab.window()->isConnected()) {
        m_lab.fail(QStringLiteral("no instrument can be connected at the end"));
        return false;
    }
    m_judge.observeInstruments();
    return true;
}

// The instruments answer again: nothing stays half done, a test runs, and closing gives every
// instrument its own settings back.
void Explorer::finish()
{
    // From here on the lab knows that the run is being wound up.
    m_lab.finishing = true;
    for (Instrument& instrument : m_lab.instruments) {
        // With the times at zero the tick below finds each freeze and each slow spell over and
        // each dropped instrument due to return.
        instrument.frozenUntil = 0;
        instrument.slowUntil = 0;
        instrument.restartAt = 0;
    }
    m_lab.tick();
    // A link that broke is given up first and then told to the window, in turn.
    const auto settled = [this] {
        // Settled means that no box is open, no configuration is running, and the window and its
        // controller agree on whether there is a link. Agreeing that there is none is enough;
        // connectAtTheEnd() deals with that.
        return !QApplication::activeModalWidget() && m_lab.state() != QLatin1String("configuring")
            && m_lab.window()->isConnected() == m_lab.window()->comController()->isConnected();
    };
    if (!QTest::qWaitFor(settled, e2e::comesWithinMs)) {
        m_lab.fail(QStringLiteral("the instrument answers again, but the window stays in '%1'").arg(m_lab.state()));
        return;
    }
    m_judge.afterStep();
    // A test still running is stopped first, so that the one below is new. The pause keeps this
    // press from counting as the second half of a double click.
    if (m_lab.state() == QLatin1String("testing")) {
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        m_lab.trigger("actionTest");
    }
    Step start;
    start.kind = Kind::TestButton;
    start.variant = 50; // "New recording" when asked
    // Added to the plan and made the current step, so that helpers which look up the step by its
    // index find this one.
    m_lab.steps.append(start);
    m_lab.stepIndex = int(m_lab.steps.size()) - 1;
    // A link that broke while the window was idle shows at the test's first command: the
    // operator connects again and starts once more.
    for (int attempt = 0;; ++attempt) {
        // Part of the loop, because the first attempt may lose the link again.
        if (!connectAtTheEnd())
            return;
        const int losses = m_answers.lossBoxes();
        // A copy, not a reference: it must keep the old name when the judge moves on to a new
        // recording.
        const QString before = m_judge.liveRecording();
        m_lab.trigger("actionTest");
        const auto begun = [&] {
            const QString& live = m_judge.liveRecording();
            // The test has begun once there is a recording of another name, it has contents, and
            // the controller holds the test's model. An old file that merely still exists does not
            // pass.
            return live != before && QFileInfo(live).size() > 0 && m_lab.window()->comController()->containsModel(e2e::testModel);
        };
        if (QTest::qWaitFor(begun, e2e::comesWithinMs))
            break;
        // One more attempt, and only if a box reported a lost link during this one and the window
        // has settled since. Any other reason is a failure at once.
        if (attempt == 0 && m_answers.lossBoxes() != losses && QTest::qWaitFor(settled, e2e::comesWithinMs))
            continue;
        const QStringList& boxes = m_answers.boxes();
        // Names at most the last three boxes: of five it skips two, and with two the start is held
        // at 0.
        m_lab.fail(QStringLiteral("the instrument answers again, but no test runs (window: %1; boxes: %2)")
                       .arg(m_lab.state(), boxes.mid(qMax(0, int(boxes.size()) - 3)).join(QStringLiteral(" | "))));
        return;
    }
    // A file with contents may hold no more than its beginning, so it has to grow beyond this size
    // as well.
    const qint64 first = QFileInfo(m_judge.liveRecording()).size();
    if (!QTest::qWaitFor([&] { return QFileInfo(m_judge.liveRecording()).size() > first; }, e2e::comesWithinMs)) {
        m_lab.fail(QStringLiteral("a test runs, but records nothing"));
        return;
    }
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    // The short test may have ended by itself; pressing the button then would start another one.
    if (m_lab.window()->comController()->containsModel(e2e::testModel))
        m_lab.trigger("actionTest");
    m_judge.afterStep();
    // The closing needs a step of its own as well, so that questions raised by it are answered as
    // for CloseYes.
    Step close;
    close.kind = Kind::CloseYes;
    m_lab.steps.append(close);
    m_lab.stepIndex = int(m_lab.steps.size()) - 1;
    // Closed directly and not through closeProgram(), which would start the program again.
    m_lab.window()->close();
    m_judge.checkRecordings();
    // Each instrument let go of is read back as soon as its link is free.
    const auto readBackAll = [this] {
        // Runs again at each poll, since an instrument can be read only once the program has let
        // go of its port. The wait ends when none is pending.
        m_judge.observeInstruments();
        return std::none_of(std::begin(m_lab.instruments), std::end(m_lab.instruments), [](const Instrument& instrument) {
            return instrument.pending;
        });
    };
    if (!QTest::qWaitFor(readBackAll, e2e::comesWithinMs))
        for (const Instrument& instrument : m_lab.instruments)
            if (instrument.pending)
                m_lab.fail(QStringLiteral("instrument %1 could not be read back after the program closed").arg(instrument.name));
}

} // namespace explorer
