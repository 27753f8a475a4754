#include "gui/controller/src/inidamage.h"

#include <algorithm>

namespace gui::controller {

namespace {

// Where the bytes stop being UTF-8 (overlong forms, surrogates and sequences cut short are not),
// -1 where they are.
qsizetype firstNonUtf8(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        qsizetype length = 1;
        char32_t lowest = 0;
        char32_t c = lead;
        if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            lowest = 0x10000;
            c = lead & 0x07;
        } else if (lead >= 0xe0 && lead < 0xf0) {
            length = 3;
            lowest = 0x800;
            c = lead & 0x0f;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2;
            lowest = 0x80;
            c = lead & 0x1f;
        } else if (lead >= 0x80) {
            return i;
        }
        if (i + length > bytes.size())
            return i;
        for (qsizetype k = 1; k < length; ++k) {
            const uchar next = uchar(bytes[i + k]);
            if ((next & 0xc0) != 0x80)
                return i;
            c = (c << 6) | (next & 0x3f);
        }
        if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return i;
        i += length;
    }
    return -1;
}

// -1 where there is none.
qsizetype firstControlCharacter(QByteArrayView bytes)
{
    const auto control = std::find_if(bytes.begin(), bytes.end(), [](char byte) {
        const uchar c = uchar(byte);
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    return control == bytes.end() ? -1 : control - bytes.begin();
}

bool isIniSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One line as QSettings reads it: line ends inside quotes, and the character after a backslash,
// belong to it; a ";" outside quotes ends it, and a line that begins with ";" is a comment, skipped
// with the blanks after it. `equals` is the first "=" outside quotes (-1: none).
struct IniLine
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    bool openQuotes = false;
};

bool readIniLine(QByteArrayView data, qsizetype& position, IniLine& line)
{
    const qsizetype size = data.size();
    line = IniLine();
    bool inQuotes = false;
    qsizetype start = position;
    while (start < size && isIniSpace(data[start]))
        ++start;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && line.equals < 0)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size && ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isIniSpace(data[i]))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    position = i;
    line.start = start;
    line.length = i - start;
    // Quotes stay open only up to the end of the data.
    line.openQuotes = inQuotes;
    return line.length > 0;
}

qsizetype dataStart(QByteArrayView bytes)
{
    return bytes.startsWith("\xef\xbb\xbf") ? 3 : 0;
}

// QSettings reads such a line as a key of its own, or skips it; to a person it is a comment.
bool isHashComment(QByteArrayView bytes, const IniLine& line)
{
    return bytes[line.start] == '#';
}

// What QSettings takes from the line is damaged: its characters, or its end.
std::optional<IniDamage::Kind> damageInside(QByteArrayView bytes, const IniLine& line)
{
    const QByteArrayView text = bytes.sliced(line.start, line.length);
    if (firstControlCharacter(text) >= 0)
        return IniDamage::ControlCharacter;
    if (firstNonUtf8(text) >= 0)
        return IniDamage::NotUtf8;
    if (line.openQuotes)
        return IniDamage::OpenQuotes;
    return std::nullopt;
}

// The line is no group, no "key=value" and no comment.
std::optional<IniDamage::Kind> damageOfForm(QByteArrayView bytes, const IniLine& line)
{
    const QByteArrayView text = bytes.sliced(line.start, line.length);
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return IniDamage::GroupWithoutEnd;
        if (!text.sliced(close + 1).trimmed().isEmpty())
            return IniDamage::MoreAfterGroup;
        return std::nullopt;
    }
    // A value without a key QSettings skips.
    if (line.equals < 0)
        return IniDamage::NotASetting;
    return std::nullopt;
}

// The line (from 1) of the position; "\r\n", "\n" and "\r" each end one.
int lineAt(QByteArrayView bytes, qsizetype position)
{
    int line = 1;
    for (qsizetype i = 0; i < position; ++i)
        line += bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')) ? 1 : 0;
    return line;
}

} // namespace

QString IniDamage::text() const
{
    switch (kind) {
    case NoBytes:
        return QStringLiteral("it holds no bytes");
    case ControlCharacter:
        return QStringLiteral("line %1 holds a control character").arg(line);
    case NotUtf8:
        return QStringLiteral("line %1 is no UTF-8 text").arg(line);
    case NotASetting:
        return QStringLiteral("line %1 is neither a group, a key with its value nor a comment").arg(line);
    case OpenQuotes:
        return QStringLiteral("the quotes of line %1 are still open at its end: it was cut short").arg(line);
    case GroupWithoutEnd:
        return QStringLiteral("line %1 is a group without its ']'").arg(line);
    case MoreAfterGroup:
        return QStringLiteral("line %1 holds more than its group").arg(line);
    case FlaggedByQt:
        break;
    }
    return QStringLiteral("Qt finds its format wrong");
}

std::optional<IniDamage> iniDamage(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return IniDamage{IniDamage::NoBytes, 0};
    qsizetype position = dataStart(bytes);
    IniLine line;
    while (readIniLine(bytes, position, line)) {
        if (isHashComment(bytes, line))
            continue;
        std::optional<IniDamage::Kind> kind = damageInside(bytes, line);
        if (!kind)
            kind = damageOfForm(bytes, line);
        if (kind)
            return IniDamage{*kind, lineAt(bytes, line.start)};
    }
    return std::nullopt;
}

qsizetype iniKeyLines(QByteArrayView bytes)
{
    qsizetype keys = 0;
    qsizetype position = dataStart(bytes);
    IniLine line;
    while (readIniLine(bytes, position, line))
        keys += bytes[line.start] != '[' && line.equals >= 0 ? 1 : 0;
    return keys;
}

QByteArray withoutDamagedLines(QByteArrayView bytes)
{
    QByteArray blanked = bytes.toByteArray();
    qsizetype position = dataStart(bytes);
    IniLine line;
    while (readIniLine(bytes, position, line)) {
        if (isHashComment(bytes, line) || !damageInside(bytes, line))
            continue;
        // Line ends stay: the lines after it are read as they were.
        for (qsizetype i = line.start; i < line.start + line.length; ++i)
            if (blanked[i] != '\n' && blanked[i] != '\r')
                blanked[i] = ' ';
    }
    return blanked;
}

} // namespace gui::controller
