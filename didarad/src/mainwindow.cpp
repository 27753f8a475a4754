#include "didarad/src/mainwindow.h"

#include "didarad/src/lastsession.h"
#include "didarad/src/mainwindowsupport.h"
#include "didarad/src/ownsettings.h"
#include "didarad/src/settingsfileboxes.h"

#include "didarad/common/src/icompositetest.h"
#include "didarad/common/src/standardtypes.h"
#include "didarad/hal/src/tarvoconfiguratorfactory.h"
#include "didarad/standards/src/iec62301_2011.h"
#include "didarad/standards/src/retest.h"
#include "didarad/view/src/deviceconnectionlabelproxy.h"
#include "didarad/view/src/tarvosearchdialog.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/signalwait.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/controller/src/guiapplication.h"
#include "gui/exporter/src/fileexport.h"
#include "gui/file/src/recordfile.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/model/src/comadapter.h"
#include "gui/model/src/configurationmodel.h"
#include "gui/model/src/timestamphandlerfactory.h"
#include "gui/record/src/recording.h"
#include "gui/storage/src/imeasuringvaluesource.h"
#include "gui/uitools/src/dynamicui.h"
#include "gui/uitools/src/formloader.h"
#include "gui/view/widget/src/busyinfo.h"
#include "gui/view/widget/src/formproxy.h"
#include "gui/view/widget/src/listvalueview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace didarad {

using gui::com::ConnectableDevice;
using gui::com::PConnectionParameters;
using gui::common::Logger;
using gui::common::SignalWait;
using gui::controller::ComConnector;
using gui::controller::ComController;
using gui::controller::GuiApplication;

using namespace didarad::mainwindow;

namespace {

const QString saveAndRestoreKey = QStringLiteral("settings/user/saveandrestoreconfig");

constexpr int treeColumnsIntervalMs = 200;

// The object name of the desktop's opener while it runs.
const QString pdfOpenerName = QStringLiteral("pdfOpener");

bool saveAndRestoreConfiguration()
{
    return application().settingValue(saveAndRestoreKey, false).toBool();
}

// As the operator knows an instrument: its model and serial number.
QString instrumentName(const QString& identification)
{
    try {
        const gui::common::ScpiIdn idn(identification.toLatin1());
        return MainWindow::tr("%1 (serial number %2)").arg(idn.model(), idn.serialNumber());
    } catch (const std::exception&) {
        return identification;
    }
}

// The oldest firmware that speaks the commands of a standby test.
float minimumFirmware(int tarvoType)
{
    static const QHash<int, float> firmwareMinimumTable{{gui::common::TarvoS1, 3.153f}, {gui::common::TarvoP7, 4.153f}};
    return firmwareMinimumTable.value(tarvoType, std::numeric_limits<float>::quiet_NaN());
}

template <typename Receiver, typename Slot>
void wireAction(QWidget* window, const char* name, const Receiver* receiver, Slot slot)
{
    QAction* action = window->findChild<QAction*>(QLatin1String(name));
    if (!action) {
        log(gui::common::Warning, QStringLiteral("action '%1' not found in the main form").arg(QLatin1String(name)));
        return;
    }
    QObject::connect(action, &QAction::triggered, receiver, slot);
}

// While the program closes unattended nobody answers a box or a dialog: each one open is logged
// and closed as Escape closes it, which chooses neither Retry nor Yes. The window's own slots show
// no new one (showBox); one that other code shows goes as it shows. Notices and progress dialogs
// wait for nobody and close by themselves.
class UnansweredBoxes : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && waitsForAnswer(dialog))
                dismiss(dialog);
        return false;
    }

    static bool waitsForAnswer(const QDialog* dialog)
    {
        return !dialog->inherits("gui::view::BusyInfo") && !qobject_cast<const QProgressDialog*>(dialog);
    }

    static void dismiss(QDialog* dialog)
    {
        if (const auto* box = qobject_cast<const QMessageBox*>(dialog))
            log(gui::common::Warning, QStringLiteral("nobody is there to answer the box '%1': %2")
                                          .arg(box->windowTitle(), box->text().simplified()));
        else
            log(gui::common::Warning, QStringLiteral("nobody is there to answer the dialog '%1'").arg(dialog->windowTitle()));
        // From its own event loop, which has not started yet when it shows.
        QMetaObject::invokeMethod(
            dialog,
            [dialog] {
                if (!dialog->close())
                    dialog->reject();
            },
            Qt::QueuedConnection);
    }
};

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent),
      m_comController(new ComController),
      m_comConnector(new ComConnector(m_comController))
{
    Logger::instance()->setLogLevel(gui::common::Info);
    setWindowTitle(QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    setWindowIcon(QIcon(application().pathInApplicationDir(QStringLiteral("dist/icons/didarad32.png"))));

    ComConnector* connector = m_comConnector.data();
    connect(connector, &ComConnector::deviceConnected, this, &MainWindow::onDeviceConnected);
    connect(connector, &ComConnector::deviceConnectionError, this, &MainWindow::onDeviceConnectionError);
    connect(connector, &ComConnector::searchFinished, this, &MainWindow::searchFinished);
    connect(this, &MainWindow::connectDevice, connector, qOverload<PConnectionParameters>(&ComConnector::connectDevice),
            Qt::QueuedConnection);
    // Queued: a wait for the instrument that the loss ends must end before the loss is reported.
    connect(m_comController.data(), &ComController::connectionLost, this, &MainWindow::onConnectionLost,
            Qt::QueuedConnection);
    // Whoever asks for another device (the search list, a reconnection), a running test is not
    // torn from its instrument unasked.
    connector->setSwitchGuard([this](const gui::com::IConnectionParameters& next) { return mayReplaceDevice(next); });
    connect(this, &MainWindow::startConfiguration, this, &MainWindow::configureInstrument, Qt::QueuedConnection);
    // Taken by this window as it is found; the box itself comes from the event loop.
    connect(&application(), &gui::controller::GuiApplication::settingsFileProblemFound, this,
            &MainWindow::tellSettingsFileProblem);

    m_testDetails = didarad::model::TestDetails();
    m_testDetails.date = QDate::currentDate();
    m_testDetails.instrumentationDetails.testEquipmentDetails.applicationInfo = application().applicationInfo();
    didarad::model::TestParameters& parameters = m_testDetails.testParameters;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    parameters.powerSupplyDetails.setRegion(didarad::model::Europe, nan, nan);
    parameters.measurementStandard = didarad::common::Iec62301_2011;
    parameters.measurementMethod = didarad::common::SamplingMethod;
    parameters.regulationLimit = didarad::common::EuP2013;
    parameters.productMode = didarad::common::NonCyclicMode;
    parameters.warmUpDurationInMs = didarad::standards::defaultWarmUpDuration(didarad::common::SamplingMethod,
                                                                               didarad::common::NonCyclicMode);
    parameters.maximumMeasurementDurationInMs = 10800000;

    m_configurationTimer.setSingleShot(true);
    m_configurationTimer.setInterval(configurationWaitMs);
    connect(&m_configurationTimer, &QTimer::timeout, this, [this] {
        if (m_continuation == Continuation::None || m_configured)
            return;
        log(gui::common::Error, QStringLiteral("the instrument did not take the settings within %1 ms").arg(configurationWaitMs));
        // Ended before the box: an answer that comes while it is open starts nothing.
        endConfiguration();
        showBox(QMessageBox::Critical, tr("Device configuration error"), tr("Configuration of Tarvo failed:\n%1").arg(noAnswerText()));
    });

    m_retestTimer.setSingleShot(true);
    m_retestTimer.setInterval(100);
    connect(&m_retestTimer, &QTimer::timeout, this, &MainWindow::retest);

    m_treeColumnsTimer.setSingleShot(true);
    m_treeColumnsTimer.setInterval(treeColumnsIntervalMs);
    connect(&m_treeColumnsTimer, &QTimer::timeout, this, [this] {
        if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            for (int column = 0; column < 3; ++column)
                tree->resizeColumnToContents(column);
        }
    });

    // Once a start: a former version running beside this one may write its keys meanwhile, for an
    // instrument of its own.
    ownsettings::adoptFormerEntry();
    lastsession::adoptFormerList();
    QTimer::singleShot(100, this, &MainWindow::tryReconnectDevice);
    QTimer::singleShot(0, this, &MainWindow::tellKeptTestInformation);
}

