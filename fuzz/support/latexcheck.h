#pragma once

// What a certificate field may turn into in the LaTeX source: plain ISO 8859-1 characters that
// LaTeX takes as themselves, a few fixed quotings of the special ones, and characters beyond
// ISO 8859-1 as the certificate class's {\qvnchar{<code>}{<LaTeX>}} with the LaTeX of the fonts'
// table. Whatever else appears could end the document early, run a command or break a ligature
// into the text.

#include "fuzz/support/fuzzsupport.h"

#include "didarad/certificate/src/latexcharacters.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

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

// The character of "{\qvnchar{<code>}{<LaTeX>}}" at the start of the text, and the length of
// that group; nothing unless the code is four upper-case hexadecimal digits and the LaTeX the one
// the fonts' table gives for it.
inline std::optional<std::pair<QChar, qsizetype>> printedCharacter(QStringView text)
{
    static const QLatin1String head("{\\qvnchar{");
    if (!text.startsWith(head) || text.size() < head.size() + 6)
        return std::nullopt;
    const QStringView code = text.mid(head.size(), 4);
    for (QChar digit : code)
        if (!(digit.isDigit() || (digit >= QLatin1Char('A') && digit <= QLatin1Char('F'))))
            return std::nullopt;
    const char16_t character = char16_t(code.toUInt(nullptr, 16));
    const QLatin1StringView latex = didarad::certificate::latexOfCharacter(character);
    const QString group = QStringLiteral("%1%2}{%3}}").arg(head, code, latex);
    if (latex.isEmpty() || !text.startsWith(group))
        return std::nullopt;
    return std::make_pair(QChar(character), group.size());
}

// The text LaTeX shows for an escaped field; nothing when the field holds anything but the
// quotings above, groups of printed characters and plain characters.
inline std::optional<QString> shownLatex(const QString& escaped)
{
    static const QString special = QStringLiteral("\\{}%&#$_~^\"<>|`'");
    QString shown;
    qsizetype at = 0;
    while (at < escaped.size()) {
        if (const auto printed = printedCharacter(QStringView(escaped).mid(at))) {
            shown += printed->first;
            at += printed->second;
            continue;
        }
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

// The field as the certificate must show it, composed (a letter and its combining accent as one
// character): line breaks (LF, CR LF, CR) kept as line feeds, tabs as blanks, characters beyond
// ISO 8859-1 that the fonts print as themselves (spaces of other widths as a blank or a no-break
// space, characters of no width as nothing), every other control character and character (a
// surrogate pair as one) as "?".
inline QString expectedShown(const QString& typed)
{
    const QString text = typed.normalized(QString::NormalizationForm_C);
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
        } else if (u > 0xff && !c.isSurrogate() && !didarad::certificate::latexOfCharacter(u).isNull()) {
            const QLatin1StringView latex = didarad::certificate::latexOfCharacter(u);
            if (latex.isEmpty() || latex == QLatin1String(" ") || latex == QLatin1String("\xA0"))
                shown += latex;
            else
                shown += c;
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
