#pragma once

// Hand edits of a good settings file as a person makes them in an editor: comment lines that begin
// with '#' or ';' (one with a double quote, one ending in a backslash, one holding '=' or an
// umlaut), comments after a group or after a value, blank lines, and the file saved with Windows
// line ends, a byte-order mark or no last line end. Each file is drawn from a seed, and says what
// was done to it.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace handedits {

struct Edited
{
    QByteArray bytes;
    // The lines a person wrote or changed, from 1.
    QList<int> lines;
    // What the person's comments hold that QSettings reads as settings: a '#' line with '=' is a
    // key of its own ("<group>/# datadir").
    QMap<QString, QString> settings;
    QString description;
};

namespace detail {

struct Comment
{
    const char* text;
    // As the key and the value QSettings reads of "# <text>" on a line of its own.
    const char* key;
    const char* value;
    const char* name;
};

inline const Comment comments[] = {
    {"lab PC 3", nullptr, nullptr, "text"},
    {"lab PC 3, 19\" rack", nullptr, nullptr, "a quote"},
    {"was C:\\Messungen\\", nullptr, nullptr, "a backslash at its end"},
    {"\"quoted\" twice", nullptr, nullptr, "two quotes"},
    {"M\xc3\xbcller's PC", nullptr, nullptr, "an umlaut"},
    {"datadir=/old", "# datadir", "/old", "'='"},
    {"moved; to the new disk", nullptr, nullptr, "';'"},
    {"", nullptr, nullptr, "nothing"},
    {"say \"hi", nullptr, nullptr, "a quote"},
    {"tab\there", nullptr, nullptr, "a tab"},
};

// "paths/" for the group the line at `index` lies in, "" for the general one.
inline QString groupAt(const QList<QByteArray>& lines, qsizetype index)
{
    for (qsizetype i = index - 1; i >= 0; --i) {
        const QByteArray line = lines.at(i).trimmed();
        if (!line.startsWith('['))
            continue;
        const QByteArray name = line.mid(1, line.indexOf(']') - 1);
        return name == "General" ? QString() : QString::fromUtf8(name) + QLatin1Char('/');
    }
    return QString();
}

} // namespace detail

// `good` as QSettings wrote it, edited one to three times.
inline Edited edit(const QByteArray& good, quint32 seed)
{
    using namespace detail;
    QRandomGenerator random(seed);
    QList<QByteArray> lines = good.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    QList<bool> edited(lines.size(), false);
    Edited result;
    QStringList said;
    const int edits = 1 + int(random.bounded(3));
    for (int e = 0; e < edits; ++e) {
        const Comment& comment = comments[random.bounded(int(std::size(comments)))];
        const char mark = random.bounded(2) == 0 ? '#' : ';';
        const QByteArray text = QByteArray(1, mark) + ' ' + comment.text;
        const quint32 kind = random.bounded(4);
        QList<qsizetype> groups;
        QList<qsizetype> values;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).startsWith('['))
                groups << i;
            else if (!lines.at(i).trimmed().isEmpty() && !edited.at(i))
                values << i;
        }
        if (kind == 1 && !groups.isEmpty()) {
            const qsizetype at = groups.at(random.bounded(int(groups.size())));
            lines[at] += ' ' + text;
            edited[at] = true;
            said << QStringLiteral("%1 %2 after group %3").arg(QString(QLatin1Char(mark)), QLatin1String(comment.name)).arg(at + 1);
        } else if (kind == 2 && !values.isEmpty()) {
            // After a value, only ';' ends it: a '#' would be part of the value.
            const qsizetype at = values.at(random.bounded(int(values.size())));
            lines[at] += " ; " + QByteArray(comment.text);
            edited[at] = true;
            said << QStringLiteral("; %1 after value %2").arg(QLatin1String(comment.name)).arg(at + 1);
        } else if (kind == 3) {
            const qsizetype at = random.bounded(int(lines.size() + 1));
            lines.insert(at, QByteArray(random.bounded(2) == 0 ? "" : "  "));
            edited.insert(at, true);
            said << QStringLiteral("blank line %1").arg(at + 1);
        } else {
            const qsizetype at = random.bounded(int(lines.size() + 1));
            const QByteArray indent = random.bounded(4) == 0 ? "  " : "";
            if (mark == '#' && comment.key)
                result.settings.insert(groupAt(lines, at) + QLatin1String(comment.key), QLatin1String(comment.value));
            lines.insert(at, indent + text);
            edited.insert(at, true);
            said << QStringLiteral("%1 %2 as line %3").arg(QString(QLatin1Char(mark)), QLatin1String(comment.name)).arg(at + 1);
        }
    }
    QByteArray end = "\n";
    switch (random.bounded(6)) {
    case 0:
        end = "\r\n";
        said << QStringLiteral("CRLF");
        break;
    case 1:
        end = "\r";
        said << QStringLiteral("CR");
        break;
    default:
        break;
    }
    result.bytes = lines.join(end);
    if (random.bounded(5) == 0)
        said << QStringLiteral("no last line end");
    else
        result.bytes += end;
    if (random.bounded(8) == 0) {
        result.bytes.prepend("\xef\xbb\xbf");
        said << QStringLiteral("byte-order mark");
    }
    for (qsizetype i = 0; i < edited.size(); ++i)
        if (edited.at(i))
            result.lines << int(i + 1);
    result.description = said.join(QStringLiteral(", "));
    return result;
}

} // namespace handedits
