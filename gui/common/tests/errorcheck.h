#pragma once

#include "gui/common/src/errormessage.h"

#include <QString>
#include <QTest>
#include <exception>
#include <functional>

namespace testsupport {

// The whole text of the base::ErrorMessage the call raises ("file(line): message\n"), or a null
// string when it raises nothing.
inline QString whatOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const base::ErrorMessage& e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

// The message of an error, without the "file(line): " prefix and the final line feed.
inline QString messageOf(const std::exception& error)
{
    QString text = QString::fromStdString(error.what());
    const qsizetype start = text.indexOf(QStringLiteral("): "));
    if (start >= 0)
        text = text.mid(start + 3);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The message of the base::ErrorMessage the call raises (without "file(line): " and the line
// feed), or a null string when it raises nothing.
inline QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const base::ErrorMessage& e) {
        return messageOf(e);
    }
    return QString();
}

} // namespace testsupport

// Runs the statement and checks that it throws base::ErrorMessage carrying exactly `message`.
#define QVERIFY_ERROR_MESSAGE(statement, message)                                                   \
    do {                                                                                            \
        const QString caughtMessage = testsupport::errorOf([&] { statement; });                     \
        QVERIFY2(!caughtMessage.isNull(), "no base::ErrorMessage thrown");                          \
        QCOMPARE(caughtMessage, QString(message));                                                  \
    } while (false)