MainWindow::~MainWindow()
{
    // Work still under way holds the shown records, whose file goes with the members: it goes first.
    delete m_retest.data();
    delete m_export.data();
    // Hiding the form while QWidget's destructor runs moves the table's scroll bar, whose signal
    // must not reach what is no longer a MainWindow.
    if (auto* table = findChild<QTableView*>(QStringLiteral("tableValueView")))
        disconnect(table->verticalScrollBar(), nullptr, this, nullptr);
    // An opener ended by its QProcess's destructor must report to no one.
    for (QProcess* opener : findChildren<QProcess*>(pdfOpenerName, Qt::FindDirectChildrenOnly))
        opener->disconnect(this);
    try {
        m_comController->tearDownCommunication();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("closing the connection failed: %1").arg(textOf(e)));
    }
}

bool MainWindow::setupUi(const QString& formFileName)
{
    QWidget* form = gui::uitools::loadForm(application().pathInApplicationDir(formFileName), QString(), this);
    if (!form)
        return false;
    gui::uitools::resetLayout(this, Qt::Vertical);
    layout()->addWidget(form);

    gui::uitools::createCustomWidget<gui::view::ListValueView>(this, QStringLiteral("listValueView"));

    gui::view::FormProxy proxy(this);
    m_connectionLabel = new didarad::view::DeviceConnectionLabelProxy(
        proxy.widget<QLabel>(QStringLiteral("deviceConnectionLabel")),
        application().pathInApplicationDir(QStringLiteral("dist/images")), this);

    ComConnector* connector = m_comConnector.data();
    connect(connector, &ComConnector::deviceDisconnected, m_connectionLabel,
            &didarad::view::DeviceConnectionLabelProxy::setDisconnectedDevice);
    connect(m_connectionLabel, &didarad::view::DeviceConnectionLabelProxy::showTarvoInfo, this, &MainWindow::showTarvoInfo);
    connect(m_connectionLabel, &didarad::view::DeviceConnectionLabelProxy::searchForTarvo, this, &MainWindow::onSearchDevice);
    connect(m_connectionLabel, &didarad::view::DeviceConnectionLabelProxy::reconnectTarvo, connector,
            [connector] { connector->reconnectLastUsedDevice(); });

    m_connectionLabel->setDevice(ConnectableDevice(connector->loadLastUsedDevice(), connector->lastUsedDeviceIdn()), false);
    updateTestLabels();

    wireAction(this, "actionNew", this, &MainWindow::newFile);
    wireAction(this, "actionLoad", this, qOverload<>(&MainWindow::loadFile));
    wireAction(this, "actionSave", this, &MainWindow::saveFile);
    wireAction(this, "actionSaveAs", this, &MainWindow::saveAsFile);
    wireAction(this, "actionExport", this, &MainWindow::exportData);
    wireAction(this, "actionQuit", this, &QWidget::close);
    wireAction(this, "actionReconnect", connector, [connector] { connector->reconnectLastUsedDevice(); });
    wireAction(this, "actionDisconnect", this, &MainWindow::onDeviceDisconnect);
    wireAction(this, "actionSearchDevices", this, &MainWindow::onSearchDevice);
    wireAction(this, "actionConfigure", this, &MainWindow::showConfigurationDialog);
    wireAction(this, "actionEnterTestInformation", this, qOverload<>(&MainWindow::enterTestInformation));
    wireAction(this, "actionTest", this, &MainWindow::startTest);
    wireAction(this, "actionGenerateProtocol", this, &MainWindow::makeCertificate);
    wireAction(this, "actionShowLog", this, &MainWindow::showLog);
    wireAction(this, "actionPreferences", this, &MainWindow::editPreferences);
    wireAction(this, "actionManual", this, &MainWindow::displayUserManual);
    wireAction(this, "actionAbout", this, &MainWindow::about);

    resize(1000, 750);
    // The tree's details and the newest values need room; the table scrolls anyway.
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("mainSplitter")))
        splitter->setSizes({11, 9});
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("valuesSplitter")))
        splitter->setSizes({1, 1});
    return true;
}

