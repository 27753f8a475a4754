#pragma once

// What a certificate field may turn into in the LaTeX source: plain ISO 8859-1 characters that
// LaTeX takes as themselves, and a few fixed quotings of the special ones. Whatever else appears
// could end the document early, run a command or break a ligature into the text.

#include "fuzz/support/fuzzsupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace fuzzsupport {

struct LatexQuoting
{
    const char* text;
    char16_t shown;
};

inline const QList<LatexQuoting>& latexQuotings()
{
    static const QList<LatexQuoting> quotings = {
        {"\\textbackslash{}", u'\\'}, {"\\textasciitilde{}", u'~'}, {"\\textasciicircum{}", u'^'},
        {"\\textquotedbl{}", u'"'},   {"\\textless{}", u'<'},       {"\\textgreater{}", u'>'},
        {"\\textbar{}", u'|'},        {"\\textasciigrave{}", u'`'}, {"\\textquotesingle{}", u'\''},
        {"\\\\{}", u'\n'},            {"\\{", u'{'},                {"\\}", u'}'},
        {"\\%", u'%'},                {"\\&", u'&'},                {"\\#", u'#'},
        {"\\$", u'$'},                {"\\_", u'_'},                {"-{}", u'-'},
        {",{}", u','},
    };
    return quotings;
}

// The text LaTeX shows for an escaped field; nothing when the field holds anything but the
// quotings above and plain characters.
inline std::optional<QString> shownLatex(const QString& escaped)
{
    static const QString special = QStringLiteral("\\{}%&#$_~^\"<>|`'");
    QString shown;
    qsizetype at = 0;
    while (at < escaped.size()) {
        bool quoted = false;
        for (const LatexQuoting& q : latexQuotings()) {
            const QLatin1String text(q.text);
            if (QStringView(escaped).mid(at).startsWith(text)) {
                shown += QChar(q.shown);
                at += text.size();
                quoted = true;
                break;
            }
        }
        if (quoted)
            continue;
        const char16_t c = escaped.at(at).unicode();
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c > 0xff || special.contains(QChar(c)))
            return std::nullopt;
        shown += QChar(c);
        ++at;
    }
    return shown;
}

// The field as the certificate must show it: line breaks (LF, CR LF, CR) kept as line feeds,
// tabs as blanks, every other control character and every character outside ISO 8859-1 (a
// surrogate pair as one) as "?".
inline QString expectedShown(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            shown += QLatin1Char('\n');
        } else if (u == u'\n') {
            shown += QLatin1Char('\n');
        } else if (u == u'\t') {
            shown += QLatin1Char(' ');
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            shown += QLatin1Char('?');
            ++i;
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u > 0xff) {
            shown += QLatin1Char('?');
        } else {
            shown += c;
        }
    }
    return shown;
}

// Every macro line of a certificate source holds one field on one line, and a field holds only
// plain characters and quotings (the result table and a shunt resistance are written as they
// are, by the certificate itself).
inline void checkTexSource(const QByteArray& source)
{
    const QList<QByteArray> lines = source.split('\n');
    const qsizetype begin = lines.indexOf("\\begin{document}");
    const qsizetype end = lines.indexOf("\\makefrontpage");
    FUZZ_CHECK(begin >= 0 && end > begin, QStringLiteral("no document body"));
    for (qsizetype i = begin + 1; i < end; ++i) {
        const QString line = QString::fromLatin1(lines.at(i));
        if (line == QLatin1String("\\ResultTable{")) {
            // A table whose cells are escaped fields.
            FUZZ_CHECK(i + 2 < end && lines.at(i + 1) == "%\\begin{center}" && lines.at(i + 2) == "\\begin{tabular}{lll}",
                       QStringLiteral("no result table"));
            for (i += 3; i < end && lines.at(i) != "\\end{tabular}"; ++i) {
                const QString row = QString::fromLatin1(lines.at(i));
                if (row == QLatin1String("\\hline"))
                    continue;
                FUZZ_CHECK(row.endsWith(QLatin1String("\\\\")), QStringLiteral("table row %1: %2").arg(i).arg(row.left(200)));
                for (const QString& cell : row.chopped(2).split(QStringLiteral(" & ")))
                    FUZZ_CHECK(shownLatex(cell).has_value(), QStringLiteral("cell of row %1 is not quoted: %2").arg(i).arg(row.left(200)));
            }
            FUZZ_CHECK(i + 2 < end && lines.at(i + 1) == "%\\end{center}" && lines.at(i + 2) == "}",
                       QStringLiteral("result table not closed"));
            i += 2;
            continue;
        }
        const qsizetype open = line.indexOf(QLatin1Char('{'));
        FUZZ_CHECK(line.startsWith(QLatin1Char('\\')) && open > 1 && line.endsWith(QLatin1Char('}')),
                   QStringLiteral("line %1 is no macro line: %2").arg(i).arg(line.left(200)));
        if (line.startsWith(QLatin1String("\\ShuntValue{")))
            continue;
        const QString field = line.mid(open + 1, line.size() - open - 2);
        FUZZ_CHECK(shownLatex(field).has_value(), QStringLiteral("field of line %1 is not quoted: %2").arg(i).arg(line.left(200)));
    }
}

} // namespace fuzzsupport
