#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace testsupport {

// The root element of the text; a null element when the text is no well-formed XML.
inline QDomElement parse(QDomDocument& document, const QString& xml)
{
    const auto result = document.setContent(xml);
    Q_UNUSED(result);
    return document.documentElement();
}

} // namespace testsupport
