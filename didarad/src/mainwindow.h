#pragma once

#include "didarad/model/src/testdetails.h"
#include "gui/common/src/configvariant.h"
#include "gui/searchcom/src/connectabledevice.h"
#include "gui/uitools/src/dialogdoor.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

class QCloseEvent;
class QShowEvent;
class QDialog;

namespace gui::controller {
class ComController;
class ComConnector;
}
namespace gui::exporter {
class FileExport;
}
namespace gui::file {
class RecordFile;
}
namespace gui::measurand {
class IMeasurandValidator;
}
namespace gui::model {
class ConfigurationModel;
class ITimestampHandler;
}
namespace gui::record {
class Recording;
}
namespace gui::storage {
class IMeasuringValueSource;
}
namespace didarad::standards {
class ICompositeMeasurementTest;
class Retest;
}
namespace gui::view {
class WorkProgress;
}
namespace didarad::view {
class DeviceConnectionLabelProxy;
}

namespace didarad {

// The program's one window: it owns the instrument connection, the operator's test details and,
// once an instrument is connected or a test has run, the configuration model, the test tree, the
// recording and the value source. Its user interface is the form loaded by setupUi(). It is the
// door of every box and dialog that serves it: once it closes unattended or has closed, none shows.
class MainWindow : public QWidget, public gui::uitools::IDialogDoor
{
    Q_OBJECT

public:
    // How long the window waits for the instrument to save or restore its configuration.
    static constexpr int configurationWaitMs = 10000;

    explicit MainWindow(QWidget* parent = nullptr);
    // Closes the connection without restoring the instrument's configuration; closing the window
    // restores it.
    ~MainWindow() override;

    // Loads the form and wires it; false (after the loader's warning) when it cannot be loaded.
    bool setupUi(const QString& formFileName);
    void updateTestLabels();

    const didarad::model::TestDetails& testDetails() const { return m_testDetails; }
    // As the test information dialog does when accepted: the labels and the instrument
    // settings of the next test follow the details. Settings the instrument cannot take are
    // reported in a box; the details are kept all the same.
    void setTestDetails(const didarad::model::TestDetails& details);
    // An instrument is connected and set up for tests.
    bool isConnected() const { return connected; }
    // Closes the window as the operator does, but without asking first: for a termination
    // request, which nobody may be there to answer. A test's recording is kept, and so is test
    // information it lacks, in a file beside it (keptTestInformationFile) or, where its folder
    // cannot be written, in the first of keptTestInformationFolders() that can be; the next window
    // to start names the file, a test stopped, or test information that could not be kept, once,
    // and opens a file named if the operator asks. The boxes and dialogs open are closed unanswered
    // and none opens after, each logged; the measuring ranges are no longer polled. An instrument
    // being let go of is waited for, within its own limit.
    void closeUnattended();
    // Where an unattended close keeps test information that the recording lacks: beside it,
    // "<name>.unsaved.tvr", or "<name>.unsaved-2.tvr" and so on when that exists; a kept copy's
    // copy is named after the same name.
    static QString keptTestInformationFile(const QString& recording);
    // Where such test information goes, in this order, when the recording's folder cannot be
    // written: the program's data folder, the folder of its settings file, the temporary folder.
    static QStringList keptTestInformationFolders();
    gui::controller::ComController* comController() const { return m_comController.data(); }
    gui::controller::ComConnector* comConnector() const { return m_comConnector.data(); }
    // A recording is being tested again, from the event loop.
    bool retestUnderWay() const;

