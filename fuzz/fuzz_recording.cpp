// A recording file as File > Open finds it: the input is the whole file. It is read as the main
// window reads it (the record file, its value source, the newest record, the embedded test
// details), shown in the table and the large-print view, exported as CSV, and tested again with
// a tree from its own test details, record by record until the tree is Ok. Refusals are the
// readers' exceptions; checked is that nothing crashes, hangs or reads outside the file, and that
// every record the source counts can be read, or is refused with an exception.
#include "fuzz/support/fuzzsupport.h"

#include "didarad/model/src/testdetails.h"
#include "didarad/standards/src/icompositemeasurementtest.h"
#include "didarad/standards/src/testbuilderfactory.h"
#include "gui/common/src/logger.h"
#include "gui/exporter/src/exporter.h"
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
    {
        QFile file(recordingPath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate), file.errorString());
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size), file.errorString());
    }

    std::unique_ptr<gui::file::RecordFile> file;
    std::unique_ptr<gui::record::FileValueSource> source;
    try {
        file = std::make_unique<gui::file::RecordFile>(recordingPath());
        source = std::make_unique<gui::record::FileValueSource>(file.get());
        if (file->numRows() > 0)
            source->rawRecord(file->numRows() - 1);
    } catch (const std::exception&) {
        return 0; // "The recording ... cannot be read"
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
