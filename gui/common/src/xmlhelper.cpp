#include "gui/common/src/xmlhelper.h"

#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>
#include <optional>

namespace gui::common {

QList<qsizetype> nonXmlCharacters(QStringView text)
{
    QList<qsizetype> found;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate();
        if (!isXmlCharacter(pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode())))
            found.append(i);
        if (pair)
            ++i;
    }
    return found;
}

namespace {

// The length of the well-formed UTF-8 sequence at `i`, whose character goes to `c`; 0 where none
// begins (a byte inside a sequence, an overlong form, a surrogate, a sequence cut short).
qsizetype utf8CharacterAt(const uchar* p, qsizetype i, qsizetype n, char32_t& c)
{
    const uchar b = p[i];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        // Neither overlong forms nor surrogates.
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > n || p[i + 1] < low || p[i + 1] > high)
        return 0;
    for (qsizetype k = 1; k < length; ++k) {
        if (p[i + k] < 0x80 || p[i + k] > 0xBF)
            return 0;
        c = (c << 6) | (p[i + k] & 0x3F);
    }
    return length;
}

// The length of the character that XML cannot hold at `i` of UTF-8 bytes, or 0. Bytes that are
// no UTF-8 are left as they are, for the reader to refuse.
qsizetype nonXmlCharacterAt(const uchar* p, qsizetype i, qsizetype n)
{
    char32_t c = 0;
    const qsizetype length = utf8CharacterAt(p, i, n, c);
    return length > 0 && !isXmlCharacter(c) ? length : 0;
}

} // namespace

qsizetype replaceNonXmlCharacters(QString& text)
{
    // Looked for in a view first: most texts hold none, and are not copied then.
    const QList<qsizetype> found = nonXmlCharacters(text);
    for (const qsizetype i : found)
        text[i] = QChar(QChar::ReplacementCharacter);
    return found.size();
}

qsizetype removeNonXmlCharacters(QString& text)
{
    const QList<qsizetype> found = nonXmlCharacters(text);
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        text.remove(*it, 1);
    return found.size();
}

QString documentText(const QDomDocument& document, int indent, qsizetype& replaced)
{
    QString text = document.toString(indent);
    replaced = replaceNonXmlCharacters(text);
    return text;
}

qsizetype replaceNonXmlCharacters(QByteArray& utf8)
{
    const auto* p = reinterpret_cast<const uchar*>(utf8.constData());
    const qsizetype n = utf8.size();
    qsizetype first = 0;
    while (first < n && nonXmlCharacterAt(p, first, n) == 0)
        ++first;
    if (first == n)
        return 0;
    static const QByteArray replacement = QString(QChar(QChar::ReplacementCharacter)).toUtf8();
    QByteArray out;
    out.reserve(n + 16);
    out.append(utf8.constData(), first);
    qsizetype replaced = 0;
    for (qsizetype i = first; i < n;) {
        const qsizetype length = nonXmlCharacterAt(p, i, n);
        if (length == 0) {
            out.append(char(p[i]));
            ++i;
        } else {
            out.append(replacement);
            i += length;
            ++replaced;
        }
    }
    utf8 = out;
    return replaced;
}

// What the held out element holds, token by token as the reader read it, so that a batch of its
// children is built without reading its text again. Each token takes its strings from `strings`
// in turn: a start tag its name and a name and a value per attribute, a text, text section or
// comment its text, a processing instruction its target and data, an entity reference that an
// external document type left unresolved its name, an end tag none.
struct XmlTokens
{
    enum Kind : quint8 { Start, End, Text, CData, Comment, Instruction, EntityReference };
    struct Token
    {
        Kind kind;
        qsizetype strings;
    };
    QList<Token> tokens;
    QList<QString> strings;
};

namespace {

bool isXmlSpace(char16_t c)
{
    return c == 0x20 || c == 0x9 || c == 0xD || c == 0xA;
}

bool isNameStartChar(char32_t c)
{
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c)
{
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isXmlName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        // A lone surrogate is no character at all, and no name character either. U+FFFD stands
        // where a character was read that XML cannot hold: no name of ours holds one.
        if (c == QChar::ReplacementCharacter || !(i == 0 ? isNameStartChar(c) : isNameChar(c)))
            return false;
    }
    return true;
}

