#pragma once

#include <QDomElement>
#include <QString>

namespace gui::common {

// Base of everything stored as XML: one element per object, named by tagName(), scalar
// fields as attributes, nested objects as child elements.
class IXmlSerializable
{
public:
    virtual ~IXmlSerializable() = default;

    virtual QString tagName() const = 0;
    virtual void serialize(QDomElement& element) const = 0;
    virtual void deserialize(const QDomElement& element) = 0;

    // Callers use these: they throw base::ErrorMessage when the element's name is not
    // exactly tagName(), before anything is written or read.
    void serializeChecked(QDomElement& element) const;
    void deserializeChecked(const QDomElement& element);
};

// Writes `child` as a new element appended to `parent` (created through parent's document).
void serializeChild(QDomElement& parent, const IXmlSerializable& child);
// Reads `child` from the first child element of `parent` named by child.tagName().
void deserializeChild(const QDomElement& parent, IXmlSerializable& child);

} // namespace gui::common
