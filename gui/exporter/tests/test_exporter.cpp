/*
 * Checks the exported text byte by byte against sources whose timestamps and values follow from
 * the record number. The text is compared for whole exports, for exports in parts and for file
 * exports run from the event loop, where the target's folder is checked as well. Other tests cover
 * refused measurands, a deleted source, a full device, a very long list and a locale with decimal
 * commas. sourceOf() builds the records and exported() gives the text of an export in one go,
 * which the tests in parts and into files take as their reference.
 */
#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/tests/measurandtestsupport.h"
#include "gui/storage/tests/testsources.h"

#include "gui/common/src/longwork.h"
#include "gui/exporter/src/exporter.h"
#include "gui/exporter/src/fileexport.h"
#include "gui/measurand/src/varlistmeasurandrequestp7.h"

#include <QBuffer>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

using gui::common::LongWork;
using gui::exporter::Exporter;
using gui::exporter::FileExport;
using gui::exporter::IndexRange;
using gui::exporter::ValueIndexIterator;
using gui::measurand::Measurand;
using testing::RecordListSource;
using testing::typed;

namespace {

constexpr int64_t firstTimestamp = 1700000000000;  // 2023-11-14 22:13:20 UTC

// Record i: its timestamp one second after the previous one, its k-th value i + k/8.
std::unique_ptr<RecordListSource> sourceOf(const QString& tokens, int records)
{
    auto source = std::make_unique<RecordListSource>(testsupport::measurands(tokens));
    // Floats in a record, summed over the measurands: "utrms huam(1:3)" gives 1 + 3 = 4.
    size_t values = 0;
    for (const Measurand& m : source->measurands())
        values += m.valueCount(nullptr);
    for (int i = 0; i < records; ++i) {
        QByteArray record;
        for (size_t k = 0; k < values; ++k) {
            // Eighths are exact in a float, so the expected texts can be worked out by hand: the
            // third value of record 5 is 5 + 2 * 0.125 = 5.25.
            const float v = float(i) + float(k) * 0.125f;
            record.append(reinterpret_cast<const char*>(&v), 4);
        }
        source->appendValues(firstTimestamp + 1000 * i, record);
    }
    return source;
}

// The exporter takes over the iterator and deletes it on return, so each call needs a new one.
QByteArray exported(gui::storage::IMeasuringValueSource* source, ValueIndexIterator* iterator)
{
    Exporter exporter(source, nullptr);
    exporter.setIterator(iterator);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    exporter.exportValues(&buffer);
    return buffer.data();
}

// The caller owns the result until it hands it to an exporter.
ValueIndexIterator* range(uint32_t first, uint32_t last)
{
    return new ValueIndexIterator(new IndexRange(first, last));
}

QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

} // namespace

class TestExporter : public QObject
{
    Q_OBJECT

private:
    // A member and not a local of germanLocale(), because LOCPATH goes on naming this folder after
    // that test has ended.
    QTemporaryDir m_locales;

private slots:
    void text_data()
    {
        QTest::addColumn<QString>("measurands");
        QTest::addColumn<int>("records");
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::addColumn<QString>("text");

        // The value number k runs on across the measurands, so in record 5 they hold 5, 5.125 and
        // 5.25. The time is 5 seconds after 22:13:20.
        QTest::newRow("scalars on channels 0 and 2, records 5 to 7")
            << "utrms utrms2 pf" << 10 << 5u << 7u
            << "Timestamp,utrms/V,utrms2/V,pf/\n"
               "2023-11-14 22:13:25.000000000,5.00000E+0,5.12500E+0,5.25000E+0\n"
               "2023-11-14 22:13:26.000000000,6.00000E+0,6.12500E+0,6.25000E+0\n"
               "2023-11-14 22:13:27.000000000,7.00000E+0,7.12500E+0,7.25000E+0";
        // The first list takes k = 0 to 2 and the second k = 3 and 4, so huam1:4 starts at 3 / 8 =
        // 0.375. Zero has a short form of its own, "0.0E+0".
        QTest::newRow("lists on channels 0 and 1")
            << "huam(1:3) huam1(4:5)" << 2 << 0u << 1u
            << "Timestamp,huam:1/V,huam:2/V,huam:3/V,huam1:4/V,huam1:5/V\n"
               "2023-11-14 22:13:20.000000000,0.0E+0,1.25000E-1,2.50000E-1,3.75000E-1,5.00000E-1\n"
               "2023-11-14 22:13:21.000000000,1.00000E+0,1.12500E+0,1.25000E+0,1.37500E+0,1.50000E+0";
        // Equal bounds still make a list: the column keeps its element number, unlike the scalar
        // after it.
        QTest::newRow("one-element list") << "huam(2:2) p" << 1 << 0u << 0u
                                          << "Timestamp,huam:2/V,p/W\n2023-11-14 22:13:20.000000000,0.0E+0,1.25000E-1";
        // The iterator is past its end from the start, so only the header is written, with no line
        // feed after it.
        QTest::newRow("first above last") << "p" << 3 << 2u << 1u << "Timestamp,p/W";
        QTest::newRow("range cut to the records") << "p" << 3 << 1u << 9u
                                                  << "Timestamp,p/W\n"
                                                     "2023-11-14 22:13:21.000000000,1.00000E+0\n"
                                                     "2023-11-14 22:13:22.000000000,2.00000E+0";
        // What a caller asks of an empty source: 0 to its count minus 1, wrapped.
        QTest::newRow("empty source") << "p" << 0 << 0u << 4294967295u << "Timestamp,p/W";
        // Two records end the export at index 2, long before the end of the range.
        QTest::newRow("last index the largest") << "p" << 2 << 1u << 4294967295u
                                                << "Timestamp,p/W\n2023-11-14 22:13:21.000000000,1.00000E+0";
    }