void MainWindow::updateTestLabels()
{
    const didarad::model::TestParameters& parameters = m_testDetails.testParameters;
    gui::view::FormProxy proxy(this);
    proxy.setLabelText(QStringLiteral("deviceUnderTestLabel"), m_testDetails.applianceDetails.model);
    proxy.setLabelText(QStringLiteral("measuringStandardLabel"),
                       didarad::common::measurementStandardToString(parameters.measurementStandard));
    proxy.setLabelText(QStringLiteral("measuringMethodLabel"),
                       didarad::common::measurementMethodDisplayText(parameters.measurementMethod));
    proxy.setLabelText(QStringLiteral("powerLimitLabel"), didarad::common::regulationLimitDisplayText(parameters.regulationLimit));
    proxy.setLabelText(QStringLiteral("productModeLabel"), didarad::common::productModeDisplayText(parameters.productMode));
}

void MainWindow::setTestDetails(const didarad::model::TestDetails& details)
{
    m_testDetails = details;
    updateTestLabels();
    showTestInformationChanged();
    try {
        prepareConfiguration(false);
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("no instrument settings for the test details: %1").arg(textOf(e)));
        showBox(QMessageBox::Critical, tr("Device configuration error"),
                tr("The instrument cannot be set up for these test details; the shunt on the page \"Test "
                   "equipment\" may be one it cannot use.\nThe test information is kept; please correct it "
                   "before the next test.")
                    + QLatin1Char('\n') + logHint());
    }
}

void MainWindow::closeUnattended()
{
    if (m_closingUnattended)
        return;
    m_closingUnattended = true;
    qApp->installEventFilter(new UnansweredBoxes(this));
    // The window's dialogs and every box, also the form loader's, which belongs to no window.
    QList<QDialog*> open = findChildren<QDialog*>();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && !open.contains(box))
            open.append(box);
    for (QDialog* dialog : std::as_const(open))
        if (dialog->isVisible() && UnansweredBoxes::waitsForAnswer(dialog))
            UnansweredBoxes::dismiss(dialog);
    // The instrument being let go of is not let go of twice; the window closes once it is.
    if (m_disconnecting) {
        log(gui::common::Info, QStringLiteral("closing once the instrument has been let go of"));
        m_closeWhenDisconnected = true;
        return;
    }
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closingUnattended) {
        const bool leave = testUnderWay() ? askToStopTest(tr("A test is running. Do you want to stop it and close the program?"))
                                          : mayLeaveRecording(ChangedInformation::Dropped);
        // A termination request while the operator was asked closes all the same.
        if (!leave && !m_closingUnattended) {
            event->ignore();
            return;
        }
    }
    if (m_closingUnattended) {
        const QString stoppedRecording = testRunning() && m_recording ? m_recording->fileName() : QString();
        // Before the instrument is waited for: a second request ends the program at once.
        endTestOrConfiguration();
        if (!stoppedRecording.isEmpty())
            lastsession::note(lastsession::Kind::TestStopped, stoppedRecording, stoppedRecording);
        keepChangedTestInformation();
    }
    m_retestTimer.stop();
    giveUpLongWork(QStringLiteral("the window closes"));
    onDeviceDisconnect();
    event->accept();
    m_closed = true;
    emit closed();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_closed = false;
    // From the event loop: the box stands over the window the operator sees.
    if (!std::exchange(m_shownBefore, true))
        QMetaObject::invokeMethod(this, &MainWindow::tellSettingsFileProblem, Qt::QueuedConnection);
}

