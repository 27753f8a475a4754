#pragma once

// One instrument, one window, one data folder: the simulator on a local socket with its clock 600
// times faster than the wall clock and one record per instrument second, so that a 40-minute test
// takes seconds. Recordings go to a folder of the test.
#include "didarad/tests/instrumentprobe.h"
#include "didarad/tests/mainwindowtestsupport.h"
#include "didarad/tests/standbyrecording.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/common/tests/logcheck.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/src/buildinfo.h"
#include "gui/common/src/configvariant.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/file/src/recordfile.h"
#include "gui/model/src/comadapter.h"

#include "gui/uitools/tests/guitestmain.h"
#include "gui/uitools/tests/modalanswer.h"
#include "gui/view/widget/src/formproxy.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

namespace e2e {

// Bounds for what must come, however busy the machine; every wait ends when it comes. A test
// plays hundreds of records a second, which a loaded machine's share of a core cannot keep up with.
inline constexpr int testWithinMs = 300000;
inline constexpr int comesWithinMs = 60000;

// Sampling, non-cyclic, EuP 2013 (0.5 W): 10 minutes of warm-up, at most 40 minutes.
inline didarad::model::TestDetails shortTest(didarad::model::TestDetails details)
{
    details.testParameters.warmUpDurationInMs = 10 * 60000;
    details.testParameters.maximumMeasurementDurationInMs = 40 * 60000;
    details.applianceDetails.model = QStringLiteral("Kettle K1");
    return details;
}

// A recording of `records` records a second apart of a test with the parameters a new window
// starts with, shortened as shortTest does, whose power drifts by 0.1 W an hour at a clean supply:
// the tree of its test information never turns Ok on it, so a retest tests every record.
inline void writeDriftingRecording(const QString& path, uint records)
{
    didarad::model::TestDetails details;
    didarad::model::TestParameters& parameters = details.testParameters;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    parameters.powerSupplyDetails.setRegion(didarad::model::Europe, nan, nan);
    parameters.measurementStandard = didarad::common::Iec62301_2011;
    parameters.measurementMethod = didarad::common::SamplingMethod;
    parameters.regulationLimit = didarad::common::EuP2013;
    parameters.productMode = didarad::common::NonCyclicMode;
    details = shortTest(details);
    details.instrumentationDetails.testEquipmentDetails.powermeterIdn = testsupport::fixtureIdn();
    details.instrumentationDetails.testEquipmentDetails.applicationInfo = testsupport::fixtureApplication();
    testsupport::DriftingRecording recording;
    recording.measurands = testsupport::treeMeasurands(details.testParameters);
    recording.records = records;
    recording.embedded = {QSharedPointer<didarad::model::TestDetails>::create(details)};
    testsupport::writeDriftingRecording(path, recording);
}

// Settings unlike those of a test and unlike the simulator's own defaults.
inline const QList<gui::common::ConfigVariant> ownSettings{
    gui::common::ConfigVariant(int64_t(2)), gui::common::ConfigVariant(int64_t(1)), gui::common::ConfigVariant(int64_t(1)),
    gui::common::ConfigVariant(2.5f)};

// When a program's log names the first line that holds the text.
inline QDateTime loggedAt(const QString& log, const QString& text)
{
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(text))
            return QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return QDateTime();
}

inline QStringList recordingsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tvr")}, QDir::Files, QDir::Name);
}

inline didarad::model::TestDetails embeddedTestDetails(const QString& path)
{
    gui::file::RecordFile file(path);
    didarad::model::TestDetails details;
    details.deserializeChecked(file.header()->embeddedElement().firstChildElement(details.tagName()));
    return details;
}

inline QString embeddedApplianceModel(const QString& path)
{
    return embeddedTestDetails(path).applianceDetails.model;
}

// The first part of a box's text that is the program's own business, not the operator's: source
// positions, class names, streams, models and states by number, exception texts (which begin in
// lower case, unlike the operator's sentences). Empty when there is none.
inline QString internalText(const QString& text)
{
    static const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral(R"(\w\.(cpp|h)\(\d+\))")),
        QRegularExpression(QStringLiteral(R"(\w::\w)")),
        QRegularExpression(QStringLiteral(R"(\bstream( id)? \d+|\bstream id|unused stream|com ?adapter|com controller|state \(\d+\)|model \d+)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(exception|parser|filter error|\berror in \w+:|didaradTest|didaradConfig|rangesModel)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"((^|\n)[a-z])")),
    };
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch())
            return text.mid(std::max<qsizetype>(0, match.capturedStart() - 20), match.capturedLength() + 40);
    }
    return QString();
}

