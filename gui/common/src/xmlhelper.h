#pragma once

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tpolymorphfactory.h"

#include <QByteArray>
#include <QDate>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>
#include <cstdint>
#include <memory>

namespace gui::common {

// The deepest nesting of elements, and the most attributes of one element, that a stored document
// may have; what this program writes stays far below both.
constexpr int maxXmlDepth = 64;
constexpr int maxXmlAttributes = 64;

// Reads a whole document into `document`, in time linear in the text's length. Qt's stream
// reader, on which the DOM parser is built, reads the text once before the DOM is built, and on
// what it reads are judged: elements nested deeper than maxXmlDepth and elements of more than
// maxXmlAttributes attributes (the DOM parser takes time quadratic in both, and frees its nodes
// recursively), element and attribute names that are no XML names (the parser lets some
// through, a damaged byte among them), a document type declaration with declarations of its
// own (its entities could hide any of these) and one after the root element begins (the reader
// takes it, the parser does not). False, with the reason and where it was found ("line 3,
// column 7: ..."), for a text that is refused; the document is then empty.
bool parseXmlDocument(QDomDocument& document, const QString& text, QString* reason);
// The same for UTF-8 text; a byte sequence that is no UTF-8 is refused too.
bool parseXmlDocument(QDomDocument& document, const QByteArray& utf8, QString* reason);

// Whether XML 1.0 can hold the character: none of U+0000-U+0008, U+000B, U+000C, U+000E-U+001F,
// U+FFFE, U+FFFF and the halves of surrogate pairs. A text with one of them is no XML at all.
// Inline: it is asked of every character of a header.
inline bool isXmlCharacter(char32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c < 0xD800 || (c > 0xDFFF && c < 0xFFFE) || (c > 0xFFFF && c <= 0x10FFFF);
}
// Where the characters of the text that XML cannot hold stand, in text order; a half of a
// surrogate pair that stands alone is one of them.
QList<qsizetype> nonXmlCharacters(QStringView text);
// Replaces each character of the text that XML cannot hold, a half of a surrogate pair that
// stands alone among them, by U+FFFD; returns how many it replaced.
qsizetype replaceNonXmlCharacters(QString& text);
// The same in UTF-8 text (U+0000-U+001F but tab, line feed and return, U+FFFE, U+FFFF); its
// other bytes stay as they are.
qsizetype replaceNonXmlCharacters(QByteArray& utf8);
// Removes them; returns how many.
qsizetype removeNonXmlCharacters(QString& text);
// The document as text with indentation `indent`, with the characters that XML cannot hold
// replaced by U+FFFD; `replaced` tells how many were.
QString documentText(const QDomDocument& document, int indent, qsizetype& replaced);

struct XmlTokens;

// What the children of a held out element may be: anything, or elements only (with space between
// them), as in a collection of objects.
enum class HeldChildren { Any, ElementsOnly };

// A document read with the children of one element held out of it, to be built in batches: the
// DOM takes some kilobytes per element, too much for a hundred thousand of them at once.
class XmlDocumentParts
{
public:
    // Holds the element that held the children, empty.
    QDomDocument document;

    int batchCount() const;
    // Builds the children of one batch (about 64 KiB of text) as the children of the root
    // element of `batch`, named like the element that held them, from what the reading of the
    // whole text kept of them.
    void readBatch(int index, QDomDocument& batch) const;

private:
    friend bool parseXmlDocument(XmlDocumentParts&, const QByteArray&, const QStringList&, QString*, HeldChildren);

    struct Batch
    {
        qsizetype firstToken;
        qsizetype endToken;
        qsizetype firstString;
    };

    QString m_tag;
    QList<Batch> m_batches;
    std::shared_ptr<const XmlTokens> m_tokens;
};

// Reads a document as parseXmlDocument does, but the children of the first element at `path` (tag
// names from the root element down) are held out of `parts.document`, for parts.readBatch().
// With ElementsOnly, text, a CDATA section, a comment, a processing instruction or an entity
// reference among those children is refused where it stands ("line 3, column 7: a comment
// inside <columns>, which holds elements only"); inside a child it is read.
bool parseXmlDocument(XmlDocumentParts& parts, const QByteArray& utf8, const QStringList& path, QString* reason,
                      HeldChildren children = HeldChildren::Any);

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

// Appends the objects held by the collection element, in document order, each recreated by
// `factory` (which also reads its fields). Throws "error parsing polymorph xml nodes" at a child
// that is not an element.
template <typename Base>
void readPolymorphElements(const QDomElement& collection, QList<QSharedPointer<Base>>& list,
                           const TPolymorphFactory<Base>& factory)
{
    for (QDomNode node = collection.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement())
            throwPolymorphNodeInvalid();
        list.append(QSharedPointer<Base>(factory.create(node.toElement())));
    }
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
    readPolymorphElements(collection, list, factory);
}

// The same with the base class's own factory: `static const TPolymorphFactory<Base>& factory()`.
template <typename Base>
void readPolymorphCollection(const QDomElement& parent, const QString& collectionName,
                             QList<QSharedPointer<Base>>& list)
{
    readPolymorphCollection(parent, collectionName, list, Base::factory());
}

} // namespace gui::common