void MainWindow::tellSettingsFileProblem()
{
    using gui::controller::SettingsFileProblem;
    // Over the window the operator sees: what is found before it shows waits for it. A window
    // that showed takes what is found while it lives, so that none waits for the next one.
    if (!m_shownBefore)
        return;
    while (const std::optional<SettingsFileProblem> problem = application().takeSettingsFileProblem()) {
        const bool damaged = problem->kind == SettingsFileProblem::Damaged;
        log(gui::common::Info, QStringLiteral("telling the operator that the settings file '%1' %2")
                                   .arg(problem->fileName, damaged           ? QStringLiteral("is damaged")
                                                           : problem->writing ? QStringLiteral("cannot be written")
                                                                              : QStringLiteral("cannot be read")));
        // From the event loop, after the write that failed has returned.
        QMetaObject::invokeMethod(
            this,
            [this, told = settingsfile::boxFor(*problem)] {
                // Nothing waits for the answer: the work under way (the reconnection at the start, a
                // connection, the end of a test) goes on, and the window takes input meanwhile.
                auto* box = new QMessageBox(QMessageBox::Warning, told.title, told.text, QMessageBox::Ok, this);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::NonModal);
                if (!showDialog(*box))
                    delete box;
            },
            Qt::QueuedConnection);
    }
}

void MainWindow::showTarvoInfo()
{
}

void MainWindow::showLastRecordsAwaited(bool waiting)
{
    const QString text = tr("Waiting for the last values the instrument measured before the stop...");
    // Once the wait ends, whatever was said since stays.
    const auto* bar = findChild<QStatusBar*>(QStringLiteral("statusBar"));
    if (waiting || (bar && bar->currentMessage() == text))
        showStatus(waiting ? text : QString());
}

void MainWindow::showPdf(QString pdfFilename)
{
    // The desktop's opener runs as a process of ours: the desktop services report success as soon
    // as it starts, and it may then fail alone ("no method available").
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        noPdfViewer(pdfFilename, QStringLiteral("there is no program 'xdg-open'"));
        return;
    }
    auto* process = new QProcess(this);
    process->setObjectName(pdfOpenerName);
    // The viewer it starts may outlive the program: no pipe of ours may end under it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::finished, this, [this, process, pdfFilename](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit)
            noPdfViewer(pdfFilename, QStringLiteral("'%1' crashed").arg(process->program()));
        else if (exitCode != 0)
            noPdfViewer(pdfFilename, QStringLiteral("'%1' ended with exit code %2").arg(process->program()).arg(exitCode));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, pdfFilename](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        noPdfViewer(pdfFilename, QStringLiteral("'%1' cannot be started: %2").arg(process->program(), process->errorString()));
    });
    log(gui::common::Info, QStringLiteral("opening '%1' with '%2'").arg(pdfFilename, opener));
    process->start(opener, {QFileInfo(pdfFilename).absoluteFilePath()});
}

void MainWindow::noPdfViewer(const QString& pdfFilename, const QString& reason)
{
    log(gui::common::Warning, QStringLiteral("no program opened '%1': %2").arg(pdfFilename, reason));
    // From the event loop: this may run inside the signal of a certificate or of the opener.
    QMetaObject::invokeMethod(
        this,
        [this, pdfFilename] {
            showBox(QMessageBox::Warning, tr("No PDF viewer"),
                    tr("No program could open '%1'.\nPlease open the file with a PDF viewer.").arg(pdfFilename),
                    QMessageBox::Ok);
        },
        Qt::QueuedConnection);
}

void MainWindow::changeAutoScroll(int value)
{
    auto* table = findChild<QTableView*>(QStringLiteral("tableValueView"));
    if (!table)
        THROW_ERROR("tablevalueview does not exist");
    const auto* scrollBar = qobject_cast<const QScrollBar*>(sender());
    QAbstractItemModel* model = table->model();
    if (!model)
        return;
    if (scrollBar && value == scrollBar->maximum())
        connect(model, &QAbstractItemModel::rowsInserted, table, &QAbstractItemView::scrollToBottom, Qt::UniqueConnection);
    else
        disconnect(model, &QAbstractItemModel::rowsInserted, table, &QAbstractItemView::scrollToBottom);
}

void MainWindow::resizeTestTreeColumns()
{
    if (!m_treeColumnsTimer.isActive())
        m_treeColumnsTimer.start();
}

