#pragma once

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tpolymorphfactory.h"

#include <QDate>
#include <QDomElement>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QTime>
#include <cstdint>

namespace gui::common {

// Typed attribute readers. A missing attribute reads as empty text; text that does not
// convert throws base::ErrorMessage "error parsing xml text to <type>: '<text>'".
uint readUIntAttribute(const QDomElement& element, const QString& name);
int readIntAttribute(const QDomElement& element, const QString& name);
int64_t readInt64Attribute(const QDomElement& element, const QString& name);
// Values outside 0..65535 are rejected, not truncated.
uint16_t readUInt16Attribute(const QDomElement& element, const QString& name);
float readFloatAttribute(const QDomElement& element, const QString& name);
// "yyyy-MM-dd", or "yyyy/M/d" as a fallback.
QDate readDateAttribute(const QDomElement& element, const QString& name);
// "hh:mm:ss".
QTime readTimeAttribute(const QDomElement& element, const QString& name);

// General notation with at most 6 significant digits ("230", "0.1", "0.01"). The DOM's own float
// setter writes 8, which turns 0.01 into "0.0099999998".
void writeFloatAttribute(QDomElement& element, const QString& name, float value);

// Defined here so that these failures name "xmlhelper.h" as their source, like the readers'.
[[noreturn]] inline void throwXmlParseError(const char* typeName, const QString& text)
{
    THROW_ERROR(QStringLiteral("error parsing xml text to %1: '%2'").arg(QLatin1String(typeName), text));
}

[[noreturn]] inline void throwPolymorphCollectionMissing(const QString& collectionName)
{
    THROW_ERROR(QStringLiteral("error parsing polymorph collection node %1").arg(collectionName));
}

[[noreturn]] inline void throwPolymorphNodeInvalid()
{
    THROW_ERROR("error parsing polymorph xml nodes");
}

// Reads the objects held by the child element `collectionName` of `parent`, in document
// order, each recreated by `factory` (which also reads its fields). The list is emptied first.
// Throws "error parsing polymorph collection node %1" when the collection element is missing
// and "error parsing polymorph xml nodes" at a child that is not an element.
template <typename Base>
void readPolymorphCollection(const QDomElement& parent, const QString& collectionName,
                             QList<QSharedPointer<Base>>& list, const TPolymorphFactory<Base>& factory)
{
    list.clear();
    const QDomElement collection = parent.firstChildElement(collectionName);
    if (collection.isNull())
        throwPolymorphCollectionMissing(collectionName);
    for (QDomNode node = collection.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            throwPolymorphNodeInvalid();
        list.append(QSharedPointer<Base>(factory.create(node.toElement())));
    }
}

// The same with the base class's own factory: `static const TPolymorphFactory<Base>& factory()`.
template <typename Base>
void readPolymorphCollection(const QDomElement& parent, const QString& collectionName,
                             QList<QSharedPointer<Base>>& list)
{
    readPolymorphCollection(parent, collectionName, list, Base::factory());
}

} // namespace gui::common