    void text()
    {
        QFETCH(QString, measurands);
        QFETCH(int, records);
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(QString, text);

        const auto source = sourceOf(measurands, records);
        QCOMPARE(QString::fromLatin1(exported(source.get(), range(first, last))), text);
    }

    // Written a part at a time, the text is the one written whole, wherever the parts end.
    void inParts_data()
    {
        QTest::addColumn<QString>("measurands");
        QTest::addColumn<int>("records");
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::addColumn<int>("part");
        QTest::newRow("one by one") << "utrms huam1(1:3)" << 20 << 0u << 19u << 1;
        // Comes out as parts of 7, 7 and 6 records.
        QTest::newRow("parts of 7") << "utrms huam1(1:3)" << 20 << 0u << 19u << 7;
        // Records 3 to 12 are 10, so the first call returns fewer than the 16 it was asked for.
        QTest::newRow("a part past the end") << "p" << 20 << 3u << 12u << 16;
        // Records 2 to 4 are left of the range: a part of 2, then one of 1.
        QTest::newRow("range cut to the records") << "p" << 5 << 2u << 9u << 2;
        QTest::newRow("last index the largest") << "p" << 4 << 1u << 4294967295u << 2;
        QTest::newRow("empty source") << "p" << 0 << 0u << 4294967295u << 3;
        // More than one buffer of the exporter's between two parts.
        QTest::newRow("long lists") << "huam(1:2000)" << 40 << 0u << 39u << 9;
    }

    void inParts()
    {
        QFETCH(QString, measurands);
        QFETCH(int, records);
        QFETCH(uint, first);
        QFETCH(uint, last);
        QFETCH(int, part);
        const auto source = sourceOf(measurands, records);
        const QByteArray whole = exported(source.get(), range(first, last));
        Exporter exporter(source.get(), nullptr);
        exporter.setIterator(range(first, last));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        exporter.begin(&buffer);
        size_t written = 0;
        // Only a return of 0 says that the range is done, so one more call follows the last part.
        for (size_t now = 0; (now = exporter.writeNext(size_t(part))) > 0; written += now)
            QVERIFY(now <= size_t(part));
        exporter.end();
        QCOMPARE(buffer.data(), whole);
        // Each record brings a line feed in front and nothing follows the last one, so the line
        // feeds count the records.
        QCOMPARE(written, size_t(whole.count('\n')));
    }