// ---------------------------------------------------------------------------------------------
// The instrument

void MainWindow::onSearchDevice()
{
    const QString formFileName = QStringLiteral("dialogs/tarvosearchform.ui");
    // A file it cannot read the loader names in a box.
    QWidget* form = gui::uitools::loadForm(application().pathInApplicationDir(formFileName), QString(), this);
    if (!form)
        return;
    didarad::view::TarvoSearchDialog* dialog = nullptr;
    try {
        dialog = new didarad::view::TarvoSearchDialog(form, this);
    } catch (const std::exception& e) {
        showFormError(formFileName, textOf(e));
        return;
    }
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    if (!showDialog(*dialog)) {
        delete dialog;
        return;
    }
    dialog->beginSearch(m_comConnector.data());
}

void MainWindow::searchFinished()
{
    const QAbstractItemModel* devices = m_comConnector->deviceModel();
    if (devices->rowCount() < 1) {
        log(gui::common::Info, QStringLiteral("device search: no instrument found"));
        showBox(QMessageBox::Information, tr("No instrument found"),
                tr("The search found no instrument.\nPlease check that it is switched on and connected, "
                   "then search again."),
                QMessageBox::Ok);
        return;
    }
    if (m_comController->isConnected())
        return;
    const ConnectableDevice device = devices->index(0, 0).data(Qt::UserRole).value<ConnectableDevice>();
    emit connectDevice(device.connectionParameters());
}

void MainWindow::onDeviceConnected(ConnectableDevice device)
{
    const PConnectionParameters& parameters = device.connectionParameters();
    if (connected) {
        // The connector reports a device again when it is asked to connect the open one.
        if (parameters && m_device.connectionParameters() && parameters->equals(*m_device.connectionParameters())) {
            if (m_connectionLabel)
                m_connectionLabel->setDevice(device, true);
            return;
        }
        // Another device took the link: the former one's configuration can no longer be restored.
        connected = false;
    }
    // An attempt that ends while the program closes unattended: nobody is there to use the
    // instrument, and settings another one is owed stay owed.
    if (m_closingUnattended) {
        log(gui::common::Info, QStringLiteral("not taking the instrument on '%1': the program is closing")
                                   .arg(parameters ? parameters->describe() : QString()));
        onDeviceDisconnect();
        return;
    }

    const int type = m_comController->deviceType();
    if (type != gui::common::TarvoS1 && type != gui::common::TarvoP7) {
        rejectDevice(tr("Unsupported instrument"),
                     tr("You are trying to connect to a %1, but this software requires either a TarvoS1 or a TarvoP7.")
                         .arg(gui::common::tarvoTypeToString(gui::common::TarvoType(device.idn().tarvoType()))));
        return;
    }
    bool isNumber = false;
    const float firmware = m_comController->deviceIdn().firmwareVersion().toFloat(&isNumber);
    if (!isNumber) {
        rejectDevice(tr("Error reading firmware version"), tr("Please try to connect again."));
        return;
    }
    const float minimum = minimumFirmware(type);
    if (minimum > firmware) {
        rejectDevice(tr("Please update your instrument firmware"),
                     tr("This software requires a firmware version of at least %1 while your Tarvo has firmware version %2.")
                             .arg(double(minimum), 0, 'f', 3)
                             .arg(double(firmware), 0, 'f', 3)
                         + QLatin1Char('\n')
                         + tr("Please download the latest firmware from the manufacturer's web site and update your "
                              "instrument."));
        return;
    }

    try {
        if (!setUpInstrument(device))
            return;
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("setting up the instrument failed: %1").arg(textOf(e)));
        rejectDevice(tr("Device set-up error"), tr("The instrument could not be set up for a test:\n%1").arg(operatorText(e)));
        return;
    }
    connected = true;
    log(gui::common::Info, QStringLiteral("Connected device:\n%1\n%2")
                               .arg(device.idn().toString(), parameters ? parameters->describe() : QString()));
    if (m_connectionLabel)
        m_connectionLabel->setDevice(device, true);
}

