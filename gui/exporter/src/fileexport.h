#pragma once

#include "gui/common/src/longwork.h"
#include "gui/exporter/src/exporter.h"

#include <QFile>
#include <QSharedPointer>
#include <QString>
#include <memory>

namespace gui::common {
class FileReplacement;
}

namespace gui::exporter {

// Every value set a source holds when the export begins, written as CSV into a file a slice at a
// time (gui::common::LongWork): into a temporary file beside the file, which takes the file's
// place in one step once the last value set is written and made durable. Failed or given up, the
// temporary file goes and a former file stays as it was. Once it has ended it holds the source no
// more: the source's file may go before the export is deleted.
class FileExport : public gui::common::LongWork
{
public:
    FileExport(QSharedPointer<gui::storage::IMeasuringValueSource> source, const QString& fileName,
               QObject* parent = nullptr);
    ~FileExport() override;

    const QString& fileName() const { return m_fileName; }

protected:
    // Throws "error opening file: '<file>': <reason>" when the temporary file cannot be made or
    // opened, and what the exporter refuses.
    void prepare() override;
    size_t advance(size_t first, size_t count) override;
    void complete() override;
    void abandon() noexcept override;

private:
    QSharedPointer<gui::storage::IMeasuringValueSource> m_source;
    QString m_fileName;
    Exporter m_exporter;
    std::unique_ptr<gui::common::FileReplacement> m_replacement;
    QFile m_file;
};

} // namespace gui::exporter
