/*
 * Checks how lists of measurands become request strings: query texts joined by semicolons behind
 * an optional four-letter prefix, and config commands that pair writable measurands with values.
 * Small helpers make measurands with chosen query text, type or access, and one dispatcher lets
 * table rows pick the builder function by number. The tests also pin down the 512-byte limit, the
 * device types it applies to and the exact error texts.
 */
#include "gui/model/src/querybuilder.h"

#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"

#include <QtTest>

using gui::common::ConfigVariant;
using gui::common::TarvoType;
using gui::measurand::Measurand;
using gui::measurand::MeasurandData;
using gui::measurand::PMeasurandRequest;
using gui::model::QueryBuilder;
using testsupport::errorOf;

namespace {

// A measurand whose query command is exactly `query`.
Measurand fixedQuery(const QString& query, TarvoType type = gui::common::TarvoP7)
{
    return Measurand(PMeasurandRequest(new gui::measurand::FakeMeasurandRequest(QStringLiteral("x"), query)),
                     MeasurandData(type, 0, QString(), QString(), Float32DataType));
}

// Channel number 0 leaves the number out of the query, so "p" with 0 gives "p?" while "UTRMS" with
// 1 gives "utrms1?".
Measurand channel(const QString& symbol, uint channelNumber, int access, TarvoType type = gui::common::TarvoP7)
{
    return Measurand(PMeasurandRequest(new gui::measurand::ChannelMeasurandRequest(symbol, channelNumber)),
                     MeasurandData(type, access, QString(), QString(), Int32DataType));
}

// The numeric order matters: lengthLimit() uses these values as an index into its table of
// prefixes.
enum Function { Fetch, Read, Copy, Start };

QByteArray build(int function, const QList<Measurand>& measurands)
{
    switch (function) {
    case Fetch:
        return QueryBuilder::fetchQuery(measurands);
    case Read:
        return QueryBuilder::readQuery(measurands);
    case Copy:
        return QueryBuilder::copyQuery(measurands);
    default:
        return QueryBuilder::startFetchingQuery(measurands);
    }
}

} // namespace