bool MainWindow::setUpInstrument(const ConnectableDevice& device)
{
    const int type = m_comController->deviceType();
    m_device = device;
    m_testDetails.instrumentationDetails.testEquipmentDetails.powermeterIdn = m_comController->deviceIdn();
    m_measurandValidator.reset(gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoType(type)));
    m_timestampHandler = QSharedPointer<gui::model::ITimestampHandler>(gui::model::TimestampHandlerFactory::create(type));

    if (m_comController->containsModel(configModelName))
        m_comController->removeModel(configModelName);
    // The former instrument's model goes later; nothing it still says reaches the window.
    if (m_configurationModel)
        disconnect(m_configurationModel.data(), nullptr, this, nullptr);
    m_configurationModel = QSharedPointer<gui::model::ConfigurationModel>(new gui::model::ConfigurationModel(m_timestampHandler),
                                                                          &QObject::deleteLater);
    prepareConfiguration(true);

    gui::model::ConfigurationModel* model = m_configurationModel.data();
    connect(model, &gui::model::ConfigurationModel::configFailed, this, &MainWindow::configurationFailed, Qt::QueuedConnection);
    connect(model, &gui::model::ConfigurationModel::configComplete, this, &MainWindow::configurationFinished,
            Qt::QueuedConnection);
    connect(model, &gui::model::IModel::dataArrived, this, [this](int64_t timestamp) { m_configuredAt = timestamp; });
    m_comController->addModel(configModelName, m_configurationModel);
    if (const QSharedPointer<gui::model::ComAdapter> adapter = m_comController->comAdapter()) {
        connect(adapter.data(), &gui::model::ComAdapter::lastRecordsAwaited, this, &MainWindow::showLastRecordsAwaited,
                Qt::UniqueConnection);
        // A connection that goes during a wait ends it.
        connect(adapter.data(), &QObject::destroyed, this, [this] { showLastRecordsAwaited(false); });
    }

    if (!saveAndRestoreConfiguration())
        return true;
    const bool saved = takeOwnSettings(model);
    if (instrumentLetGo())
        return false;
    try {
        // A save that got no answer is given up: an answer that comes late must not be taken
        // for the next operation's.
        if (!saved)
            model->abandonOperation();
        // The configuration stream is not kept open while no test runs.
        model->suspendComAdapter();
    } catch (const std::exception& e) {
        if (givenUp(e))
            return false;
        log(gui::common::Error, QStringLiteral("releasing the configuration stream failed: %1").arg(textOf(e)));
        if (saved && m_comController->isConnected())
            showBox(QMessageBox::Critical, tr("Device communication error"),
                    tr("The instrument could not be prepared for a test.\n%1").arg(operatorText(e)));
    }
    return m_comController->isConnected();
}

bool MainWindow::takeOwnSettings(gui::model::ConfigurationModel* model)
{
    const QString identification = m_comController->deviceIdn().idn().trimmed();
    // The instrument this window took before goes without its settings, unless it got them back
    // meanwhile (from another copy of the program, say). They stay its own for when it comes back.
    const QString former = std::exchange(m_owedInstrument, QString());
    if (!former.isEmpty() && former != identification && ownsettings::entryOf(former).exists) {
        log(gui::common::Warning, QStringLiteral("the settings saved from '%1' were not restored: '%2' is connected now")
                                      .arg(former, identification));
        showBox(QMessageBox::Warning, tr("Settings not restored"),
                tr("The settings of %1 were not restored: another instrument is connected now.\n%1 may "
                   "still hold the settings of a test; please check them before it is used again. It gets "
                   "them back when it is connected to this program again.")
                    .arg(instrumentName(former)));
        if (instrumentLetGo())
            return false;
    }
    if (const ownsettings::Entry owed = ownsettings::entryOf(identification); owed.exists) {
        // It comes back holding what it held when it went, perhaps a test's settings: its own are
        // those saved before, given back now and again when it goes.
        if (owed.record && model->takeSavedRecord(*owed.record, instrumentSettingRanges())) {
            m_owedInstrument = identification;
            log(gui::common::Info, QStringLiteral("giving the instrument back the settings saved at an earlier connection"));
            restoreInstrumentConfiguration();
            return true;
        }
        log(gui::common::Error, QStringLiteral("the settings saved at an earlier connection cannot be read: %1")
                                    .arg(owed.record ? QStringLiteral("'%1' does not fit the instrument's settings")
                                                           .arg(QString::fromLatin1(owed.record->toHex()))
                                                     : owed.damage));
        ownsettings::forget(identification);
        showBox(QMessageBox::Critical, tr("Restoring configuration failed"),
                tr("The former settings of %1 could not be read from this program's settings file, so "
                   "they were not restored.\nPlease check the settings of %1 before it is used for a test.")
                    .arg(instrumentName(identification)));
        if (instrumentLetGo())
            return false;
    }
    if (!saveInstrumentConfiguration())
        return false;
    ownsettings::keep(identification, model->savedRecord());
    m_owedInstrument = identification;
    return true;
}

bool MainWindow::instrumentLetGo() const
{
    return m_closingUnattended || !m_comController->isConnected();
}

bool MainWindow::saveInstrumentConfiguration()
{
    gui::model::ConfigurationModel* model = m_configurationModel.data();
    QPointer<QWidget> notice = new gui::view::BusyInfo(this, tr("Saving configuration..."), model, SIGNAL(saveComplete()));
    SignalWait wait(configurationWaitMs);
    wait.succeedOn(model, &gui::model::ConfigurationModel::saveComplete);
    wait.abortOn(m_comController.data(), &ComController::connectionLost, tr("the connection to the instrument was lost"));
    model->saveConfiguration();
    if (wait.wait() && !model->lastConfigFailed())
        return true;
    delete notice.data();
    if (wait.outcome() == SignalWait::Ended) {
        log(gui::common::Info, QStringLiteral("saving the instrument configuration given up: the program ends"));
        return false;
    }
    const QString reason = wait.outcome() == SignalWait::Signalled ? tr("the instrument did not answer every query")
                                                                   : wait.reason();
    log(gui::common::Error, QStringLiteral("saving the instrument configuration failed: %1").arg(reason));
    // A lost connection is reported on its own.
    if (wait.outcome() != SignalWait::Aborted)
        showBox(QMessageBox::Critical, tr("Saving configuration failed"),
                tr("The instrument's configuration could not be saved: %1.\nIt will not be restored when "
                   "the instrument is disconnected; please note its settings if you need them again.")
                    .arg(reason));
    return false;
}

