#pragma once

#include <QString>

namespace gui::record {

// Copies a file of the system's temporary folder, named `temporaryFileName` or else like the
// target, over the target in one step (see gui::common::replaceFile); the temporary file stays.
// Throws "could not copy temp file '%1' to '%2': <reason>".
void copyFromTempFile(const QString& target, const QString& temporaryFileName = QString());

} // namespace gui::record
