// The application object in processes of its own: its identity, its start and end lines, the
// language chosen and the catalogues it installs, the exception policy, and what it hands on of
// its settings file.
#include "gui/controller/tests/applicationtestsupport.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/scpiidn.h"
#include "gui/controller/src/guiapplication.h"

#include <QDialogButtonBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>
#include <unistd.h>

using namespace applicationtest;
using gui::controller::GuiApplication;
using gui::controller::SettingsFileProblem;

namespace {

// The same identification in both languages. Comparing idnText() with these two texts shows
// whether the program's own German catalogue is in use.
const QString germanIdn = QStringLiteral("TarvoP9, Seriennr. 7, Firmwareversion 1.2");
const QString englishIdn = QStringLiteral("TarvoP9, serial no. 7, firmware version 1.2");

// The text is built afresh on each call, so it follows the language in force at that moment. The
// line feed that ends the raw answer does not reach the result.
QString idnText()
{
    return gui::common::ScpiIdn(QByteArray("Maker,TarvoP9,7,1.2\n")).toString();
}

// The type of a PDF file as a file dialog lists it.
QString pdfTypeText()
{
    // The description follows the default QLocale, not the installed translators, so it checks a
    // different part of a language switch from idnText() and cancelText().
    return QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment();
}

// A text of Qt's own, as a standard button shows it.
QString cancelText()
{
    // A new button box on each call makes Qt look up the button text again, so a language switched
    // in between shows at once. Widgets need a living application object.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    return buttons.button(QDialogButtonBox::Cancel)->text();
}

// ---- child process side -------------------------------------------------------------------

class Thrower : public QObject
{
    Q_OBJECT
public:
    // The object name matters: the fatal line names both class and object, as in "exception in
    // Thrower object thrower".
    explicit Thrower(const QString& kind) : kind(kind) { setObjectName(QStringLiteral("thrower")); }

protected:
    // QObject::event() passes events of type QEvent::User and above to this handler. The exception
    // therefore leaves through Qt's event delivery, in the thread the object lives in.
    void customEvent(QEvent*) override
    {
        if (kind == QLatin1String("error"))
            THROW_ERROR("boom");
        if (kind == QLatin1String("std"))
            throw std::runtime_error("standard boom");
        // Any other kind, such as "int" in the test table, ends here with a value that is no
        // std::exception and carries no text.
        throw 7;
    }

private:
    QString kind;
};

// "--child start [args]": start, print the identification text, end normally.
// "--child throw <kind> <main|thread>": an event handler throws.
int runChild(int argc, char** argv)
{
    // The scenario is copied before the application object is built, because Qt takes argc and
    // argv by reference and may remove options it recognises.
    const QByteArray scenario = argv[2];
    GuiApplication app(argc, argv, testInfo());
    app.applyLanguageOption(QCoreApplication::arguments());
    if (scenario == "start") {
        QTextStream(stdout) << idnText() << '\n';
        return 0;
    }
    if (scenario == "throw" && argc >= 5) {
        Thrower thrower(QString::fromLocal8Bit(argv[3]));
        QThread thread;
        if (qstrcmp(argv[4], "thread") == 0) {
            thread.start();
            // An object can be pushed to another thread only from the one it lives in, so this
            // happens here, before the event is posted. The event is then delivered by the event
            // loop of the worker.
            thrower.moveToThread(&thread);
        }
        // Posting instead of sending delays the handler until an event loop runs, so the throw
        // happens inside normal event delivery. The event must be on the heap, since Qt deletes it
        // after delivery.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // A time limit of ten seconds: if the exception does not end the process, it ends with
        // code 3, which matches none of the results exceptionPolicy() accepts.
        QTimer::singleShot(10000, &app, [] { QCoreApplication::exit(3); });
        const int result = app.exec();
        // A running QThread must not be destroyed, so the loop is told to stop and the thread is
        // waited for. If it was never started, both calls return at once.
        thread.quit();
        thread.wait();
        return result;
    }
    // An unknown scenario, or "throw" with too few arguments, gives a code that differs from
    // success, from the time limit and from the 42 of a caught exception.
    return 2;
}

} // namespace

