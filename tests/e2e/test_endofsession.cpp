// The session ends (SIGTERM, SIGINT, SIGHUP: a logout, a shutdown, Ctrl+C) while the instrument
// hangs: the program closes unattended, asks nobody, lets the instrument go once within the
// restore's own limit and ends; a second request ends it at once. Every road runs in a process of
// its own: the program itself, or a child of this test that drives the window as an operator does
// until the session ends, with the program's own handling of the requests.
#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"
#include "gui/com/tests/simulatorprocess.h"
#include "gui/common/tests/helperprocess.h"
#include "gui/common/tests/logcheck.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/uitools/tests/guitestmain.h"

#include "didarad/src/buildinfo.h"
#include "didarad/src/mainwindow.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "didarad/src/program.h"
#include "didarad/src/terminationrequests.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comconnector.h"
#include "gui/controller/src/comcontroller.h"
#include "gui/file/src/recordfile.h"
#include "gui/measurand/src/imeasurandvalidator.h"
#include "gui/measurand/src/measurandvalidatorfactory.h"
#include "gui/record/src/recordfiletools.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QTableView>
#include <QtEndian>
#include <QtTest>

#include <csignal>
#include <functional>
#include <unistd.h>
#include <utility>

using e2e::comesWithinMs;
using e2e::Lab;

namespace {

const char* const roadVariable = "DIDARAD_SESSION_ROAD";
constexpr int restoreLimitMs = didarad::MainWindow::configurationWaitMs;

// What the program logs when the restore gives up, and for a box nobody is there to answer.
const QString restoreFailed = QStringLiteral("restoring the instrument configuration failed");
const QString boxUnanswered = QStringLiteral("nobody is there to answer");
const QString notShown = QStringLiteral("closing unattended, not shown");
// Logged once the moment in which further signals are part of the first request has passed.
const QString momentPassed = QStringLiteral("a further SIGTERM or SIGINT ends the program at once");

// Calls the function when the notice of a restore shows.
class RestoreWatch : public QObject
{
public:
    explicit RestoreWatch(std::function<void()> onRestore) : m_onRestore(std::move(onRestore))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("gui::view::BusyInfo")) {
            const auto* label = watched->findChild<QLabel*>();
            if (label && label->text() == QLatin1String("Restoring configuration...") && m_onRestore)
                std::exchange(m_onRestore, nullptr)();
        }
        return false;
    }

private:
    std::function<void()> m_onRestore;
};

// When the program logged the first line that holds the text.
QDateTime loggedAt(const QString& log, const QString& text)
{
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(text))
            return QDateTime::fromString(line.mid(1, 23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return QDateTime();
}

// A road through the program's own code (didarad::runProgram) in a process of its own, which this
// test's program runs when these name it: the steps, the window it ends in and the answers on the
// way (see Road).
const char* const roadSteps = "DIDARAD_ROAD_STEPS";
const char* const roadWindow = "DIDARAD_ROAD_WINDOW";
const char* const roadAnswers = "DIDARAD_ROAD_ANSWERS";
const char* const roadAtTheEnd = "DIDARAD_ROAD_AT_THE_END";
// Logged once the road has taken its last step and the window it opens is there.
const QString roadTaken = QStringLiteral("road: taken");
const QString tabMark = QStringLiteral(" > ");

// The end of a log, where a failure shows.
QString lastLines(const QString& log)
{
    const QStringList lines = log.split(QLatin1Char('\n'));
    return lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(QLatin1Char('\n'));
}

// The recording with `count` records: its own, again and again, each a measuring interval after
// the one before.
bool lengthen(const QString& recording, const QString& longer, uint count)
{
    gui::file::RecordFile source(recording);
    const uint rows = source.numRows();
    if (rows < 2)
        return false;
    const qint64 interval = source.timestamp(1) - source.timestamp(0);
    const gui::file::EmbeddedObjects embedded{QSharedPointer<didarad::model::TestDetails>::create(e2e::embeddedTestDetails(recording))};
    std::unique_ptr<gui::file::IRecordHeader> header(gui::record::RecordFileTools::copyHeader(&source, embedded));
    header->addRows(int(count));
    gui::file::RecordFile file(header.release(), longer);
    QByteArray data;
    for (uint i = 0; i < count; ++i) {
        const qint64 timestamp = qToLittleEndian(source.timestamp(0) + qint64(i) * interval);
        data.append(reinterpret_cast<const char*>(&timestamp), sizeof timestamp);
        data.append(source.row(i % rows));
    }
    file.writeRawData(data);
    return true;
}

// A recording of `count` records a second apart whose power drifts by 0.1 W an hour at a clean
// supply: the tree of its test information never turns Ok on it, so a retest tests every record.
void writeDriftingRecording(const QString& path, uint count)
{
    didarad::model::TestDetails details;
    didarad::model::TestParameters& parameters = details.testParameters;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    parameters.powerSupplyDetails.setRegion(didarad::model::Europe, nan, nan);
    parameters.measurementStandard = didarad::common::Iec62301_2011;
    parameters.measurementMethod = didarad::common::SamplingMethod;
    parameters.regulationLimit = didarad::common::EuP2013;
    parameters.productMode = didarad::common::NonCyclicMode;
    details = e2e::shortTest(details);
    details.instrumentationDetails.testEquipmentDetails.powermeterIdn = testsupport::fixtureIdn();
    details.instrumentationDetails.testEquipmentDetails.applicationInfo = testsupport::fixtureApplication();
    const std::unique_ptr<didarad::standards::ICompositeMeasurementTest> root(didarad::standards::createTests(parameters));
    const std::unique_ptr<gui::measurand::IMeasurandValidator> validator(
        gui::measurand::MeasurandValidatorFactory::create(gui::common::TarvoP7));
    const QList<gui::measurand::Measurand> measurands = validator->createMeasurands(root->measurandRequests());
    const auto valueOf = [](const QString& symbol, uint element, uint record) {
        static const QHash<QString, float> steady{{"utrms", 230.0f}, {"freq", 50.0f}, {"flcn", 1.40f}, {"flcx", 1.42f},
                                                  {"ovru", 40.0f},   {"ovri", 40.0f}, {"urng", 300.0f}, {"irng", 0.05f}};
        if (symbol == QLatin1String("p"))
            return 0.3f + 0.1f * float(record) / 3600.0f;
        if (symbol == QLatin1String("huam"))
            return element == 1 ? 229.9f : 0.3f;
        return steady.value(symbol, 0.5f);
    };
    gui::file::IRecordHeader* header =
        testsupport::recordHeader(measurands, {QSharedPointer<didarad::model::TestDetails>::create(details)});
    header->addRows(int(count));
    gui::file::RecordFile file(header, path);
    QByteArray block;
    for (uint record = 0; record < count; ++record) {
        char stamp[8];
        qToLittleEndian<qint64>(1700000000000 + qint64(record) * 1000, stamp);
        block.append(stamp, 8);
        for (const gui::measurand::Measurand& measurand : measurands) {
            for (uint element = 0; element < measurand.valueCount(nullptr); ++element) {
                char value[4];
                qToLittleEndian(valueOf(measurand.symbol(), element, record), value);
                block.append(value, 4);
            }
        }
        if (block.size() > (1 << 20)) {
            file.writeRawData(block);
            block.clear();
        }
    }
    file.writeRawData(block);
}

// 400,000 records, written once for every test that needs one.
QString bigRecording()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("big.tvr"));
        writeDriftingRecording(file, 400000);
        return file;
    }();
    return path;
}

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

