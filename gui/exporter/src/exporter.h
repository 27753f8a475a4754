#pragma once

#include "gui/exporter/src/valueindexiterator.h"
#include "gui/storage/src/imeasuringvaluesource.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

namespace gui::exporter {

// Writes a value source as comma-separated text: a header line of "Timestamp" and one column per
// scalar measurand and per list element, then one line per value set, each introduced by a line
// feed. Nothing is quoted.
class Exporter : public QObject
{
public:
    static const QByteArray separator;

    Exporter(gui::storage::IMeasuringValueSource* source, QObject* parent);
    ~Exporter() override;

    // Takes over the iterator; without one, an export writes the value sets 0 to 100.
    void setIterator(ValueIndexIterator* iterator);

    // Writes the whole text to the open device; the iterator's range is cut to the source's
    // value sets. Every measurand is checked before anything is written; a failing write
    // throws "error writing export: %1" with the device's error text.
    void exportValues(QIODevice* device);

    // The same text a part at a time: begin() checks the measurands and writes the header line,
    // each writeNext() the next value sets of the range, at most `count` (fewer only once the
    // range is done), and end() hands the rest to the device. The range is cut to the value sets
    // the source holds when begin() is called.
    void begin(QIODevice* device);
    size_t writeNext(size_t count);
    void end();

private:
    class Output;
    struct Column;

    QPointer<gui::storage::IMeasuringValueSource> m_source;
    std::unique_ptr<ValueIndexIterator> m_iterator;
    // Between begin() and end().
    std::unique_ptr<Output> m_out;
    std::vector<Column> m_columns;
    size_t m_count = 0;
    bool m_rangeDone = false;
};

} // namespace gui::exporter
