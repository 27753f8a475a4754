#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QDomNode>
#include <QMap>
#include <QString>
#include <QStringList>

namespace testsupport {

// The root element of the text; a null element when the text is no well-formed XML.
inline QDomElement parse(QDomDocument& document, const QString& xml)
{
    const auto result = document.setContent(xml);
    Q_UNUSED(result);
    return document.documentElement();
}

// Every node below the node, of every kind, with its name, value and attributes (sorted: the DOM
// keeps them in an order of its own), in document order.
inline QString nodesOf(const QDomNode& node)
{
    QString text;
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        text += QStringLiteral("(%1 %2='%3'").arg(child.nodeType()).arg(child.nodeName(), child.nodeValue());
        QStringList attributes;
        const QDomNamedNodeMap map = child.attributes();
        for (int i = 0; i < map.count(); ++i)
            attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
        attributes.sort();
        text += attributes.join(QLatin1Char(' ')) + nodesOf(child) + QLatin1Char(')');
    }
    return text;
}

// The element as one line with its attributes sorted by name: two elements give the same text
// exactly when they have the same names, attributes, texts and children in the same order,
// whatever order the attributes were written in.
inline QString canonical(const QDomElement& element)
{
    QMap<QString, QString> attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes.insert(map.item(i).nodeName(), map.item(i).nodeValue());
    QString text = QLatin1Char('<') + element.tagName();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        text += QStringLiteral(" %1=\"%2\"").arg(it.key(), it.value());
    text += QLatin1Char('>');
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isElement())
            text += canonical(node.toElement());
        else if (node.isText())
            text += node.nodeValue();
    }
    return text + QStringLiteral("</") + element.tagName() + QLatin1Char('>');
}

// The same for a text: the canonical form of its root element (empty for no well-formed XML).
inline QString canonical(const QString& xml)
{
    QDomDocument document;
    const QDomElement root = parse(document, xml);
    return root.isNull() ? QString() : canonical(root);
}

} // namespace testsupport
