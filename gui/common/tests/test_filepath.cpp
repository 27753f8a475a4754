#include "gui/common/src/filepath.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/filetestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace gui::common;
using testsupport::errorOf;
using testsupport::fileContents;
using testsupport::writeFileContents;

class TestFilePath : public QObject
{
    Q_OBJECT
private slots:
    void join_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("joined");
        QTest::newRow("plain") << "/opt/qvn" << "tex/a.cls" << "/opt/qvn/tex/a.cls";
        QTest::newRow("slash on both sides") << "/opt/qvn/" << "/tex" << "/opt/qvn/tex";
        QTest::newRow("only one slash taken") << "/opt//" << "//tex" << "/opt///tex";
        QTest::newRow("empty left") << "" << "tex" << "./tex";
        QTest::newRow("root left") << "/" << "tex" << "./tex";
        QTest::newRow("empty right") << "/opt" << "" << "/opt/";
        QTest::newRow("no other normalising") << "a/./b" << "../c\\d" << "a/./b/../c\\d";
    }

    void join()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, joined);
        QCOMPARE(joinPath(left, right), joined);
    }

    void appDir()
    {
        QCOMPARE(appDirPath(QStringLiteral("/tex/x")), QCoreApplication::applicationDirPath() + QStringLiteral("/tex/x"));
    }

    void copyReplacesAndNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("source's name") << "" << "data.cls";
        QTest::newRow("given name") << "other.cls" << "other.cls";
    }

    void copyReplacesAndNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedName);
        QTemporaryDir source;
        QTemporaryDir temp;
        const QString sourcePath = source.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "new"));
        QVERIFY(writeFileContents(temp.filePath(expectedName), "old and longer"));

        QCOMPARE(copyToTempFile(sourcePath, name, temp.path()), temp.filePath(expectedName));
        QCOMPARE(fileContents(temp.filePath(expectedName)), QByteArray("new"));
    }

    void copyDefaultsToSystemTemp()
    {
        QTemporaryDir source;
        const QString sourcePath = source.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "x"));
        const QString name = QStringLiteral("qvn-filepath-test-%1.cls").arg(QCoreApplication::applicationPid());
        const QString target = copyToTempFile(sourcePath, name);
        QCOMPARE(target, QDir::tempPath() + QLatin1Char('/') + name);
        QCOMPARE(fileContents(target), QByteArray("x"));
        QFile::remove(target);
    }

    void copyReplacesDanglingLink()
    {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "x"));
        QDir(dir.path()).mkdir(QStringLiteral("temp"));
        const QString link = dir.filePath(QStringLiteral("temp/data.cls"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), link));

        copyToTempFile(sourcePath, QString(), dir.filePath(QStringLiteral("temp")));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(fileContents(link), QByteArray("x"));
    }

    void copyFailures()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.cls"));
        QCOMPARE(errorOf([&] { copyToTempFile(missing, QString(), dir.path()); }),
                 QStringLiteral("could not copy source '%1' to temp file '%1'").arg(missing));

        // A folder in the target's place cannot be removed as a file.
        const QString sourcePath = dir.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "x"));
        QDir(dir.path()).mkpath(QStringLiteral("temp/data.cls/inner"));
        const QString target = dir.filePath(QStringLiteral("temp/data.cls"));
        QCOMPARE(errorOf([&] { copyToTempFile(sourcePath, QString(), dir.filePath(QStringLiteral("temp"))); }),
                 QStringLiteral("could not delete temp file '%1'").arg(target));
    }
};

QTEST_GUILESS_MAIN(TestFilePath)
#include "test_filepath.moc"