    std::optional<int> execDialog(QDialog& dialog) override;
    bool showDialog(QDialog& dialog) override;
    QWidget* doorWindow() override { return this; }

signals:
    void connectDevice(gui::com::PConnectionParameters connParams);
    void startConfiguration();
    void continueAfterConfiguration();
    void rangeConfigurationFinished();
    // The window has closed: the operator's Quit or an unattended close has been carried out.
    void closed();

protected slots:
    void newFile();
    void loadFile(QString filename);
    void loadFile() { loadFile(QString()); }
    void saveFile();
    void saveAsFile();
    void exportData();
    void onSearchDevice();
    void searchFinished();
    void onDeviceConnected(gui::com::ConnectableDevice device);
    void onDeviceConnectionError(gui::com::PConnectionParameters connParams);
    void onDeviceDisconnect();
    void showTarvoInfo();
    void showConfigurationDialog();
    void enterTestInformation(QString tabName);
    void enterTestInformation() { enterTestInformation(QString()); }
    void startTest();
    void stopTest();
    void makeCertificate();
    void showLog();
    void editPreferences();
    void displayUserManual();
    void about();
    void configureTarvo();
    void configurationFinished();
    void configurationFailed(QString errorMessage);
    void startConfigurationDialog();
    void performTest();
    void tryReconnectDevice();
    void showPdf(QString pdfFilename);
    void changeAutoScroll(int value);
    void testFailed();
    void retest();
    void resizeTestTreeColumns();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    // The configuration phase's request to the instrument (startConfiguration, queued): what keeps
    // the instrument from taking it ends the phase with a box.
    void configureInstrument();
    // The link broke and the controller has closed it.
    void onConnectionLost(QString reason);
    void certificateFailed(QString pdfFilename, QString error);
    // Why the program's settings file could not be read, once the window shows, and why it could
    // not be written, when a write first fails; each once a run.
    void tellSettingsFileProblem();
    // "Stop test" as the operator chose it.
    void stopTestByOperator();
    // The status bar says while a request waits for what the instrument measured before a stop.
    void showLastRecordsAwaited(bool waiting);

private:
    // What follows the configuration phase that runs.
    enum class Continuation { None, Test, RangesDialog };

    // Steps of onDeviceConnected after the instrument was accepted; false when the connection
    // went on the way.
    bool setUpInstrument(const gui::com::ConnectableDevice& device);
    // The settings the instrument is to get back when it goes: those the window still owes it
    // (saved at an earlier connection, not restored since), given back at once and kept, or else
    // those it holds now. False when there are none.
    bool takeOwnSettings(gui::model::ConfigurationModel* model);
    // While a box was open, the end of the session or a broken link let go of the instrument:
    // nothing is left to set up.
    bool instrumentLetGo() const;
    // Asks the instrument for its configuration and waits for it; the connection stays whatever
    // happens.
    bool saveInstrumentConfiguration();
    // True when the instrument holds the saved settings again; else the operator has been told
    // (a lost connection is told on its own).
    bool restoreInstrumentConfiguration();
    void rejectDevice(const QString& title, const QString& text);
    // Whether another device may replace the connected one: while a test or its configuration
    // runs, only when the operator agrees to stop it (it is then stopped).
    bool mayReplaceDevice(const gui::com::IConnectionParameters& next);
    void prepareConfiguration(bool setMeasurands);
    // What the connected instrument's settings that the configuration model sets can hold.
    QList<gui::common::ConfigRange> instrumentSettingRanges() const;

    // Whether anybody is there to answer what would be shown now; when not (the window closes
    // unattended or has closed), the log says what it was.
    bool answerable(const QString& what);
    // A box over the window through its door; NoButton when it was not shown.
    QMessageBox::StandardButton showBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // The same for a box the caller made: false when it was not shown.
    bool showBox(QMessageBox& box);
    using FileDialog = gui::uitools::FileDialog;
    QString chooseFile(FileDialog kind, const QString& caption, const QString& proposed, const QString& filter);
    // A dialog form of the application folder with the window as parent and its icon; null after
    // a box that names the file, and once nobody is there to answer.
    std::unique_ptr<QDialog> loadDialogForm(const QString& formFileName);
    void showFormError(const QString& formFileName, const QString& reason);
    // The certificate was made, but these fields show "?" for characters its fonts lack.
    void charactersNotPrinted(const QString& pdfFilename, const QStringList& fields);
    // Logs why the PDF was not opened and tells the operator where it is, from the event loop.
    void noPdfViewer(const QString& pdfFilename, const QString& reason);
    // What a file dialog for another kind of file proposes: the shown recording's name with the
    // extension, or the data folder.
    QString proposedFileName(const QString& extension) const;