// The operator's hand in the open test information dialog: each field is reached on its tab.
class DialogHand
{
public:
    explicit DialogHand(QWidget* dialog)
        : m_dialog(dialog), m_form(dialog)
    {
    }

    // As a click on the item of the list does; false when the list has no such item.
    bool choose(const QString& box, const QString& item)
    {
        auto* combo = field<QComboBox>(box);
        const int index = combo->findText(item);
        if (index < 0)
            return false;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        return true;
    }

    // Empties the field and types the text key by key.
    void type(const QString& edit, const QString& text)
    {
        auto* line = field<QLineEdit>(edit);
        line->setFocus();
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
    }

    // Replaces the text of a line edit, a text edit or an editable list by the text, through the
    // clipboard as Ctrl+V does.
    void paste(const QString& edit, const QString& text)
    {
        QWidget* widget = field<QWidget>(edit);
        if (auto* box = qobject_cast<QComboBox*>(widget))
            widget = box->lineEdit();
        widget->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->selectAll();
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            plain->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(widget, QKeySequence::Paste);
    }

    // The text a line edit, a text edit or an editable list shows.
    QString shown(const QString& edit)
    {
        QWidget* widget = field<QWidget>(edit);
        if (auto* box = qobject_cast<QComboBox*>(widget))
            return box->currentText();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            return plain->toPlainText();
        return qobject_cast<QLineEdit*>(widget)->text();
    }

    // "hh:mm:ss"
    void setTime(const QString& edit, const QString& time)
    {
        field<QTimeEdit>(edit)->setTime(QTime::fromString(time, QStringLiteral("hh:mm:ss")));
    }

    QString time(const QString& edit) { return field<QTimeEdit>(edit)->time().toString(QStringLiteral("hh:mm:ss")); }
    QString text(const QString& edit) { return field<QLineEdit>(edit)->text(); }
    bool isOpen() const { return m_dialog->isVisible(); }
    QWidget* dialog() const { return m_dialog; }

    void press(QDialogButtonBox::StandardButton button)
    {
        m_dialog->findChild<QDialogButtonBox*>()->button(button)->click();
    }

private:
    template <typename T>
    T* field(const QString& name)
    {
        T* widget = m_form.widget<T>(name);
        auto* tabs = m_form.widget<QTabWidget>(QStringLiteral("testDetailsTabs"));
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(widget))
                tabs->setCurrentIndex(i);
        return widget;
    }

    QWidget* m_dialog;
    gui::view::FormProxy m_form;
};

// The settings each test of a lab starts from: the instrument's configuration is neither saved
// nor restored, a failed test stops, no instrument is owed settings saved before (most
// simulators have the same identification), and nothing the end of a session left (kept test
// information, a test stopped) is waiting to be named.
inline void resetSettings()
{
    testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), false);
    testsupport::setSetting(QStringLiteral("settings/user/stoponfail"), true);
    testsupport::app()->removeSetting(QStringLiteral("savedConfiguration"));
    testsupport::app()->removeSetting(QStringLiteral("lastSession"));
    testsupport::app()->removeSetting(QStringLiteral("keptTestInformation"));
}

// The slots every test class of labs shares: without the simulator there is nothing to test, and
// each test starts from resetSettings, but in a child that shares the settings of the test that
// started it (testsupport::sharedConfigVariable), which are that test's business.
class LabTests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!SimulatorProcess::available())
            QSKIP("the simulator tarvosim is not built");
    }

    void init()
    {
        if (qEnvironmentVariableIsEmpty(testsupport::sharedConfigVariable))
            resetSettings();
    }
};

// The test parameters of a lab: shortTest, or those a new window starts with.
enum class Parameters { Short, ProgramDefaults };

// The window on the simulator, in a data folder of its own.
class Lab
{
public:
    // Starts the simulator with the options and a window that connects it, over a local socket
    // or another link of the simulator ("tcp", "pty").
    bool open(const QStringList& options, Parameters parameters = Parameters::Short,
              const QString& link = QStringLiteral("local"))
    {
        return startInstrument(options, link) && openWindow(parameters);
    }

    bool startInstrument(const QStringList& options, const QString& link = QStringLiteral("local"))
    {
        return m_simulator.start(link, QStringList{"--model", "TarvoP7", "--speed", "600", "--rate", "1"} + options);
    }