// Where a character of a text stands, both counted from 1.
struct Place
{
    qsizetype line;
    qsizetype column;
};

Place placeOf(QStringView text, qsizetype offset)
{
    const QStringView before = text.left(offset);
    const qsizetype lineStart = before.lastIndexOf(QLatin1Char('\n')) + 1;
    return Place{before.count(QLatin1Char('\n')) + 1, offset - lineStart + 1};
}

struct Failure
{
    Place place;
    QString message;

    QString text() const { return QStringLiteral("line %1, column %2: %3").arg(place.line).arg(place.column).arg(message); }
};

struct Refusal
{
    qsizetype at;
    QString reason;
};

// The content of the first element at a path of tag names, where its child elements start, and
// what it holds.
struct HeldOut
{
    struct Child
    {
        qsizetype offset;
        qsizetype token;
        qsizetype string;
    };

    QStringList path;
    HeldChildren allowed = HeldChildren::Any;
    qsizetype begin = -1;
    qsizetype end = -1;
    QList<Child> children;
    XmlTokens tokens;
};

QString tooDeep()
{
    return QStringLiteral("elements nested deeper than %1 levels").arg(maxXmlDepth);
}

QString tooManyAttributes()
{
    return QStringLiteral("more than %1 attributes in one element").arg(maxXmlAttributes);
}

QString internalDocumentType()
{
    return QStringLiteral("internal document type declarations are not read");
}

QString documentTypeAfterTheRoot()
{
    return QStringLiteral("document type declaration after the root element begins");
}

// Reads a text once with Qt's stream reader, the reader the DOM parser is built on, and judges
// the limits on the tokens it reads. The reader is handed the text a chunk at a time: it checks
// the attributes of an element against each other in time quadratic in their number, so a chunk
// holds no more equals signs than an element may have attributes, besides those of the token the
// reader has begun. That token, an element's start tag among them, is looked at from where the
// reader's last token ended, before the reader takes it in.
class CheckedReading
{
public:
    CheckedReading(QStringView text, HeldOut* heldOut)
        : m_text(text), m_heldOut(heldOut)
    {
        m_reader.setNamespaceProcessing(false);
    }

    // The first thing in the text that is refused; none when the reader read it to its end.
    std::optional<Failure> run();

private:
    // Where the token that begins at `start` ends, as far as the text tells, or why the token is
    // refused before the reader reads it.
    struct Pending
    {
        qsizetype end;
        std::optional<Refusal> refusal;
    };

    std::optional<Refusal> feed();
    Pending pendingToken(qsizetype start) const;
    Pending startTag(qsizetype at) const;
    Pending documentType(qsizetype at, qsizetype end) const;
    std::optional<Refusal> startElement(qsizetype end);
    void endElement();
    // Among the children of a held out element that holds elements only: a token the DOM parser
    // would build that is no element.
    std::optional<Refusal> strayChild(QXmlStreamReader::TokenType type) const;
    // Inside the held out element: what the token holds, as the DOM parser would build it.
    void keep(QXmlStreamReader::TokenType type);
    const QString& keptName(QStringView name);
    // Where the name of the attribute `index` (from 0) of the start tag at `at` begins.
    qsizetype attributeAt(qsizetype at, qsizetype index) const;
    qsizetype nameBefore(qsizetype at, qsizetype equals) const;
    qsizetype skipSpace(qsizetype at) const;
    Failure refused(const Refusal& refusal) const { return Failure{placeOf(m_text, refusal.at), refusal.reason}; }

    QStringView m_text;
    HeldOut* m_heldOut;
    QXmlStreamReader m_reader;
    // Handed to the reader so far.
    qsizetype m_fed = 0;
    // Where the token the reader reads next begins: where the last one ended.
    qsizetype m_tokenStart = 0;
    // The token the reader waited for more text of at the last feed, and where it ends.
    qsizetype m_pendingStart = -1;
    qsizetype m_pendingEnd = -1;
    qsizetype m_chunk = 0;
    // Tag names of the open elements, as far as the held out path needs them.
    QVarLengthArray<QString, maxXmlDepth> m_open;
    qsizetype m_heldDepth = -1;
    // From here on a document type declaration is refused. The reader takes one, and then reads
    // undeclared references as entities left open; the parser refuses it, but never sees the
    // content of a held out element.
    bool m_rootBegun = false;
    // The names kept last: a held out element holds many of the same.
    static constexpr qsizetype keptNames = 16;
    QVarLengthArray<QString, keptNames> m_names;
};

