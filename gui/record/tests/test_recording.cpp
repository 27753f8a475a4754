/*
 * Feeds a Recording with records from a line model that has no instrument, and reads back the file
 * it writes. The test emits dataArrived on the model, the recording holds, drops or writes the
 * record, and its value source announces each row written. The tests look at the rows in the file,
 * at whether the model is fetching, and at the failure signal and the log. No event loop runs
 * between a record and its check, so what is checked has to happen within the emission.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/logcheck.h"
#include "gui/file/tests/recordtestsupport.h"
#include "gui/model/tests/modeltestsupport.h"

#include "gui/common/src/logger.h"
#include "gui/record/src/recording.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using gui::file::RecordFile;
using gui::record::FileValueSource;
using gui::record::Recording;
using gui::storage::IMeasuringValueSource;

namespace {

const QString columns = QStringLiteral("utrms p huam(1:3)");
// Five floats of four bytes. With its timestamp a row takes 28 bytes in the file, a number that
// fullDiskAfterTheFirstRow expects in its message.
constexpr int rowDataSize = 20;

// A record whose five floats are all `value`.
QByteArray recordOf(int value)
{
    const float v = float(value);
    return testsupport::floatCells({v, v, v, v, v});
}

// A line model of the fixture's measurands, on an adapter that has no worker behind it: the
// test emits its records.
struct FakeModel
{
    FakeModel()
        : adapter(QSharedPointer<gui::com::IStreamIdManager>(new gui::com::StreamIdManagerP9))
        , model(new gui::model::LineModel(testsupport::handlerFor(gui::common::TarvoP7)))
    {
        model->setMeasurands(testsupport::measurands(columns));
        model->setComAdapter(&adapter);
    }

    // The stamp follows from the value, 3 giving 3000, and rowsOf relies on that to find a row
    // with the wrong timestamp.
    void emitRecord(int value) { emit model->dataArrived(int64_t(value) * 1000, recordOf(value)); }

    // Declared before the model, so that it is destroyed after it: the model holds a pointer to
    // this adapter.
    testsupport::TestAdapter adapter;
    // A shared reference. Tests that need the recording to hold the last one reset it.
    gui::model::PModel model;
};

// The value of every row of the file, blank separated; "@<timestamp>" follows a value whose
// row holds another record's timestamp.
QString rowsOf(const QString& path)
{
    // Opens the file a second time while the recording may still be writing to it, so the result
    // is what has reached the file and not what the recording believes.
    RecordFile file(path);
    QStringList values;
    for (uint r = 0; r < file.numRows(); ++r) {
        float v;
        // The five floats of a record are equal, so the first stands for the row.
        std::memcpy(&v, file.cell(r, 0), 4);
        values << QString::number(v);
        // A row of value 3 stamped 3000 reads "3", stamped 4000 it reads "3@4000". A file without
        // rows gives an empty string.
        if (file.timestamp(r) != qint64(v) * 1000)
            values.last() += QStringLiteral("@%1").arg(file.timestamp(r));
    }
    return values.join(QLatin1Char(' '));
}

// Steps: rN a record of value N stamped N s, P pause, 1 singleShot, S start, X stop, BN rows
// stamped before N s belong to an earlier test.
void play(FakeModel& fake, Recording& recording, const QString& steps)
{
    // The steps run strictly in the order written, and one that fits none of the branches does
    // nothing.
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        if (step.startsWith(QLatin1Char('r')))
            fake.emitRecord(step.mid(1).toInt());
        else if (step.startsWith(QLatin1Char('B')))
            recording.dropRowsBefore(int64_t(step.mid(1).toInt()) * 1000);
        else if (step == QLatin1String("P"))
            recording.pause();
        else if (step == QLatin1String("1"))
            recording.singleShot();
        else if (step == QLatin1String("S"))
            recording.start();
        else if (step == QLatin1String("X"))
            recording.stop();
    }
}

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_logs;
    QTemporaryDir m_dir;

    // The recording gets its own reference to the model beside the one in `fake`. The file may end
    // up under another name than the one given, as a taken name gets a number, so tests ask
    // fileName() for it.
    std::unique_ptr<Recording> newRecording(FakeModel& fake, const QString& name)
    {
        return std::make_unique<Recording>(fake.model, m_dir.filePath(name), testsupport::fixtureApplication(),
                                           testsupport::fixtureIdn(), gui::file::EmbeddedObjects());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_logs.isValid() && m_dir.isValid());
        // Has to come before the first recording, so that what the tests log goes to a folder that
        // is removed with them.
        gui::common::Logger::setLogDirectory(m_logs.path());
    }

    void columnsInTheModelsOrder()
    {
        FakeModel fake;
        const auto recording = newRecording(fake, QStringLiteral("columns.tvr"));
        // Readable before any record has come: the constructor already writes a complete header.
        const RecordFile file(recording->fileName());
        const gui::file::IRecordHeader& header = *file.header();
        QStringList titles;
        for (int i = 0; i < header.columnCount(); ++i)
            titles << header.column(uint(i))->title();
        QCOMPARE(titles, (QStringList{"utrms", "p", "huam (1:3)"}));
        QCOMPARE(header.numRows(), 0u);
        QCOMPARE(header.instrumentIdn().idn(), testsupport::fixtureIdn().idn());
        QCOMPARE(recording->valueSource()->measurands(), fake.model->measurands());
        // Making a recording asks nothing of the instrument; that takes start().
        QVERIFY(!fake.model->isFetching());
    }

    void states_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("fetching");

        // Steps as play() reads them. Rows: the records in the file.
        QTest::newRow("records before the start") << "r1 r2" << "1 2" << false;
        QTest::newRow("start fetches") << "S r1 r2" << "1 2" << true;
        // While paused, a new record takes the place of the one held, so of 1, 2 and 3 only 3 is
        // left, and none is in the file. The model goes on fetching.
        QTest::newRow("paused, the newest record is held") << "S P r1 r2 r3" << "" << true;
        // The second S writes the held 3 before 4 arrives. 1 and 2 are gone for good.
        QTest::newRow("start writes the held record") << "S P r1 r2 r3 S r4" << "3 4" << true;
        QTest::newRow("single shot writes the held record, still paused") << "P r1 r2 r3 1 r4" << "3" << false;
        // The first 1 writes 3, then 4 is held and the second 1 writes it. The third finds nothing
        // held and adds no row.
        QTest::newRow("single shot again") << "P r1 r2 r3 1 r4 1 1" << "3 4" << false;
        // Not paused, so r1 was written as it came; the single shot must not write it a second
        // time.
        QTest::newRow("single shot with nothing held") << "r1 1" << "1" << false;
        QTest::newRow("start with nothing held") << "P S r1" << "1" << true;
        // Stopping is final: the held record is discarded, and the S behind it neither writes it
        // nor fetches again.
        QTest::newRow("stop drops the held record") << "S P r1 X S" << "" << false;
        QTest::newRow("records after the stop") << "S r1 X r2" << "1" << false;
        QTest::newRow("start after the stop") << "X S r1" << "" << false;
        QTest::newRow("stop twice") << "S r1 X X" << "1" << false;
        QTest::newRow("pause and single shot after the stop") << "r1 X P r2 1" << "1" << false;
        // The limit is 3000 and a row stamped exactly 3000 belongs to the new test, so 1 and 2 go
        // and 3 stays.
        QTest::newRow("rows of an earlier test") << "B3 S r1 r2 r3 r4" << "3 4" << true;
        // The stamp is checked before a record is held, otherwise the last S would write 2.
        QTest::newRow("a row of an earlier test is not held") << "B3 S P r2 S" << "" << true;
        // 2 is below the limit of 3000 and is written all the same, because 4 was accepted before
        // it. The limit counts only until the first row of the test has come; after that a clock
        // going back loses no rows.
        QTest::newRow("a stamp going back within the test") << "B3 S r1 r4 r2" << "4 2" << true;
    }

    void states()
    {
        QFETCH(QString, steps);
        QFETCH(QString, rows);
        QFETCH(bool, fetching);

        FakeModel fake;
        auto recording = newRecording(fake, QStringLiteral("states.tvr"));
        play(fake, *recording, steps);
        QCOMPARE(rowsOf(recording->fileName()), rows);
        QCOMPARE(fake.model->isFetching(), fetching);
        const QString path = recording->fileName();
        // The recording goes first, so that the file is closed when it is removed. The next case
        // then finds the name free again.
        recording.reset();
        QVERIFY(QFile::remove(path));
    }

    // An instrument whose records trail its answers may still send the last test's: the log says
    // once that they were dropped, and at the stop how many.
    void rowsOfAnEarlierTestSaidOnce()
    {
        FakeModel fake;
        auto recording = newRecording(fake, QStringLiteral("earlier.tvr"));
        testsupport::LogLines log;
        // The limit is 5000, so three records are dropped and two written before the stop.
        play(fake, *recording, QStringLiteral("B5 S r1 r2 r3 r5 r6 X"));
        QCOMPARE(rowsOf(recording->fileName()), QStringLiteral("5 6"));
        QCOMPARE(log.count(QStringLiteral("for an earlier test")), 1);
        // The one warning names the first row dropped, stamped 1000, and the limit it missed.
        QVERIFY(log.first(QStringLiteral("for an earlier test"))
                    .contains(QStringLiteral("[Warning] recording '%1': a row stamped 1000 was measured before its test began "
                                             "(5000)")
                                  .arg(recording->fileName())));
        QCOMPARE(log.count(QStringLiteral("3 rows measured before its test began were dropped")), 1);
    }

    void startWhileFetchingAsksNothing()
    {
        FakeModel fake;
        const auto recording = newRecording(fake, QStringLiteral("fetching.tvr"));
        QSignalSpy sent(&fake.adapter, &gui::model::ComAdapter::sendQuery);
        recording->start();
        // How many queries a start takes is left open. What matters is that there are some, and
        // that the second start below adds none.
        const int queries = sent.count();
        QVERIFY(queries > 0);
        // Pausing leaves the model fetching, which is why the start after it has nothing to ask
        // for.
        recording->pause();
        recording->start();
        QCOMPARE(sent.count(), queries);
    }

    void namesAreNeverReused()
    {
        FakeModel fake;
        const QString name = m_dir.filePath(QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08.tvr"));
        QVERIFY(testsupport::writeFileContents(name, "first test"));
        // A link to nowhere: asking whether the file exists would follow it and say no, yet the
        // name is taken. The third recording therefore has to pass over _3 and take _4.
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere")),
                            m_dir.filePath(QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08_3.tvr"))));
        const auto second = newRecording(fake, QFileInfo(name).fileName());
        const auto third = newRecording(fake, QFileInfo(name).fileName());
        QCOMPARE(QFileInfo(second->fileName()).fileName(), QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08_2.tvr"));
        QCOMPARE(QFileInfo(third->fileName()).fileName(), QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08_4.tvr"));
        QCOMPARE(testsupport::fileContents(name), QByteArray("first test"));
        // Without a suffix, the number is appended.
        const auto bare = newRecording(fake, QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08_2.tvr"));
        // The name asked for ends in _2 and is taken by the second recording. The number is added
        // to the whole name and not counted up, so this gives _2_2 and not _3.
        QCOMPARE(QFileInfo(bare->fileName()).fileName(), QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08_2_2.tvr"));
        // Only a taken name leads to another try. A missing folder is reported at once, with the
        // path asked for.
        QVERIFY_ERROR_MESSAGE(newRecording(fake, QStringLiteral("missing/x.tvr")),
                              QStringLiteral("error opening file: '%1': No such file or directory")
                                  .arg(m_dir.filePath(QStringLiteral("missing/x.tvr"))));
    }

    // A test that cannot record says why at once, and leaves no file behind.
    void refusedStart_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");

        // %P the path asked for, %H the length of its header.
        QTest::newRow("disk full before the header")
            << "full disk" << "error writing file: written bytes 100, but should be %H: File too large";
        QTest::newRow("folder not writable") << "read-only folder" << "error opening file: '%P': Permission denied";
        // The name itself and the numbers 2 to 1000 make a thousand names. When all are taken, the
        // error names the path first asked for.
        QTest::newRow("a thousand names taken") << "names taken" << "error opening file: '%P': File exists";
    }

    void refusedStart()
    {
        QFETCH(QString, fault);
        QFETCH(QString, error);

        FakeModel fake;
        // Measured on a recording that succeeds, made from the same model and details, so its
        // header has the length the refused one would have had.
        const qint64 headerBytes = QFileInfo(newRecording(fake, QStringLiteral("header.tvr"))->fileName()).size();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08.tvr"));
        if (fault == QLatin1String("names taken")) {
            QVERIFY(testsupport::writeFileContents(path, "taken"));
            for (int number = 2; number <= 1000; ++number)
                QVERIFY(testsupport::writeFileContents(
                    folder.filePath(QStringLiteral("Vurezuv_eridoreru_2024-05-06_07-08_%1.tvr").arg(number)), "taken"));
        }
        if (fault == QLatin1String("read-only folder"))
            QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Listed after the setup, so that the names already taken count as being there before.
        const QStringList before = testsupport::folderEntries(folder.path());

        QString thrown;
        QElapsedTimer clock;
        clock.start();
        {
            // Only the one that the case needs is made. Both end with the block, before the
            // permissions are set back and the comparisons run.
            std::unique_ptr<testsupport::FileSizeLimit> full;
            std::unique_ptr<testsupport::AsOrdinaryUser> user;
            if (fault == QLatin1String("full disk"))
                full = std::make_unique<testsupport::FileSizeLimit>(100);
            else if (fault == QLatin1String("read-only folder"))
                user = std::make_unique<testsupport::AsOrdinaryUser>();
            thrown = testsupport::errorOf([&] {
                // A temporary that would be gone again at once: the case is about the constructor
                // alone, which has to throw.
                Recording(fake.model, path, testsupport::fixtureApplication(), testsupport::fixtureIdn(),
                          gui::file::EmbeddedObjects());
            });
        }
        const qint64 elapsed = clock.elapsed();
        // Lets the temporary folder be removed at the end. For the other cases it changes nothing
        // that matters.
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QCOMPARE(thrown,
                 QString(error).replace(QStringLiteral("%P"), path).replace(QStringLiteral("%H"), QString::number(headerBytes)));
        // With the full disk, 100 bytes of the header had been written before the error, so the
        // file begun must have been removed again.
        QCOMPARE(testsupport::folderEntries(folder.path()), before);
        // Going through a thousand taken names must not keep the user waiting when a test is
        // started.
        QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    }

    // The rows written before the disk filled up stay, and the run ends with the reason.
    void fullDiskAfterTheFirstRow()
    {
        FakeModel fake;
        const auto recording = newRecording(fake, QStringLiteral("filling.tvr"));
        QSignalSpy failed(recording.get(), &Recording::recordingFailed);
        recording->start();
        fake.emitRecord(1);
        {
            // Room for 10 bytes of the second row.
            const testsupport::FileSizeLimit full(QFileInfo(recording->fileName()).size() + 10);
            // Row 2 needs 28 bytes and finds room for 10, which ends the run. Record 3 must then
            // neither be written nor cause a second failure signal.
            fake.emitRecord(2);
            fake.emitRecord(3);
        }
        QCOMPARE(failed.count(), 1);
        // The message has a lead-in that ends in "): ". Taking what follows the first of these
        // leaves the reason alone.
        QCOMPARE(failed.first().first().toString().section(QStringLiteral("): "), 1),
                 QStringLiteral("error writing file: written bytes 10, but should be 28: File too large"));
        QVERIFY(!fake.model->isFetching());
        QCOMPARE(recording->valueSource()->valueCount(), size_t(1));
        // The 10 bytes of the second row must not turn up as a row when the file is opened again.
        QCOMPARE(rowsOf(recording->fileName()), QStringLiteral("1"));
    }

    void stopInsideTheEmissionWithTheLastReference()
    {
        // As the test tree does: the record's announcement ends the run, and the recording
        // holds the model's last reference.
        FakeModel fake;
        const auto run = newRecording(fake, QStringLiteral("last.tvr"));
        // Becomes null when the model is destroyed, so it shows the model's end without keeping it
        // alive.
        QPointer<gui::model::IModel> model = fake.model.data();
        // From here on the recording alone keeps the model alive.
        fake.model.reset();
        // Index 1 is the second record, so stop() runs inside the announcement, which itself runs
        // inside the model's emission. If stop() released the model there and then, the emission
        // would return into a destroyed object.
        connect(run->valueSource().data(), &IMeasuringValueSource::newValues, this,
                [&](const IMeasuringValueSource&, size_t index) {
                    if (index == 1)
                        run->stop();
                });
        run->start();
        emit model->dataArrived(1000, recordOf(1));
        emit model->dataArrived(2000, recordOf(2));
        // Still alive after the emission that ended the run, so the third record can be emitted,
        // and must be ignored.
        QVERIFY(model);
        emit model->dataArrived(3000, recordOf(3));
        // The release waits for the event loop, which this macro runs while it repeats the check.
        QTRY_VERIFY(!model);
        QCOMPARE(run->valueSource()->valueCount(), size_t(2));
        QCOMPARE(rowsOf(run->fileName()), QStringLiteral("1 2"));
    }

    // A recording that goes before the event loop has run again takes its model along.
    void stoppedRecordingReleasesTheModel()
    {
        FakeModel fake;
        auto run = newRecording(fake, QStringLiteral("released.tvr"));
        QPointer<gui::model::IModel> model = fake.model.data();
        fake.model.reset();
        run->start();
        run->stop();
        // No event loop has run since the stop, so the release is still to come.
        QVERIFY(model);
        // Destroying the recording must drop the reference itself and not leave it to an event
        // loop that may never run again.
        run.reset();
        QVERIFY(!model);
    }

    void failedRecordEndsTheRecording_data()
    {
        QTest::addColumn<bool>("throwingListener");
        QTest::newRow("record of a wrong size") << false;
        QTest::newRow("listener throws") << true;
    }

    void failedRecordEndsTheRecording()
    {
        QFETCH(bool, throwingListener);
        FakeModel fake;
        const auto recording = newRecording(fake, QStringLiteral("failing.tvr"));
        QSignalSpy failed(recording.get(), &Recording::recordingFailed);
        QSignalSpy logged(gui::common::Logger::instance(), &gui::common::Logger::logMessageAdded);
        if (throwingListener) {
            // Throws on the second record. The row is written before it is announced, so it stays
            // in the file although the run fails.
            connect(recording->valueSource().data(), &IMeasuringValueSource::newValues, this,
                    [](const IMeasuringValueSource&, size_t index) {
                        if (index == 1)
                            THROW_ERROR("check failed");
                    });
        }
        recording->start();
        fake.emitRecord(1);
        if (throwingListener)
            fake.emitRecord(2);
        else
            emit fake.model->dataArrived(2000, recordOf(2).left(rowDataSize - 1));
        // Comes after the failure and must leave no trace: no row and no second signal.
        fake.emitRecord(3);

        QCOMPARE(failed.count(), 1);
        const QString expected = throwingListener ? QStringLiteral("check failed")
                                                  : QStringLiteral("error writing row: size is 19, but should be 20");
        QCOMPARE(failed.first().first().toString().section(QStringLiteral("): "), 1), expected);
        QVERIFY(!fake.model->isFetching());
        // The record that is a byte short is refused before anything is written, so only row 1
        // remains. In the other case row 2 was complete when the listener threw.
        QCOMPARE(rowsOf(recording->fileName()), throwingListener ? QStringLiteral("1 2") : QStringLiteral("1"));
        QVERIFY(!logged.isEmpty());
        // The reason has to reach the log as an error as well, for a run that nobody watches.
        QVERIFY(logged.last().first().toString().contains(QStringLiteral("[Error]")));
        QVERIFY(logged.last().first().toString().contains(expected));
    }
};

QTEST_GUILESS_MAIN(TestRecording)
#include "test_recording.moc"