    // A window that connects the running simulator.
    bool openWindow(Parameters parameters = Parameters::Short)
    {
        testsupport::rememberDevice(m_simulator.parametersElement());
        testsupport::setSetting(QStringLiteral("paths/datadir"), m_data.path());
        window = std::make_unique<testsupport::ShownWindow>();
        if (!QTest::qWaitFor([this] { return (*window)->isConnected(); }, comesWithinMs))
            return false;
        // A stream handed from one model to the next is given back as fast as this machine
        // manages, which a busy one may take longer for than the program's limit.
        (*window)->comController()->comAdapter()->setReleaseTimeout(comesWithinMs);
        if (parameters == Parameters::Short)
            (*window)->setTestDetails(shortTest((*window)->testDetails()));
        return true;
    }

    didarad::MainWindow& operator*() const { return **window; }
    didarad::MainWindow* operator->() const { return &**window; }
    QString dataFolder() const { return m_data.path(); }
    QString dataFile(const QString& name) const { return m_data.filePath(name); }
    SimulatorProcess& simulator() { return m_simulator; }

    void trigger(const char* action) const { (*window)->findChild<QAction*>(QLatin1String(action))->trigger(); }
    // As the operator reads it, without the access key's "&".
    QString actionText(const char* action) const
    {
        return (*window)->findChild<QAction*>(QLatin1String(action))->text().remove(QLatin1Char('&'));
    }
    bool enabled(const char* action) const { return (*window)->findChild<QAction*>(QLatin1String(action))->isEnabled(); }

    // The verdicts logged so far, one per stopped test or retest.
    QStringList verdicts() const
    {
        QStringList states;
        for (const QString& text : m_log.lines()) {
            const qsizetype at = text.indexOf(QStringLiteral("Test state='"));
            if (at >= 0)
                states << text.mid(at + 12).section(QLatin1Char('\''), 0, 0);
        }
        return states;
    }
    bool waitForVerdicts(int count) const
    {
        return QTest::qWaitFor([this, count] { return verdicts().size() >= count; }, testWithinMs);
    }
    // The first log line that holds the part; empty when there is none.
    QString loggedLine(const QString& part) const { return m_log.first(part); }
    int logged(const QString& part) const { return m_log.count(part); }
    // Every log line that holds the part, in order.
    QStringList loggedLines(const QString& part) const { return m_log.lines().filter(part); }

    // The state column of the shown tree, by test name.
    QString shownState(const QString& testName) const
    {
        const QAbstractItemModel* model = (*window)->findChild<QTreeView*>(QStringLiteral("treeView"))->model();
        if (!model)
            return QStringLiteral("<no tree>");
        const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, testName, 1,
                                                   Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? QStringLiteral("<no row>") : found.first().siblingAtColumn(1).data().toString();
    }

    // The live read-out as "symbol=value" of each measurand, in symbol order.
    QStringList shownValues() const
    {
        QStringList values;
        for (const QLabel* label : (*window)->findChild<QWidget*>(QStringLiteral("listValueView"))->findChildren<QLabel*>())
            if (label->objectName().endsWith(QLatin1String("_value")))
                values << QStringLiteral("%1=%2").arg(label->objectName().chopped(6), label->text());
        values.sort();
        return values;
    }

    int shownRows() const
    {
        const QAbstractItemModel* model = (*window)->findChild<QTableView*>(QStringLiteral("tableValueView"))->model();
        return model ? model->rowCount() : -1;
    }

    // Opens the test information through its action and hands the dialog to `act`, which must
    // close it (DialogHand::press); false when the dialog did not come.
    bool enterTestInformation(const std::function<void(DialogHand&)>& act)
    {
        testsupport::ModalAnswer dialog([&act](QWidget* window) {
            DialogHand hand(window);
            act(hand);
        });
        trigger("actionEnterTestInformation");
        return dialog.answered();
    }

    // Starts a test as the operator does and waits for its verdict.
    QString runTest()
    {
        const int before = int(verdicts().size());
        trigger("actionTest");
        if (!waitForVerdicts(before + 1))
            return QStringLiteral("<no verdict>");
        return verdicts().last();
    }

    std::unique_ptr<testsupport::ShownWindow> window;

private:
    SimulatorProcess m_simulator;
    QTemporaryDir m_data;
    // Lines the communication thread logs are kept as soon as they are logged.
    testsupport::LogLines m_log;
};

inline const QString testModel = QStringLiteral("didaradTest");

