#pragma once

#include <QString>

namespace gui::common {

// "%1/%2" of the two paths after one trailing "/" of the left and one leading "/" of the right
// one are dropped; an empty left path stands for ".". Nothing else is normalised.
QString joinPath(QString left, QString right);

// The path relative to the executable's folder.
QString appDirPath(const QString& relativePath);

// Copies the source into the temporary folder (QDir::tempPath() when empty) under the file name
// (the source's own when empty), replacing a file of that name, and returns the copy's path.
// Throws "could not delete temp file '%1'" or "could not copy source '%1' to temp file '%2'".
QString copyToTempFile(const QString& source, const QString& fileName = QString(),
                       const QString& tempFolder = QString());

} // namespace gui::common