constexpr qsizetype firstChunk = 16 * 1024;

std::optional<Failure> CheckedReading::run()
{
    for (;;) {
        const QXmlStreamReader::TokenType type = m_reader.readNext();
        if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && m_fed < m_text.size()) {
            if (const std::optional<Refusal> refusal = feed())
                return refused(*refusal);
            continue;
        }
        if (m_reader.hasError())
            return Failure{Place{m_reader.lineNumber(), m_reader.columnNumber()}, m_reader.errorString()};
        // Behind the root element the parser takes nothing but comments, processing instructions
        // and space, so the reader may end here before the text does.
        if (type == QXmlStreamReader::EndDocument)
            return std::nullopt;
        qsizetype end = m_reader.characterOffset();
        std::optional<Refusal> refusal;
        // No token ends in '<': the reader has looked at the first character of the next one.
        if (end > 0 && m_text[end - 1] == QLatin1Char('<'))
            --end;
        if (type == QXmlStreamReader::StartDocument) {
            // Without a declaration nothing was read, whatever the reader looked at.
            if (m_reader.documentVersion().isEmpty())
                end = m_tokenStart;
        } else if (type == QXmlStreamReader::StartElement) {
            refusal = startElement(end);
        } else if (type == QXmlStreamReader::EndElement) {
            endElement();
        } else if (type == QXmlStreamReader::DTD) {
            refusal = documentType(skipSpace(m_tokenStart), end).refusal;
        }
        if (refusal)
            return refused(*refusal);
        // Inside the held out element, its own start tag aside.
        if (m_heldOut && m_heldDepth >= 0 && !(type == QXmlStreamReader::StartElement && m_open.size() == m_heldDepth)) {
            if (const std::optional<Refusal> stray = strayChild(type))
                return refused(*stray);
            keep(type);
        }
        m_tokenStart = end;
    }
}

std::optional<Refusal> CheckedReading::feed()
{
    const qsizetype n = m_text.size();
    if (m_pendingStart != m_tokenStart) {
        m_pendingStart = m_tokenStart;
        m_chunk = firstChunk;
        const Pending pending = pendingToken(m_tokenStart);
        if (pending.refusal)
            return pending.refusal;
        m_pendingEnd = pending.end;
    } else {
        // The same token still: twice as much, as the reader reads a token it waits for again.
        m_chunk = std::min(2 * m_chunk, n);
    }
    qsizetype end = std::min(n, m_fed + m_chunk);
    int equals = 0;
    for (qsizetype i = std::max(m_fed, m_pendingEnd); i < end; ++i) {
        if (m_text[i] == QLatin1Char('=') && ++equals > maxXmlAttributes) {
            end = i;
            break;
        }
    }
    // The two halves of a character go together.
    if (end < n && m_text[end - 1].isHighSurrogate() && m_text[end].isLowSurrogate())
        ++end;
    m_reader.addData(m_text.mid(m_fed, end - m_fed).toString());
    m_fed = end;
    return std::nullopt;
}

qsizetype CheckedReading::skipSpace(qsizetype at) const
{
    while (at < m_text.size() && isXmlSpace(m_text[at].unicode()))
        ++at;
    return at;
}

