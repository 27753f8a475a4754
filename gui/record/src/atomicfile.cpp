#include "gui/record/src/atomicfile.h"

#include "gui/common/src/errormessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <unistd.h>

namespace gui::record {

namespace {

// The file a target path stands for: a symbolic link's final target, or the path itself.
QString realTarget(const QString& target)
{
    const QString canonical = QFileInfo(target).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(target).absoluteFilePath() : canonical;
}

// A new, empty file beside `target`, or an empty string.
QString createTemporaryBeside(const QString& target)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = info.dir().filePath(QStringLiteral(".%1.%2.tmp")
                                                     .arg(info.fileName())
                                                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            break;
    }
    return QString();
}

} // namespace

void replaceFile(const QString& target, const std::function<void(const QString&)>& write, const QString& failure)
{
    const QString real = realTarget(target);
    const QString temporary = createTemporaryBeside(real);
    if (temporary.isEmpty())
        THROW_ERROR(failure);
    try {
        write(temporary);
        if (QFileInfo::exists(real) && !QFile::setPermissions(temporary, QFileInfo(real).permissions()))
            THROW_ERROR(failure);
        if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(real).constData()) != 0)
            THROW_ERROR(failure);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
}

void copyFromTempFile(const QString& target, const QString& temporaryFileName)
{
    QString name = temporaryFileName.isEmpty() ? QFileInfo(target).fileName() : temporaryFileName;
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    QString folder = QDir::tempPath();
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    const QString source = QStringLiteral("%1/%2").arg(folder, name);
    const QString failure = QStringLiteral("could not copy temp file '%1' to '%2'").arg(source, target);

    replaceFile(
        target,
        [&](const QString& temporary) {
            QFile in(source);
            QFile out(temporary);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                THROW_ERROR(failure);
            char buffer[64 * 1024];
            for (;;) {
                const qint64 read = in.read(buffer, sizeof buffer);
                if (read < 0)
                    THROW_ERROR(failure);
                if (read == 0)
                    break;
                if (out.write(buffer, read) != read)
                    THROW_ERROR(failure);
            }
            if (!out.flush() || ::fsync(out.handle()) != 0)
                THROW_ERROR(failure);
        },
        failure);
}

} // namespace gui::record
