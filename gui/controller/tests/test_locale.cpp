// Qt's own dialogs follow the program's language: the locale environment is set before the
// application object is made, in a child of the test for each row, as the program starts.
#include "gui/controller/tests/applicationtestsupport.h"

#include "gui/controller/src/guiapplication.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QtTest>

using namespace applicationtest;
using gui::controller::GuiApplication;

namespace {

// What Qt's own file dialog shows of the one file in the folder: its size and its date.
QString shownInFileDialog(const QString& folder)
{
    QFileDialog dialog(nullptr, QString(), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model)
        return QStringLiteral("no file system model");
    const QString file = QDir(folder).filePath(QDir(folder).entryList(QDir::Files).value(0));
    // The model reads the folder in a thread of its own.
    QModelIndex index;
    QTest::qWaitFor([&] {
        index = model->index(file);
        return index.isValid() && !model->data(index.siblingAtColumn(3)).toString().isEmpty();
    }, 60000);
    return QStringLiteral("%1|%2").arg(model->data(index.siblingAtColumn(1)).toString(), model->data(index.siblingAtColumn(3)).toString());
}

// "--child filedialog <folder> [args]": start as the program does, print what the file dialog
// shows of the folder's file.
int runChild(int argc, char** argv)
{
    if (qstrcmp(argv[2], "filedialog") != 0 || argc < 4)
        return 2;
    GuiApplication::setLocaleEnvironment(argc, argv, testInfo());
    GuiApplication app(argc, argv, testInfo());
    app.applyLanguageOption(QCoreApplication::arguments());
    QTextStream(stdout) << shownInFileDialog(QString::fromLocal8Bit(argv[3])) << '\n';
    return 0;
}

} // namespace

class TestLocale : public QObject, public TestHome
{
    Q_OBJECT

public:
    explicit TestLocale(const QString& home) : TestHome(home) {}

private slots:
    // Qt's own file dialog dates and sizes files as a German system does when the program runs
    // in German, whatever the system's language; otherwise as the system does.
    void fileDialogFollowsTheLanguage_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("date"); // its start; the file is of 13 December
        const QVariant none;
        const QVariant german(int(QLocale::German));
        // row                                  setting  arguments              system          size        date
        QTest::newRow("English system") << none << QStringList{} << "en_US.UTF-8" << "1.03 MiB" << "12/13/";
        QTest::newRow("-lang de") << none << QStringList{"-lang", "de"} << "en_US.UTF-8" << "1,03 MiB" << "13.12.";
        QTest::newRow("German setting") << german << QStringList{} << "en_US.UTF-8" << "1,03 MiB" << "13.12.";
        QTest::newRow("German setting, C system") << german << QStringList{} << "C" << "1,03 MiB" << "13.12.";
        QTest::newRow("-lang en over a German setting")
            << german << QStringList{"-lang", "en"} << "en_US.UTF-8" << "1.03 MiB" << "12/13/";
        QTest::newRow("-lang at the end") << german << QStringList{"-lang"} << "en_US.UTF-8" << "1,03 MiB" << "13.12.";
        // German as spoken in Switzerland is German; Swiss German is Switzerland's.
        QTest::newRow("-lang de_CH") << none << QStringList{"-lang", "de_CH"} << "en_US.UTF-8" << "1,03 MiB" << "13.12.";
        QTest::newRow("-lang gsw") << none << QStringList{"-lang", "gsw"} << "en_US.UTF-8" << "1.03 MiB" << "13.12.";
        QTest::newRow("-lang de, Austrian system") << none << QStringList{"-lang", "de"} << "de_AT.UTF-8" << "1,03 MiB"
                                                   << "13.12.";
    }

    void fileDialogFollowsTheLanguage()
    {
        QFETCH(QVariant, setting);
        QFETCH(QStringList, arguments);
        QFETCH(QString, system);
        QFETCH(QString, size);
        QFETCH(QString, date);
        QTemporaryDir childHome;
        QVERIFY(childHome.isValid());
        if (setting.isValid()) {
            QSettings settings(settingsPath(childHome.path()), QSettings::IniFormat);
            settings.setValue(QStringLiteral("settings/lang"), setting);
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        const QString folder = childHome.filePath(QStringLiteral("recordings"));
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/test.tvr"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(1080000));
        QDateTime modified(QDate(QDate::currentDate().year(), 12, 13), QTime(10, 0));
        if (modified > QDateTime::currentDateTime())
            modified = modified.addYears(-1);
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();

        const ChildResult result = runChildProcess(executablePath(), childHome.path(),
                                                   QStringList{QStringLiteral("filedialog"), folder} + arguments, system);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.output.section(QLatin1Char('|'), 0, 0), size);
        QVERIFY2(result.output.section(QLatin1Char('|'), 1).startsWith(date), qPrintable(result.output));
    }
};

int main(int argc, char** argv)
{
    return runTests<TestLocale>(argc, argv, runChild);
}

#include "test_locale.moc"
