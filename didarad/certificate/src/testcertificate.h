#pragma once

#include "didarad/common/src/icompositetest.h"
#include "didarad/model/src/testdetails.h"

#include <QByteArray>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class QProgressDialog;
class QTemporaryDir;

namespace didarad::certificate {

// Turns one finished test into a PDF certificate: writes the LaTeX source into a temporary
// folder of its own, beside the class, language and logo files from "tex/" under the resource
// directory, runs pdflatex there twice and copies the PDF to the chosen file. pdflatex is
// QVN_PDFLATEX when that is set, else the one on the PATH. The runs do not block the caller:
// createPdf() returns at once and one of the two signals follows.
class TestCertificate : public QObject
{
    Q_OBJECT

public:
    // The details are copied; the tree is read when createPdf() starts. With a widget as
    // parent, a progress dialog shows over it while pdflatex runs.
    TestCertificate(const QString& resourceDirectory, const didarad::model::TestDetails& testDetails,
                    QSharedPointer<didarad::common::ICompositeTest> test, const QFileInfo& pdfFile,
                    QObject* parent = nullptr);
    // Kills a pdflatex still running: the production is given up, which the log says.
    ~TestCertificate() override;

    QString resourcePath(const QString& relativePath) const;

    // A pdflatex run that has not ended after this time is killed, and the production fails.
    void setRunTimeLimit(int milliseconds) { m_runTimeLimitMs = milliseconds; }
    static constexpr int DefaultRunTimeLimitMs = 30000;

    // The certificate's LaTeX source: ISO 8859-1 with line feeds, one macro line per value.
    // Throws base::ErrorMessage for a value that has no text (an invalid power meter
    // identification, an enumeration value outside its table) and for a root that is no
    // measurement test. With lostFields given, it is set to the fields in which characters
    // became "?", in English and in the order of the page.
    static QByteArray texSource(const didarad::model::TestDetails& details,
                                const didarad::common::ICompositeTest& root, QStringList* lostFields = nullptr);

    // The text as typed, for the body of a LaTeX document: every special character quoted, line
    // breaks kept, a character beyond ISO 8859-1 set by the fonts' own LaTeX. Control characters
    // and characters the fonts cannot print become "?", counted in lostCharacters when given.
    static QString escapeLatex(const QString& text, int* lostCharacters = nullptr);

    // After pdfCreated(): the fields in which characters the fonts cannot print show as "?", as
    // the test information names them.
    QStringList fieldsWithLostCharacters() const;

signals:
    void pdfCreated(QString pdfFilename);
    // The reason; for a failed run with pdflatex's first error line and the two after it.
    void pdfCreationFailed(QString error);

public slots:
    // Starts the production; does nothing while one is running.
    void createPdf();

private:
    void prepare();
    void startRun();
    void runFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void runFailedToStart();
    void runTimedOut();
    void copyPdf();
    void succeed();
    void fail(const QString& reason, bool withLog = false);
    void endProduction();
    void setProgress(int value);
    QString pdflatexExcerpt() const;

    const QString m_resourceDirectory;
    const didarad::model::TestDetails m_testDetails;
    const QSharedPointer<didarad::common::ICompositeTest> m_test;
    const QFileInfo m_pdfFile;
    int m_runTimeLimitMs = DefaultRunTimeLimitMs;

    // The state of one production.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_program;
    QProcess* m_process = nullptr;
    QTimer m_runTimer;
    int m_run = 0;
    bool m_timedOut = false;
    QString m_output; // of the last run
    QStringList m_lostFields; // in English
    QPointer<QProgressDialog> m_progress;
};

} // namespace didarad::certificate