// Tests that need an application object build it as a local variable, since Qt allows one at a
// time and its destruction is part of what is tested. Cases that end the process, need another
// system language or need another program folder run this executable again as a child.
class TestGuiApplication : public QObject, public TestHome
{
    Q_OBJECT

public:
    explicit TestGuiApplication(const QString& home) : TestHome(home) {}

private slots:
    void startAndEnd()
    {
        {
            Arguments arguments;
            GuiApplication app(arguments.count, arguments.argv(), testInfo());
            QCOMPARE(GuiApplication::instance(), &app);
            QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Qvn"));
            QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Didarad"));
            QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.08"));
            QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
            QVERIFY(app.applicationInfo() == testInfo());

            // newLogLines() hands out what was logged since its last call, so the call after the
            // inner scope sees only what the end of the application added.
            const QStringList lines = newLogLines();
            const int started = lineOf(lines, QStringLiteral("] [Info] started application Didarad 1.08"));
            const int logging = lineOf(lines, QStringLiteral("] [Info] logging to ") + dataDir(home));
            const int system = lineOf(lines, QStringLiteral("] [Info] operating system: "));
            QVERIFY2(started >= 0, qPrintable(lines.join('\n')));
            // The three start-up lines must follow each other directly: application, log folder,
            // operating system.
            QCOMPARE(logging, started + 1);
            QCOMPARE(system, started + 2);
            // The search above would also accept a longer path that begins with the data folder;
            // this check rules that out.
            QVERIFY(lines.at(logging).endsWith(QStringLiteral("logging to ") + dataDir(home)));
            QVERIFY(lines.at(started).startsWith(QLatin1Char('[')));
            QCOMPARE(lineOf(lines, QStringLiteral("shutdown application")), -1);
        }
        const QStringList lines = newLogLines();
        // Index 0 means that the shutdown line is the first thing logged after the start-up lines
        // were read.
        QCOMPARE(lineOf(lines, QStringLiteral("] [Info] shutdown application Didarad 1.08")), 0);
        QVERIFY(!GuiApplication::instance());
    }

    // The application object hands on why its settings file could not be read, once.
    void settingsFileProblemTakenOnce()
    {
        const QString path = settingsPath(home);
        // A folder takes the place of the settings file. A file left there would make mkpath()
        // fail, so it is removed first.
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        // Declared before the application, the guard runs after the application is destroyed.
        // rmdir() removes the folder only if it is empty.
        const auto removeFolder = qScopeGuard([&path] { QDir().rmdir(path); });
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        const std::optional<SettingsFileProblem> problem = app.takeSettingsFileProblem();
        QVERIFY(problem);
        QCOMPARE(problem->kind, SettingsFileProblem::Folder);
        QCOMPARE(problem->fileName, path);
        // The first call took the problem away, so a second one gets an empty optional.
        QVERIFY(!app.takeSettingsFileProblem());
        const QString logged = QStringLiteral("] [Error] error: could not read settings file: '%1'").arg(path);
        QCOMPARE(newLogLines().filter(logged).size(), 1);
    }

    // Each row gives the stored "settings/lang" value, the extra command line arguments, and
    // whether German is expected from the two together.
    void language_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("german");

