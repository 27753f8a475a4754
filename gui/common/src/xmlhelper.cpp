#include "gui/common/src/xmlhelper.h"

#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <limits>
#include <optional>

namespace gui::common {

bool isXmlCharacter(char32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c < 0xD800 || (c > 0xDFFF && c < 0xFFFE) || (c > 0xFFFF && c <= 0x10FFFF);
}

namespace {

// Calls `bad(index)` for every character of the text that XML cannot hold, a half of a surrogate
// pair standing alone among them, in text order.
template <typename Bad>
void forEachNonXmlCharacter(QStringView text, Bad bad)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else if (!isXmlCharacter(c))
            bad(i);
    }
}

// The length of the character that XML cannot hold at `i` of UTF-8 bytes, or 0.
qsizetype nonXmlCharacterAt(const uchar* p, qsizetype i, qsizetype n)
{
    const uchar b = p[i];
    if (b < 0x20)
        return b == 0x9 || b == 0xA || b == 0xD ? 0 : 1;
    // U+FFFE and U+FFFF; 0xEF always begins a character.
    if (b == 0xEF && i + 2 < n && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF))
        return 3;
    return 0;
}

} // namespace

qsizetype replaceNonXmlCharacters(QString& text)
{
    // Looked for in a view first: most texts hold none, and are not copied then.
    QList<qsizetype> found;
    forEachNonXmlCharacter(text, [&](qsizetype i) { found.append(i); });
    for (const qsizetype i : std::as_const(found))
        text[i] = QChar(QChar::ReplacementCharacter);
    return found.size();
}

qsizetype removeNonXmlCharacters(QString& text)
{
    QList<qsizetype> found;
    forEachNonXmlCharacter(text, [&](qsizetype i) { found.append(i); });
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

struct Refusal
{
    qsizetype at;
    QString reason;
};

// The content of the first element at a path of tag names, and where its child elements start.
struct HeldOut
{
    QStringList path;
    qsizetype begin = -1;
    qsizetype end = -1;
    QList<qsizetype> childStarts;
};

struct Scan
{
    // The first thing in the text that the DOM parser must not be given.
    std::optional<Refusal> refusal;
    // Whether the markup was followed to the end of the text.
    bool whole = false;
};

// Follows the markup only as far as the text is well-formed and stops quietly where it is not:
// the parser refuses the text there on its own.
Scan scanMarkup(QStringView text, HeldOut* heldOut = nullptr)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Tag names of the open elements; at most maxXmlDepth.
    QVarLengthArray<QStringView, maxXmlDepth> open;
    qsizetype heldDepth = -1;
    const auto skipSpace = [&] {
        while (i < n && isXmlSpace(text[i].unicode()))
            ++i;
    };
    const auto nameEnd = [&](qsizetype from) {
        while (from < n) {
            const char16_t c = text[from].unicode();
            if (isXmlSpace(c) || c == '=' || c == '/' || c == '>' || c == '<')
                break;
            ++from;
        }
        return from;
    };
    const auto skipPast = [&](QStringView end) {
        const qsizetype at = text.indexOf(end, i);
        i = at < 0 ? n : at + end.size();
        return at >= 0;
    };
    const auto refused = [](qsizetype at, const QString& reason) { return Scan{Refusal{at, reason}, false}; };
    const auto tooDeep = [&](qsizetype at) {
        return refused(at, QStringLiteral("elements nested deeper than %1 levels").arg(maxXmlDepth));
    };
    const auto atHeldPath = [&] {
        if (!heldOut || heldOut->begin >= 0 || open.size() != heldOut->path.size())
            return false;
        for (qsizetype k = 0; k < open.size(); ++k) {
            if (open[k] != heldOut->path.at(k))
                return false;
        }
        return true;
    };

    while ((i = text.indexOf(QLatin1Char('<'), i)) >= 0) {
        const QStringView rest = text.mid(i);
        if (rest.startsWith(u"<?")) {
            if (!skipPast(u"?>"))
                return Scan{};
        } else if (rest.startsWith(u"<!--")) {
            if (!skipPast(u"-->"))
                return Scan{};
        } else if (rest.startsWith(u"<![CDATA[")) {
            if (!skipPast(u"]]>"))
                return Scan{};
        } else if (rest.startsWith(u"<!DOCTYPE")) {
            char16_t quote = 0;
            for (i += 9; i < n; ++i) {
                const char16_t c = text[i].unicode();
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    return refused(i, QStringLiteral("internal document type declarations are not read"));
                } else if (c == '>') {
                    break;
                }
            }
            ++i;
        } else if (rest.startsWith(u"<!")) {
            return Scan{};
        } else if (rest.startsWith(u"</")) {
            const qsizetype end = nameEnd(i + 2);
            if (open.isEmpty() || text.mid(i + 2, end - i - 2) != open.last())
                return Scan{};
            if (heldDepth == open.size()) {
                heldOut->end = i;
                heldDepth = -1;
            }
            open.removeLast();
            i = end;
        } else {
            const qsizetype start = i;
            qsizetype end = nameEnd(i + 1);
            const QStringView name = text.mid(i + 1, end - i - 1);
            if (!isXmlName(name))
                return refused(i + 1, QStringLiteral("invalid element name"));
            if (heldDepth == open.size())
                heldOut->childStarts.append(start);
            int attributes = 0;
            for (;;) {
                i = end;
                skipSpace();
                if (i >= n || text[i] == QLatin1Char('<'))
                    return Scan{};
                if (text[i] == QLatin1Char('>')) {
                    if (open.size() == maxXmlDepth)
                        return tooDeep(start);
                    open.append(name);
                    ++i;
                    if (atHeldPath()) {
                        heldOut->begin = i;
                        heldDepth = open.size();
                    }
                    break;
                }
                if (text[i] == QLatin1Char('/')) {
                    if (i + 1 >= n || text[i + 1] != QLatin1Char('>'))
                        return Scan{};
                    if (open.size() == maxXmlDepth)
                        return tooDeep(start);
                    i += 2;
                    // An empty element at the path is the one the document holds there.
                    open.append(name);
                    if (atHeldPath())
                        heldOut->begin = heldOut->end = start;
                    open.removeLast();
                    break;
                }
                end = nameEnd(i);
                if (!isXmlName(text.mid(i, end - i)))
                    return refused(i, QStringLiteral("invalid attribute name"));
                if (++attributes > maxXmlAttributes)
                    return refused(i, QStringLiteral("more than %1 attributes in one element").arg(maxXmlAttributes));
                i = end;
                skipSpace();
                if (i >= n || text[i] != QLatin1Char('='))
                    return Scan{};
                ++i;
                skipSpace();
                if (i >= n || (text[i] != QLatin1Char('"') && text[i] != QLatin1Char('\'')))
                    return Scan{};
                const qsizetype close = text.indexOf(text[i], i + 1);
                if (close < 0 || text.mid(i + 1, close - i - 1).contains(QLatin1Char('<')))
                    return Scan{};
                end = close + 1;
            }
        }
    }
    return Scan{std::nullopt, true};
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

