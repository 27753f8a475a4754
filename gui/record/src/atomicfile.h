#pragma once

#include <QString>
#include <functional>

namespace gui::record {

// Replaces `target` by a file that `write` makes complete at the temporary path it is given, in
// the target's folder: the file is synced and renamed over the target in one step, so the target
// is either as before or the new file, never half written. A symbolic link as the target is
// followed, the link stays. The temporary file exists (empty) when `write` runs and is removed
// when anything fails; errors of `write` propagate, others throw `failure`.
void replaceFile(const QString& target, const std::function<void(const QString& temporaryPath)>& write,
                 const QString& failure);

// Copies a file of the system's temporary folder, named `temporaryFileName` or else like the
// target, to the target; the temporary file stays. Throws "could not copy temp file '%1' to '%2'".
void copyFromTempFile(const QString& target, const QString& temporaryFileName = QString());

} // namespace gui::record