CheckedReading::Pending CheckedReading::pendingToken(qsizetype start) const
{
    const qsizetype n = m_text.size();
    const qsizetype at = skipSpace(start);
    const QStringView rest = m_text.mid(at);
    const auto past = [&](QStringView end, qsizetype from) {
        const qsizetype found = m_text.indexOf(end, from);
        return Pending{found < 0 ? n : found + end.size(), std::nullopt};
    };
    if (!rest.startsWith(QLatin1Char('<'))) {
        const qsizetype found = m_text.indexOf(QLatin1Char('<'), at);
        return Pending{found < 0 ? n : found, std::nullopt};
    }
    if (rest.startsWith(u"<!--"))
        return past(u"-->", at + 4);
    if (rest.startsWith(u"<![CDATA["))
        return past(u"]]>", at + 9);
    if (rest.startsWith(u"<?"))
        return past(u"?>", at + 2);
    if (rest.startsWith(u"</"))
        return past(u">", at + 2);
    if (rest.startsWith(u"<!DOCTYPE"))
        return documentType(at, n);
    if (rest.startsWith(u"<!"))
        return Pending{at + 2, std::nullopt};
    return startTag(at);
}

// A start tag ends at the first '>' outside its values, which hold no '<'; each of its
// attributes has one '=' outside them, behind its name.
CheckedReading::Pending CheckedReading::startTag(qsizetype at) const
{
    const qsizetype n = m_text.size();
    const auto endsName = [](QChar c) {
        return isXmlSpace(c.unicode()) || c == QLatin1Char('/') || c == QLatin1Char('>') || c == QLatin1Char('<')
            || c == QLatin1Char('=') || c == QLatin1Char('"') || c == QLatin1Char('\'');
    };
    qsizetype i = at + 1;
    while (i < n && !endsName(m_text[i]))
        ++i;
    if (!isXmlName(m_text.mid(at + 1, i - at - 1)))
        return Pending{n, Refusal{at + 1, QStringLiteral("invalid element name")}};
    int equals = 0;
    for (; i < n; ++i) {
        const QChar c = m_text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            while (++i < n && m_text[i] != c && m_text[i] != QLatin1Char('<')) {
            }
            if (i < n && m_text[i] == QLatin1Char('<'))
                return Pending{i, std::nullopt};
        } else if (c == QLatin1Char('=')) {
            const qsizetype name = nameBefore(at, i);
            qsizetype nameEnd = i;
            while (nameEnd > name && isXmlSpace(m_text[nameEnd - 1].unicode()))
                --nameEnd;
            if (!isXmlName(m_text.mid(name, nameEnd - name)))
                return Pending{n, Refusal{name, QStringLiteral("invalid attribute name")}};
            if (++equals > maxXmlAttributes)
                return Pending{n, Refusal{name, tooManyAttributes()}};
        } else if (c == QLatin1Char('>')) {
            return Pending{i + 1, std::nullopt};
        } else if (c == QLatin1Char('<')) {
            return Pending{i, std::nullopt};
        }
    }
    return Pending{n, std::nullopt};
}

// A document type declaration without declarations of its own, in front of the root element,
// ends at the first '>' outside its quoted identifiers.
CheckedReading::Pending CheckedReading::documentType(qsizetype at, qsizetype end) const
{
    if (m_rootBegun)
        return Pending{end, Refusal{at, documentTypeAfterTheRoot()}};
    QChar quote;
    for (qsizetype i = at; i < end; ++i) {
        const QChar c = m_text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            return Pending{end, Refusal{i, internalDocumentType()}};
        } else if (c == QLatin1Char('>')) {
            return Pending{i + 1, std::nullopt};
        }
    }
    return Pending{end, std::nullopt};
}

qsizetype CheckedReading::nameBefore(qsizetype at, qsizetype equals) const
{
    qsizetype i = equals;
    while (i > at && isXmlSpace(m_text[i - 1].unicode()))
        --i;
    while (i > at + 1 && !isXmlSpace(m_text[i - 1].unicode()) && m_text[i - 1] != QLatin1Char('"')
           && m_text[i - 1] != QLatin1Char('\''))
        --i;
    return i;
}

qsizetype CheckedReading::attributeAt(qsizetype at, qsizetype index) const
{
    qsizetype equals = -1;
    for (qsizetype i = at + 1; i < m_text.size(); ++i) {
        const QChar c = m_text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            while (++i < m_text.size() && m_text[i] != c) {
            }
        } else if (c == QLatin1Char('=') && ++equals == index) {
            return nameBefore(at, i);
        } else if (c == QLatin1Char('>')) {
            break;
        }
    }
    return at;
}

