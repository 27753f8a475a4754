/*
 * Writes, copies and replaces recordings in real folders and compares the results byte for byte.
 * Each test builds a temporary folder of its own, so none depends on what another left. The source
 * recording carries the notes "old" and its copy gets "new", which tells the two apart while
 * everything else has to stay equal. Besides the target, the tests list the folder, since a save
 * goes through a temporary file beside the target that must be gone afterwards, whether the save
 * succeeded or failed.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/file/tests/recordtestsupport.h"

#include "gui/record/src/atomicfile.h"
#include "gui/record/src/recordfiletools.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using gui::file::EmbeddedObjects;
using gui::file::IRecordHeader;
using gui::file::RecordFile;
using gui::record::RecordFileTools;
using testsupport::errorOf;
using testsupport::notes;

namespace {

// Four floats, so a row has 16 data bytes and takes 24 with its timestamp. writeSource and the
// sizes in failedCopyLeavesTheTarget are built on these numbers and have to change along with the
// columns.
const QString columns = QStringLiteral("p huam(1:3)");

// Reads the first element embedded in the header. Where there is none, or it has no such
// attribute, the result is an empty string.
QString notesOf(const RecordFile& file)
{
    return file.header()->embeddedElement().firstChildElement().attribute(QStringLiteral("notes"));
}

// A recording of `rows` rows with the embedded notes "old".
QString writeSource(const QString& path, int rows)
{
    RecordFile file(testsupport::recordHeader(testsupport::measurands(columns), notes(QStringLiteral("old"))), path);
    // Rows are stamped from 0 on: three rows carry 0, 1000 and 2000. Row r holds r to r + 3, so
    // neighbouring rows differ in each cell.
    for (int r = 0; r < rows; ++r) {
        const float v = float(r);
        file.writeRow(1000 * r, testsupport::floatCells({v, v + 1, v + 2, v + 3}).constData(), 16);
    }
    return path;
}

} // namespace

class TestRecordFileTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::setTimeZone("UTC0"); }

    void headerOnlyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("details.tvr"));
        // A file that is already there must be replaced as a whole, with nothing of its text left
        // behind the new header.
        QVERIFY(testsupport::writeFileContents(path, "older"));
        IRecordHeader* header = RecordFileTools::createHeader(testsupport::fixtureApplication(), testsupport::fixtureIdn(),
                                                              notes(QStringLiteral("n")));
        QCOMPARE(header->columnCount(), 0);
        QVERIFY(qAbs(header->creationTime() - QDateTime::currentSecsSinceEpoch()) < 60);
        // Taken before the header is handed to createFile, after which the test does not touch it
        // again.
        const QByteArray text = header->toXml();
        QVERIFY(text.contains("numRows=\"0000000000\""));
        RecordFileTools::createFile(header, path);
        // A file without columns and rows is the header's text and the line that ends it, nothing
        // more.
        QCOMPARE(testsupport::fileContents(path), text + "TVREOH\n");
        QCOMPARE(testsupport::folderEntries(dir.path()), QStringList{"details.tvr"});

        const QString missing = dir.filePath(QStringLiteral("missing/details.tvr"));
        // A missing folder is not created, and the message names the path asked for rather than
        // that of a temporary file.
        QVERIFY_ERROR_MESSAGE(RecordFileTools::createFile(RecordFileTools::createHeader(testsupport::fixtureApplication(),
                                                                                        testsupport::fixtureIdn(), {}),
                                                          missing),
                              QStringLiteral("error opening file: '%1': No such file or directory").arg(missing));
    }

    void copy_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("rows");

        // target: a new file, an older other file, the source itself, a symbolic link or a hard
        // link to the source.
        QTest::newRow("new file") << "new" << 3;
        QTest::newRow("over another file") << "other" << 3;
        QTest::newRow("no rows") << "new" << 0;
        QTest::newRow("the source itself") << "source" << 3;
        QTest::newRow("symbolic link to the source") << "symlink" << 3;
        QTest::newRow("hard link to the source") << "hard link" << 3;
    }

    void copy()
    {
        QFETCH(QString, target);
        QFETCH(int, rows);

        QTemporaryDir dir;
        const QString source = writeSource(dir.filePath(QStringLiteral("source.tvr")), rows);
        const QByteArray before = testsupport::fileContents(source);
        QString path = dir.filePath(QStringLiteral("target.tvr"));
        if (target == QLatin1String("other"))
            QVERIFY(testsupport::writeFileContents(path, "other"));
        else if (target == QLatin1String("source"))
            path = source;
        else if (target == QLatin1String("symlink"))
            QVERIFY(QFile::link(source, path));
        else if (target == QLatin1String("hard link"))
            QCOMPARE(::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()), 0);
        // Only the case "new" adds a name; in the others the target is there already or is the
        // source itself. Any further name after the copy would be a temporary file left behind.
        const QStringList names = testsupport::folderEntries(dir.path())
                                  + (target == QLatin1String("new") ? QStringList{"target.tvr"} : QStringList());

        // Open, as the main window holds a loaded recording while it saves it under new details.
        const RecordFile loaded(source);
        RecordFileTools::copyFile(source, path, notes(QStringLiteral("new")));

        QCOMPARE(testsupport::folderEntries(dir.path()), names);
        const RecordFile copy(path);
        QCOMPARE(notesOf(copy), QStringLiteral("new"));
        QCOMPARE(copy.numRows(), uint(rows));
        QCOMPARE(copy.rawData(), loaded.rawData());
        QCOMPARE(copy.header()->creationTime(), loaded.header()->creationTime());
        QCOMPARE(copy.header()->instrumentIdn().idn(), loaded.header()->instrumentIdn().idn());
        QVERIFY(copy.header()->applicationInfo() == loaded.header()->applicationInfo());
        // huam starts behind the four bytes of p, so the copy has kept the layout of the columns.
        QCOMPARE(copy.header()->columnOffset(1), 4);
        // Only the embedded element differs.
        QByteArray expected = before;
        // Replacing the notes in the source's old bytes gives the whole expected file, rows
        // included, so a change anywhere else in the header would show.
        expected.replace("notes=\"old\"", "notes=\"new\"");
        QCOMPARE(testsupport::fileContents(path), expected);

        // The loaded file reads as before, through its map.
        QCOMPARE(notesOf(loaded), QStringLiteral("old"));
        if (rows > 0)
            QCOMPARE(loaded.timestamp(uint(rows - 1)), qint64(1000 * (rows - 1)));
        // A symbolic link is followed, so the source behind it gets the new notes and the link
        // stays a link. A hard link is just another name: the rename gives that name a new file,
        // and the source keeps its old bytes.
        const bool sameFile = target == QLatin1String("source") || target == QLatin1String("symlink");
        QCOMPARE(testsupport::fileContents(source), sameFile ? expected : before);
        QCOMPARE(QFileInfo(path).isSymLink(), target == QLatin1String("symlink"));
    }

    void failedCopyLeavesTheTarget_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("source missing") << "source missing" << "error opening file: '%S': No such file or directory";
        // The header fits and the rows do not: three rows of 24 bytes are the 72 wanted, and the
        // limit leaves room for 16 of them.
        QTest::newRow("disk full while writing")
            << "file size limit" << "error writing file: written bytes 16, but should be 72: File too large";
        QTest::newRow("folder not writable") << "read-only folder" << "error opening file: '%T': Permission denied";
        // The copy gets as far as its last step here, so this case shows that the temporary file
        // is removed after a failed rename too.
        QTest::newRow("target is a folder") << "folder" << "error renaming temporary file to '%T': Is a directory";
    }

    void failedCopyLeavesTheTarget()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);

        QTemporaryDir dir;
        const QString source = writeSource(dir.filePath(QStringLiteral("source.tvr")), 3);
        const QDir targets(dir.filePath(QStringLiteral("targets")));
        QVERIFY(QDir().mkpath(targets.path()));
        const QString target = targets.filePath(QStringLiteral("target.tvr"));
        // The folder in the target's place gets an entry of its own, so that the check at the end
        // can see that it was not emptied or replaced.
        if (fault == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(targets.filePath(QStringLiteral("target.tvr/inside"))));
        else
            QVERIFY(testsupport::writeFileContents(target, "as before"));
        // What is left of the file without its three rows of 8 + 16 bytes. It has to be measured
        // before the first case below removes the source.
        const qint64 headerBytes = testsupport::fileContents(source).size() - 3 * 24;
        QString thrown;
        if (fault == QLatin1String("source missing")) {
            QVERIFY(QFile::remove(source));
            thrown = errorOf([&] { RecordFileTools::copyFile(source, target, notes(QStringLiteral("new"))); });
        } else if (fault == QLatin1String("file size limit")) {
            // Room for the header and 16 bytes of the 72 bytes of rows.
            const testsupport::FileSizeLimit limit(headerBytes + 16);
            // The limit holds until the end of this branch, so the comparisons below run without
            // it.
            thrown = errorOf([&] { RecordFileTools::copyFile(source, target, notes(QStringLiteral("new"))); });
        } else if (fault == QLatin1String("read-only folder")) {
            // The source stays readable for everyone.
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
            // The target itself could still be written. It is the new file beside it that the
            // folder does not allow.
            QVERIFY(QFile::setPermissions(targets.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                              | QFileDevice::ExeOther));
            {
                // Permission bits do not hold back root, under which tests may run, so the copy is
                // made as an ordinary user. The block ends that before the permissions are set
                // back.
                const testsupport::AsOrdinaryUser user;
                thrown = errorOf([&] { RecordFileTools::copyFile(source, target, notes(QStringLiteral("new"))); });
            }
            // Without write permission the temporary folder could not be emptied when `dir` goes.
            QFile::setPermissions(targets.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            thrown = errorOf([&] { RecordFileTools::copyFile(source, target, notes(QStringLiteral("new"))); });
        }
        // The paths are known only at run time, so the table writes %S for the source and %T for
        // the target.
        QCOMPARE(thrown, QString(error).replace(QStringLiteral("%S"), source).replace(QStringLiteral("%T"), target));
        if (fault == QLatin1String("folder"))
            QCOMPARE(testsupport::folderEntries(target), QStringList{"inside"});
        else
            QCOMPARE(testsupport::fileContents(target), QByteArray("as before"));
        QCOMPARE(testsupport::folderEntries(targets.path()), QStringList{"target.tvr"});
    }

    // A save killed before its rename leaves its temporary file: the next save of the same target
    // removes it, but no file of another name and none that a running save holds.
    void savingRemovesStaleTemporaries_data()
    {
        QTest::addColumn<QString>("save");
        QTest::newRow("copy") << "copy";
        QTest::newRow("copy in place") << "in place";
        QTest::newRow("header only") << "header";
    }

    void savingRemovesStaleTemporaries()
    {
        QFETCH(QString, save);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target.tvr"));
        const QString source = save == QLatin1String("in place") ? target : dir.filePath(QStringLiteral("source.tvr"));
        writeSource(source, 3);
        // Left by killed saves of this target, to go.
        const QStringList stale{".target.tvr.0123456789abcdef.tmp", ".target.tvr.00000000ffffffff.tmp"};
        // Saves of other files, a save under way, files of the user's.
        const QStringList kept{".target.tvr.fedcba9876543210.tmp", ".target.tvr.0123456789ABCDEF.tmp",
                               ".target.tvr.0123456789abcde.tmp", ".target.tvr.0123456789abcdef.tmp~",
                               ".other.tvr.0123456789abcdef.tmp", "target.tvr.0123456789abcdef.tmp",
                               ".target.tvr.0123456789abcdef.bak", "target.tvr.tmp"};
        // The first kept name has the very form of the stale ones and is spared only for its lock.
        // The others break the form: capital letters among the hex digits, 15 digits for 16, a
        // character behind ".tmp", another target, no leading dot, another ending or no digits at
        // all.
        for (const QString& name : stale + kept)
            QVERIFY(testsupport::writeFileContents(dir.filePath(name), "an earlier try"));
        // flock belongs to the opened file and not to the process, so this lock also stands
        // against a second open within the same test program. A lock by fcntl would not, as a
        // process never conflicts with its own.
        const int held = ::open(QFile::encodeName(dir.filePath(kept.first())).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
        const QStringList before = testsupport::folderEntries(dir.path());

        if (save == QLatin1String("header"))
            RecordFileTools::createFile(RecordFileTools::createHeader(testsupport::fixtureApplication(),
                                                                      testsupport::fixtureIdn(), notes(QStringLiteral("n"))),
                                        target);
        else
            RecordFileTools::copyFile(source, target, notes(QStringLiteral("new")));
        ::close(held);

        // What was there before, less the stale names, plus the target where the save made it new.
        // In the in-place case it is in the list already.
        QStringList expected = before;
        for (const QString& name : stale)
            expected.removeOne(name);
        if (!expected.contains(QStringLiteral("target.tvr")))
            expected << QStringLiteral("target.tvr");
        // The target was appended at the end, and the lists are compared in order.
        expected.sort();
        QCOMPARE(testsupport::folderEntries(dir.path()), expected);
        // The target is a complete recording in each case: the copies have the source's three
        // rows, the header-only file has none.
        QCOMPARE(RecordFile(target).numRows(), save == QLatin1String("header") ? 0u : 3u);
    }

    void copyFromTheTemporaryFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("temporaryExists");
        QTest::addColumn<QString>("error");

        // With an empty name, the temporary file is looked for under the target's own file name,
        // here report.pdf.
        QTest::newRow("named like the target") << "" << false << true << QString();
        QTest::newRow("over an existing target") << "" << true << true << QString();
        QTest::newRow("own name") << "certificate.pdf" << false << true << QString();
        // The leading slash does not make the path absolute: the file is still found inside the
        // temporary folder.
        QTest::newRow("own name with a leading slash") << "/certificate.pdf" << true << true << QString();
        QTest::newRow("temporary file missing")
            << "" << true << false << "could not copy temp file '%1' to '%2': No such file or directory";
    }

    void copyFromTheTemporaryFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, targetExists);
        QFETCH(bool, temporaryExists);
        QFETCH(QString, error);

        QTemporaryDir temporaryFolder;
        QTemporaryDir targetFolder;
        const QByteArray savedTemp = qgetenv("TMPDIR");
        // Qt looks up TMPDIR whenever it is asked for the temporary folder, so this redirects the
        // call under test. Both folders above were created before, in the usual place.
        qputenv("TMPDIR", QFile::encodeName(temporaryFolder.path()));
        const QString target = targetFolder.filePath(QStringLiteral("report.pdf"));
        const QString temporary = temporaryFolder.filePath(name.isEmpty() ? QStringLiteral("report.pdf") : QStringLiteral("certificate.pdf"));
        if (targetExists)
            QVERIFY(testsupport::writeFileContents(target, "older"));
        if (temporaryExists)
            QVERIFY(testsupport::writeFileContents(temporary, "%PDF new"));

        const QString thrown = errorOf([&] { gui::record::copyFromTempFile(target, name); });
        // Set back before the comparisons, because one that fails returns at once and would leave
        // later tests with a temporary folder that no longer exists.
        qputenv("TMPDIR", savedTemp);

        // Both paths are filled in by one call, so a percent sign in the first could not be taken
        // for the place of the second.
        QCOMPARE(thrown, error.isNull() ? QString() : error.arg(temporary, target));
        // The case that fails has an older target, which must still hold its old text.
        QCOMPARE(testsupport::fileContents(target), error.isNull() ? QByteArray("%PDF new") : QByteArray("older"));
        // The file is copied and not moved: the temporary one stays.
        QCOMPARE(QFileInfo::exists(temporary), temporaryExists);
        QCOMPARE(testsupport::folderEntries(targetFolder.path()), QStringList{"report.pdf"});
    }
};

QTEST_GUILESS_MAIN(TestRecordFileTools)
#include "test_recordfiletools.moc"