// The steps of a road, from the program's event loop, one after the other as an operator takes
// them, each once what the one before waits for has come:
//   connected   the instrument is connected (as the program connects it at its start)
//   details     test information that a certificate accepts is entered
//   test, stop  a test is started and, once it has recorded, stopped
//   change      the test information is changed
//   disconnect  the instrument is disconnected (its own settings restored)
//   load        a recording is opened (answered) and tested again
//   findable    nothing: the test has put an instrument on a serial port for the search
//   held        nothing now; the program stops (SIGSTOP) once its window has gone, as it ends
//   logsave     "save to file" of the open log window is pressed; done once its file dialog shows
//   action...   the action of the main form is triggered, the last step
// Windows on the way are answered as the answers say, "<title>=<button>" or "<title>=<file>" for
// a file dialog, "{data}" standing for the recordings' folder; each answer is logged ("road:
// answered '<title>'"), and so is a retest's progress in tens ("road: retest at 30 %"). The window
// the road ends in is named by its title, "<title> > <tab>" for a tab of the test information, a
// progress dialog by its label; "creating protocol..." holds the certificate's pdflatex as it
// runs, so that the certificate is being typeset when the session ends. Without one the road ends
// with its last step. What happens as the window closes at the end of the session:
//   range       the operator picks another voltage range in the open ranges dialog while the
//               instrument's own settings are restored
//   window      work still going on shows a progress dialog once the window has closed
class Road : public QObject
{
public:
    explicit Road(didarad::MainWindow& window)
        : QObject(&window), m_window(window)
    {
        m_steps = qEnvironmentVariable(roadSteps).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        m_shows = qEnvironmentVariable(roadWindow);
        const QString data = testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString();
        for (const QString& answer : qEnvironmentVariable(roadAnswers).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_answers.insert(answer.section(QLatin1Char('='), 0, 0),
                             answer.section(QLatin1Char('='), 1).replace(QStringLiteral("{data}"), data));
        connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, this, [this](const QString& line) {
            if (line.contains(QLatin1String("Test state='")))
                ++m_verdicts;
        });
        connect(&m_ticker, &QTimer::timeout, this, &Road::tick);
        m_ticker.start(20);
        m_atTheEnd = qEnvironmentVariable(roadAtTheEnd);
        qApp->installEventFilter(this);
    }

    // As the window closes: the restore of the instrument's settings shows its notice, then the
    // window hides.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_atTheEnd == QLatin1String("range") && event->type() == QEvent::Show && watched->inherits("gui::view::BusyInfo")) {
            const auto* label = watched->findChild<QLabel*>();
            auto* ranges = m_window.findChild<QComboBox*>(QStringLiteral("uRangeComboBox"));
            if (label && label->text() == QLatin1String("Restoring configuration...") && ranges && ranges->count() > 1) {
                const int other = (ranges->currentIndex() + 1) % ranges->count();
                ranges->setCurrentIndex(other);
                gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("road: a range chosen as the window closes"));
                emit ranges->activated(other);
            }
            return false;
        }
        if (watched != &m_window || event->type() != QEvent::Hide)
            return false;
        if (m_atTheEnd == QLatin1String("window")) {
            // From the event loop, as work going on there would show it.
            QTimer::singleShot(0, this, [this] {
                auto* late = new QProgressDialog(QStringLiteral("Testing recorded data..."), QString(), 0, 100, &m_window);
                late->show();
                gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("road: a window shown once the window has closed"));
            });
        }
        return false;
    }

    // With the window, once the event loop has returned.
    ~Road() override
    {
        if (m_steps.contains(QLatin1String("held")))
            ::raise(SIGSTOP);
    }