std::optional<Refusal> CheckedReading::startElement(qsizetype end)
{
    const qsizetype at = skipSpace(m_tokenStart);
    const QStringView name = m_reader.qualifiedName();
    if (!isXmlName(name))
        return Refusal{at + 1, QStringLiteral("invalid element name")};
    const QXmlStreamAttributes attributes = m_reader.attributes();
    for (qsizetype k = 0; k < attributes.size(); ++k) {
        if (k == maxXmlAttributes)
            return Refusal{attributeAt(at, k), tooManyAttributes()};
        if (!isXmlName(attributes.at(k).qualifiedName()))
            return Refusal{attributeAt(at, k), QStringLiteral("invalid attribute name")};
    }
    if (m_open.size() == maxXmlDepth)
        return Refusal{at, tooDeep()};
    m_rootBegun = true;
    if (m_heldOut && m_heldDepth == m_open.size())
        m_heldOut->children.append(HeldOut::Child{at, m_heldOut->tokens.tokens.size(), m_heldOut->tokens.strings.size()});
    // Names are kept only on the way to the held out element.
    const bool onPath = m_heldOut && m_heldOut->begin < 0 && m_open.size() < m_heldOut->path.size();
    m_open.append(onPath ? name.toString() : QString());
    if (onPath && m_open.size() == m_heldOut->path.size()
        && std::equal(m_open.cbegin(), m_open.cend(), m_heldOut->path.cbegin())) {
        m_heldOut->begin = end;
        m_heldDepth = m_open.size();
    }
    return std::nullopt;
}

const QString& CheckedReading::keptName(QStringView name)
{
    for (const QString& kept : m_names)
        if (kept == name)
            return kept;
    if (m_names.size() == keptNames)
        m_names.remove(0);
    m_names.append(name.toString());
    return m_names.last();
}

std::optional<Refusal> CheckedReading::strayChild(QXmlStreamReader::TokenType type) const
{
    if (m_heldOut->allowed != HeldChildren::ElementsOnly || m_open.size() != m_heldDepth)
        return std::nullopt;
    QLatin1String what;
    switch (type) {
    case QXmlStreamReader::Characters:
        // As keep() takes them: space between the children is no child.
        if (m_reader.isCDATA())
            what = QLatin1String("a CDATA section");
        else if (!m_reader.isWhitespace())
            what = QLatin1String("text");
        break;
    case QXmlStreamReader::Comment:
        what = QLatin1String("a comment");
        break;
    case QXmlStreamReader::ProcessingInstruction:
        what = QLatin1String("a processing instruction");
        break;
    case QXmlStreamReader::EntityReference:
        what = QLatin1String("an entity reference");
        break;
    default:
        break;
    }
    if (what.isEmpty())
        return std::nullopt;
    return Refusal{skipSpace(m_tokenStart),
                   QStringLiteral("%1 inside <%2>, which holds elements only").arg(what, m_heldOut->path.last())};
}

void CheckedReading::keep(QXmlStreamReader::TokenType type)
{
    XmlTokens& held = m_heldOut->tokens;
    const qsizetype first = held.strings.size();
    XmlTokens::Kind kind;
    switch (type) {
    case QXmlStreamReader::StartElement: {
        kind = XmlTokens::Start;
        held.strings.append(keptName(m_reader.qualifiedName()));
        // Const, so that the loop does not detach the reader's list into a copy per element.
        const QXmlStreamAttributes attributes = m_reader.attributes();
        for (const QXmlStreamAttribute& attribute : attributes) {
            held.strings.append(keptName(attribute.qualifiedName()));
            held.strings.append(attribute.value().toString());
        }
        break;
    }
    case QXmlStreamReader::EndElement:
        kind = XmlTokens::End;
        break;
    case QXmlStreamReader::Characters:
        // The parser keeps no text of white space only, but a text section of it.
        if (!m_reader.isCDATA() && m_reader.isWhitespace())
            return;
        kind = m_reader.isCDATA() ? XmlTokens::CData : XmlTokens::Text;
        held.strings.append(m_reader.text().toString());
        break;
    case QXmlStreamReader::Comment:
        kind = XmlTokens::Comment;
        held.strings.append(m_reader.text().toString());
        break;
    case QXmlStreamReader::ProcessingInstruction:
        kind = XmlTokens::Instruction;
        held.strings.append(m_reader.processingInstructionTarget().toString());
        held.strings.append(m_reader.processingInstructionData().toString());
        break;
    case QXmlStreamReader::EntityReference:
        kind = XmlTokens::EntityReference;
        held.strings.append(m_reader.name().toString());
        break;
    default:
        return;
    }
    held.tokens.append(XmlTokens::Token{kind, held.strings.size() - first});
}

