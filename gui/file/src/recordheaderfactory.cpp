/*
 * Makes an empty record header of a given type, or fills one from the XML at the start of a file;
 * both return a raw pointer that the caller must delete.
 */
#include "gui/file/src/recordheaderfactory.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/xmlhelper.h"

#include <memory>

namespace gui::file {

IRecordHeader* RecordHeaderFactory::create(int type, const EmbeddedObjects& embedded)
{
    if (type == -1)
        THROW_ERROR("error: no record file type given");
    if (type != 0)
        THROW_ERROR(QStringLiteral("error: invalid record file type: %1").arg(type));
    return new IRecordHeader(embedded);
}

IRecordHeader* RecordHeaderFactory::parse(const QByteArray& xml)
{
    const gui::common::XmlDocumentParts parts = IRecordHeader::readParts(xml);
    if (parts.document.documentElement().tagName() != QLatin1String("recordHeader"))
        THROW_ERROR("error parsing record header contents");
    // Held by a smart pointer until it is filled, so a header that fails to read is freed.
    auto header = std::make_unique<IRecordHeader>(EmbeddedObjects());
    // Read once: a header of many columns takes a while to parse.
    header->fromParts(parts);
    return header.release();
}

} // namespace gui::file
