// The check after a write of the settings file: the file holds every key the settings hold, each
// on a whole line, as it is under the lock of the writes, with what another copy of the program
// (a child of this test) wrote since.
#include "gui/controller/src/settingswrites.h"
#include "gui/common/tests/filetestsupport.h"
#include "gui/common/tests/helperprocess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "--child edit <file> <key> <value>": another copy sets the key, or removes it for "-".
int runChild(const QString& path, const QString& key, const QString& value)
{
    QSettings settings(path, QSettings::IniFormat);
    if (value == QLatin1String("-"))
        settings.remove(key);
    else
        settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}

bool editAsAnotherCopy(const QString& path, const QString& key, const QString& value)
{
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    testsupport::endWithTest(copy);
    copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("edit"), path, key, value});
    return copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
}

} // namespace

class TestSettingsWrites : public QObject
{
    Q_OBJECT
private slots:
    // After this copy wrote a, b and c: "edit <key>=<value>" by another copy ("-" removes the
    // key), or "cut <n>": the file loses its last n bytes.
    void writtenWhole_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<bool>("whole");
        // row                                       since          whole
        QTest::newRow("as written")                   << ""            << true;
        QTest::newRow("a key removed by another copy") << "edit b=-"   << true;
        QTest::newRow("a key added by another copy")  << "edit d=4"    << true;
        QTest::newRow("cut in its last value")        << "cut 2"       << false;
        QTest::newRow("cut in its last key")          << "cut 3"       << false;
    }

    void writtenWhole()
    {
        QFETCH(QString, since);
        QFETCH(bool, whole);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Didarad.ini"));
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("a"), 1);
        settings.setValue(QStringLiteral("b"), 2);
        settings.setValue(QStringLiteral("c"), 3);
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        if (since.startsWith(QLatin1String("edit "))) {
            const QString edit = since.mid(5);
            QVERIFY(editAsAnotherCopy(path, edit.section(QLatin1Char('='), 0, 0), edit.section(QLatin1Char('='), 1)));
        } else if (since.startsWith(QLatin1String("cut "))) {
            const QByteArray written = testsupport::fileContents(path);
            QVERIFY(testsupport::writeFileContents(path, written.chopped(since.mid(4).toInt())));
        }
        QCOMPARE(gui::controller::writtenWhole(settings, path), whole);
    }
};

int main(int argc, char** argv)
{
    if (argc >= 6 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[2], "edit") == 0)
        return runChild(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
    QCoreApplication app(argc, argv);
    TestSettingsWrites test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settingswrites.moc"
