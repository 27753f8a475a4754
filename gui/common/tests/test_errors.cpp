/*
 * Checks the text that an ErrorMessage carries, the shortened form that a user sees, and the
 * conversion between TarvoType and its names. Most cases let a call throw and compare the text
 * that whatOf() returns, which includes the source position and the final line feed. The name
 * table is also read from several threads at once.
 */
#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvotypes.h"
#include "gui/common/tests/errorcheck.h"

#include <QtTest>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace gui::common;
using testsupport::whatOf;

class TestErrors : public QObject
{
    Q_OBJECT
private slots:
    void errorMessageText()
    {
        // The text holds a percent sign and a placeholder, which must come through untouched, as
        // nothing is substituted in it.
        const base::ErrorMessage e("file.cpp", 42, "50% of %1 failed");
        QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("file.cpp(42): 50% of %1 failed\n"));
        const QString fromMacro = whatOf([] { THROW_ERROR(QStringLiteral("boom")); });
        // The macro gives the file name without its folders. The line number is left out of the
        // comparison because it changes with edits above.
        QVERIFY2(fromMacro.startsWith(QStringLiteral("test_errors.cpp(")), qPrintable(fromMacro));
        QVERIFY(fromMacro.endsWith(QStringLiteral("): boom\n")));
    }

    // What a box shows of an error: no source positions, at most 300 characters of it.
    void shownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString reply = QString(400, QLatin1Char('x'));
        const QString cut = QStringLiteral(" … (shortened; the log holds the whole text)");
        // text                                                          shown
        QTest::newRow("position") << "socketcomhal.cpp(35): connection lost: peer closed\n"
                                  << "connection lost: peer closed";
        // A position is removed inside the text as well, where one error quotes another, and not
        // just at the start.
        QTest::newRow("nested positions")
            << "configuration values could not be read: textimporter.cpp(63): error parsing text to binary f32: 'x'"
            << "configuration values could not be read: error parsing text to binary f32: 'x'";
        QTest::newRow("header file") << "imodel.h(9): stop" << "stop";
        // "a(1): " looks like a position but has no source file's extension, so the text stays
        // whole.
        QTest::newRow("no position") << "The folder '/a(1): b' cannot be created." << "The folder '/a(1): b' cannot be created.";
        // Exactly at the limit: 300 characters are shown without the shortening note.
        QTest::newRow("300 characters") << QString(300, QLatin1Char('y')) << QString(300, QLatin1Char('y'));
        // The limit counts after the position is gone. What remains has 38 characters before the
        // 400 of the reply and a quote after it, 439 in all; the first 300 stay and the note
        // follows them.
        QTest::newRow("instrument reply") << "streamfilter.cpp(197): binary parser error on char #3('x'): '" + reply + "'"
                                          << ("binary parser error on char #3('x'): '" + reply).left(300) + cut;
    }

    void shownText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(base::shownText(text), shown);
        // Wrapping the text in an error adds another position, link.cpp(7), and another line feed;
        // the shown text must stay the same.
        QCOMPARE(base::shownText(base::ErrorMessage("link.cpp", 7, text.toStdString())), shown);
    }

    void tarvoTypeRoundTrip()
    {
        // The table's order is part of the check, and values and names must run in parallel.
        // InvalidTarvoType is an ordinary entry that converts both ways without an error.
        const QList<TarvoType> expected{InvalidTarvoType, TarvoS1x, TarvoS1, TarvoM4, TarvoP7, TarvoP9};
        QCOMPARE(tarvoTypeTable().values(), expected);
        QCOMPARE(tarvoTypeTable().names(),
                 QStringList({"InvalidTarvoType", "TarvoS1x", "TarvoS1", "TarvoM4", "TarvoP7", "TarvoP9"}));
        for (TarvoType t : expected)
            QCOMPARE(tarvoTypeFromString(tarvoTypeToString(t)), t);
    }

    void conversionFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expectedEnd");
        QTest::newRow("lower case") << "tarvop7" << 0 << "): invalid gui::common::TarvoType string value: tarvop7\n";
        QTest::newRow("leading blank") << " TarvoP7" << 0 << "): invalid gui::common::TarvoType string value:  TarvoP7\n";
        // This empty text is not a null string, so the row still tests the conversion from text.
        // In rows with a text, the value 0 is unused.
        QTest::newRow("empty") << "" << 0 << "): invalid gui::common::TarvoType string value: \n";
        // The rejected text goes into the message as it is, even where it looks like placeholders
        // for QString::arg().
        QTest::newRow("placeholder in text") << "%1%2" << 0 << "): invalid gui::common::TarvoType string value: %1%2\n";
        QTest::newRow("value 7") << QString() << 7 << "): invalid gui::common::TarvoType enum value: 7\n";
        QTest::newRow("value -2") << QString() << -2 << "): invalid gui::common::TarvoType enum value: -2\n";
        // Far outside the members' range: a well-defined value, not undefined behaviour.
        QTest::newRow("value 1000") << QString() << 1000 << "): invalid gui::common::TarvoType enum value: 1000\n";
        QTest::newRow("value INT_MIN") << QString() << std::numeric_limits<int>::min()
                                       << "): invalid gui::common::TarvoType enum value: -2147483648\n";
    }
    void conversionFailures()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(QString, expectedEnd);
        // Held in a variable, as callers hold a type they got from elsewhere.
        const TarvoType type = static_cast<TarvoType>(value);
        // A null text marks the rows that convert a value to its name; the others convert a text
        // to a value.
        const QString message = text.isNull()
            ? whatOf([&] { tarvoTypeToString(type); })
            : whatOf([&] { tarvoTypeFromString(text); });
        QVERIFY2(message.endsWith(expectedEnd), qPrintable(message));
        QVERIFY(message.startsWith(QStringLiteral("tarvotypes.cpp(")));
    }

    // The first use of a table from several threads at once must give every thread the whole table.
    void firstUseFromThreads()
    {
        // Holds the threads in a busy loop until all eight are created, so that their calls
        // overlap as much as possible.
        std::atomic<bool> go{false};
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                while (!go.load()) {
                }
                // Threads only count their failures, because a QCOMPARE here would return from the
                // lambda and not from the test. The count is compared after the joins.
                if (tarvoTypeFromString(QStringLiteral("TarvoP9")) != TarvoP9 || tarvoTypeTable().values().size() != 6)
                    ++wrong;
            });
        go = true;
        // The threads use go and wrong by reference, so they must end before these leave scope; a
        // std::thread destroyed unjoined ends the program.
        for (auto& t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestErrors)
#include "test_errors.moc"
