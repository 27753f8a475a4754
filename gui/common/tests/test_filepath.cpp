/*
 * Checks how paths are joined, how a file is copied to a temporary folder, and what is left on
 * disk when replacements are broken off. The tests work on real files, nearly all in a
 * QTemporaryDir of their own that vanishes with the test. Failures are compared through errorOf(),
 * which gives the message without its source position.
 */
#include "gui/common/src/atomicfile.h"
#include "gui/common/src/filepath.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/filetestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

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
        // One slash is dropped from each side and one is put between: "/opt/", "/" and "/tex" give
        // three in a row.
        QTest::newRow("only one slash taken") << "/opt//" << "//tex" << "/opt///tex";
        QTest::newRow("empty left") << "" << "tex" << "./tex";
        // The root loses its only slash and is then treated like an empty left side, so the result
        // is relative to the current folder and not "/tex".
        QTest::newRow("root left") << "/" << "tex" << "./tex";
        // The separator is added even when nothing follows it.
        QTest::newRow("empty right") << "/opt" << "" << "/opt/";
        // Dots and backslashes stay as they are; the function only looks at the slashes where the
        // two parts meet.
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
        // An empty name means that the copy takes the source's file name.
        QTest::newRow("source's name") << "" << "data.cls";
        QTest::newRow("given name") << "other.cls" << "other.cls";
    }

    void copyReplacesAndNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedName);
        // Source and target need separate folders, since in the first row both files are called
        // data.cls.
        QTemporaryDir source;
        QTemporaryDir temp;
        const QString sourcePath = source.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "new"));
        // The old content is longer than the new, so writing over it without truncating would
        // leave a tail that the comparison finds.
        QVERIFY(writeFileContents(temp.filePath(expectedName), "old and longer"));

        QCOMPARE(copyToTempFile(sourcePath, name, temp.path()), temp.filePath(expectedName));
        QCOMPARE(fileContents(temp.filePath(expectedName)), QByteArray("new"));
    }

    void copyDefaultsToSystemTemp()
    {
        QTemporaryDir source;
        const QString sourcePath = source.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "x"));
        // The process id keeps test runs at the same time from using the same file in the shared
        // folder.
        const QString name = QStringLiteral("qvn-filepath-test-%1.cls").arg(QCoreApplication::applicationPid());
        const QString target = copyToTempFile(sourcePath, name);
        QCOMPARE(target, QDir::tempPath() + QLatin1Char('/') + name);
        QCOMPARE(fileContents(target), QByteArray("x"));
        // No QTemporaryDir cleans up the system's folder, so the copy is removed by hand.
        QFile::remove(target);
    }

    void copyReplacesDanglingLink()
    {
        QTemporaryDir dir;
        const QString sourcePath = dir.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "x"));
        QDir(dir.path()).mkdir(QStringLiteral("temp"));
        const QString link = dir.filePath(QStringLiteral("temp/data.cls"));
        // The link points to a file that does not exist. QFile::exists() follows links and returns
        // false here, so it cannot tell that the name is taken.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), link));

        copyToTempFile(sourcePath, QString(), dir.filePath(QStringLiteral("temp")));
        // The link itself must give way to a regular file, rather than being followed to create
        // its target.
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(fileContents(link), QByteArray("x"));
    }

    void copyFailures()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("missing.cls"));
        // The source's name and folder are also the target's here, so the same path stands twice
        // in the message.
        QCOMPARE(errorOf([&] { copyToTempFile(missing, QString(), dir.path()); }),
                 QStringLiteral("could not copy source '%1' to temp file '%1'").arg(missing));

        // A folder in the target's place cannot be removed as a file.
        const QString sourcePath = dir.filePath(QStringLiteral("data.cls"));
        QVERIFY(writeFileContents(sourcePath, "x"));
        // Makes data.cls a folder with something in it, exactly where the copy has to go.
        QDir(dir.path()).mkpath(QStringLiteral("temp/data.cls/inner"));
        const QString target = dir.filePath(QStringLiteral("temp/data.cls"));
        QCOMPARE(errorOf([&] { copyToTempFile(sourcePath, QString(), dir.filePath(QStringLiteral("temp"))); }),
                 QStringLiteral("could not delete temp file '%1'").arg(target));
    }

    // A program that ends at once removes the temporary files of the replacements under way, and
    // nothing else: neither their targets nor a file that a finished replacement put in place.
    void temporariesBeingWrittenRemoved_data()
    {
        QTest::addColumn<int>("underWay");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("one inside another") << 2;
    }

    void temporariesBeingWrittenRemoved()
    {
        QFETCH(int, underWay);
        QTemporaryDir dir;
        const QString done = dir.filePath(QStringLiteral("done.txt"));
        // A replacement that is complete before the others begin. Its file must survive the
        // removal, also in the row where nothing is under way.
        replaceFile(done, [](const QString& temporary) { QVERIFY(writeFileContents(temporary, "new")); }, QStringLiteral("done"));
        QStringList temporaries;
        QStringList failures;
        // Starts each replacement inside the writer of the one before, so that all are open at the
        // bottom. With 2, file2.txt is begun, file1.txt inside it, and depth 0 then removes both
        // temporary files.
        std::function<void(int)> replace = [&](int depth) {
            if (depth == 0) {
                removeTemporariesBeingWritten();
                return;
            }
            const QString target = dir.filePath(QStringLiteral("file%1.txt").arg(depth));
            // A failing QVERIFY in a lambda returns only from the lambda; the test is marked as
            // failed but goes on.
            QVERIFY(writeFileContents(target, "old"));
            // Catches the inner failure here, so that it does not pass through the writer of the
            // outer replacement and each one reports its own.
            failures << errorOf([&] {
                replaceFile(
                    target,
                    [&](const QString& temporary) {
                        temporaries << temporary;
                        replace(depth - 1);
                    },
                    QStringLiteral("file"));
            });
        };
        replace(underWay);
        // Proves that the writers ran; with an empty list the following loop would check nothing.
        QCOMPARE(temporaries.size(), underWay);
        for (const QString& temporary : std::as_const(temporaries))
            QVERIFY2(!QFileInfo::exists(temporary), qPrintable(temporary));
        // Each replacement finds its file gone and fails; its target is as it was.
        for (const QString& failure : std::as_const(failures))
            QVERIFY2(failure.startsWith(QLatin1String("error renaming temporary file")), qPrintable(failure));
        // Listed in the order of the names, as entryList() sorts them: done.txt, file1.txt,
        // file2.txt.
        QStringList expected{QStringLiteral("done.txt")};
        for (int depth = 1; depth <= underWay; ++depth)
            expected << QStringLiteral("file%1.txt").arg(depth);
        // Hidden files are included, so a forgotten temporary file shows up even if its name
        // starts with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        QCOMPARE(fileContents(done), QByteArray("new"));
        for (int depth = 1; depth <= underWay; ++depth)
            QCOMPARE(fileContents(dir.filePath(QStringLiteral("file%1.txt").arg(depth))), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TestFilePath)
#include "test_filepath.moc"
