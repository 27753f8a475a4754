#pragma once

#include "gui/controller/src/inidamage.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace gui::controller {

// Why the settings file could not be read when the program started, or written later.
struct SettingsFileProblem
{
    enum Kind {
        Folder,       // a folder is in its place
        NamedPipe,    // a named pipe (FIFO) is in its place
        Socket,       // a socket is in its place
        Device,       // a device is in its place
        NotPermitted, // the user may not read it (or its folder); writing: not write it or in its folder
        NoSpace,      // writing: no room is left on the disk (or for the user, or for a file that large)
        Other,        // any other reason the system gives
        Damaged       // read as far as it could be: it holds what is not settings, or no bytes at all
    };
    Kind kind = Other;
    QString fileName;
    // The system's words, or what is damaged, for the log.
    QString reason;
    // Met by a write, not when the file was read at the start.
    bool writing = false;
    // Damaged: the first damage, the keys read from the file and used, and those its lines hold
    // that the damage reached, which have their default values and are not written back.
    std::optional<IniDamage> damage;
    QStringList keptKeys;
    QStringList lostKeys;
};

} // namespace gui::controller
