#pragma once

#include "gui/common/src/errormessage.h"

#include <QString>
#include <QTest>

// Runs the statement and checks that it throws base::ErrorMessage carrying exactly `message`.
#define QVERIFY_ERROR_MESSAGE(statement, message)                                                   \
    do {                                                                                            \
        QString caught;                                                                             \
        bool thrown = false;                                                                        \
        try {                                                                                       \
            statement;                                                                              \
        } catch (const base::ErrorMessage& e) {                                                     \
            thrown = true;                                                                          \
            caught = QString::fromStdString(e.what());                                              \
        }                                                                                           \
        QVERIFY2(thrown, "no base::ErrorMessage thrown");                                           \
        const QString expectedTail = QStringLiteral("): ") + (message) + QLatin1Char('\n');        \
        QVERIFY2(caught.endsWith(expectedTail), qPrintable(QStringLiteral("caught: ") + caught));  \
    } while (false)
