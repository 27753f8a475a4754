// A recording file as File > Open finds it: the input is the whole file. It is read as the main
// window reads it (the record file, its value source, the newest record, the embedded test
// details), shown in the table and the large-print view, exported as CSV, and tested again with
// a tree from its own test details, record by record until the tree is Ok. Refusals are the
// readers' exceptions; checked is that nothing crashes, hangs or reads outside the file, that
// every record the source counts can be read, or is refused with an exception, that the file is
// opened in time linear in its header's length, that a header read holds no element nested
// deeper, or with more attributes, than a stored document may, and that characters XML cannot
// hold in a header do not decide whether a file opens: a file opens exactly when it opens with
// them written as U+FFFD, and that the header read with its columns apart gives the document it
// gives read whole, or is refused for the same reason; read as a recording is, with columns of
// elements only, it is refused for anything else among them, at its place, and for nothing more.
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/xmlreading.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/common/src/logger.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/common/tests/xmlcheck.h"
#include "gui/exporter/src/exporter.h"
#include "gui/file/src/irecordheader.h"
#include "gui/file/src/recordfile.h"
#include "gui/record/src/filevaluesource.h"
#include "gui/view/model/src/tablevaluemodel.h"
#include "gui/view/widget/src/listvalueview.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Enough to reach every branch of a row; a file of many rows is not read to its end.
constexpr size_t rowsRead = 2000;
constexpr int columnsShown = 64;

QString recordingPath()
{
    static const QString path = fuzzsupport::scratchFolder() + QStringLiteral("/recording.tvr");
    return path;
}

QString heldPath()
{
    static const QString path = fuzzsupport::scratchFolder() + QStringLiteral("/held.tvr");
    return path;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), file.errorString());
    FUZZ_CHECK(file.write(bytes) == bytes.size(), file.errorString());
}

// The length of the header text, as a reader finds it: up to the line "TVREOH" in the first
// 16 MiB; -1 without one.
qsizetype headerLength(const QByteArray& bytes)
{
    if (bytes.startsWith("TVREOH"))
        return 0;
    const qsizetype at = bytes.left(qsizetype(16) * 1024 * 1024).indexOf("\nTVREOH");
    return at < 0 ? -1 : at + 1;
}

// The header as XML 1.0 holds it: U+0000-U+001F but tab, line feed and return, and U+FFFE and
// U+FFFF, as U+FFFD.
QByteArray asXmlHoldsIt(const QByteArray& header)
{
    QByteArray held;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const uchar b = uchar(header.at(i));
        if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD) {
            held += "\xef\xbf\xbd";
        } else if (b == 0xEF && (header.mid(i + 1, 2) == "\xbf\xbe" || header.mid(i + 1, 2) == "\xbf\xbf")) {
            held += "\xef\xbf\xbd";
            i += 2;
        } else {
            held += char(b);
        }
    }
    return held;
}

void checkBothReadings(const QByteArray& header)
{
    QDomDocument whole;
    QString wholeReason;
    const bool read = gui::common::parseXmlDocument(whole, header, &wholeReason);
    const QStringList& path = gui::file::IRecordHeader::columnsPath();
    gui::common::XmlDocumentParts parts;
    QString partsReason;
    const bool partsRead = gui::common::parseXmlDocument(parts, header, path, &partsReason);
    FUZZ_CHECK(partsRead == read && partsReason == wholeReason,
               QStringLiteral("the header read whole: %1; with its columns apart: %2")
                   .arg(read ? QStringLiteral("read") : wholeReason, partsRead ? QStringLiteral("read") : partsReason));
    // As a recording is read, its columns hold elements only: a reading refuses what else stands
    // among them, and nothing more.
    gui::common::XmlDocumentParts columns;
    QString columnsReason;
    const bool columnsRead =
        gui::common::parseXmlDocument(columns, header, path, &columnsReason, gui::common::HeldChildren::ElementsOnly);
    const bool strayRefused = !columnsRead && columnsReason.endsWith(QLatin1String(", which holds elements only"));
    FUZZ_CHECK(strayRefused || (columnsRead == read && columnsReason == wholeReason),
               QStringLiteral("the header read whole: %1; with its columns of elements only: %2")
                   .arg(read ? QStringLiteral("read") : wholeReason, columnsRead ? QStringLiteral("read") : columnsReason));
    if (!read)
        return;
    QDomElement held = parts.document.documentElement();
    if (held.tagName() != path.first())
        held = QDomElement();
    for (qsizetype k = 1; k < path.size() && !held.isNull(); ++k)
        held = held.firstChildElement(path.at(k));
    for (int b = 0; b < parts.batchCount(); ++b) {
        QDomDocument batch;
        parts.readBatch(b, batch);
        for (QDomNode node = batch.documentElement().firstChild(); !node.isNull(); node = node.nextSibling())
            held.appendChild(parts.document.importNode(node, true));
    }
    FUZZ_CHECK(testsupport::nodesOf(parts.document) == testsupport::nodesOf(whole),
               QStringLiteral("the header read whole and with its columns apart differs"));
    bool stray = false;
    for (QDomNode node = held.firstChild(); !node.isNull() && !stray; node = node.nextSibling())
        stray = !node.isElement();
    FUZZ_CHECK(stray == strayRefused, QStringLiteral("the columns hold %1 but their reading %2: %3")
                                           .arg(stray ? QStringLiteral("something else than elements") : QStringLiteral("elements only"),
                                                columnsRead ? QStringLiteral("reads them") : QStringLiteral("refuses them"), columnsReason));
}

