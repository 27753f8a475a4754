#pragma once

// The checks around a write of the settings file: what stands in its place, whether there is room
// for it, whether what QSettings wrote is whole, and why a write failed.

#include "gui/controller/src/settingsfileproblem.h"

#include <QHash>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <optional>
#include <sys/stat.h>

namespace gui::controller {

// The problem of the system's error number `error` with the file.
SettingsFileProblem problemOf(const QString& fileName, int error, bool writing = false);

// What stands in the file's place when it is no regular file.
std::optional<SettingsFileProblem> notAFile(const QString& fileName, const struct stat& status);

// QSettings reads the file before it writes it, and wherever it changed when it syncs: nothing
// but a regular file may be read.
bool regularOrAbsent(const QString& fileName);

// Why a file of that many bytes would not fit in the file's place (an error number): the
// process's file size limit, or the room left on the disk. Judged without writing: the room is the
// recordings' too.
std::optional<int> noRoom(const QString& fileName, qint64 bytes);

// What a write may need beyond the file's size for the values: escapes take up to four bytes a
// character; what has no text (a map) takes a kilobyte.
qint64 bytesFor(const QHash<QString, QVariant>& values);

// After QSettings wrote the file without an error: the file on disk is no damaged settings file,
// and QSettings reads every key of the settings from it. QSettings puts a replacement that the
// disk cut short in the file's place all the same. Judged under the lock of the writes, with what another copy wrote
// last; when the lock stays taken for long, that copy's write is trusted.
bool writtenWhole(QSettings& settings, const QString& fileName);

// Why the file cannot be written now, as far as it can be told without writing: what stands in
// its place, its permission and its folder's, the room for `bytes`.
SettingsFileProblem writingProblem(const QString& fileName, qint64 bytes);

} // namespace gui::controller
