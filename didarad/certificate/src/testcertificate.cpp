#include "didarad/certificate/src/testcertificate.h"

#include "gui/common/src/atomicfile.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/filepath.h"
#include "gui/common/src/logger.h"

#include <QFile>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <unistd.h>

namespace didarad::certificate {

namespace {

// pdflatex names its output after the source; a fixed name keeps blanks, "%" or umlauts of
// the chosen file name away from TeX.
const QString SourceName = QStringLiteral("certificate.tex");
const QString PdfName = QStringLiteral("certificate.pdf");
const QString LogName = QStringLiteral("certificate.log");
const char* const DataFiles[] = {"tex/rorezezevadozerove.cls", "tex/lang_de.tex", "tex/qvnlogo_trans.png"};
constexpr int RunCount = 2; // the second run fills in the page count
constexpr int LinesAfterError = 2;
constexpr int TailLines = 16;
constexpr int KillWaitMs = 5000;

void log(int level, const QString& message)
{
    gui::common::Logger::instance()->log(level, message);
}

QString errorText(const std::exception& error)
{
    return QString::fromStdString(error.what()).trimmed();
}

// TeX starts an error with "! " on a line of its own, but a fatal one may follow the terminal's
// last output on the same line, as in "(./x.sty)! Unable to read an entire line".
qsizetype errorStart(const QString& line)
{
    if (line.startsWith(QLatin1String("! ")))
        return 0;
    const qsizetype at = line.indexOf(QLatin1String("! "));
    return at > 0 && (line.at(at - 1) == QLatin1Char(')') || line.at(at - 1) == QLatin1Char(']')) ? at : -1;
}

// The first error and the two lines after it, or nothing.
QString errorExcerpt(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype at = errorStart(lines.at(i));
        if (at >= 0)
            return (QStringList{lines.at(i).mid(at)} + lines.mid(i + 1, LinesAfterError)).join(QLatin1Char('\n')).trimmed();
    }
    return QString();
}

QString pdflatexProgram()
{
    const QString configured = qEnvironmentVariable("QVN_PDFLATEX");
    return configured.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("pdflatex")) : configured;
}

} // namespace

TestCertificate::TestCertificate(const QString& resourceDirectory, const didarad::model::TestDetails& testDetails,
                                 QSharedPointer<didarad::common::ICompositeTest> test, const QFileInfo& pdfFile,
                                 QObject* parent)
    : QObject(parent),
      m_resourceDirectory(resourceDirectory),
      m_testDetails(testDetails),
      m_test(std::move(test)),
      m_pdfFile(pdfFile)
{
    m_runTimer.setSingleShot(true);
    connect(&m_runTimer, &QTimer::timeout, this, &TestCertificate::runTimedOut);
}

TestCertificate::~TestCertificate()
{
    // The window goes (the program ends) while pdflatex runs.
    if (m_folder)
        log(gui::common::Warning, QStringLiteral("certificate: creating '%1' was given up").arg(m_pdfFile.absoluteFilePath()));
    endProduction();
}

QString TestCertificate::resourcePath(const QString& relativePath) const
{
    return gui::common::joinPath(m_resourceDirectory, relativePath);
}

void TestCertificate::createPdf()
{
    if (m_folder)
        return;
    log(gui::common::Info, QStringLiteral("certificate: creating '%1'").arg(m_pdfFile.absoluteFilePath()));
    if (auto* window = qobject_cast<QWidget*>(parent())) {
        m_progress = new QProgressDialog(window);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setLabelText(tr("creating protocol..."));
        m_progress->setCancelButton(nullptr);
        m_progress->setValue(1);
    }
    try {
        prepare();
    } catch (const base::ErrorMessage& e) {
        fail(errorText(e));
        return;
    }
    startRun();
}