    // A file export a slice at a time from the event loop: every value set the source holds
    // into the file, in its place once complete. Given up or failed, the former file stays as it
    // was and no temporary file is left beside it.
    void fileExport_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("sliceRecords");
        QTest::addColumn<QString>("end"); // "" to the end, "give up" after the first slice, "fail"
        QTest::addColumn<QString>("outcome");
        QTest::newRow("in one slice") << 30 << 0 << "" << "finished";
        QTest::newRow("in slices") << 30 << 7 << "" << "finished";
        QTest::newRow("no records") << 0 << 7 << "" << "finished";
        QTest::newRow("given up") << 30 << 7 << "give up" << "given up";
        // "%1" is replaced by the target's path when the outcome is compared.
        QTest::newRow("folder missing") << 30 << 7 << "fail" << "failed: error opening file: '%1': No such file or directory";
    }

    void fileExport()
    {
        QFETCH(int, records);
        QFETCH(int, sliceRecords);
        QFETCH(QString, end);
        QFETCH(QString, outcome);
        // The bounds are set for the class and not for one work, so the guard puts them back even
        // when a failed check returns early.
        LongWork::setSliceBounds({-1, size_t(sliceRecords)});
        const auto bounds = qScopeGuard([] { LongWork::setSliceBounds({}); });
        QTemporaryDir folder;
        // The folder "missing" is never made, so no temporary file can be created beside the
        // target.
        const QString target = folder.filePath(end == QLatin1String("fail") ? QStringLiteral("missing/values.csv")
                                                                            : QStringLiteral("values.csv"));
        QFile former(target);
        // A target that exists beforehand shows whether the export replaces it or leaves it alone.
        if (end != QLatin1String("fail")) {
            QVERIFY(former.open(QIODevice::WriteOnly));
            former.write("former\n");
            former.close();
        }
        QSharedPointer<gui::storage::IMeasuringValueSource> source(sourceOf(QStringLiteral("utrms huam1(1:3)"), records).release());
        FileExport work(source, target);
        QCOMPARE(work.records(), size_t(records));
        QString ended;
        // Connected before start(), so that an end reported from within start() would not be
        // missed.
        QObject::connect(&work, &LongWork::finished, &work, [&ended] { ended = QStringLiteral("finished"); });
        QObject::connect(&work, &LongWork::givenUp, &work, [&ended] { ended = QStringLiteral("given up"); });
        QObject::connect(&work, &LongWork::failed, &work,
                         [&ended](const QString& error) { ended = QStringLiteral("failed: ") + base::shownText(error); });
        work.start();
        if (end == QLatin1String("give up")) {
            // The export must still be under way here, or giving it up would prove nothing.
            QVERIFY(work.running());
            work.giveUp(QStringLiteral("the test gives it up"));
        }
        // Runs the event loop while it waits, which the slices need to get on.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 60000);
        // arg() warns when a text has no place marker, so it is called only for the outcome that
        // has one.
        QCOMPARE(ended, outcome.contains(QLatin1String("%1")) ? outcome.arg(target) : outcome);
        // A finished export must equal the text written in one go. One given up leaves the former
        // content, and a failed one leaves no file. For 0 records the range is 0 to 0, since
        // records - 1 would wrap.
        const QByteArray expected = ended == QLatin1String("finished")
            ? exported(source.data(), range(0, records == 0 ? 0 : uint32_t(records - 1)))
            : end == QLatin1String("fail") ? QByteArray("<none>") : QByteArray("former\n");
        QCOMPARE(fileContents(target), expected);
        // Hidden files are listed too, so a temporary file whose name starts with a dot would be
        // noticed.
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 end == QLatin1String("fail") ? QStringList() : QStringList{QStringLiteral("values.csv")});
        // Ended, it holds the source no more.
        const QWeakPointer<gui::storage::IMeasuringValueSource> held = source;
        // The test lets go of its own reference while `work` still exists; the weak pointer
        // becomes null only if the export has released its share as well.
        source.reset();
        QVERIFY(held.isNull());
    }

    // With 102 records the default range of 0 to 100 leaves the last one out. The second run shows
    // that begin() goes back to the first index and does not carry on from where the first run
    // ended.
    void defaultIterator()
    {
        const auto source = sourceOf(QStringLiteral("p"), 102);
        Exporter exporter(source.get(), nullptr);
        for (int run = 0; run < 2; ++run) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            exporter.exportValues(&buffer);
            const QList<QByteArray> lines = buffer.data().split('\n');
            // The header and 101 records.
            QCOMPARE(lines.size(), 1 + 101);
            // Record 100 lies 100 seconds after 22:13:20, which is 22:15:00.
            QCOMPARE(lines.last(), QByteArray("2023-11-14 22:15:00.000000000,1.00000E+2"));
        }
    }

    void refusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("measurands");
        QTest::addColumn<bool>("variableList");
        QTest::addColumn<QString>("error");
        // The refused measurand is the second one, so the check has to go beyond the first.
        QTest::newRow("second measurand not f32") << "p mode" << false
                                                  << "wrong datatype for export: expected Float32DataType!";
        QTest::newRow("list of varying length") << "p" << true << "measurand 'rng' has no fixed number of values";
    }

    void refusedBeforeWriting()
    {
        QFETCH(QString, measurands);
        QFETCH(bool, variableList);
        QFETCH(QString, error);

        QList<Measurand> set = testsupport::measurands(measurands);
        // Its type is the accepted one, so this measurand passes the type check and is refused for
        // its kind of request.
        if (variableList)
            set.append(typed(Float32DataType, new gui::measurand::VarListMeasurandRequestP7(QStringLiteral("rng"), 0), QStringLiteral("V")));
        RecordListSource source(set, false);
        Exporter exporter(&source, nullptr);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY_ERROR_MESSAGE(exporter.exportValues(&buffer), error);
        // Not even the header may have reached the device.
        QCOMPARE(buffer.data(), QByteArray());
    }

    void noSource()
    {
        auto source = sourceOf(QStringLiteral("p"), 1);
        Exporter exporter(source.get(), nullptr);
        // The exporter follows the source through a QPointer, which becomes null here, so begin()
        // throws instead of reading a deleted object.
        source.reset();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY_ERROR_MESSAGE(exporter.exportValues(&buffer), "no value source set for export");
        QCOMPARE(buffer.data(), QByteArray());
    }

    void failingDevice_data()
    {
        QTest::addColumn<int>("records");
        // These few hundred bytes fit in the buffer of QFile, so the write seems to succeed and
        // the error shows only when end() flushes the file.
        QTest::newRow("text smaller than one write") << 3;
        // A record takes about 74 bytes, so 5000 make some 370,000. The exporter's buffer fills
        // several times, and the error comes while records are still being written.
        QTest::newRow("text of many writes") << 5000;
    }

    void failingDevice()
    {
        QFETCH(int, records);
        const auto source = sourceOf(QStringLiteral("utrms huam(1:3)"), records);
        Exporter exporter(source.get(), nullptr);
        exporter.setIterator(range(0, uint32_t(records - 1)));
        // This Linux device can be opened, but what is written to it fails for lack of space.
        QFile full(QStringLiteral("/dev/full"));
        QVERIFY(full.open(QIODevice::WriteOnly));
        QVERIFY_ERROR_MESSAGE(exporter.exportValues(&full), "error writing export: No space left on device");
    }

    // A list of the most values a recording holds in a column: a header column and a value for
    // every element.
    void longestList()
    {
        const auto source = sourceOf(QStringLiteral("p huam1(1:65536) utrms"), 2);
        const QList<QByteArray> lines = exported(source.get(), range(0, 1)).split('\n');
        QCOMPARE(lines.size(), 3);
        const QList<QByteArray> names = lines.at(0).split(',');
        // Timestamp, p, 65536 elements and utrms: 1 + 1 + 65536 + 1.
        QCOMPARE(names.size(), 65539);
        QCOMPARE(names.mid(0, 3), (QList<QByteArray>{"Timestamp", "p/W", "huam1:1/V"}));
        // Element n of the list stands at index n + 1, behind Timestamp and p.
        QCOMPARE(names.mid(65536), (QList<QByteArray>{"huam1:65535/V", "huam1:65536/V", "utrms/V"}));
        const QList<QByteArray> values = lines.at(2).split(',');
        QCOMPARE(values.size(), 65539);
        QCOMPARE(values.at(65537), QByteArray("8.19300E+3")); // 1 + 65536 / 8
        // utrms is value number 65537, so it holds 1 + 65537 / 8 = 8193.125. That lies halfway
        // between two texts of five decimals and is rounded up.
        QCOMPARE(values.at(65538), QByteArray("8.19313E+3"));
    }

    void germanLocale()
    {
        // Decimal commas must not reach the file.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            // The locale is not installed, so it is built into a folder of the test's own, which
            // needs no rights on the system's locales.
            QVERIFY(m_locales.isValid());
            // A negative result means that localedef could not be started or crashed, and it leads
            // to the skip as well.
            const int built = QProcess::execute(QStringLiteral("localedef"),
                                                {"-i", "de_DE", "-f", "UTF-8", m_locales.filePath(QStringLiteral("de_DE.UTF-8"))});
            if (built != 0)
                QSKIP("the locale de_DE.UTF-8 is neither installed nor can it be built");
            // The C library looks for locales in LOCPATH, so it must be set before setlocale() is
            // tried again.
            qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
            QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8"));
        }
        qputenv("LC_ALL", "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        char probe[16];
        // Shows that the decimal comma is in force; without it the comparison below would pass and
        // prove nothing.
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        QCOMPARE(QByteArray(probe), QByteArray("1,5"));

        const auto source = sourceOf(QStringLiteral("utrms huam1(1:2)"), 2);
        const QByteArray text = exported(source.get(), range(1, 1));
        // Both locales are put back before the comparison, which returns from the function when it
        // fails and would leave them to the tests that follow.
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
        QCOMPARE(QString::fromLatin1(text), QStringLiteral("Timestamp,utrms/V,huam1:1/V,huam1:2/V\n"
                                                           "2023-11-14 22:13:21.000000000,1.00000E+0,1.12500E+0,1.25000E+0"));
    }
};

// Sets up a QCoreApplication without a display, and with it the event loop that fileExport() waits
// in.
QTEST_GUILESS_MAIN(TestExporter)
#include "test_exporter.moc"
