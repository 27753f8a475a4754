/*
 * Guards the reading and writing of XML elements with a tag name check, and nests one object's
 * element in another's through those same checks.
 */
#include "gui/common/src/ixmlserializable.h"

#include "gui/common/src/errormessage.h"

#include <QDomDocument>

namespace gui::common {

void IXmlSerializable::serializeChecked(QDomElement& element) const
{
    if (element.tagName() != tagName())
        THROW_ERROR(QStringLiteral("serialization error: wrong tag name: %1 (expected: %2)")
                        .arg(element.tagName(), tagName()));
    serialize(element);
}

void IXmlSerializable::deserializeChecked(const QDomElement& element)
{
    if (element.tagName() != tagName())
        THROW_ERROR(QStringLiteral("deserialization error: wrong tag name: %1 (expected: %2)")
                        .arg(element.tagName(), tagName()));
    deserialize(element);
}

void serializeChild(QDomElement& parent, const IXmlSerializable& child)
{
    QDomElement element = parent.ownerDocument().createElement(child.tagName());
    child.serializeChecked(element);
    // Appended last, so the parent stays unchanged when serialize() throws.
    parent.appendChild(element);
}

void deserializeChild(const QDomElement& parent, IXmlSerializable& child)
{
    // A missing child gives a null element; its empty tag name fails the check, so absence is an
    // error, not a silent default.
    child.deserializeChecked(parent.firstChildElement(child.tagName()));
}

} // namespace gui::common