// Everything pdflatex reads, in a folder of this production's own.
void TestCertificate::prepare()
{
    if (!m_test)
        THROW_ERROR("there is no test to certify");
    const QByteArray source = texSource(m_testDetails, *m_test, &m_lostFields);

    m_folder = std::make_unique<QTemporaryDir>();
    if (!m_folder->isValid())
        THROW_ERROR(QStringLiteral("could not create a temporary folder: %1").arg(m_folder->errorString()));
    QFile file(m_folder->filePath(SourceName));
    if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size() || !file.flush())
        THROW_ERROR(QStringLiteral("could not write '%1': %2").arg(file.fileName(), file.errorString()));
    file.close();
    for (const char* dataFile : DataFiles)
        gui::common::copyToTempFile(resourcePath(QLatin1String(dataFile)), QString(), m_folder->path());
    m_program = pdflatexProgram();
    if (m_program.isEmpty())
        THROW_ERROR("pdflatex not found: install TeX Live or name the program in QVN_PDFLATEX");
}

void TestCertificate::startRun()
{
    m_timedOut = false;
    m_output.clear();
    m_process = new QProcess(this);
    m_process->setWorkingDirectory(m_folder->path());
    // TeX writes what it makes at run time (fonts, formats, its settings) into its variable
    // folders, by default in the home: here they lie in the folder removed at the end.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_folder->path());
    environment.insert(QStringLiteral("TEXMFVAR"), m_folder->filePath(QStringLiteral("texmf-var")));
    environment.insert(QStringLiteral("TEXMFCONFIG"), m_folder->filePath(QStringLiteral("texmf-config")));
    m_process->setProcessEnvironment(environment);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, &TestCertificate::runFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            runFailedToStart();
    });
    const QStringList arguments{QStringLiteral("-interaction=nonstopmode"), SourceName};
    log(gui::common::Info, QStringLiteral("certificate: run %1 of '%2 %3' in '%4'")
                               .arg(m_run + 1)
                               .arg(m_program, arguments.join(QLatin1Char(' ')), m_folder->path()));
    m_runTimer.start(m_runTimeLimitMs);
    m_process->start(m_program, arguments, QIODevice::ReadWrite);
    m_process->closeWriteChannel();
}

void TestCertificate::runFailedToStart()
{
    fail(QStringLiteral("could not start '%1': %2").arg(m_process->program(), m_process->errorString()));
}

void TestCertificate::runTimedOut()
{
    m_timedOut = true;
    // finished() follows and reports the run.
    m_process->kill();
}

void TestCertificate::runFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_runTimer.stop();
    const int run = m_run + 1;
    m_output = QString::fromLatin1(m_process->readAll());
    log(gui::common::Debug, QStringLiteral("certificate: pdflatex output of run %1:\n%2").arg(run).arg(m_output));
    if (m_timedOut)
        log(gui::common::Info, QStringLiteral("certificate: pdflatex run %1 killed after %2 s").arg(run).arg(m_runTimeLimitMs / 1000.0));
    else if (exitStatus != QProcess::NormalExit)
        log(gui::common::Info, QStringLiteral("certificate: pdflatex run %1 crashed").arg(run));
    else
        log(gui::common::Info, QStringLiteral("certificate: pdflatex run %1 ended with exit code %2").arg(run).arg(exitCode));
    if (m_timedOut)
        return fail(QStringLiteral("pdflatex run %1 did not end within %2 s").arg(run).arg(m_runTimeLimitMs / 1000.0),
                    true);
    if (exitStatus != QProcess::NormalExit)
        return fail(QStringLiteral("pdflatex run %1 crashed").arg(run), true);
    if (exitCode != 0)
        return fail(QStringLiteral("pdflatex run %1 ended with exit code %2").arg(run).arg(exitCode), true);

    m_process->deleteLater();
    m_process = nullptr;
    setProgress(100 * run / RunCount);
    if (++m_run < RunCount)
        startRun();
    else
        copyPdf();
}