        const QVariant none;
        QTest::newRow("no setting, English system") << none << QStringList() << false;
        QTest::newRow("German") << QVariant(int(QLocale::German)) << QStringList() << true;
        // Swiss German and Low German are languages of their own in QLocale, not countries of
        // German, yet both must lead to the German texts.
        QTest::newRow("Swiss German") << QVariant(int(QLocale::SwissGerman)) << QStringList() << true;
        QTest::newRow("Low German") << QVariant(int(QLocale::LowGerman)) << QStringList() << true;
        QTest::newRow("French") << QVariant(int(QLocale::French)) << QStringList() << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("deutsch")) << QStringList() << false;
        QTest::newRow("-lang de") << none << QStringList{"-lang", "de"} << true;
        QTest::newRow("-lang de_CH") << QVariant(int(QLocale::English)) << QStringList{"-lang", "de_CH"} << true;
        QTest::newRow("-lang gsw") << none << QStringList{"-lang", "gsw"} << true;
        // The option outranks the setting even when its language leads to the English texts.
        QTest::newRow("-lang fr over German setting")
            << QVariant(int(QLocale::German)) << QStringList{"-lang", "fr"} << false;
        // An option without a value is ignored, so the German setting stands.
        QTest::newRow("-lang without value") << QVariant(int(QLocale::German)) << QStringList{"-lang"} << true;
    }

    void language()
    {
        QFETCH(QVariant, setting);
        QFETCH(QStringList, arguments);
        QFETCH(bool, german);
        // The setting has to be stored before the application is built, while the option is
        // applied as a separate step afterwards, in the same order as in runChild().
        writeSetting(QStringLiteral("settings/lang"), setting);

        Arguments args(arguments);
        GuiApplication app(args.count, args.argv(), testInfo());
        app.applyLanguageOption(QCoreApplication::arguments());
        // A language switch has several parts: the program's texts, Qt's own texts, the default
        // locale and the file types that depend on it. Each is checked, so that one left behind is
        // noticed.
        QCOMPARE(idnText(), german ? germanIdn : englishIdn);
        QCOMPARE(cancelText(), german ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel"));
        // German numbers and file types for German texts; otherwise the system's as before.
        QCOMPARE(QLocale().language(), german ? QLocale::German : QLocale::system().language());
        QCOMPARE(pdfTypeText(), german ? QStringLiteral("PDF-Dokument") : QStringLiteral("PDF document"));
        // Unusable input, such as the setting "deutsch" or "-lang" without a value, must not log
        // an error either.
        QCOMPARE(lineOf(newLogLines(), QStringLiteral("[Error]")), -1);
        // The option does not change the setting.
        QCOMPARE(app.settingValue(QStringLiteral("settings/lang"), QVariant()), setting);

        // Switching back and forth at run time.
        app.loadTranslation(QLocale::English);
        QCOMPARE(idnText(), englishIdn);
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
        // English texts go with the system's locale, not with an English one, so numbers keep the
        // user's own format.
        QCOMPARE(QLocale(), QLocale::system());
        app.loadTranslation(QLocale::German);
        QCOMPARE(idnText(), germanIdn);
        QCOMPARE(cancelText(), QStringLiteral("Abbrechen"));
        QCOMPARE(pdfTypeText(), QStringLiteral("PDF-Dokument"));
    }

    // One slash is put between folder and path unless the path already begins with one. Thus
    // "//dialogs" keeps both slashes, an empty path gives "/", and "\tex" becomes "/\tex", since a
    // backslash does not count as a separator.
    void pathInApplicationDir_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "dialogs/maindialog.ui" << "/dialogs/maindialog.ui";
        QTest::newRow("leading slash") << "/dialogs/maindialog.ui" << "/dialogs/maindialog.ui";
        QTest::newRow("two leading slashes") << "//dialogs/maindialog.ui" << "//dialogs/maindialog.ui";
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("backslash untouched") << "\\tex" << "/\\tex";
    }

    void pathInApplicationDir()
    {
        QFETCH(QString, relative);
        QFETCH(QString, suffix);
        Arguments arguments;
        GuiApplication app(arguments.count, arguments.argv(), testInfo());
        QCOMPARE(app.pathInApplicationDir(relative), QCoreApplication::applicationDirPath() + suffix);
    }

    void systemInformationBlock()
    {
        qputenv("QVN_TEST_SECRET", "hunter2");
        qputenv("LC_TIME", "de_DE.UTF-8");
        qputenv("QT_TEST_VALUE", "shown");
        const QString text = gui::controller::systemInformation();
        // The variables are removed before the first check, because a failed check leaves the
        // function at once and would pass them on to later tests.
        qunsetenv("QVN_TEST_SECRET");
        qunsetenv("LC_TIME");
        qunsetenv("QT_TEST_VALUE");

        const QStringList lines = text.split(QLatin1Char('\n'));
        // Six lines, each ended by a line feed, split into seven parts, the last of them empty.
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.last(), QString());
        QVERIFY(lines.at(0).startsWith(QStringLiteral("operating system: ")));
        QVERIFY(lines.at(0).contains(QSysInfo::kernelVersion()));
        // The width comes from the pointer size: 8 bytes give "64 bit".
        QCOMPARE(lines.at(1), QStringLiteral("%1 bit").arg(sizeof(void*) * 8));
        QCOMPARE(lines.at(2), QStringLiteral("byte order: %1 endian")
                                  .arg(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "little" : "big"));
        QCOMPARE(lines.at(3), QStringLiteral("system language: ") + QLocale::system().name());
        const QRegularExpression cpu(QStringLiteral("^CPU: (.*), number of cores: (\\d+)$"));
        const QRegularExpressionMatch match = cpu.match(lines.at(4));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(4)));
        QVERIFY(match.captured(2).toInt() >= 1);

        const QStringList environment = lines.at(5).split(QStringLiteral(", "));
        QVERIFY(environment.contains(QStringLiteral("QVN_TEST_SECRET=***")));
        // The whole text is searched, not just the environment line, so the value must not appear
        // anywhere.
        QVERIFY(!text.contains(QStringLiteral("hunter2")));
        QVERIFY(environment.contains(QStringLiteral("LC_TIME=de_DE.UTF-8")));
        QVERIFY(environment.contains(QStringLiteral("QT_TEST_VALUE=shown")));
        QVERIFY(environment.contains(QStringLiteral("PATH=") + qEnvironmentVariable("PATH")));
        // HOME is masked like the test variable above, whereas PATH, LC_TIME and QT_TEST_VALUE
        // appear with their values.
        QVERIFY(environment.contains(QStringLiteral("HOME=***")));
    }

    void exceptionPolicy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("thread");
        QTest::addColumn<QString>("fatalLine");

        // The expected text for THROW_ERROR stops after the bracket, because the source line
        // number follows there and changes with every edit of this file.
        QTest::newRow("ErrorMessage in GUI thread")
            << "error" << "main" << "] [Fatal] exception in Thrower object thrower: 'test_guiapplication.cpp(";
        QTest::newRow("std::exception in GUI thread")
            << "std" << "main" << "] [Fatal] exception in Thrower object thrower: 'standard boom'";
        QTest::newRow("ErrorMessage in worker thread")
            << "error" << "thread" << "] [Fatal] exception in Thrower object thrower: 'test_guiapplication.cpp(";
        QTest::newRow("thrown integer") << "int" << "main" << "] [Fatal] unknown exception caught";
    }

    void exceptionPolicy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, thread);
        QFETCH(QString, fatalLine);
        QTemporaryDir childHome;
        QVERIFY(childHome.isValid());
        const ChildResult result =
            runChildProcess(executablePath(), childHome.path(), {QStringLiteral("throw"), kind, thread});
        // The thrown integer must bring the process down, while the other kinds end it in an
        // orderly way with exit code 42.
        if (kind == QLatin1String("int")) {
            QCOMPARE(result.exitStatus, QProcess::CrashExit);
        } else {
            QCOMPARE(result.exitStatus, QProcess::NormalExit);
            QCOMPARE(result.exitCode, 42);
        }
        QStringList lines = result.log.split(QLatin1Char('\n'));
        QVERIFY2(lineOf(lines, fatalLine) >= 0, qPrintable(result.log));
        QCOMPARE(lines.filter(QStringLiteral("] [Fatal] ")).size(), 1);
        // Without this line in the log, the process did not go through the normal end that
        // startAndEnd() checks.
        QCOMPARE(lineOf(lines, QStringLiteral("shutdown application")), -1);
        if (kind == QLatin1String("error")) {
            // The error's own text ends in a line feed, which stands before the closing quote.
            const int fatal = lineOf(lines, fatalLine);
            QVERIFY(lines.at(fatal).endsWith(QStringLiteral("): boom")));
            QCOMPARE(lines.at(fatal + 1), QStringLiteral("'"));
        }
    }

    // Neither a setting nor "-lang" is given here, so the German texts can come only from the
    // system language passed to the child.
    void germanSystemLoadsCatalogue()
    {
        QTemporaryDir childHome;
        const ChildResult result = runChildProcess(executablePath(), childHome.path(), {QStringLiteral("start")},
                                                   QStringLiteral("de_DE.UTF-8"));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output, germanIdn);
        QVERIFY(result.log.contains(QStringLiteral("system language: de_DE")));
        QVERIFY(result.log.contains(QStringLiteral("] [Info] shutdown application Didarad 1.08")));
        QVERIFY(!result.log.contains(QStringLiteral("[Error]")));
    }

    void corruptSettingsFile()
    {
        QTemporaryDir childHome;
        const QString path = settingsPath(childHome.path());
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first section header lacks its closing bracket, which makes QSettings report a
        // format error.
        file.write("[settings\nlang=42\n[paths]\ndatadir=/x\n");
        file.close();

        const ChildResult result = runChildProcess(executablePath(), childHome.path(), {QStringLiteral("start")});
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.log.split(QLatin1Char('\n'));
        const int error = lineOf(lines, QStringLiteral("] [Error] error: could not read corrupt settings file: '%1'").arg(path));
        QVERIFY2(error >= 0, qPrintable(result.log));
        // The error is logged before the start-up line, and the program still runs on to its
        // normal end.
        QVERIFY(error < lineOf(lines, QStringLiteral("started application")));
        QVERIFY(lineOf(lines, QStringLiteral("shutdown application")) > error);
    }

    void unreadableCatalogue_data()
    {
        QTest::addColumn<QByteArray>("catalogue");
        // A null array means that no folder is made, whereas the empty but non-null one in the
        // last row creates a catalogue file of zero bytes.
        QTest::newRow("no lang folder") << QByteArray();
        QTest::newRow("garbage catalogue") << QByteArray("this is not a catalogue\n");
        QTest::newRow("empty catalogue") << QByteArray("");
    }

    void unreadableCatalogue()
    {
        QFETCH(QByteArray, catalogue);
        // A copy of this program in a folder of its own, so that its "lang" folder is ours.
        QTemporaryDir programDir(QFileInfo(executablePath()).absolutePath() + QStringLiteral("/appdir-XXXXXX"));
        QVERIFY(programDir.isValid());
        const QString program = programDir.filePath(QStringLiteral("program"));
        // A hard link is enough and avoids copying the program. A symbolic link would not do,
        // because Qt resolves it and would report the original folder. Where linking fails, the
        // file is copied.
        if (::link(QFile::encodeName(executablePath()).constData(), QFile::encodeName(program).constData()) != 0)
            QVERIFY(QFile::copy(executablePath(), program));
        if (!catalogue.isNull()) {
            QVERIFY(QDir(programDir.path()).mkdir(QStringLiteral("lang")));
            QFile file(programDir.filePath(QStringLiteral("lang/zirezer_uz.qm")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(catalogue);
        }

        const QString error =
            QStringLiteral("] [Error] error loading translation file from '%1/lang'").arg(programDir.path());
        {
            // German from the system: the error comes before the start-up lines.
            QTemporaryDir childHome;
            const ChildResult result = runChildProcess(program, childHome.path(), {QStringLiteral("start")},
                                                       QStringLiteral("de_DE.UTF-8"));
            QCOMPARE(result.exitStatus, QProcess::NormalExit);
            QCOMPARE(result.exitCode, 0);
            // Without a usable catalogue the program keeps its built-in English texts and still
            // ends normally.
            QCOMPARE(result.output, englishIdn);
            const QStringList lines = result.log.split(QLatin1Char('\n'));
            QVERIFY2(lineOf(lines, error) >= 0, qPrintable(result.log));
            QVERIFY(lineOf(lines, error) < lineOf(lines, QStringLiteral("started application")));
            QVERIFY(lineOf(lines, QStringLiteral("shutdown application")) >= 0);
        }
        {
            // German from the command line.
            QTemporaryDir childHome;
            const ChildResult result = runChildProcess(
                program, childHome.path(), {QStringLiteral("start"), QStringLiteral("-lang"), QStringLiteral("de")});
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(result.output, englishIdn);
            // Asking for German by option must report the failure exactly once.
            QCOMPARE(result.log.split(QLatin1Char('\n')).filter(error).size(), 1);
        }
    }
};

// One executable plays both parts: it runs the tests, and it is started again by them as a child,
// for which runChild() is handed over.
int main(int argc, char** argv)
{
    return runTests<TestGuiApplication>(argc, argv, runChild);
}

#include "test_guiapplication.moc"
