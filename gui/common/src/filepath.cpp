/*
 * Joins paths as plain text, without looking at the disk, and builds on that to copy a file into a
 * temporary folder.
 */
#include "gui/common/src/filepath.h"

#include "gui/common/src/errormessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace gui::common {

QString joinPath(QString left, QString right)
{
    // One slash goes, not more: "a//" and "/b" give "a//b".
    if (left.endsWith(QLatin1Char('/')))
        left.chop(1);
    if (left.isEmpty())
        left = QStringLiteral(".");
    if (right.startsWith(QLatin1Char('/')))
        right.remove(0, 1);
    // Both paths go into one arg() call, so a "%1" inside a path is not taken as a placeholder.
    return QStringLiteral("%1/%2").arg(left, right);
}

QString appDirPath(const QString& relativePath)
{
    return joinPath(QCoreApplication::applicationDirPath(), relativePath);
}

QString copyToTempFile(const QString& source, const QString& fileName, const QString& tempFolder)
{
    const QString name = fileName.isEmpty() ? QFileInfo(source).fileName() : fileName;
    const QString target = joinPath(tempFolder.isEmpty() ? QDir::tempPath() : tempFolder, name);
    // exists() is false for a dangling symbolic link, which must go as well.
    if ((QFileInfo::exists(target) || QFileInfo(target).isSymLink()) && !QFile::remove(target))
        THROW_ERROR(QStringLiteral("could not delete temp file '%1'").arg(target));
    // QFile::copy() refuses to overwrite an existing file, hence the removal above.
    if (!QFile::copy(source, target))
        THROW_ERROR(QStringLiteral("could not copy source '%1' to temp file '%2'").arg(source, target));
    return target;
}

} // namespace gui::common
