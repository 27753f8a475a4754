#pragma once

#include "didarad/model/src/testdetails.h"
#include "gui/searchcom/src/connectabledevice.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>

class QCloseEvent;
class QProgressDialog;

namespace gui::controller {
class ComController;
class ComConnector;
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
namespace didarad::common {
class ICompositeTest;
}
namespace didarad::view {
class DeviceConnectionLabelProxy;
}

namespace didarad {

// The program's one window: it owns the instrument connection, the operator's test details and,
// once an instrument is connected or a test has run, the configuration model, the test tree, the
// recording and the value source. Its user interface is the form loaded by setupUi().
class MainWindow : public QWidget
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
    // settings of the next test follow the details.
    void setTestDetails(const didarad::model::TestDetails& details);
    // An instrument is connected and set up for tests.
    bool isConnected() const { return connected; }
    gui::controller::ComController* comController() const { return m_comController.data(); }
    gui::controller::ComConnector* comConnector() const { return m_comConnector.data(); }

signals:
    void connectDevice(gui::com::PConnectionParameters connParams);
    void startConfiguration();
    void continueAfterConfiguration();
    void rangeConfigurationFinished();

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

private slots:
    // The link broke and the controller has closed it.
    void onConnectionLost(QString reason);

private:
    // Steps of onDeviceConnected after the instrument was accepted; false when the connection
    // went on the way.
    bool setUpInstrument(const gui::com::ConnectableDevice& device);
    // Asks the instrument for its configuration and waits for it; the connection stays whatever
    // happens.
    bool saveInstrumentConfiguration();
    void restoreInstrumentConfiguration();
    void rejectDevice(const QString& title, const QString& text);
    void prepareConfiguration(bool setMeasurands);
    void showNotAvailable(const QString& action);

    bool connected = false;
    QSharedPointer<gui::controller::ComController> m_comController;
    QSharedPointer<gui::controller::ComConnector> m_comConnector;
    std::unique_ptr<gui::measurand::IMeasurandValidator> m_measurandValidator;
    QSharedPointer<gui::model::ITimestampHandler> m_timestampHandler;
    QSharedPointer<gui::model::ConfigurationModel> m_configurationModel;
    QSharedPointer<didarad::common::ICompositeTest> m_testTree;
    QSharedPointer<gui::record::Recording> m_recording;
    didarad::model::TestDetails m_testDetails;
    didarad::view::DeviceConnectionLabelProxy* m_connectionLabel = nullptr;
    QString m_fileName;
    QSharedPointer<gui::file::RecordFile> m_recordFile;
    QSharedPointer<gui::storage::IMeasuringValueSource> m_valueSource;

    // The device that was set up last; a connection lost is retried with its parameters.
    gui::com::ConnectableDevice m_device;
    // Fitting the tree's columns measures the whole tree: done at most once per interval.
    QTimer m_treeColumnsTimer;
};

} // namespace didarad