private:
    // Also while a window of the road waits in its own event loop.
    void tick()
    {
        answer();
        logRetestProgress();
        if (m_shows.startsWith(QLatin1String("creating protocol")))
            holdTypesetting();
        if (m_taken || (m_started && !done(m_steps.at(m_step))))
            return;
        if (m_started) {
            ++m_step;
            m_started = false;
        }
        if (m_step < m_steps.size()) {
            gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("road: %1").arg(m_steps.at(m_step)));
            start(m_steps.at(m_step));
            m_started = true;
        } else if (windowThere()) {
            m_taken = true;
            gui::common::Logger::instance()->log(gui::common::Info, roadTaken);
        } else if (++m_waited % 250 == 0) {
            QStringList shown;
            for (const QWidget* window : QApplication::topLevelWidgets())
                if (window->isVisible())
                    shown << QStringLiteral("%1 '%2'").arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
            gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("road: waiting for '%1' among %2")
                                                                        .arg(m_shows, shown.join(QStringLiteral(", "))));
        }
    }

    void start(const QString& step)
    {
        if (step == QLatin1String("details") || step == QLatin1String("change")) {
            didarad::model::TestDetails details = e2e::shortTest(m_window.testDetails());
            details.testParameters.ambientTemperature = 23.5f;
            details.testParameters.airspeed = 0.2f;
            if (step == QLatin1String("change"))
                details.applianceDetails.model = QStringLiteral("Kettle K2");
            m_window.setTestDetails(details);
        } else if (step == QLatin1String("test") || step == QLatin1String("stop")) {
            m_since.start();
            trigger("actionTest");
        } else if (step == QLatin1String("disconnect")) {
            trigger("actionDisconnect");
        } else if (step == QLatin1String("load")) {
            m_verdictsBefore = m_verdicts;
            trigger("actionLoad");
        } else if (step.startsWith(QLatin1String("action"))) {
            trigger(step.toLatin1());
        }
    }

    bool done(const QString& step)
    {
        if (step == QLatin1String("connected"))
            return m_window.isConnected();
        if (step == QLatin1String("disconnect"))
            return !m_window.isConnected();
        if (step == QLatin1String("test")) {
            const auto* table = m_window.findChild<QTableView*>(QStringLiteral("tableValueView"));
            // Past the double click that started it, or the stop would be taken for its end.
            return table && table->model() && table->model()->rowCount() >= 5
                && m_since.elapsed() > QApplication::doubleClickInterval() + 100;
        }
        if (step == QLatin1String("stop"))
            return withoutMnemonic(action("actionTest")->text()) == QLatin1String("Start testing")
                && !m_window.comController()->containsModel(QStringLiteral("didaradTest"));
        if (step == QLatin1String("load"))
            return m_verdicts > m_verdictsBefore;
        if (step == QLatin1String("logsave"))
            return logSaveDialogShown();
        return true;
    }

    // Presses "save to file" of the log window once it shows; true once its file dialog does.
    bool logSaveDialogShown()
    {
        auto* log = m_window.findChild<QDialog*>(QStringLiteral("LogDialog"));
        if (!log || !log->isVisible())
            return false;
        for (const QFileDialog* files : log->findChildren<QFileDialog*>())
            if (files->isVisible())
                return true;
        if (!std::exchange(m_logSavePressed, true))
            QTimer::singleShot(0, log, [log] { log->findChild<QPushButton*>(QStringLiteral("saveButton"))->click(); });
        return false;
    }

    void logRetestProgress()
    {
        for (const QProgressDialog* progress : m_window.findChildren<QProgressDialog*>()) {
            if (progress->labelText() != QLatin1String("Testing recorded data...") || progress->value() < 0)
                continue;
            const int tens = progress->value() / 10 * 10;
            if (tens > m_retestLogged) {
                m_retestLogged = tens;
                gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("road: retest at %1 %").arg(tens));
            }
        }
    }

    bool windowThere() const
    {
        if (m_shows.isEmpty())
            return true;
        const QString title = m_shows.section(tabMark, 0, 0);
        const QString tab = m_shows.section(tabMark, 1);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            if (const auto* progress = qobject_cast<QProgressDialog*>(window))
                if (progress->labelText() == title && !m_held.isEmpty())
                    return true;
            if (window->windowTitle() != title)
                continue;
            if (!tab.isEmpty()) {
                auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("testDetailsTabs"));
                if (!tabs)
                    return false;
                tabs->setCurrentWidget(window->findChild<QWidget*>(tab));
                return tabs->currentWidget() && tabs->currentWidget()->objectName() == tab;
            }
            // The ranges are shown as the instrument reports them.
            if (auto* ranges = window->findChild<QComboBox*>(QStringLiteral("uRangeComboBox")))
                return ranges->count() > 0;
            return true;
        }
        return false;
    }

    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !m_answers.contains(modal->windowTitle()))
            return;
        // Once more, should it not have taken the answer (a file dialog still busy with its folder).
        if (modal == m_answered && ++m_answeredTicks % 50 != 0)
            return;
        m_answered = modal;
        const QString given = m_answers.value(modal->windowTitle());
        gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("road: answered '%1'").arg(modal->windowTitle()));
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            // The name field keeps its text while it has the focus, and the dialog then only
            // opens the folder.
            if (QWidget* focus = files->focusWidget())
                focus->clearFocus();
            files->selectFile(given);
            static_cast<QDialog*>(files)->accept();
            return;
        }
        for (QAbstractButton* button : modal->findChildren<QAbstractButton*>())
            if (withoutMnemonic(button->text()) == given) {
                button->click();
                return;
            }
    }

    // Stops the certificate's pdflatex where it is.
    void holdTypesetting()
    {
        for (QProcess* process : m_window.findChildren<QProcess*>())
            if (process->state() == QProcess::Running && process->program().contains(QLatin1String("pdflatex"))
                && !m_held.contains(process->processId()) && ::kill(pid_t(process->processId()), SIGSTOP) == 0)
                m_held.append(process->processId());
    }

    QAction* action(const char* name) const { return m_window.findChild<QAction*>(QLatin1String(name)); }

    // From the event loop: the slot may wait in a window of its own.
    void trigger(const QByteArray& name)
    {
        QTimer::singleShot(0, &m_window, [this, name] { action(name.constData())->trigger(); });
    }

    didarad::MainWindow& m_window;
    QStringList m_steps;
    QString m_shows;
    QHash<QString, QString> m_answers;
    qsizetype m_step = 0;
    int m_waited = 0;
    bool m_started = false;
    bool m_taken = false;
    QElapsedTimer m_since;
    int m_verdicts = 0;
    int m_verdictsBefore = 0;
    QPointer<QWidget> m_answered;
    int m_answeredTicks = 0;
    QList<qint64> m_held;
    QString m_atTheEnd;
    bool m_logSavePressed = false;
    int m_retestLogged = -1;
    QTimer m_ticker;
};

// This test's program as the program itself, on the road its environment names.
int runRoad(int argc, char** argv)
{
    return didarad::runProgram(argc, argv, [](didarad::MainWindow& window) { new Road(window); });
}

} // namespace