bool opens(const QString& path)
{
    try {
        gui::file::RecordFile file(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void readRows(const gui::record::FileValueSource& source)
{
    const QList<gui::measurand::Measurand> measurands = source.measurands();
    const size_t count = std::min(source.valueCount(), rowsRead);
    volatile char sink = 0;
    for (size_t row = 0; row < count; ++row) {
        try {
            sink = sink + char(source.timestamp(row));
            const QByteArray record = source.rawRecord(row);
            sink = sink + char(record.size());
            for (const gui::measurand::Measurand& measurand : measurands)
                FUZZ_CHECK(source.rawValue(measurand.request(), row) != nullptr, QStringLiteral("no value in row %1").arg(row));
        } catch (const std::exception&) {
            // A row the file does not hold whole is refused.
        }
    }
}

void show(gui::record::FileValueSource& source)
{
    const QList<gui::measurand::Measurand> measurands = source.measurands();
    try {
        gui::view::TableValueModel table(nullptr);
        table.setValueSource(&source, measurands);
        const int rows = table.rowCount();
        const int columns = std::min(table.columnCount(), columnsShown);
        FUZZ_CHECK(rows >= 0 && table.columnCount() >= 0,
                   QStringLiteral("%1 rows and %2 columns shown").arg(rows).arg(table.columnCount()));
        for (int column = 0; column < columns; ++column) {
            table.headerData(column, Qt::Horizontal);
            for (int row : {0, rows / 2, rows - 1})
                if (row >= 0)
                    table.data(table.index(row, column));
        }
    } catch (const std::exception&) {
    }
    try {
        gui::view::ListValueView view(nullptr);
        view.setValueSource(&source, measurands);
        if (source.valueCount() > 0)
            view.update(source, source.valueCount() - 1);
        // Lays the labels out as showing the view would.
        view.adjustSize();
    } catch (const std::exception&) {
    }
    try {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        gui::exporter::Exporter exporter(&source, nullptr);
        exporter.exportValues(&buffer);
    } catch (const std::exception&) {
    }
}

void retest(const gui::record::FileValueSource& source, const didarad::model::TestDetails& details)
{
    std::unique_ptr<didarad::standards::ICompositeMeasurementTest> root;
    try {
        root.reset(didarad::standards::createTests(details.testParameters));
        if (source.valueCount() > 0)
            root->checkValueSource(source);
    } catch (const std::exception&) {
        return; // the window shows the recording but does not test it
    }
    const size_t count = std::min(source.valueCount(), rowsRead);
    try {
        for (size_t index = 0; index < count; ++index) {
            root->test(source, index);
            if (root->state() == didarad::common::Ok)
                break;
        }
    } catch (const std::exception&) {
        // "cannot be tested", in a box
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QApplication* application = fuzzsupport::makeApplication<QApplication>("fuzz_recording");
    // Ended before the process ends, as the program's is: the font caches go with it.
    std::atexit([] { delete application; });
    gui::common::Logger::setLogDirectory(fuzzsupport::scratchFolder());
    gui::common::Logger::instance()->setLogLevel(gui::common::Fatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    writeFile(recordingPath(), input);
    const qsizetype header = headerLength(input);
    const QByteArray held = header < 0 ? QByteArray() : asXmlHoldsIt(input.left(header));

    std::unique_ptr<gui::file::RecordFile> file;
    fuzzsupport::readInLinearTime(std::max<qsizetype>(header, 0), QStringLiteral("opening the recording"), [&] {
        file.reset();
        try {
            file = std::make_unique<gui::file::RecordFile>(recordingPath());
        } catch (const std::exception&) {
        }
    });
    if (header >= 0) {
        checkBothReadings(held);
        writeFile(heldPath(), held + input.mid(header));
        FUZZ_CHECK(bool(file) == opens(heldPath()),
                   QStringLiteral("the recording %1, but not with U+FFFD for the characters XML cannot hold")
                       .arg(file ? QStringLiteral("opens") : QStringLiteral("is refused")));
    }
    if (!file)
        return 0; // "The recording ... cannot be read"
    fuzzsupport::checkReadShape(QString::fromUtf8(held), QStringLiteral("the header"));

    std::unique_ptr<gui::record::FileValueSource> source;
    try {
        source = std::make_unique<gui::record::FileValueSource>(file.get());
        if (file->numRows() > 0)
            source->rawRecord(file->numRows() - 1);
    } catch (const std::exception&) {
        return 0;
    }

    didarad::model::TestDetails details;
    bool hasDetails = false;
    try {
        const QDomElement element = file->header()->embeddedElement().firstChildElement(details.tagName());
        if (!element.isNull()) {
            details.deserializeChecked(element);
            hasDetails = true;
        }
    } catch (const std::exception&) {
    }

    readRows(*source);
    show(*source);
    if (hasDetails)
        retest(*source, details);
    return 0;
}
