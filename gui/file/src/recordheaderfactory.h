#pragma once

#include "gui/file/src/irecordheader.h"

namespace gui::file {

// Makes record headers; the caller owns what it returns.
class RecordHeaderFactory
{
public:
    // Type 0 is the only record file type.
    static IRecordHeader* create(int type, const EmbeddedObjects& embedded);
    // A header read from the text at the start of a record file.
    static IRecordHeader* parse(const QByteArray& xml);
};

} // namespace gui::file