class TestEndOfSession : public e2e::LabTests
{
    Q_OBJECT
private slots:
    // With save and restore on, a test has run and the instrument hangs when the session ends:
    // after the test, during the restore of a Disconnect, during the restore before another
    // instrument is connected. The road runs in a child ("session"), which ends with the program's
    // exit code.
    void hungInstrument_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("after a test") << "after a test";
        QTest::newRow("during a Disconnect's restore") << "disconnect";
        QTest::newRow("during a replacement's restore") << "replacement";
    }

    void hungInstrument()
    {
        QFETCH(QString, road);
        QProcess session;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(roadVariable), road);
        session.setProcessEnvironment(environment);
        session.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::endWithTest(session);
        session.start(QCoreApplication::applicationFilePath(), {QStringLiteral("session")});
        QVERIFY(session.waitForStarted(30000));
        // A test and the restore's limit, however busy the machine.
        const bool ended = session.waitForFinished(restoreLimitMs + 3 * comesWithinMs);
        const QString output = QString::fromLocal8Bit(session.readAll());
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + output));
        QVERIFY2(session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0, qPrintable(output));
        for (const QString& line : output.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("closed unattended")))
                qInfo().noquote() << line.section(QStringLiteral("session() "), 1);
    }

    // The road of hungInstrument, in the child that it starts.
    void session()
    {
        const QString road = qEnvironmentVariable(roadVariable);
        if (road.isEmpty())
            QSKIP("run in a child process of 'hungInstrument'");
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60"}));
        testsupport::setSetting(QStringLiteral("settings/user/saveandrestoreconfig"), true);
        QVERIFY(lab.openWindow());
        didarad::closeOnTerminationRequests(*lab);
        lab.trigger("actionTest");
        QTRY_VERIFY_WITH_TIMEOUT(lab.shownRows() > 5, comesWithinMs);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        lab.trigger("actionTest");
        QVERIFY(!lab->comController()->containsModel(QStringLiteral("didaradTest")));
        SimulatorProcess other;
        if (road == QLatin1String("replacement"))
            QVERIFY(other.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        QVERIFY(lab.simulator().freeze());

        QElapsedTimer requested;
        const auto request = [&requested] {
            requested.start();
            ::kill(::getpid(), SIGTERM);
        };
        RestoreWatch watch(road == QLatin1String("after a test") ? std::function<void()>() : request);
        if (road == QLatin1String("after a test"))
            request();
        else if (road == QLatin1String("disconnect"))
            lab.trigger("actionDisconnect");
        else
            emit lab->connectDevice(gui::com::PConnectionParameters(other.parameters().release()));
        QVERIFY(QTest::qWaitFor([&lab] { return !lab->isVisible(); }, restoreLimitMs + comesWithinMs));
        QVERIFY(requested.isValid());
        qInfo().noquote() << QStringLiteral("%1: closed unattended %2 ms after the request (the restore's limit: %3 ms)")
                                 .arg(road)
                                 .arg(requested.elapsed())
                                 .arg(restoreLimitMs);
        QCOMPARE(lab.logged(boxUnanswered), 0);
        QCOMPARE(lab.logged(restoreFailed), 1);
        QCOMPARE(lab.logged(QStringLiteral("[Fatal]")), 0);
        QVERIFY(!lab->comController()->isConnected());
    }

    // The link to the instrument broke in a test, so its own settings are owed to it, and the
    // session ends while the window waits for another instrument it connects: the window closes
    // without a box, and the instrument whose connection ends after that is not taken.
    void anotherInstrumentConnecting()
    {
        Lab lab;
        QVERIFY(lab.startInstrument({"--power", "0.3", "--speed", "60", "--fault", "disconnect:25"}));
        QCOMPARE(e2e::giveOwnSettings(lab), testsupport::Probe::texts(e2e::ownSettings));
        QVERIFY(lab.openWindow());
        {
            testsupport::ModalAnswer lost(QStringLiteral("Close"));
            lab.trigger("actionTest");
            QVERIFY(lost.wait(comesWithinMs));
        }
        SimulatorProcess other;
        QVERIFY(other.start(QStringLiteral("local"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
        const QString otherLink = other.parameters()->describe();
        QVERIFY(other.freeze());
        const auto thaw = qScopeGuard([&other] { other.thaw(); });
        // Its identification comes once the session has ended.
        QObject hand;
        QObject::connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, &hand,
                         [&lab, &other, &otherLink](const QString& line) {
                             if (line.contains(QLatin1String("comthread opening: ") + otherLink) && lab->isVisible()) {
                                 lab->closeUnattended();
                                 other.thaw();
                             }
                         });
        gui::controller::ComConnector* connector = lab->comConnector();
        QSignalSpy ended(connector, &gui::controller::ComConnector::deviceConnected);
        QSignalSpy failed(connector, &gui::controller::ComConnector::deviceConnectionError);
        emit lab->connectDevice(gui::com::PConnectionParameters(other.parameters().release()));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() || !failed.isEmpty(), comesWithinMs);
        QVERIFY(!lab->isVisible());
        QCOMPARE(lab.logged(boxUnanswered), 0);
        QCOMPARE(lab.logged(QStringLiteral("Connected device:")), 1);
        QVERIFY(!lab->comController()->isConnected());
    }

    // The program as a user starts it, connected, when the session ends. Signals that arrive
    // together ("+") are one request: a stopping session sends SIGTERM and at once SIGHUP, a
    // closed terminal hangs up twice. The program closes unattended without a box and ends with
    // exit code 0, its instrument given its own settings back, or, when it hangs, once the restore
    // has given up. A request that comes "later", once the moment of the first has passed, adds
    // to it if it is a SIGHUP; a SIGTERM then ends the program at once, by the request, before the
    // restore has ended.
    void program_data()
    {
        QTest::addColumn<QString>("requests");
        QTest::addColumn<bool>("hangs");
        QTest::newRow("TERM, hung") << "TERM" << true;
        QTest::newRow("TERM+HUP") << "TERM+HUP" << false;
        QTest::newRow("HUP+HUP") << "HUP+HUP" << false;
        QTest::newRow("TERM+INT") << "TERM+INT" << false;
        QTest::newRow("TERM later HUP, hung") << "TERM later HUP" << true;
        QTest::newRow("HUP later HUP, hung") << "HUP later HUP" << true;
        QTest::newRow("INT+HUP later HUP, hung") << "INT+HUP later HUP" << true;
        QTest::newRow("TERM later TERM, hung") << "TERM later TERM" << true;
        QTest::newRow("HUP later TERM, hung") << "HUP later TERM" << true;
        QTest::newRow("TERM later INT, hung") << "TERM later INT" << true;
    }

    void program()
    {
        QFETCH(QString, requests);
        QFETCH(bool, hangs);
        const QHash<QString, int> numbers{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        {
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings));
        }
        e2e::UserProgram program(simulator);
        QVERIFY(program.start());
        if (hangs)
            QVERIFY(simulator.freeze());

        const QStringList groups = requests.split(QStringLiteral(" later "));
        int endingSignal = 0;
        int sent = 0;
        for (qsizetype group = 0; group < groups.size(); ++group) {
            if (group > 0) {
                QTRY_VERIFY_WITH_TIMEOUT(program.log().contains(momentPassed), comesWithinMs);
                QVERIFY2(program.process.state() == QProcess::Running, "the program ended before it was asked again");
            }
            QList<int> together;
            for (const QString& name : groups.at(group).split(QLatin1Char('+'))) {
                const int number = numbers.value(name);
                // The kernel merges a signal into the same one still pending: the second of two
                // alike comes as soon as the program has taken the first.
                if (together.contains(number))
                    QTRY_VERIFY_WITH_TIMEOUT(program.log().count(QStringLiteral("termination request")) >= sent, comesWithinMs);
                together << number;
                ::kill(pid_t(program.process.processId()), number);
                ++sent;
                if (group > 0 && number != SIGHUP && !endingSignal)
                    endingSignal = number;
            }
        }
        QVERIFY(program.process.waitForFinished(restoreLimitMs + comesWithinMs));
        const QString log = program.log();
        if (endingSignal) {
            // Ended by the request itself: Qt gives the signal's number as the exit code.
            QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(program.process.exitCode(), endingSignal);
            QVERIFY2(!log.contains(QStringLiteral("shutdown application")), qPrintable(log));
            QCOMPARE(log.count(QStringLiteral("] [Info] termination requested (SIG")), 1);
            QVERIFY2(log.contains(QStringLiteral("] [Warning] termination requested again (%1): the program ends at once")
                                      .arg(numbers.key(endingSignal).prepend(QStringLiteral("SIG")))),
                     qPrintable(log));
            return;
        }
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        // One request; every further signal is named in the log as part of it (the kernel hands
        // over signals that wait together by their numbers, SIGHUP first).
        QCOMPARE(log.count(QStringLiteral("] [Info] termination requested (SIG")), 1);
        QCOMPARE(log.count(QStringLiteral(" taken as part of the termination request")), sent - 1);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(log));
        QVERIFY2(!log.contains(boxUnanswered) && !log.contains(notShown) && !log.contains(QStringLiteral("] [Fatal] ")),
                 qPrintable(log));
        if (!hangs) {
            QVERIFY2(!log.contains(QStringLiteral("] [Error] ")), qPrintable(log));
            testsupport::Probe probe(*simulator.parameters());
            QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
            return;
        }
        QCOMPARE(log.count(restoreFailed), 1);
        qInfo().noquote() << QStringLiteral("ended %1 ms after the request (the restore's limit: %2 ms)")
                                 .arg(loggedAt(log, QStringLiteral("termination requested"))
                                          .msecsTo(loggedAt(log, QStringLiteral("shutdown application"))))
                                 .arg(restoreLimitMs);
    }

    // The session ends (SIGTERM and at once SIGHUP) while a window of the program is open, each
    // dialog and box the main window shows, also one a dialog opened. The program ends by its own
    // close with exit code 0, whatever the window was and whatever happens as it closes (Road),
    // and the instrument has its own settings back. Each road runs the program's own code in a
    // process of its own (Road); the instrument's settings are those of the lab. `logged` is in
    // the log, or, after a "!", is not.
    void everyWindowAtTheEnd_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("instrument");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("atTheEnd");
        const auto row = [](const char* name, const char* steps, const QString& window, const char* answers = "",
                            const QStringList& instrument = {}, const char* logged = "", const char* atTheEnd = "") {
            QTest::newRow(name) << QString::fromLatin1(steps) << window << QString::fromLatin1(answers) << instrument
                                << QString::fromLatin1(logged) << QString::fromLatin1(atTheEnd);
        };
        for (const char* tab : {"testParametersForm", "applianceDetailsForm", "productModeDetailsForm", "laboratoryDetailsForm",
                                "instrumentationDetailsForm", "testEquipmentForm", "testDetailsForm"})
            row(qPrintable(QStringLiteral("test information, %1").arg(QLatin1String(tab))), "connected actionEnterTestInformation",
                QStringLiteral("Test information > %1").arg(QLatin1String(tab)));
        row("preferences", "connected actionPreferences", "Preferences");
        row("measuring ranges", "connected actionConfigure", "Configure measuring ranges", "Please configure shunt=No");
        row("a range chosen as the window closes", "connected actionConfigure", "Configure measuring ranges",
            "Please configure shunt=No", {}, "!nobody is there to answer the box 'Configure measuring ranges'", "range");
        row("a window shown once the window has closed", "connected", "", "", {}, "", "window");
        row("the shunt question", "connected actionConfigure", "Please configure shunt");
        row("the shunt asked for", "connected actionConfigure", "Test information > testEquipmentForm",
            "Please configure shunt=Yes");
        row("device search", "connected findable actionSearchDevices", "Searching for Tarvos...");
        row("no instrument found", "connected actionSearchDevices", "No instrument found");
        row("log", "connected actionShowLog", "Log messages");
        row("the log's own save dialog", "connected actionShowLog logsave", "Select/input file to save to", "", {},
            "nobody is there to answer the dialog 'Select/input file to save to'");
        row("about", "connected actionAbout", "About");
        row("open", "connected actionLoad", "Select file to load");
        row("save", "connected actionSave", "Select/input file to save to");
        row("save as", "connected test stop actionSaveAs", "Select/input file to save to");
        row("export", "connected test stop actionExport", "Select/input file to export to");
        row("certificate", "connected details test stop actionGenerateProtocol", "Select/input file to save protocol to");
        row("certificate being typeset", "connected details test stop actionGenerateProtocol", "creating protocol...",
            "Select/input file to save protocol to={data}/typeset.pdf", {}, "typeset.pdf' was given up");
        row("Device connection required", "connected disconnect actionConfigure", "Device connection required");
        row("Test again or new recording", "connected test stop actionTest", "Test again or new recording");
        row("Test running", "connected test actionQuit", "Test running");
        row("Test information changed", "connected test stop change actionNew", "Test information changed");
        row("Device configuration error", "connected actionTest", "Device configuration error", "",
            {"--fault", "readback-mismatch"});
        row("Nothing to export", "connected actionExport", "Nothing to export");
        row("No completed test", "connected actionGenerateProtocol", "No completed test");
    }

    void everyWindowAtTheEnd()
    {
        QFETCH(QString, steps);
        QFETCH(QString, window);
        QFETCH(QString, answers);
        QFETCH(QStringList, instrument);
        QFETCH(QString, logged);
        QFETCH(QString, atTheEnd);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), QStringList{"--model", "TarvoP7", "--speed", "600", "--rate", "1"}
                                                             + instrument));
        {
            // An instrument that stores the first setting of a connection wrongly has it right
            // when asked again.
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings) || probe.write(e2e::ownSettings));
        }
        // The search looks at the serial port of another instrument, or at none.
        SimulatorProcess findable;
        QString ports;
        if (steps.contains(QLatin1String("findable"))) {
            QVERIFY(findable.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
            ports = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*findable.parameters()).interface();
        }
        e2e::UserProgram program(simulator);
        QProcessEnvironment road;
        road.insert(QString::fromLatin1(roadSteps), steps);
        road.insert(QString::fromLatin1(roadWindow), window);
        road.insert(QString::fromLatin1(roadAnswers), answers);
        road.insert(QString::fromLatin1(roadAtTheEnd), atTheEnd);
        road.insert(QStringLiteral("QVN_SERIAL_PORTS"), ports);
        program.runInstead(road);
        QVERIFY(program.start());
        QVERIFY2(QTest::qWaitFor([&program] { return program.log().contains(roadTaken); }, 3 * comesWithinMs),
                 qPrintable(lastLines(program.log())));

        ::kill(pid_t(program.process.processId()), SIGTERM);
        ::kill(pid_t(program.process.processId()), SIGHUP);
        const bool ended = program.process.waitForFinished(restoreLimitMs + comesWithinMs);
        const QString log = program.log();
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + lastLines(log)));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(lastLines(log)));
        // The restore found a stream free for it.
        QVERIFY2(!log.contains(QStringLiteral("] [Fatal] ")) && !log.contains(restoreFailed)
                     && !log.contains(QStringLiteral("could not retrieve unused stream id")),
                 qPrintable(lastLines(log)));
        if (logged.startsWith(QLatin1Char('!')))
            QVERIFY2(!log.contains(logged.mid(1)), qPrintable(lastLines(log)));
        else
            QVERIFY2(log.contains(logged), qPrintable(lastLines(log)));
        if (atTheEnd == QLatin1String("range"))
            QVERIFY2(log.contains(QStringLiteral("road: a range chosen as the window closes")), qPrintable(lastLines(log)));
        testsupport::Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
    }

    // The session ends while the program is at long work, at several moments of it, with the
    // signals of a stopping session, SIGTERM alone or Ctrl+C: the program ends by its own close,
    // exit code 0, however the request falls in the work, and the instrument has its own settings
    // back. A moment is a line the program logs from the road's last step on, or a file of the
    // recordings folder ("file:<pattern>"); the recording "big.tvr" there holds 400,000 records
    // that a retest tests to the end. A frozen instrument keeps the start's connection attempt
    // waiting. `logged` is in the log.
    void longWorkAtTheEnd_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<QString>("logged");
        const auto row = [](const char* name, const char* steps, const char* answers, const char* moment,
                            const char* requests, const char* logged = "") {
            QTest::newRow(name) << QString::fromLatin1(steps) << QString::fromLatin1(answers) << QString::fromLatin1(moment)
                                << QString::fromLatin1(requests) << QString::fromLatin1(logged);
        };
        const char* open = "Select file to load={data}/big.tvr";
        row("retest, as it begins", "connected actionLoad", open, "Retesting. File=", "TERM+HUP", "was given up");
        row("retest, a third done", "connected actionLoad", open, "road: retest at 30 %", "TERM");
        row("retest, two thirds done", "connected actionLoad", open, "road: retest at 60 %", "INT");
        const char* export_ = "Select file to load={data}/big.tvr;Select/input file to export to={data}/values.csv";
        row("export, as it begins", "connected load actionExport", export_, "road: answered 'Select/input file to export to'",
            "INT");
        row("export, under way", "connected load actionExport", export_, "file:.values.csv.*.tmp", "TERM+HUP");
        row("save in place, as it begins", "connected load actionSave", open, "", "TERM");
        row("save in place, its retest", "connected load actionSave", open, "Retesting. File=", "TERM+HUP");
        const char* certificate = "Select/input file to save protocol to={data}/protocol.pdf";
        const char* certify = "connected details test stop actionGenerateProtocol";
        row("certificate, before typesetting", certify, certificate, "certificate: creating '", "TERM+HUP");
        row("certificate, first run", certify, certificate, "certificate: run 1 of", "TERM", "was given up");
        row("certificate, second run", certify, certificate, "certificate: run 2 of", "INT", "was given up");
        row("device search, as it begins", "connected findable actionSearchDevices", "", "", "TERM");
        row("device search, under way", "connected findable actionSearchDevices", "", "road: taken", "INT");
        row("connection attempt, TERM+HUP", "frozen", "", "comthread opening: ", "TERM+HUP");
        row("connection attempt, INT", "frozen", "", "comthread opening: ", "INT");
    }

    void longWorkAtTheEnd()
    {
        QFETCH(QString, steps);
        QFETCH(QString, answers);
        QFETCH(QString, moment);
        QFETCH(QString, requests);
        QFETCH(QString, logged);
        const bool frozen = steps == QLatin1String("frozen");
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7", "--speed", "600", "--rate", "1"}));
        {
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings) || probe.write(e2e::ownSettings));
        }
        SimulatorProcess findable;
        QString ports;
        if (steps.contains(QLatin1String("findable"))) {
            QVERIFY(findable.start(QStringLiteral("pty"), {"--model", "TarvoP7", "--idn", "QVN,TarvoP7,99077,4.2"}));
            ports = dynamic_cast<const gui::com::ConnectionParametersRS232&>(*findable.parameters()).interface();
        }
        e2e::UserProgram program(simulator);
        const QDir folder(program.recordingsFolder());
        // Its own name for the big recording, which a save in place replaces.
        if (answers.contains(QLatin1String("big.tvr")))
            QVERIFY(::link(QFile::encodeName(bigRecording()).constData(), QFile::encodeName(folder.filePath(QStringLiteral("big.tvr"))).constData()) == 0
                    || QFile::copy(bigRecording(), folder.filePath(QStringLiteral("big.tvr"))));
        QProcessEnvironment road;
        road.insert(QString::fromLatin1(roadSteps), frozen ? QString() : steps);
        road.insert(QString::fromLatin1(roadAnswers), answers);
        road.insert(QStringLiteral("QVN_SERIAL_PORTS"), ports);
        program.runInstead(road);
        if (frozen)
            QVERIFY(simulator.freeze());
        const auto thaw = qScopeGuard([&simulator, frozen] {
            if (frozen)
                simulator.thaw();
        });
        QVERIFY(program.launch());
        QVERIFY2(QTest::qWaitFor([&program] { return program.log().contains(roadTaken); }, 3 * comesWithinMs),
                 qPrintable(lastLines(program.log())));
        // Looked for from the road's last step on.
        const QString lastStep = QStringLiteral("road: %1").arg(steps.section(QLatin1Char(' '), -1));
        const auto come = [&program, &folder, &moment, &lastStep] {
            if (moment.startsWith(QLatin1String("file:")))
                return !folder.entryList({moment.mid(5)}, QDir::Files | QDir::Hidden).isEmpty();
            const QString log = program.log();
            return log.indexOf(moment, std::max<qsizetype>(0, log.indexOf(lastStep))) >= 0;
        };
        QVERIFY2(QTest::qWaitFor(come, 3 * comesWithinMs), qPrintable(lastLines(program.log())));
        const QHash<QString, int> numbers{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};
        for (const QString& name : requests.split(QLatin1Char('+')))
            ::kill(pid_t(program.process.processId()), numbers.value(name));
        // An export under way is completed first, which a machine under stress stretches with
        // everything else.
        const int factor = std::max(1, qEnvironmentVariableIntValue("QVN_TEST_TIMEOUT_FACTOR"));
        const bool ended = program.process.waitForFinished((restoreLimitMs + comesWithinMs) * factor);
        const QString log = program.log();
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + lastLines(log)));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(lastLines(log)));
        QVERIFY2(!log.contains(QStringLiteral("] [Fatal] ")) && !log.contains(restoreFailed), qPrintable(lastLines(log)));
        QVERIFY2(log.contains(logged), qPrintable(lastLines(log)));
        if (frozen)
            simulator.thaw();
        testsupport::Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
    }

    // The session ends as the program starts, at its first log line and 100 ms and 500 ms after it
    // (the instrument is reconnected, then set up): it ends in order, by its own close with exit
    // code 0, and the instrument has its own settings back.
    void startAtTheEnd_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<QString>("requests");
        QTest::newRow("0 ms, TERM+HUP") << 0 << "TERM+HUP";
        QTest::newRow("0 ms, INT") << 0 << "INT";
        QTest::newRow("100 ms, TERM") << 100 << "TERM";
        QTest::newRow("500 ms, TERM+HUP") << 500 << "TERM+HUP";
    }

    void startAtTheEnd()
    {
        QFETCH(int, afterMs);
        QFETCH(QString, requests);
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        {
            testsupport::Probe probe(*simulator.parameters());
            QVERIFY(probe.write(e2e::ownSettings) || probe.write(e2e::ownSettings));
        }
        e2e::UserProgram program(simulator);
        QVERIFY(program.launch());
        QVERIFY(QTest::qWaitFor([&program] { return program.log().contains(QStringLiteral("] [Info] started application")); },
                                comesWithinMs));
        // The moment is a time of the start, whatever the start has come to by then.
        if (afterMs > 0)
            QTest::qWait(afterMs);
        const QHash<QString, int> numbers{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};
        for (const QString& name : requests.split(QLatin1Char('+')))
            ::kill(pid_t(program.process.processId()), numbers.value(name));
        const bool ended = program.process.waitForFinished(restoreLimitMs + comesWithinMs);
        const QString log = program.log();
        QVERIFY2(ended, qPrintable(QStringLiteral("the program did not end:\n") + lastLines(log)));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] shutdown application")), qPrintable(lastLines(log)));
        QVERIFY2(log.contains(QStringLiteral("] [Info] termination requested (SIG")), qPrintable(lastLines(log)));
        QVERIFY2(!log.contains(QStringLiteral("] [Fatal] ")) && !log.contains(restoreFailed), qPrintable(lastLines(log)));
        testsupport::Probe probe(*simulator.parameters());
        QCOMPARE(probe.read(), testsupport::Probe::texts(e2e::ownSettings));
    }

    // The other signal of the end of a session (SIGTERM and at once SIGHUP) may come once the
    // program has closed its window and is ending: it is part of the request there too, and the
    // program ends as it does, with exit code 0. The program stops itself there until the test
    // has sent the signal.
    void signalAsTheProgramEnds()
    {
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7"}));
        e2e::UserProgram program(simulator);
        QProcessEnvironment road;
        road.insert(QString::fromLatin1(roadSteps), QStringLiteral("connected held"));
        program.runInstead(road);
        QVERIFY(program.start());
        QVERIFY(QTest::qWaitFor([&program] { return program.log().contains(roadTaken); }, comesWithinMs));
        const pid_t pid = pid_t(program.process.processId());
        ::kill(pid, SIGTERM);
        const auto stopped = [pid] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            return text.mid(text.lastIndexOf(')') + 2, 1) == "T";
        };
        QVERIFY2(QTest::qWaitFor(stopped, restoreLimitMs + comesWithinMs), qPrintable(lastLines(program.log())));
        ::kill(pid, SIGHUP);
        ::kill(pid, SIGCONT);
        QVERIFY(program.process.waitForFinished(comesWithinMs));
        const QString log = program.log();
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("] [Info] SIGHUP taken as part of the termination request"))
                     && log.contains(QStringLiteral("] [Info] shutdown application")),
                 qPrintable(lastLines(log)));
    }

    // A second request, a SIGTERM once the moment of the first has passed, ends the program at
    // once while the window's thread writes a long export beside the operator's file. Each request
    // is in the log as it comes, though that thread is busy; the temporary file goes with the
    // program, and the operator's file is not made. The program is held (SIGSTOP) while the first
    // request's moment passes, so that the export is still under way when the second comes.
    void endedAtOnceWhileExporting()
    {
        SimulatorProcess simulator;
        QVERIFY(simulator.start(QStringLiteral("local"), {"--model", "TarvoP7", "--speed", "600", "--rate", "1"}));
        e2e::UserProgram program(simulator);
        const QDir folder(program.recordingsFolder());
        const auto walk = [&program](const QString& steps, const QString& answers) {
            QProcessEnvironment road;
            road.insert(QString::fromLatin1(roadSteps), steps);
            road.insert(QString::fromLatin1(roadAnswers), answers);
            road.insert(QStringLiteral("QVN_SERIAL_PORTS"), QString());
            program.runInstead(road);
            return program.start()
                && QTest::qWaitFor([&program] { return program.log().contains(roadTaken); }, 3 * comesWithinMs);
        };
        // A recording of the program's own, lengthened to 400,000 records.
        QVERIFY(walk(QStringLiteral("connected details test stop"), QString()));
        ::kill(pid_t(program.process.processId()), SIGTERM);
        QVERIFY(program.process.waitForFinished(restoreLimitMs + comesWithinMs));
        const QStringList recorded = e2e::recordingsIn(folder.path());
        QCOMPARE(recorded.size(), 1);
        QVERIFY(lengthen(folder.filePath(recorded.first()), folder.filePath(QStringLiteral("long.tvr")), 400000));

        QVERIFY2(walk(QStringLiteral("connected load actionExport"),
                      QStringLiteral("Select file to load={data}/long.tvr;Select/input file to export to={data}/values.csv")),
                 qPrintable(lastLines(program.log())));
        const auto temporaries = [&folder] {
            return folder.entryList({QStringLiteral(".values.csv.*.tmp")}, QDir::Files | QDir::Hidden);
        };
        QVERIFY(QTest::qWaitFor([&temporaries] { return !temporaries().isEmpty(); }, comesWithinMs));
        const pid_t pid = pid_t(program.process.processId());
        ::kill(pid, SIGSTOP);
        const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        QVERIFY2(!folder.exists(QStringLiteral("values.csv")), "exported before it was held");
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        QVERIFY(QTest::qWaitFor([&program] { return program.log().contains(QStringLiteral("] [Info] termination requested (SIGTERM)")); },
                                comesWithinMs));
        ::kill(pid, SIGSTOP);
        QVERIFY2(!folder.exists(QStringLiteral("values.csv")), "the request was logged once the export had ended");
        // The moment is a span of time; the program, held, stays in its export meanwhile.
        QTest::qWait(didarad::requestsTogetherMs + 1);
        ::kill(pid, SIGTERM);
        ::kill(pid, SIGCONT);
        QVERIFY(program.process.waitForFinished(comesWithinMs));
        const QString log = program.log();
        QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.process.exitCode(), SIGTERM);
        QVERIFY2(log.contains(QStringLiteral("] [Warning] termination requested again (SIGTERM): the program ends at once")),
                 qPrintable(lastLines(log)));
        QCOMPARE(temporaries(), QStringList());
        QVERIFY(!folder.exists(QStringLiteral("values.csv")));
    }

    // Programs the window starts (pdflatex, the PDF viewer, which may outlive it) are started as
    // the certificate starts pdflatex and get none of the sockets that carry termination requests.
    void childrenGetNoRequestSocket()
    {
        testsupport::ShownWindow window;
        // "socket:[inode]", the same in every process that holds it.
        const auto socketsOf = [](qint64 pid) {
            QStringList sockets;
            for (const QString& file : testsupport::openFiles(pid))
                if (const QString name = file.section(QLatin1Char('/'), -1); name.startsWith(QLatin1String("socket:")))
                    sockets << name;
            return sockets;
        };
        didarad::closeOnTerminationRequests(*window);
        // The pair is made once per process, perhaps by an earlier test: no socket of this one
        // may reach the child.
        const QStringList sockets = socketsOf(::getpid());
        QProcess child;
        child.start(QStringLiteral("cat"), {});
        const bool started = child.waitForStarted();
        const QStringList inherited = socketsOf(child.processId());
        child.closeWriteChannel();
        child.waitForFinished();
        didarad::endTerminationRequests();
        QVERIFY(started);
        QVERIFY(sockets.size() >= 2);
        for (const QString& socket : std::as_const(sockets))
            QVERIFY2(!inherited.contains(socket), qPrintable(inherited.join(QLatin1Char(' '))));
    }

    // Windows one after another in one process, as the explorer starts the program again: the
    // requests reach each through the same handler. A signal that comes after the first window's
    // end is part of its request when that window took one, and is not lost when it took none:
    // the next window takes it. Either way a later request of the next window is one of its own,
    // not a second one that ends the program at once.
    void windowsOneAfterAnother_data()
    {
        QTest::addColumn<bool>("firstRequested");
        QTest::addColumn<QString>("between");
        QTest::addColumn<bool>("nextTakesIt");
        QTest::newRow("none, then TERM") << false << "SIGTERM" << true;
        QTest::newRow("none, then HUP") << false << "SIGHUP" << true;
        QTest::newRow("TERM, then HUP") << true << "SIGHUP" << false;
        QTest::newRow("TERM, then none") << true << "" << false;
    }

    void windowsOneAfterAnother()
    {
        QFETCH(bool, firstRequested);
        QFETCH(QString, between);
        QFETCH(bool, nextTakesIt);
        const auto endRequests = qScopeGuard([] { didarad::endTerminationRequests(); });
        const testsupport::LogLines log;
        const auto heard = [&log](const QString& part) { return log.count(part); };
        const auto written = [](const QString& part) {
            return gui::common::Logger::logFileLines().filter(part).size();
        };
        const QString requested = QStringLiteral("] [Info] termination requested (");
        const QString part = QStringLiteral(" taken as part of the termination request");
        // The handler's line for the signal between the windows.
        const QString line = firstRequested ? between + part : requested + between;
        const int writtenBefore = written(line);
        {
            testsupport::ShownWindow first;
            didarad::closeOnTerminationRequests(*first);
            if (firstRequested) {
                ::kill(::getpid(), SIGTERM);
                QTRY_VERIFY_WITH_TIMEOUT(!first->isVisible(), comesWithinMs);
                // Past the moment of the request: a TERM now would ask again.
                QTRY_COMPARE_WITH_TIMEOUT(heard(momentPassed), 1, comesWithinMs);
            }
        }
        if (!between.isEmpty()) {
            ::kill(::getpid(), between == QLatin1String("SIGHUP") ? SIGHUP : SIGTERM);
            // Logged as it comes, by whichever thread took it; no window reads it meanwhile.
            QTRY_COMPARE_WITH_TIMEOUT(written(line), writtenBefore + 1, comesWithinMs);
        }
        testsupport::ShownWindow next;
        didarad::closeOnTerminationRequests(*next);
        if (nextTakesIt) {
            QTRY_VERIFY_WITH_TIMEOUT(!next->isVisible(), comesWithinMs);
            QCOMPARE(heard(requested + between), 1);
            return;
        }
        // What came after the first window's request was told as part of it.
        QCOMPARE(heard(part), between.isEmpty() ? 0 : 1);
        QCoreApplication::processEvents();
        QVERIFY(next->isVisible());
        ::kill(::getpid(), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!next->isVisible(), comesWithinMs);
        QCOMPARE(heard(requested + QStringLiteral("SIGTERM")), 2);
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(roadSteps))
        return runRoad(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runGuiTest<TestEndOfSession>(argc, argv, didarad::applicationInfo());
}
#include "test_endofsession.moc"
