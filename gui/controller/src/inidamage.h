#pragma once

// The settings file's bytes read line by line as QSettings reads them, for what is no settings.
// What QSettings reads whole is no damage: blank lines, comments (a line that begins with ';' or
// '#', and what follows ';' on a line), "[group]" and "key=value" lines, a byte-order mark, line
// ends of any kind, a last line with or without its line end.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace gui::controller {

struct IniDamage
{
    enum Kind {
        NoBytes,          // as a crash or a full disk may leave the file
        ControlCharacter, // such as a crash's zeros
        NotUtf8,          // text of another encoding, or a character cut in two
        NotASetting,      // neither blank, a comment, a "[group]" nor "key=value"
        OpenQuotes,       // quotes still open at the end of the file: it was cut short
        GroupWithoutEnd,  // "[group" without its ']'
        MoreAfterGroup,   // "[group] more"
        FlaggedByQt,      // QSettings found its format wrong where this reader finds nothing
    };
    Kind kind = NoBytes;
    // Where it begins, from 1; 0 for the file as a whole.
    int line = 0;

    // For the log.
    QString text() const;
};

// The first damage of the bytes; nothing for settings.
std::optional<IniDamage> iniDamage(QByteArrayView bytes);

// How many "key=value" lines QSettings reads of the bytes.
qsizetype iniKeyLines(QByteArrayView bytes);

// The bytes with each line that holds damage in a group's name, a key or a value (a control
// character, text that is no UTF-8, quotes open to the end) made blank, the other lines as they
// were: QSettings reads from them what the bytes hold undamaged.
QByteArray withoutDamagedLines(QByteArrayView bytes);

} // namespace gui::controller