void CheckedReading::endElement()
{
    if (m_heldOut && m_heldDepth == m_open.size()) {
        m_heldOut->end = m_tokenStart;
        m_heldDepth = -1;
    }
    if (!m_open.isEmpty())
        m_open.removeLast();
}

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence, or -1.
qsizetype firstNonUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    char32_t c = 0;
    for (qsizetype i = 0; i < n;) {
        const qsizetype length = utf8CharacterAt(p, i, n, c);
        if (length == 0)
            return i;
        i += length;
    }
    return -1;
}

// The text of UTF-8 bytes, or where they are no UTF-8.
std::optional<Failure> decodeUtf8(const QByteArray& utf8, QString& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(utf8);
    // Where it went wrong is looked for only when it did.
    const qsizetype bad = decoder.hasError() ? firstNonUtf8(utf8) : -1;
    if (bad >= 0) {
        text.clear();
        const QByteArray before = utf8.left(bad);
        const qsizetype lineStart = before.lastIndexOf('\n') + 1;
        qsizetype column = 1;
        for (qsizetype k = lineStart; k < bad; ++k)
            column += (uchar(before.at(k)) & 0xC0) != 0x80 ? 1 : 0;
        return Failure{Place{before.count('\n') + 1, column}, QStringLiteral("invalid UTF-8")};
    }
    // A byte order mark is no character of the document.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return std::nullopt;
}

std::optional<Failure> setContent(QDomDocument& document, const QString& text)
{
    QString message;
    int line = 0;
    int column = 0;
    if (document.setContent(text, &message, &line, &column))
        return std::nullopt;
    document = QDomDocument();
    return Failure{Place{line, column}, message};
}

// With `heldOut`, its content stays out of the document.
std::optional<Failure> parseText(QDomDocument& document, QStringView text, HeldOut* heldOut = nullptr)
{
    document = QDomDocument();
    if (std::optional<Failure> failure = CheckedReading(text, heldOut).run())
        return failure;
    if (!heldOut || heldOut->begin < 0 || heldOut->end < 0) {
        if (heldOut)
            *heldOut = HeldOut();
        return setContent(document, text.toString());
    }
    // Everything behind the content keeps its line and column, for the parser's messages.
    const QStringView content = text.mid(heldOut->begin, heldOut->end - heldOut->begin);
    const qsizetype lastLine = content.lastIndexOf(QLatin1Char('\n'));
    const QString filler = QString(content.count(QLatin1Char('\n')), QLatin1Char('\n'))
        + QString(content.size() - lastLine - 1, QLatin1Char(' '));
    QString rest;
    rest.reserve(text.size() - content.size() + filler.size());
    rest.append(text.left(heldOut->begin)).append(filler).append(text.mid(heldOut->end));
    return setContent(document, rest);
}

} // namespace

bool parseXmlDocument(QDomDocument& document, const QString& text, QString* reason)
{
    // The reader is handed the text as UTF-8, which holds no half of a character and begins with
    // no byte order mark: the parser is given it the same.
    QString whole = text;
    if (whole.startsWith(QChar(0xFEFF)))
        whole.remove(0, 1);
    for (const qsizetype i : nonXmlCharacters(whole)) {
        if (whole.at(i).isSurrogate())
            whole[i] = QChar(QChar::ReplacementCharacter);
    }
    const std::optional<Failure> failure = parseText(document, whole);
    if (failure && reason)
        *reason = failure->text();
    return !failure;
}

bool parseXmlDocument(QDomDocument& document, const QByteArray& utf8, QString* reason)
{
    QString text;
    std::optional<Failure> failure = decodeUtf8(utf8, text);
    if (!failure)
        failure = parseText(document, text);
    else
        document = QDomDocument();
    if (failure && reason)
        *reason = failure->text();
    return !failure;
}

