/*
 * Fills a new file with the bytes of a temporary one, inside a callback that replaceFile runs with
 * the path to write to. The source path and the failure text are built beforehand, because the
 * callback needs both and replaceFile takes the text too. A failing step leaves the callback by an
 * exception, so a normal return means a complete copy.
 */
#include "gui/record/src/atomicfile.h"

#include "gui/common/src/atomicfile.h"
#include "gui/common/src/errormessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <unistd.h>

namespace gui::record {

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
    // Both arguments go in by one call, so a name that itself contains "%1" is not substituted
    // again.
    const QString source = QStringLiteral("%1/%2").arg(folder, name);
    const QString failure = QStringLiteral("could not copy temp file '%1' to '%2'").arg(source, target);
    const auto fail = [&failure](const QString& reason) { THROW_ERROR(QStringLiteral("%1: %2").arg(failure, reason)); };

    gui::common::replaceFile(
        target,
        [&](const QString& temporary) {
            QFile in(source);
            QFile out(temporary);
            if (!in.open(QIODevice::ReadOnly))
                fail(in.errorString());
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                fail(out.errorString());
            char buffer[64 * 1024];
            for (;;) {
                // A file of 150000 bytes comes in as 65536, 65536 and 18928 bytes; the next read
                // gives 0 and ends the loop.
                const qint64 read = in.read(buffer, sizeof buffer);
                if (read < 0)
                    fail(in.errorString());
                if (read == 0)
                    break;
                if (out.write(buffer, read) != read)
                    fail(out.errorString());
            }
            if (!out.flush())
                fail(out.errorString());
            // The flush must come first: fsync only covers what has already left QFile's own
            // buffer.
            if (::fsync(out.handle()) != 0)
                fail(qt_error_string(errno));
        },
        failure);
}

} // namespace gui::record
