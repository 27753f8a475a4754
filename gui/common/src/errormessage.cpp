/*
 * Builds exception texts that carry their source position, and strips those positions again for
 * display.
 */
#include "gui/common/src/errormessage.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <boost/format.hpp>
#include <cstring>

namespace base {

ErrorMessage::ErrorMessage(const std::string& file, int line, const std::string& message)
    : std::runtime_error((boost::format("%s(%i): %s\n") % file % line % message).str())
{
}

std::string shortFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    // A path without a slash is returned whole; "a/b.cpp" gives "b.cpp".
    return slash ? slash + 1 : path;
}

QString shownText(const QString& text)
{
    // A message may quote another one, each with its own position.
    static const QRegularExpression position(QStringLiteral("[\\w.+-]+\\.(?:cpp|h)\\(\\d+\\): "));
    // Positions go first, so that they do not count towards the limit; trimmed() also drops the
    // newline that the constructor adds.
    QString shown = QString(text).remove(position).trimmed();
    if (shown.size() <= shownTextLength)
        return shown;
    return QCoreApplication::translate("base::ErrorMessage", "%1 … (shortened; the log holds the whole text)")
        .arg(shown.left(shownTextLength));
}

QString shownText(const std::exception& error)
{
    return shownText(QString::fromUtf8(error.what()));
}

} // namespace base
