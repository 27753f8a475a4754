#include "tests/e2e/sessionroad.h"

#include "didarad/tests/mainwindowtestsupport.h"
#include "tests/e2e/lab.h"

#include "didarad/src/program.h"
#include "gui/common/src/logger.h"
#include "gui/controller/src/comcontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace e2e::road {

namespace {

const QString tabMark = QStringLiteral(" > ");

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
//   retesting   nothing now; done once a retest has begun
//   findable    nothing: the test has put an instrument on a serial port for the search
//   held        nothing now; the program stops (SIGSTOP) once its window has gone, as it ends
//   logsave     "save to file" of the open log window is pressed; done once its file dialog shows
//   action...   the action of the main form is triggered; the last step, or one the next
//               step waits after
// Windows on the way are answered as the answers say, "<title>=<button>" or "<title>=<file>" for
// a file dialog (whose question whether to replace the file is answered Yes), "{data}" standing
// for the recordings' folder; each answer is logged ("road: answered '<title>'"), and so are a
// retest's progress in tens ("road: retest at 30 %") and an export's progress as it shows ("road:
// export shown"). The window the road ends in is named by its title, "<title> > <tab>" for a tab
// of the test information, a progress dialog by its label; "creating protocol..." holds the certificate's pdflatex as it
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
        m_steps = qEnvironmentVariable(steps).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        m_shows = qEnvironmentVariable(road::window);
        const QString data = testsupport::app()->settingValue(QStringLiteral("paths/datadir")).toString();
        for (const QString& answer : qEnvironmentVariable(answers).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_answers.insert(answer.section(QLatin1Char('='), 0, 0),
                             answer.section(QLatin1Char('='), 1).replace(QStringLiteral("{data}"), data));
        connect(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded, this, [this](const QString& line) {
            if (line.contains(QLatin1String("Test state='")))
                ++m_verdicts;
            if (line.contains(QLatin1String("Retesting. File=")))
                m_retesting = true;
        });
        connect(&m_ticker, &QTimer::timeout, this, &Road::tick);
        m_ticker.start(20);
        m_atTheEnd = qEnvironmentVariable(atTheEnd);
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
            gui::common::Logger::instance()->log(gui::common::Info, taken);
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
        if (step == QLatin1String("retesting"))
            return m_retesting;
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
            if (progress->labelText() == QLatin1String("Exporting recorded data...") && !std::exchange(m_exportLogged, true))
                gui::common::Logger::instance()->log(gui::common::Info, QStringLiteral("road: export shown"));
            if (!progress->labelText().startsWith(QLatin1String("Testing recorded data...")) || progress->value() < 0)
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
            // From the event loop: a question it asks is answered by the next tick, which this
            // tick's timer would not give while it waits in the question.
            QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
            return;
        }
        // The file dialog asks whether the file chosen, which exists, is to be replaced.
        if (auto* question = qobject_cast<QMessageBox*>(modal); question && qobject_cast<QFileDialog*>(question->parentWidget())) {
            question->button(QMessageBox::Yes)->click();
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
    bool m_retesting = false;
    int m_verdictsBefore = 0;
    QPointer<QWidget> m_answered;
    int m_answeredTicks = 0;
    QList<qint64> m_held;
    QString m_atTheEnd;
    bool m_logSavePressed = false;
    int m_retestLogged = -1;
    bool m_exportLogged = false;
    QTimer m_ticker;
};

} // namespace

QString lastLines(const QString& log)
{
    const QStringList lines = log.split(QLatin1Char('\n'));
    return lines.mid(std::max<qsizetype>(0, lines.size() - 30)).join(QLatin1Char('\n'));
}

void request(qint64 pid, const QString& requests)
{
    const QHash<QString, int> numbers{{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};
    for (const QString& name : requests.split(QLatin1Char('+')))
        ::kill(pid_t(pid), numbers.value(name));
}

int run(int argc, char** argv)
{
    return didarad::runProgram(argc, argv, [](didarad::MainWindow& window) { new Road(window); });
}

} // namespace e2e::road