int XmlDocumentParts::batchCount() const
{
    return int(m_batches.size());
}

void XmlDocumentParts::readBatch(int index, QDomDocument& batch) const
{
    const Batch& b = m_batches.at(index);
    batch = QDomDocument();
    QVarLengthArray<QDomNode, maxXmlDepth + 1> open;
    open.append(batch.appendChild(batch.createElement(m_tag)));
    qsizetype string = b.firstString;
    const auto next = [&] { return m_tokens->strings.at(string++); };
    for (qsizetype t = b.firstToken; t < b.endToken; ++t) {
        const XmlTokens::Token& token = m_tokens->tokens.at(t);
        switch (token.kind) {
        case XmlTokens::Start: {
            QDomElement element = batch.createElement(next());
            for (qsizetype k = 1; k < token.strings; k += 2) {
                const QString& name = next();
                element.setAttribute(name, next());
            }
            open.append(open.last().appendChild(element));
            break;
        }
        case XmlTokens::End:
            open.removeLast();
            break;
        case XmlTokens::Text:
            open.last().appendChild(batch.createTextNode(next()));
            break;
        case XmlTokens::CData:
            open.last().appendChild(batch.createCDATASection(next()));
            break;
        case XmlTokens::Comment:
            open.last().appendChild(batch.createComment(next()));
            break;
        case XmlTokens::Instruction: {
            const QString& target = next();
            open.last().appendChild(batch.createProcessingInstruction(target, next()));
            break;
        }
        case XmlTokens::EntityReference:
            open.last().appendChild(batch.createEntityReference(next()));
            break;
        }
    }
}

bool parseXmlDocument(XmlDocumentParts& parts, const QByteArray& utf8, const QStringList& path, QString* reason,
                      HeldChildren children)
{
    parts = XmlDocumentParts();
    QString text;
    std::optional<Failure> failure = decodeUtf8(utf8, text);
    HeldOut heldOut;
    heldOut.path = path;
    heldOut.allowed = children;
    if (!failure)
        failure = parseText(parts.document, text, &heldOut);
    if (failure) {
        parts = XmlDocumentParts();
        if (reason)
            *reason = failure->text();
        return false;
    }
    if (heldOut.begin < 0 || heldOut.begin == heldOut.end)
        return true;
    // Batches of whole children, of about 64 KiB of text each.
    constexpr qsizetype batchSize = 64 * 1024;
    parts.m_tag = path.last();
    const qsizetype tokenCount = heldOut.tokens.tokens.size();
    qsizetype begin = heldOut.begin;
    XmlDocumentParts::Batch batch{0, tokenCount, 0};
    for (const HeldOut::Child& child : std::as_const(heldOut.children)) {
        if (child.offset - begin < batchSize)
            continue;
        batch.endToken = child.token;
        parts.m_batches.append(batch);
        batch = XmlDocumentParts::Batch{child.token, tokenCount, child.string};
        begin = child.offset;
    }
    parts.m_batches.append(batch);
    parts.m_tokens = std::make_shared<const XmlTokens>(std::move(heldOut.tokens));
    return true;
}

uint readUIntAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok)
        throwXmlParseError("uint", text);
    return value;
}

int readIntAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throwXmlParseError("int", text);
    return value;
}

int64_t readInt64Attribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        throwXmlParseError("int64_t", text);
    return value;
}

uint16_t readUInt16Attribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > std::numeric_limits<uint16_t>::max())
        throwXmlParseError("uint16_t", text);
    return static_cast<uint16_t>(value);
}

float readFloatAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok)
        throwXmlParseError("float", text);
    return value;
}

QDate readDateAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
    if (!date.isValid())
        throwXmlParseError("date", text);
    return date;
}

QTime readTimeAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    const QTime time = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        throwXmlParseError("time", text);
    return time;
}

void writeFloatAttribute(QDomElement& element, const QString& name, float value)
{
    element.setAttribute(name, QString::number(static_cast<double>(value), 'g', 6));
}

} // namespace gui::common