    // The test workflow.
    void beginConfiguration(Continuation continuation);
    // Resumes or releases the configuration model's stream; a failure is shown and ends the phase.
    bool switchConfigurationStream(bool resume);
    // Logs and shows why the phase cannot go on, then ends it.
    void failConfiguration(const QString& what, const std::exception& error);
    // Undoes what the phase's start did: the controls of a test, the notice of the ranges dialog.
    void endConfiguration();
    // Whether the continuation that arrives belongs to a phase that has completed and still runs.
    bool takeContinuation(Continuation continuation);
    void setTestRunning(bool running);
    bool testRunning() const;
    // A test records, or the instrument is being configured for one.
    bool testUnderWay() const;
    // Asks whether the test under way may be stopped for what the question says.
    bool askToStopTest(const QString& question);
    // Ends a configuration phase or a test, whichever runs, as before the instrument goes.
    void endTestOrConfiguration();
    // The measuring ranges dialog polls no more and its stream goes back, before the instrument is
    // let go of; the dialog itself may still be open.
    void endRangesPolling();
    // The verdict of a test that has ended, in the status bar and the log.
    void announceVerdict(int state);
    void showTestTree(QSharedPointer<didarad::standards::ICompositeMeasurementTest> root);
    void showValueSource(gui::storage::IMeasuringValueSource* source);
    void clearViews();
    void clearSelections();
    // Logs the reason, stops the test and then shows the text.
    void stopTestAfterError(const QString& title, const QString& text, const QString& reason);
    // The recording the window shows, as the operator knows it: the file loaded or being written.
    QString recordingName() const;
    // What a box says after naming what failed: that the instrument does not answer, or what the
    // operator can do; the error's own text goes to the log.
    QString operatorText(const std::exception& error) const;
    QString noAnswerText() const;
    // The instrument still sends what it measured before a stop, after the program stopped waiting.
    QString stillSendingText() const;
    QString logHint() const;
    QString setByHandText() const;
    // Why a file cannot be read or written, as far as its folder tells, with the log for the rest.
    QString unreadableFileText(const QString& fileName) const;
    QString unwritableFileText(const QString& fileName) const;

    // Recording files.
    void setCurrentFile(QString fileName);
    // The shown data (or, without any, the test details alone) with the current test details into
    // the file; only a file written becomes the current file and names the data folder. False
    // after a box that says why not.
    bool writeRecording(const QString& fileName);
    // The recording holds the current test details.
    void holdTestDetails(const QString& recording);
    // No recording is open whose test details could differ from the current ones.
    void forgetHeldTestDetails();
    // The operator has changed the test information since the open recording was written or read.
    bool testInformationChanged() const;
    void showTestInformationChanged();
    // What becomes of changed test information that is not saved into the recording left.
    enum class ChangedInformation {
        Dropped, // Open, Quit
        Stays,   // New, a new recording: for the next recording
    };
    // Before New, Open, Quit or a new recording: changed test information is saved into the open
    // recording, or not, as the operator chooses; false when the operator cancels or saving failed.
    bool mayLeaveRecording(ChangedInformation afterwards);
    // An unattended close: changed test information goes into a copy of the recording, and the
    // next start is told where, or that it could not be kept.
    void keepChangedTestInformation();
    // At the start: names what the last session's end kept, stopped or could not keep, and opens
    // a kept recording the operator chooses.
    void tellKeptTestInformation();
    // A recording can hold the test information; else the operator has been told (the log only,
    // when the window closes unattended).
    bool testInformationFits();
    // The retest of the shown records: begun with a new tree, tested a slice at a time from the
    // event loop, its progress in the status bar, then shown with its verdict. What replaces the
    // tree or the records gives a retest that has not finished up; what needs its verdict (the
    // certificate) waits for it.
    void beginRetest();
    void finishRetest(const QSharedPointer<didarad::standards::ICompositeMeasurementTest>& tree,
                      const didarad::model::TestParameters& parameters);
    void retestFailed(const QString& error);
    void giveUpRetest(const QString& why);
    // The certificate asked for during a retest is not made.
    void dropWaitingCertificate(const QString& why);
    void giveUpExport(const QString& why);
    // What takes the records' place gives up the work on them, the retest and the export.
    void giveUpLongWork(const QString& why);
    // The status bar's message; empty clears it.
    void showStatus(const QString& text);
    QString dataDirectory() const;
    // The file's folder becomes the recordings folder, unless it is one of programFolders().
    void setDataDirectory(const QString& fileName);
    // The folders the program keeps its own files in: its data folder, the folder of its settings.
    static QStringList programFolders();
    // Whether opening a recording makes its folder the recordings folder.
    enum class DataFolder { Follows, Stays };
    // loadFile for a file chosen, or named.
    void openRecording(const QString& filename, DataFolder dataFolder);

