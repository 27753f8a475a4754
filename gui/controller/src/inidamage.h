#pragma once

// The settings file's bytes judged by what QSettings itself reads of them, not by a grammar beside
// it: each line, read by QSettings alone (under its group and followed by a blank line), is what
// the line means, and the whole file must read as the lines' meanings taken in order. A line is a
// group, a key with its value, blank, or a comment: one that begins with ';' or '#' and of which
// QSettings reads nothing. A '#' line that holds '=' QSettings reads as a key of that name, and so
// does the program; a later line of a key overrides an earlier one, as QSettings reads it. What
// QSettings reads whole is no damage, whatever an editor made of it (a byte-order mark, line ends
// of any kind, a last line without its line end, a comment after a group or after ';').
// What it takes otherwise is damage, named with its line: a line that runs on into the lines
// after it (a quote left open, a backslash at its end), one that is none of the above, control
// characters or text that is no UTF-8 where QSettings reads them.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace gui::controller {

struct IniDamage
{
    enum Kind {
        NoBytes,          // as a crash or a full disk may leave the file
        ControlCharacter, // such as a crash's zeros
        NotUtf8,          // text of another encoding, or a character cut in two
        NotASetting,      // neither blank, a comment, a group nor a key with its value
        OpenQuotes,       // quotes still open at the end of the file: it was cut short
        GroupWithoutEnd,  // "[group" without its ']'
        MoreAfterGroup,   // "[group] more", where the more is no comment
        RunsOn,           // lines after it are read as part of it
    };
    Kind kind = NoBytes;
    // Where it is, from 1; 0 for the file as a whole.
    int line = 0;

    // For the log.
    QString text() const;
};

struct IniJudgement
{
    // The first damage; nothing for settings.
    std::optional<IniDamage> damage;
    // Every key QSettings reads of the bytes, as it reads it: a key may hold "//" or begin with
    // '/', which QSettings' value() and remove() do not reach.
    QStringList read;
    // Where there is damage: the keys the lines hold undamaged that QSettings does not read as
    // they say (not at all, as a quote swallowed them, or with another value)...
    QStringList lost;
    // ... and the keys it reads that no undamaged line holds, which the damage made.
    QStringList madeUp;
    // False when QSettings could not be asked (no temporary file could be written): nothing is
    // known of the bytes then.
    bool judged = true;
};

IniJudgement judgeIni(QByteArrayView bytes);

// The first damage of the bytes; nothing for settings.
std::optional<IniDamage> iniDamage(QByteArrayView bytes);

// A key as the log and a box may show it: control characters escaped, never drawn or written raw.
QString visibleKey(const QString& key);

} // namespace gui::controller
