/*
 * Stores a column as its title and data type; deserialize() derives the cell size from the type,
 * since the XML does not hold it.
 */
#include "gui/file/src/simpletablecolumn.h"

#include "gui/common/src/tarvodatatypes.h"

namespace gui::file {

// Until deserialize() has run, the column has no valid type and its cells take 0 bytes.
SimpleTableColumn::SimpleTableColumn()
    : m_dataType(InvalidDataType)
{
}

QString SimpleTableColumn::tagName() const
{
    return QStringLiteral("simpleColumn");
}

void SimpleTableColumn::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("title"), m_title);
    element.setAttribute(QStringLiteral("dataType"),
                         TarvoDataTypeSerializer(static_cast<TarvoDataType>(m_dataType)).toString());
}

void SimpleTableColumn::deserialize(const QDomElement& element)
{
    const TarvoDataTypeSerializer type(element.attribute(QStringLiteral("dataType")));
    m_title = element.attribute(QStringLiteral("title"));
    m_dataType = type.value();
    m_byteSize = type.byteSize();
}

} // namespace gui::file