    bool connected = false;
    QSharedPointer<gui::controller::ComController> m_comController;
    QSharedPointer<gui::controller::ComConnector> m_comConnector;
    std::unique_ptr<gui::measurand::IMeasurandValidator> m_measurandValidator;
    QSharedPointer<gui::model::ITimestampHandler> m_timestampHandler;
    QSharedPointer<gui::model::ConfigurationModel> m_configurationModel;
    // The instrument's time at its last configuration answer: what it measured before then
    // belongs to no test configured since.
    int64_t m_configuredAt = std::numeric_limits<int64_t>::min();
    QSharedPointer<didarad::standards::ICompositeMeasurementTest> m_testTree;
    // What the tree was built from: a certificate must not print it beside other parameters.
    didarad::model::TestParameters m_testTreeParameters;
    QSharedPointer<gui::record::Recording> m_recording;
    didarad::model::TestDetails m_testDetails;
    didarad::view::DeviceConnectionLabelProxy* m_connectionLabel = nullptr;
    QString m_fileName;
    QSharedPointer<gui::file::RecordFile> m_recordFile;
    QSharedPointer<gui::storage::IMeasuringValueSource> m_valueSource;

    // The instrument whose own settings this window saved or took and has not given back yet
    // (their entry in the settings, ownsettings.h); empty when none.
    QString m_owedInstrument;
    // The device that was set up last; a connection lost is retried with its parameters.
    gui::com::ConnectableDevice m_device;
    Continuation m_continuation = Continuation::None;
    // The instrument has taken the settings of the phase that runs.
    bool m_configured = false;
    // Since the operator started the test that runs or is being configured.
    QElapsedTimer m_testStarted;
    // How long the configuration phase waits for the instrument to take its settings.
    QTimer m_configurationTimer;
    // "Test running" asks whether to stop: nothing new starts meanwhile. What would have followed
    // a configuration phase that completed under the question waits for the answer.
    bool m_questionOpen = false;
    bool m_continuationHeld = false;
    bool m_closingUnattended = false;
    // Closed, by the operator or unattended: nobody answers a box any more.
    bool m_closed = false;
    bool m_shownBefore = false;
    // The instrument is being let go of (onDeviceDisconnect); an unattended close waits for it.
    bool m_disconnecting = false;
    bool m_closeWhenDisconnected = false;
    // The test details the open recording holds, and its file.
    std::optional<didarad::model::TestDetails> m_heldTestDetails;
    QString m_heldRecording;
    // A loaded recording is tested again from the event loop, unless New comes first.
    QTimer m_retestTimer;
    // The retest and the export under way; each deletes itself once it has ended.
    QPointer<didarad::standards::Retest> m_retest;
    QPointer<gui::view::WorkProgress> m_retestProgress;
    QPointer<gui::exporter::FileExport> m_export;
    // The certificate was asked for during the retest: it follows the verdict.
    bool m_certificateAfterRetest = false;
    // Fitting the tree's columns measures the whole tree: done at most once per interval.
    QTimer m_treeColumnsTimer;
};

} // namespace didarad