bool MainWindow::restoreInstrumentConfiguration()
{
    try {
        // Given back without waiting: the restore waits for the stream within its own limit.
        if (m_comController->containsModel(testModelName))
            m_comController->model(testModelName)->releaseStream();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("releasing the test stream failed: %1").arg(textOf(e)));
    }

    gui::model::ConfigurationModel* model = m_configurationModel.data();
    QPointer<QWidget> notice = new gui::view::BusyInfo(this, tr("Restoring configuration..."), model, SIGNAL(restoreComplete()));
    QElapsedTimer elapsed;
    elapsed.start();
    QString failure;
    bool noAnswer = false;
    bool stillSending = false;
    bool lost = false;
    bool ended = false;
    try {
        model->resumeComAdapter();
        // A stream that a test or a configuration phase gave back to a hanging instrument is
        // awaited within the restore's limit, not the shorter one of a single request.
        const QPointer<gui::model::ComAdapter> adapter = model->comAdapter();
        const int requestLimit = adapter ? adapter->releaseTimeout() : 0;
        if (adapter)
            adapter->setReleaseTimeout(configurationWaitMs);
        const auto resetLimit = qScopeGuard([adapter, requestLimit] {
            if (adapter)
                adapter->setReleaseTimeout(requestLimit);
        });
        model->restoreConfiguration();
        SignalWait wait(int(std::max<qint64>(1, configurationWaitMs - elapsed.elapsed())));
        wait.succeedOn(model, &gui::model::ConfigurationModel::restoreComplete);
        wait.abortOn(m_comController.data(), &ComController::connectionLost, tr("the connection to the instrument was lost"));
        if (!wait.wait()) {
            failure = wait.reason();
            noAnswer = wait.outcome() == SignalWait::TimedOut;
            lost = wait.outcome() == SignalWait::Aborted;
            ended = wait.outcome() == SignalWait::Ended;
        } else if (model->lastConfigFailed()) {
            failure = tr("the instrument did not take every setting");
            stillSending = model->lateRecordTaken();
        }
    } catch (const gui::model::InstrumentUnavailable& e) {
        failure = textOf(e);
        lost = !m_comController->isConnected();
        stillSending = !lost && dynamic_cast<const gui::model::InstrumentStillSending*>(&e);
        noAnswer = !lost && !stillSending;
    } catch (const std::exception& e) {
        failure = textOf(e);
        ended = givenUp(e);
    }
    if (failure.isEmpty())
        return true;
    delete notice.data();
    if (ended)
        log(gui::common::Info, QStringLiteral("restoring the instrument configuration given up: the program ends"));
    else
        log(gui::common::Error, QStringLiteral("restoring the instrument configuration failed: %1").arg(failure));
    try {
        model->abandonOperation();
    } catch (const std::exception& e) {
        log(gui::common::Error, QStringLiteral("giving up the restore failed: %1").arg(textOf(e)));
    }
    // A lost connection is reported on its own; nobody reads a box while the program ends unattended.
    if (lost || ended || m_closingUnattended)
        return false;
    if (noAnswer)
        showBox(QMessageBox::Critical, tr("Restoring configuration failed"),
                tr("The instrument did not answer within %1 s. Its former settings were not restored.")
                        .arg(configurationWaitMs / 1000)
                    + QLatin1Char('\n') + setByHandText());
    else if (stillSending)
        showBox(QMessageBox::Critical, tr("Restoring configuration failed"),
                stillSendingText() + QLatin1Char(' ') + tr("Its former settings were not restored.") + QLatin1Char('\n')
                    + setByHandText());
    else
        showBox(QMessageBox::Critical, tr("Restoring configuration failed"),
                tr("The instrument's former configuration could not be restored.") + QLatin1Char('\n')
                    + setByHandText() + QLatin1Char('\n') + logHint());
    return false;
}

void MainWindow::rejectDevice(const QString& title, const QString& text)
{
    showBox(QMessageBox::Critical, title, text, QMessageBox::Ok);
    onDeviceDisconnect();
}

void MainWindow::onDeviceConnectionError(PConnectionParameters connParams)
{
    const QString description = connParams ? connParams->describe() : QString();
    log(gui::common::Info, QStringLiteral("Connection to device on '%1' failed.").arg(description));
    const QMessageBox::StandardButton answer =
        showBox(QMessageBox::Critical, tr("Device connection error"),
                tr("Connection to device on '%1' failed.").arg(description) + QLatin1Char('\n')
                    + tr("Please check that the instrument is switched on and connected, then press Retry."),
                QMessageBox::Retry | QMessageBox::Abort, QMessageBox::Retry);
    if (answer == QMessageBox::Retry)
        emit connectDevice(connParams);
}

