#pragma once

#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/scpiidn.h"
#include "gui/file/src/irecordheader.h"
#include "gui/file/src/recordfile.h"

namespace gui::record {

// Makes headers and header-only files, and copies recordings under new embedded objects. Files
// are written whole beside their target and then put in its place (gui::common::replaceFile), so
// a failure leaves the target as it was.
class RecordFileTools
{
public:
    // A header of this moment without columns or rows; the caller owns it.
    static gui::file::IRecordHeader* createHeader(const gui::common::ApplicationInfo& applicationInfo,
                                                  const gui::common::ScpiIdn& instrumentIdn,
                                                  const gui::file::EmbeddedObjects& embedded);
    // A file holding only the header, which this takes over.
    static void createFile(gui::file::IRecordHeader* header, const QString& path);
    // The source's header with other embedded objects and no rows; the caller owns it.
    static gui::file::IRecordHeader* copyHeader(gui::file::RecordFile* source,
                                                const gui::file::EmbeddedObjects& embedded);
    // The source's rows under a copy of its header with other embedded objects. The target may
    // be the source itself, or a link to it.
    static void copyFile(const QString& sourcePath, const QString& targetPath, const gui::file::EmbeddedObjects& embedded);
};

} // namespace gui::record