// The offset of the first byte that does not belong to a well-formed UTF-8 sequence, or -1.
qsizetype firstNonUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            // Neither overlong forms nor surrogates.
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return i;
        }
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return i;
        for (int k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        }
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

// With `heldOut`, its content stays out of the document when the whole text could be followed.
std::optional<Failure> parseText(QDomDocument& document, const QString& text, HeldOut* heldOut = nullptr)
{
    document = QDomDocument();
    const Scan scan = scanMarkup(text, heldOut);
    if (scan.refusal)
        return Failure{placeOf(text, scan.refusal->at), scan.refusal->reason};
    if (!heldOut || heldOut->begin < 0 || heldOut->end < 0 || !scan.whole) {
        if (heldOut) {
            heldOut->begin = -1;
            heldOut->childStarts.clear();
        }
        return setContent(document, text);
    }
    // Everything behind the content keeps its line and column, for the parser's messages.
    const QStringView content = QStringView(text).mid(heldOut->begin, heldOut->end - heldOut->begin);
    const qsizetype lastLine = content.lastIndexOf(QLatin1Char('\n'));
    const QString filler = QString(content.count(QLatin1Char('\n')), QLatin1Char('\n'))
        + QString(content.size() - lastLine - 1, QLatin1Char(' '));
    QString rest;
    rest.reserve(text.size() - content.size() + filler.size());
    rest.append(QStringView(text).left(heldOut->begin)).append(filler).append(QStringView(text).mid(heldOut->end));
    return setContent(document, rest);
}

} // namespace

bool parseXmlDocument(QDomDocument& document, const QString& text, QString* reason)
{
    const std::optional<Failure> failure = parseText(document, text);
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

bool XmlDocumentParts::readBatch(int index, QDomDocument& batch, QString* reason) const
{
    const Batch& b = m_batches.at(index);
    const QString open = QLatin1Char('<') + m_tag + QLatin1Char('>');
    QString text = open;
    text.append(QStringView(m_text).mid(b.begin, b.end - b.begin)).append(QStringLiteral("</")).append(m_tag).append(QLatin1Char('>'));
    std::optional<Failure> failure = parseText(batch, text);
    if (!failure)
        return true;
    // Told where it stands in the whole text.
    Place& place = failure->place;
    if (place.line == 1)
        place.column = b.column + std::max<qsizetype>(place.column - open.size() - 1, 0);
    place.line += b.line - 1;
    if (reason)
        *reason = failure->text();
    return false;
}

bool parseXmlDocument(XmlDocumentParts& parts, const QByteArray& utf8, const QStringList& path, QString* reason)
{
    parts = XmlDocumentParts();
    std::optional<Failure> failure = decodeUtf8(utf8, parts.m_text);
    HeldOut heldOut;
    heldOut.path = path;
    if (!failure)
        failure = parseText(parts.document, parts.m_text, &heldOut);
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
    qsizetype begin = heldOut.begin;
    Place place = placeOf(parts.m_text, begin);
    for (const qsizetype start : std::as_const(heldOut.childStarts)) {
        if (start - begin < batchSize)
            continue;
        parts.m_batches.append(XmlDocumentParts::Batch{begin, start, place.line, place.column});
        const QStringView between = QStringView(parts.m_text).mid(begin, start - begin);
        const qsizetype lastLine = between.lastIndexOf(QLatin1Char('\n'));
        place.column = lastLine < 0 ? place.column + between.size() : between.size() - lastLine;
        place.line += between.count(QLatin1Char('\n'));
        begin = start;
    }
    parts.m_batches.append(XmlDocumentParts::Batch{begin, heldOut.end, place.line, place.column});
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