void MainWindow::onConnectionLost(QString reason)
{
    connected = false;
    stopTest();
    // A configuration that was under way can never complete.
    if (m_continuation != Continuation::None)
        endConfiguration();
    if (m_connectionLabel)
        m_connectionLabel->setOnline(false);
    log(gui::common::Error, QStringLiteral("Connection to the instrument lost: %1").arg(reason));
    QMessageBox box(QMessageBox::Critical, tr("Connection to the instrument lost"),
                    tr("The connection to the instrument was lost.\nPlease check that it is switched on and its cable "
                       "is plugged in, then press Retry to connect it again."),
                    QMessageBox::NoButton, this);
    QPushButton* retry = box.addButton(QMessageBox::Retry);
    box.addButton(QMessageBox::Close);
    box.setDefaultButton(retry);
    showBox(box);
    if (box.clickedButton() == static_cast<QAbstractButton*>(retry))
        emit connectDevice(m_device.connectionParameters());
}

bool MainWindow::mayReplaceDevice(const gui::com::IConnectionParameters& next)
{
    if (testUnderWay()
        && !askToStopTest(tr("A test is running. Do you want to stop it and connect to '%1'?").arg(next.describe())))
        return false;
    // The instrument that goes is let go of as by Disconnect: its test or configuration ends,
    // it gets its own settings back, then the link closes.
    onDeviceDisconnect();
    // The program ends meanwhile: nothing new is connected.
    return !m_closingUnattended;
}

void MainWindow::onDeviceDisconnect()
{
    // Reached again from the event loop of a restore under way: the instrument is let go of once.
    if (m_disconnecting) {
        log(gui::common::Info, QStringLiteral("the instrument is being let go of already"));
        return;
    }
    m_disconnecting = true;
    const auto done = qScopeGuard([this] {
        m_disconnecting = false;
        if (std::exchange(m_closeWhenDisconnected, false))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (isVisible())
                        close();
                },
                Qt::QueuedConnection);
    });
    // The recording is closed and kept, a configuration under way given up and the ranges no
    // longer polled before the instrument goes; the restore below then has the instrument to itself.
    endTestOrConfiguration();
    endRangesPolling();
    if (saveAndRestoreConfiguration() && connected && m_configurationModel && restoreInstrumentConfiguration()
        && m_owedInstrument == m_comController->deviceIdn().idn().trimmed()) {
        ownsettings::forget(m_owedInstrument);
        m_owedInstrument.clear();
    }
    connected = false;
    m_comConnector->disconnectDevice();
}

void MainWindow::tryReconnectDevice()
{
    // The session ended before the start's reconnection (while a box of the start was open):
    // nobody is there to use an instrument, and an attempt would outlive the window.
    if (m_closingUnattended) {
        log(gui::common::Info, QStringLiteral("not reconnecting the last used device: the program is closing"));
        return;
    }
    m_comConnector->reconnectLastUsedDevice(true);
}

QString MainWindow::noAnswerText() const
{
    return tr("The instrument does not answer. Please check that it is switched on and connected; it can be used "
              "again as soon as it answers.");
}

QString MainWindow::stillSendingText() const
{
    return tr("The instrument still sends the values of the measurement stopped before, longer than the program waits "
              "for them: its output lags too far behind its answers.");
}

QString MainWindow::operatorText(const std::exception& error) const
{
    if (dynamic_cast<const gui::model::InstrumentStillSending*>(&error))
        return stillSendingText() + QLatin1Char(' ') + tr("Please wait until it has sent them, then try again.");
    if (dynamic_cast<const gui::model::InstrumentUnavailable*>(&error))
        return noAnswerText();
    // What went wrong inside is for the log and a support request, not for the box.
    return tr("Please try again; if it fails again, the log (Extras > Show log) holds the details for a support "
              "request.");
}

QString MainWindow::logHint() const
{
    return tr("The log (Extras > Show log) holds the details.");
}

QString MainWindow::setByHandText() const
{
    return tr("Please check its settings on the instrument and set them by hand where needed.");
}

QList<gui::common::ConfigRange> MainWindow::instrumentSettingRanges() const
{
    const std::unique_ptr<didarad::hal::ITarvoConfigurator> configurator(didarad::hal::TarvoConfiguratorFactory::create(
        m_comController->deviceType(), m_testDetails.instrumentationDetails.testEquipmentDetails.shunt));
    return configurator->ranges();
}

void MainWindow::prepareConfiguration(bool setMeasurands)
{
    if (!m_configurationModel)
        return;
    const didarad::model::TestEquipmentDetails& equipment = m_testDetails.instrumentationDetails.testEquipmentDetails;
    const int type = m_comController->isConnected() ? m_comController->deviceType() : equipment.powermeterIdn.tarvoType();
    const std::unique_ptr<didarad::hal::ITarvoConfigurator> configurator(
        didarad::hal::TarvoConfiguratorFactory::create(type, equipment.shunt));
    m_configurationModel->setConfigValues(configurator->configValues());
    if (setMeasurands)
        m_configurationModel->setMeasurands(configurator->measurands());
}

} // namespace didarad