void TestCertificate::copyPdf()
{
    QFile pdf(m_folder->filePath(PdfName));
    if (!pdf.exists())
        return fail(QStringLiteral("pdflatex wrote no PDF"), true);
    // The target is replaced in one step: a failure leaves the earlier file as it was.
    const QString failure =
        QStringLiteral("could not copy temp file '%1' to '%2'").arg(pdf.fileName(), m_pdfFile.absoluteFilePath());
    try {
        gui::common::replaceFile(
            m_pdfFile.absoluteFilePath(),
            [&](const QString& temporary) {
                if (!pdf.open(QIODevice::ReadOnly))
                    THROW_ERROR(QStringLiteral("%1: %2").arg(failure, pdf.errorString()));
                QFile target(temporary);
                if (!target.open(QIODevice::WriteOnly) || target.write(pdf.readAll()) != pdf.size() || !target.flush()
                    || ::fsync(target.handle()) != 0)
                    THROW_ERROR(QStringLiteral("%1: %2").arg(failure, target.errorString()));
            },
            failure);
    } catch (const std::exception& e) {
        // Without the thrower's "file(line): "; the rename names its own operation.
        const QString message = errorText(e).section(QStringLiteral("): "), 1, -1);
        return fail(message.startsWith(failure) ? message : QStringLiteral("%1: %2").arg(failure, message));
    }
    succeed();
}

QStringList TestCertificate::fieldsWithLostCharacters() const
{
    QStringList fields;
    for (const QString& field : m_lostFields)
        fields << tr(field.toUtf8().constData());
    return fields;
}

void TestCertificate::succeed()
{
    log(gui::common::Info, QStringLiteral("certificate written to '%1'").arg(m_pdfFile.absoluteFilePath()));
    if (!m_lostFields.isEmpty())
        log(gui::common::Warning, QStringLiteral("certificate '%1': characters its fonts cannot print are shown as '?' in: %2")
                                      .arg(m_pdfFile.absoluteFilePath(), m_lostFields.join(QStringLiteral(", "))));
    endProduction();
    emit pdfCreated(m_pdfFile.absoluteFilePath());
}

void TestCertificate::fail(const QString& reason, bool withLog)
{
    QString error = QStringLiteral("error creating PDF '%1': %2").arg(m_pdfFile.absoluteFilePath(), reason);
    if (withLog)
        error += pdflatexExcerpt();
    log(gui::common::Error, error);
    endProduction();
    emit pdfCreationFailed(error);
}

void TestCertificate::endProduction()
{
    m_runTimer.stop();
    if (m_process) {
        m_process->disconnect(this);
        // The folder must not vanish under a running pdflatex. Deleted later: this may run
        // inside one of the process's own signals.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(KillWaitMs);
        }
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_folder.reset();
    m_run = 0;
    if (m_progress) {
        m_progress->close();
        m_progress->deleteLater();
    }
}

void TestCertificate::setProgress(int value)
{
    if (m_progress)
        m_progress->setValue(value);
}

// pdflatex's first error from its log, else from what it wrote on the terminal (a fatal error
// may never reach the log), else the end of its log; with a line feed before it.
QString TestCertificate::pdflatexExcerpt() const
{
    QFile file(m_folder->filePath(LogName));
    const QString log = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    QString excerpt = errorExcerpt(log);
    if (!excerpt.isEmpty())
        return QStringLiteral("\npdflatex's log:\n") + excerpt;
    excerpt = errorExcerpt(m_output);
    if (!excerpt.isEmpty())
        return QStringLiteral("\npdflatex's output:\n") + excerpt;
    const QStringList lines = log.trimmed().split(QLatin1Char('\n'));
    excerpt = lines.mid(std::max<qsizetype>(0, lines.size() - TailLines)).join(QLatin1Char('\n')).trimmed();
    return excerpt.isEmpty() ? QString() : QStringLiteral("\npdflatex's log:\n") + excerpt;
}

} // namespace didarad::certificate
