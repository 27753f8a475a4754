#pragma once

#include "gui/common/src/errormessage.h"

#include <QString>
#include <functional>

namespace testsupport {

// The message of the base::ErrorMessage the call raises (without "file(line): " and the line
// feed), or a null string when it raises nothing.
inline QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const base::ErrorMessage& e) {
        QString text = QString::fromStdString(e.what());
        const qsizetype start = text.indexOf(QStringLiteral("): "));
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return start < 0 ? text : text.mid(start + 3);
    }
    return QString();
}

} // namespace testsupport