// The instrument's time of each answer of the lab's configuration model, in order: what the
// instrument had measured by a test's configuration belongs to an earlier test.
class ConfigurationTimes
{
public:
    explicit ConfigurationTimes(const Lab& lab)
    {
        const gui::model::PModel model = lab->comController()->model(QStringLiteral("didaradConfig"));
        QObject::connect(model.data(), &gui::model::IModel::dataArrived, &*lab,
                         [this](int64_t timestamp, const QByteArray&) { times << timestamp; });
    }
    QList<int64_t> times;
};

// The window waits for the operator: no test runs or is being configured.
inline bool idle(const Lab& lab)
{
    return lab.actionText("actionTest") == QLatin1String("Start testing") && lab.enabled("actionLoad")
        && !lab->comController()->containsModel(testModel);
}

// Past the double click that started the test.
inline void waitPastTheStart()
{
    QTest::qWait(QApplication::doubleClickInterval() + 100);
}

// The lab's instrument holds ownSettings, and the window saves and restores them; what the
// instrument holds then.
inline QStringList giveOwnSettings(Lab& lab)
{
    testsupport::Probe probe(*lab.simulator().parameters());
    if (!probe.write(ownSettings))
        return {QStringLiteral("not written")};
    testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
    return probe.read();
}

// The program itself as a user starts it: offscreen, in a home of its own whose settings
// remember the simulator's link, the instrument's own settings saved and restored, recordings in
// that home.
class UserProgram
{
public:
    explicit UserProgram(const SimulatorProcess& simulator)
        : m_config(m_home.filePath(QStringLiteral("config")))
    {
        remember(simulator);
    }

    // Another copy of the program for the user of `first`, on another instrument: it shares the
    // settings file of `first` (which now remembers this instrument) and has a data folder, and
    // so a log, of its own.
    UserProgram(const SimulatorProcess& simulator, const UserProgram& first)
        : m_config(first.m_config)
    {
        remember(simulator);
    }

    ~UserProgram()
    {
        process.kill();
        process.waitForFinished();
    }

    // Started and connected to the instrument.
    bool start(const QStringList& arguments = {})
    {
        return launch(arguments)
            && QTest::qWaitFor([this] { return log().contains(QStringLiteral("[Info] Connected device:")); }, comesWithinMs);
    }

    // This test's own program in place of the program itself: it runs the program's code
    // (didarad::runProgram) on the road that these environment entries describe.
    void runInstead(const QProcessEnvironment& road) { m_road = road; }

    // Started, whatever it does then.
    bool launch(const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
        for (const char* folder : {"DATA", "CACHE"})
            environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(folder)),
                               m_home.filePath(QString::fromLatin1(folder).toLower()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& key : m_road.keys())
            environment.insert(key, m_road.value(key));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        testsupport::endWithTest(process, beforeStart);
        process.start(m_road.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/didarad")
                                       : QCoreApplication::applicationFilePath(),
                      arguments);
        return process.waitForStarted();
    }

    // Ends the program as a logout does and waits for it: true when it ended by itself, with exit
    // code 0.
    bool endSession()
    {
        process.terminate();
        return process.waitForFinished(didarad::MainWindow::configurationWaitMs + comesWithinMs)
            && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString log() const
    {
        QFile file(dataFolder() + QStringLiteral("/qvn.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Where the program keeps its settings and its data (the log among them) in that home.
    QString settingsFile() const
    {
        const gui::common::ApplicationInfo info = didarad::applicationInfo();
        return QStringLiteral("%1/%2/%3.ini").arg(m_config, info.orgName(), info.appName());
    }
    // Where its recordings go ("paths/datadir").
    QString recordingsFolder() const { return m_home.path(); }
    QString dataFolder() const
    {
        const gui::common::ApplicationInfo info = didarad::applicationInfo();
        return m_home.filePath(QStringLiteral("data/%1/%2").arg(info.orgName(), info.appName()));
    }

    QProcess process;
    // Runs in the program's process before the program, as endWithTest's `then`.
    void (*beforeStart)() = nullptr;

private:
    void remember(const SimulatorProcess& simulator)
    {
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("lastUsedDevice"), testsupport::deviceSetting(simulator.parametersElement()));
        settings.setValue(QStringLiteral("settings/user/saveandrestoreconfig"), true);
        settings.setValue(QStringLiteral("paths/datadir"), m_home.path());
    }

    QTemporaryDir m_home;
    QString m_config;
    QProcessEnvironment m_road;
};

} // namespace e2e