class TestQueryBuilder : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QStringList>("queries");
        QTest::addColumn<QByteArray>("expected");

        const QStringList two{"utrms1?", "p?"};
        const QStringList one{"itrms2?"};

        // Fetching is the only kind without a prefix; the other three put four letters and a
        // semicolon in front.
        QTest::newRow("fetch two") << int(Fetch) << two << QByteArray("utrms1?;p?");
        QTest::newRow("read two") << int(Read) << two << QByteArray("inim;utrms1?;p?");
        QTest::newRow("copy two") << int(Copy) << two << QByteArray("copy;utrms1?;p?");
        QTest::newRow("start two") << int(Start) << two << QByteArray("actn;utrms1?;p?");
        QTest::newRow("fetch one") << int(Fetch) << one << QByteArray("itrms2?");
        QTest::newRow("read one") << int(Read) << one << QByteArray("inim;itrms2?");
        // The upper-case query text is expected in lower case, and the order of the list is kept.
        QTest::newRow("p7 timestamps first") << int(Copy) << QStringList{"*TST? 21", "*TST? 20", "utrms?"}
                                             << QByteArray("copy;*tst? 21;*tst? 20;utrms?");
        // Equal measurands are not merged, so a reply keeps one field for each list entry.
        QTest::newRow("listed twice, queried twice") << int(Fetch) << QStringList{"a?", "a?"} << QByteArray("a?;a?");
        // The text behind the NUL is lost for that query only; the separator and the next query
        // still follow.
        QTest::newRow("query cut at NUL") << int(Read) << QStringList{QStringLiteral("ab") + QChar(0) + "cd", "p?"}
                                          << QByteArray("inim;ab;p?");
        // An empty list gives an empty request, not a bare prefix such as "inim;". The function
        // number keeps the row names distinct.
        for (int f : {Fetch, Read, Copy, Start})
            QTest::addRow("empty list, function %d", f) << f << QStringList() << QByteArray();
    }

    void requests()
    {
        QFETCH(int, function);
        QFETCH(QStringList, queries);
        QFETCH(QByteArray, expected);
        QList<Measurand> measurands;
        for (const QString& query : queries)
            measurands.append(fixedQuery(query));
        const QByteArray request = build(function, measurands);
        QCOMPARE(request, expected);
    }

    void channelRequests()
    {
        // Upper-case symbols come out in lower case, and a two-digit channel number is appended
        // whole.
        const QList<Measurand> measurands{channel("UTRMS", 1, 0), channel("p", 0, 0), channel("itrms", 12, 0)};
        QCOMPARE(QueryBuilder::startFetchingQuery(measurands), QByteArray("actn;utrms1?;p?;itrms12?"));
    }

    void lengthLimit_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("queryLength");
        QTest::addColumn<bool>("accepted");

        // These four types share the limit: 512 bytes pass and 513 fail, counted over the complete
        // request with its prefix.
        for (int type : {gui::common::TarvoS1x, gui::common::TarvoS1, gui::common::TarvoM4, gui::common::TarvoP7}) {
            const QString name = gui::common::tarvoTypeToString(TarvoType(type));
            QTest::addRow("%s fetch 512", qPrintable(name)) << int(Fetch) << type << 512 << true;
            QTest::addRow("%s fetch 513", qPrintable(name)) << int(Fetch) << type << 513 << false;
            // The prefix "inim;" adds 5 bytes: 507 + 5 = 512 just fits, while the copy row below
            // reaches 508 + 5 = 513.
            QTest::addRow("%s read 507+5", qPrintable(name)) << int(Read) << type << 507 << true;
            QTest::addRow("%s copy 508+5", qPrintable(name)) << int(Copy) << type << 508 << false;
        }
        // The queries alone would fit with 510 bytes, as the next row shows; the prefix lifts them
        // to 515.
        QTest::newRow("P7 start 510+5") << int(Start) << int(gui::common::TarvoP7) << 510 << false;
        QTest::newRow("P7 fetch 510") << int(Fetch) << int(gui::common::TarvoP7) << 510 << true;
        // The second measurand made in lengthLimit() is a P7 one, so this row also shows that its
        // type does not bring the limit back.
        QTest::newRow("P9 no limit") << int(Start) << int(gui::common::TarvoP9) << 5000 << true;
        QTest::newRow("invalid type no limit") << int(Read) << int(gui::common::InvalidTarvoType) << 600 << true;
    }

    void lengthLimit()
    {
        QFETCH(int, function);
        QFETCH(int, type);
        QFETCH(int, queryLength);
        QFETCH(bool, accepted);

        // Split over two measurands so the separator counts too.
        const int first = queryLength / 2;
        // The separator takes one byte, so the second query is one shorter than the rest: for 513
        // that is 256 + 1 + 256. Only the first measurand gets the type under test.
        const QList<Measurand> measurands{fixedQuery(QString(first, QLatin1Char('a')), TarvoType(type)),
                                          fixedQuery(QString(queryLength - first - 1, QLatin1Char('b')))};
        QByteArray request;
        // The helper returns a null string when nothing was raised, which the accepted branch
        // relies on.
        const QString error = errorOf([&] { request = build(function, measurands); });
        if (accepted) {
            QVERIFY2(error.isNull(), qPrintable(error));
            // Fetch adds no prefix; the other functions add 5 bytes, as in "actn;".
            QCOMPARE(request.size(), queryLength + (function == Fetch ? 0 : 5));
        } else {
            // Indexed by Function, so the entries must stay in the order Fetch, Read, Copy, Start.
            static const char* const prefixes[] = {"", "inim;", "copy;", "actn;"};
            const QByteArray expectedRequest = QByteArray(prefixes[function]) + QByteArray(first, 'a') + ';'
                                               + QByteArray(queryLength - first - 1, 'b');
            // The message quotes the whole rejected request. It holds only letters and semicolons,
            // so the chained arg() calls meet no stray placeholder in it.
            QCOMPARE(error, QStringLiteral("request string too long for %1 (%2 bytes): %3")
                                .arg(gui::common::tarvoTypeToString(TarvoType(type)))
                                .arg(expectedRequest.size())
                                .arg(QString::fromLatin1(expectedRequest)));
        }
    }

    void onlyFirstMeasurandTypeCounts()
    {
        const QList<Measurand> measurands{fixedQuery("a", gui::common::InvalidTarvoType),
                                          fixedQuery(QString(600, QLatin1Char('b')), gui::common::TarvoP7)};
        // Prefix 5, "a" 1, separator 1 and 600 make 607 bytes, which a P7 type in first place
        // would have refused.
        QCOMPARE(QueryBuilder::readQuery(measurands).size(), 5 + 1 + 1 + 600);
    }

    void checkRequestLengthMessageStopsAtNul()
    {
        // The NUL sits at index 3, so only three of the 600 characters can show up in the message.
        QByteArray request(600, 'x');
        request[3] = '\0';
        // The byte count is the full array size, 600, although the quoted text ends at the NUL
        // after "xxx".
        QCOMPARE(errorOf([&] { QueryBuilder::checkRequestLength(request, gui::common::TarvoM4); }),
                 QStringLiteral("request string too long for TarvoM4 (600 bytes): xxx"));
        QVERIFY(errorOf([&] { QueryBuilder::checkRequestLength(request, gui::common::TarvoP9); }).isNull());
    }

    void configCommands_data()
    {
        // access: one letter per measurand, w writable, r read-only; values are integers, or
        // texts when they start with a quote.
        QTest::addColumn<QString>("access");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("semicolons");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("error");

        // A read-only measurand uses up no value: m0 takes 1, m1 is passed over and m2 takes 2.
        QTest::newRow("skips read-only") << "wrw" << QStringList{"1", "2"} << false << QByteArray("m0 1\nm2 2") << QString();
        QTest::newRow("semicolons") << "wrw" << QStringList{"1", "2"} << true << QByteArray("m0 1;m2 2") << QString();
        QTest::newRow("single") << "w" << QStringList{"-7"} << false << QByteArray("m0 -7") << QString();
        // Text values are sent in double quotes, integers bare.
        QTest::newRow("text value") << "rw" << QStringList{"'ab"} << false << QByteArray("m1 \"ab\"") << QString();
        // Once the values are used up, read-only measurands at the end are harmless; a writable
        // one there would be an error.
        QTest::newRow("read-only after last value") << "wrr" << QStringList{"1"} << false << QByteArray("m0 1") << QString();
        // With nothing to write and no values the result is empty and no error is raised.
        QTest::newRow("only read-only, no values") << "rr" << QStringList() << false << QByteArray("") << QString();
        // An empty measurand list yields an empty result even though values are left over, so it
        // does not take part in the count checks below.
        QTest::newRow("empty list with values") << "" << QStringList{"1", "2"} << false << QByteArray() << QString();
        QTest::newRow("too little") << "wrw" << QStringList{"1"} << false << QByteArray()
                                    << "too little config values for number of commands";
        // The value goes to m0, the two read-only entries are skipped, and m3 is the one that
        // finds none left.
        QTest::newRow("too little across read-only") << "wrrw" << QStringList{"1"} << false << QByteArray()
                                                     << "too little config values for number of commands";
        QTest::newRow("no values for writable") << "rw" << QStringList() << false << QByteArray()
                                                << "too little config values for number of commands";
        // One value for two measurands is not too many by count; it is reported as unused because
        // neither can be written.
        QTest::newRow("unused") << "rr" << QStringList{"1"} << false << QByteArray()
                                << "unused config values (too little valid commands)";
        // Two values match two measurands in number, but m1 is read-only, so the second value
        // stays unused.
        QTest::newRow("unused behind writable") << "wr" << QStringList{"1", "2"} << false << QByteArray()
                                                << "unused config values (too little valid commands)";
        QTest::newRow("too many") << "ww" << QStringList{"1", "2", "3"} << false << QByteArray()
                                  << "too many config values for number of commands";
        // Three values exceed two measurands, and this is reported in preference to the
        // unused-values error that the read-only entries would cause.
        QTest::newRow("too many read-only") << "rr" << QStringList{"1", "2", "3"} << false << QByteArray()
                                            << "too many config values for number of commands";
    }

    void configCommands()
    {
        QFETCH(QString, access);
        QFETCH(QStringList, values);
        QFETCH(bool, semicolons);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);

        QList<Measurand> measurands;
        // Symbols carry their position (m0, m1, ...), so the expected text shows which entries
        // were skipped. Access 2 is treated as writable, 0 as read-only.
        for (int i = 0; i < access.size(); ++i)
            measurands.append(channel(QStringLiteral("m%1").arg(i), 0, access.at(i) == QLatin1Char('w') ? 2 : 0));
        QList<ConfigVariant> configValues;
        // The leading quote only marks the value as text and is cut off: "'ab" becomes the text
        // ab.
        for (const QString& value : values)
            configValues.append(value.startsWith(QLatin1Char('\'')) ? ConfigVariant(value.mid(1))
                                                                    : ConfigVariant(value.toLongLong()));
        QByteArray commands;
        // The assignment happens only when the call returns, so rows with an error leave the
        // commands empty and expect just that.
        const QString raised = errorOf([&] { commands = QueryBuilder::configCommands(measurands, configValues, semicolons); });
        QCOMPARE(raised, error);
        QCOMPARE(commands, expected);
    }

    void configCommandsLengthLimit()
    {
        // Commands "m00 1000", "m01 1000", ... of 8 bytes: 57 of them and 56 line feeds make 512 bytes.
        for (int count : {57, 58}) {
            QList<Measurand> measurands;
            QList<ConfigVariant> values;
            for (int i = 0; i < count; ++i) {
                // Padding to two digits keeps every command equally long: "m00 1000" is 3 + 1 + 4
                // bytes, and so is "m57 1000".
                measurands.append(channel(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')), 0, 2));
                values.append(ConfigVariant(int64_t(1000)));
            }
            QByteArray commands;
            const QString error = errorOf([&] { commands = QueryBuilder::configCommands(measurands, values, false); });
            if (count == 57) {
                QVERIFY2(error.isNull(), qPrintable(error));
                // 57 * 8 = 456 bytes plus 56 line feeds: exactly at the limit.
                QCOMPARE(commands.size(), 512);
            } else {
                // One command more gives 58 * 8 + 57 = 521 bytes. Comparing the start is enough to
                // pin the type, the size and the line feed between commands.
                QVERIFY(error.startsWith(QStringLiteral("request string too long for TarvoP7 (521 bytes): m00 1000\nm01")));
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestQueryBuilder)
#include "test_querybuilder.moc"
