/*
 * Checks the request kinds on their own, without a model: the query and set texts they build, how
 * they compare, how they are stored as XML and how they act as keys. The query text is the thread
 * through the tests, since the hash, key identity and equality across kinds all rest on it.
 * element() makes stored input by hand and written() makes it from a request, so reading can be
 * tried with both. Tests of failing reads also check that the target keeps its former state.
 */
#include "gui/common/src/errormessage.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/channelparametrizedmeasurandrequest.h"
#include "gui/measurand/src/fakemeasurandrequest.h"
#include "gui/measurand/src/groupmeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"
#include "gui/measurand/src/varlistmeasurandrequestp7.h"

#include <QDomDocument>
#include <QMap>
#include <QTest>
#include <cstring>
#include <limits>

using namespace gui::measurand;
using gui::common::ConfigVariant;
using testsupport::whatOf;

// Needed so that test columns can carry requests of differing kinds through QVariant.
Q_DECLARE_METATYPE(PMeasurandRequest)

namespace {

// Builds the element of one request as stored in a file.
QDomElement element(QDomDocument& doc, const QString& tag, const QMap<QString, QString>& attributes)
{
    // The attributes are set exactly as given, so a test can leave some out or store text that
    // does not parse.
    QDomElement e = doc.createElement(tag);
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        e.setAttribute(it.key(), it.value());
    doc.appendChild(e);
    return e;
}

// Takes the tag from the request and lets it fill in its own attributes. A request that refuses
// storage throws here before the element is added to the document.
template <typename T>
QDomElement written(QDomDocument& doc, const T& request)
{
    QDomElement e = doc.createElement(request.tagName());
    request.serializeChecked(e);
    doc.appendChild(e);
    return e;
}

// The base with a numeric parameter, which no concrete kind of this generation sends.
class ParametrizedVarList : public VarListMeasurandRequestBase
{
public:
    using VarListMeasurandRequestBase::VarListMeasurandRequestBase;
    // The base leaves this open, so it must be defined before the class can be created. The tests
    // of this class look only at texts and equality, where the count plays no part.
    uint32_t valueCount(const char*) const override { return 0; }
};

} // namespace

class TestRequests : public QObject
{
    Q_OBJECT

private slots:
    void queryAndSetTexts_data();
    void queryAndSetTexts();
    void groupTextsFromXml_data();
    void groupTextsFromXml();
    void listRequest();
    void listRangeRejected();
    void listContainment();
    void fakeRequest();

    void setValueText_data();
    void setValueText();
    void setTextRejectsUnsendableCharacters_data();
    void setTextRejectsUnsendableCharacters();

    void valuesEqual_data();
    void valuesEqual();

    void xmlRoundTrip_data();
    void xmlRoundTrip();
    void xmlKeepsStoredCase();
    void xmlMissingNumbers_data();
    void xmlMissingNumbers();
    void xmlListWithoutParameter();
    void xmlReversedListRejected();
    void listCountOverflowRejected();

    void keysGoByQueryText();
    void keysWithCollidingHashesStayApart();

    void varListTexts();
    void varListEquality();
    void varListCount_data();
    void varListCount();
    void varListBadCount_data();
    void varListBadCount();
    void varListNotStored();

    void parametrizedRequest();
};

void TestRequests::queryAndSetTexts_data()
{
    QTest::addColumn<PMeasurandRequest>("request");
    QTest::addColumn<ConfigVariant>("value");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("set");

    // The symbol is given in capitals to show that the constructor lowers it. Channel 0 leaves no
    // digit in either text.
    QTest::newRow("channel 0") << PMeasurandRequest(new ChannelMeasurandRequest("UTRMS", 0))
                               << ConfigVariant(int64_t(1)) << QByteArray("utrms?") << QByteArray("utrms 1");
    QTest::newRow("channel 2") << PMeasurandRequest(new ChannelMeasurandRequest("UTRMS", 2))
                               << ConfigVariant(int64_t(1)) << QByteArray("utrms2?") << QByteArray("utrms2 1");
    QTest::newRow("channel float") << PMeasurandRequest(new ChannelMeasurandRequest("urng", 1))
                                   << ConfigVariant(300.0f) << QByteArray("urng1?") << QByteArray("urng1 300");
    // Text is sent in double quotes, and a quote inside it is doubled, so a"b becomes "a""b".
    QTest::newRow("channel text") << PMeasurandRequest(new ChannelMeasurandRequest("sctrac", 0))
                                  << ConfigVariant(QStringLiteral("a\"b")) << QByteArray("sctrac?")
                                  << QByteArray("sctrac \"a\"\"b\"");
    QTest::newRow("channel list") << PMeasurandRequest(new ChannelMeasurandRequest("x", 0))
                                  << ConfigVariant(QList<int64_t>{1, -2}) << QByteArray("x?") << QByteArray("x 1,-2");
    // Placeholders inside a value must survive. If the value were filled in before the symbol and
    // channel, a later arg() call would replace its %1 or %2.
    QTest::newRow("channel percent in value")
        << PMeasurandRequest(new ChannelMeasurandRequest("x", 3)) << ConfigVariant(QStringLiteral("%1%2"))
        << QByteArray("x3?") << QByteArray("x3 \"%1%2\"");
    // The range follows the question mark in parentheses. List requests cannot be set, which shows
    // as an empty command and not as an error.
    QTest::newRow("list") << PMeasurandRequest(new ListMeasurandRequest("HUAM", 1, 0, 13, -1))
                          << ConfigVariant(int64_t(1)) << QByteArray("huam1? (0:13)") << QByteArray();
    // A parameter goes between the blank and the range, separated by a comma: "2,(0:13)".
    QTest::newRow("list parameter") << PMeasurandRequest(new ListMeasurandRequest("huam", 1, 0, 13, 2))
                                    << ConfigVariant(int64_t(1)) << QByteArray("huam1? 2,(0:13)") << QByteArray();
    QTest::newRow("list channel 0") << PMeasurandRequest(new ListMeasurandRequest("huam", 0, 0, 13, -1))
                                    << ConfigVariant(int64_t(1)) << QByteArray("huam? (0:13)") << QByteArray();
    // The constructor lowers the given query string as well as the symbol, and the result is sent
    // without adding a channel or a question mark.
    QTest::newRow("fake") << PMeasurandRequest(new FakeMeasurandRequest("TIME_MS", "*TST? 21"))
                          << ConfigVariant(int64_t(1)) << QByteArray("*tst? 21") << QByteArray();
    QTest::newRow("varlist") << PMeasurandRequest(new VarListMeasurandRequestP7("UILS", 0))
                             << ConfigVariant(QList<float>{1.5f, 300.0f}) << QByteArray("uils?")
                             << QByteArray("uils 1.5,300");
    // The parameter follows the blank in the query, but in the set text it comes before the value
    // with a comma.
    QTest::newRow("varlist parameter") << PMeasurandRequest(new ParametrizedVarList("uils", 2, 5))
                                       << ConfigVariant(int64_t(7)) << QByteArray("uils2? 5")
                                       << QByteArray("uils2 5,7");
    // Only -1 means that there is no parameter; other negative numbers such as -3 are sent like
    // any number.
    QTest::newRow("varlist negative parameter")
        << PMeasurandRequest(new ParametrizedVarList("uils", 0, -3)) << ConfigVariant(int64_t(7))
        << QByteArray("uils? -3") << QByteArray("uils -3,7");
    // The string parameter keeps its case and is quoted in the query, while the symbol is lowered.
    // The set text leaves it out.
    QTest::newRow("parametrized") << PMeasurandRequest(new ChannelParametrizedMeasurandRequest("VDIM", 0, "Uils"))
                                  << ConfigVariant(int64_t(4)) << QByteArray("vdim? 'Uils'")
                                  << QByteArray("vdim 4");
    QTest::newRow("parametrized channel")
        << PMeasurandRequest(new ChannelParametrizedMeasurandRequest("vdim", 2, "huam")) << ConfigVariant(int64_t(4))
        << QByteArray("vdim2? 'huam'") << QByteArray("vdim2 4");
    // Made by the XML factory before reading: the cached query already fits the empty fields.
    QTest::newRow("channel default") << PMeasurandRequest(new ChannelMeasurandRequest) << ConfigVariant(int64_t(1))
                                     << QByteArray("?") << QByteArray(" 1");
    QTest::newRow("group default") << PMeasurandRequest(new GroupMeasurandRequest) << ConfigVariant(int64_t(1))
                                   << QByteArray("?") << QByteArray(" 1");
    // A default list covers 0:0, which is one element and not an empty range.
    QTest::newRow("list default") << PMeasurandRequest(new ListMeasurandRequest) << ConfigVariant(int64_t(1))
                                  << QByteArray("? (0:0)") << QByteArray();
}

void TestRequests::queryAndSetTexts()
{
    QFETCH(PMeasurandRequest, request);
    QFETCH(ConfigVariant, value);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, set);
    QCOMPARE(request->queryCommand(), query);
    QCOMPARE(request->setCommand(value), set);
    // Holds for requests made by a constructor; one read from XML keeps the stored case of its
    // symbol.
    QCOMPARE(request->symbol(), request->symbol().toLower());
    // The hash is that of the query text cut to 32 bits, so requests with the same query share it
    // whatever their kind.
    QCOMPARE(request->hash(), uint32_t(qHash(query)));
}

void TestRequests::groupTextsFromXml_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("set");
    // A group of -1 means none, while 0 is a real group and is sent.
    QTest::newRow("none") << "-1" << QByteArray("sym?") << QByteArray("sym 1");
    QTest::newRow("group 0") << "0" << QByteArray("sym? 0") << QByteArray("sym 1,0");
    // In a set text the group comes after the value, "sym 1,3", the other way round from the
    // parameter of a variable-length list.
    QTest::newRow("group 3") << "3" << QByteArray("sym? 3") << QByteArray("sym 1,3");
}

void TestRequests::groupTextsFromXml()
{
    QFETCH(QString, group);
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, set);
    QDomDocument doc;
    GroupMeasurandRequest request;
    request.deserializeChecked(element(doc, "groupMeasurandRequest", {{"symbol", "SYM"}, {"group", group}}));
    // Reading leaves the symbol in its stored capitals, yet both texts are built in lower case.
    QCOMPARE(request.symbol(), QStringLiteral("SYM"));
    QCOMPARE(request.queryCommand(), query);
    QCOMPARE(request.setCommand(ConfigVariant(int64_t(1))), set);

    QDomDocument again;
    GroupMeasurandRequest copy;
    // The second pass reads what the first request wrote, which shows that the group survives
    // storage, including -1.
    copy.deserializeChecked(written(again, request));
    QCOMPARE(copy.queryCommand(), query);
    QCOMPARE(copy.group(), group.toInt());
}

void TestRequests::listRequest()
{
    const ListMeasurandRequest single("huam", 0, 5, 5, -1);
    // Both bounds are inclusive, so the count is max - min + 1: 5..5 gives 1, and 0..13 below
    // gives 14.
    QCOMPARE(single.valueCount(nullptr), 1u);
    QCOMPARE(single.queryCommand(), QByteArray("huam? (5:5)"));
    const ListMeasurandRequest wide("huam", 1, 0, 13, -1);
    QCOMPARE(wide.valueCount(nullptr), 14u);
    // A fixed list has no count in front, so its elements start at the first byte of the reply.
    QCOMPARE(wide.headerSize(), 0u);
    QCOMPARE(wide.listMin(), 0u);
    QCOMPARE(wide.listMax(), 13u);
    QCOMPARE(wide.channel(), 1u);
}

void TestRequests::listRangeRejected()
{
    // The text of the exception has a prefix ending in ": " and a line feed at the end. section()
    // drops the prefix, and the expected text includes the line feed.
    QCOMPARE(whatOf([] { ListMeasurandRequest("x", 1, 5, 3, -1); }).section(": ", 1),
             QStringLiteral("list measurand lower index cannot be greater than upper index 5 > 3\n"));
}

void TestRequests::listContainment()
{
    const ListMeasurandRequest all("huam", 1, 0, 13, -1);
    const ListMeasurandRequest part("huam", 1, 2, 5, -1);
    const ListMeasurandRequest partWithParameter("huam", 1, 2, 5, 4);
    const ListMeasurandRequest otherChannel("huam", 2, 2, 5, -1);
    const ListMeasurandRequest overlapping("huam", 1, 10, 14, -1);
    // For lists, equals() means that the other range lies within this one, so it is not symmetric:
    // 0..13 covers 2..5 but not the reverse. Callers have to mind which side they ask.
    QVERIFY(all.equals(part));
    QVERIFY(!part.equals(all));
    // The parameter is not compared when looking for containment: this list has none, the other
    // has 4.
    QVERIFY(all.equals(partWithParameter));
    QVERIFY(!all.equals(otherChannel));
    // Overlap is not enough; 10..14 reaches one past the upper bound of 13.
    QVERIFY(!all.equals(overlapping));
    QVERIFY(all.equals(all));

    const ChannelMeasurandRequest channel("huam", 1);
    // The symbol and channel agree, but "huam1?" and "huam1? (0:13)" are different queries of
    // different kinds.
    QVERIFY(!all.equals(channel));
    QVERIFY(!channel.equals(all));
    // A list read from a recording keeps the case of its symbol.
    QDomDocument doc;
    ListMeasurandRequest stored;
    stored.deserializeChecked(
        element(doc, "listMeasurandRequest", {{"symbol", "HUAM"}, {"channel", "1"}, {"listMin", "0"}, {"listMax", "13"}}));
    // The query texts differ and so does the case of the symbol, so this passes only through a
    // containment test that ignores case.
    QVERIFY(stored.equals(part));
    QVERIFY(!part.equals(stored));
    // Works in this direction too because both ranges are 0..13; the parameter 7 does not matter.
    QVERIFY(ListMeasurandRequest("huam", 1, 0, 13, 7).equals(stored));

    // Any two requests of equal query bytes are equal, whatever their kind.
    const FakeMeasurandRequest sameText("huam", "huam1? (2:5)");
    QVERIFY(sameText.equals(part));
    QVERIFY(part.equals(sameText));
}

void TestRequests::fakeRequest()
{
    const FakeMeasurandRequest fake("TIME_MS", "*TST? 21");
    QCOMPARE(fake.symbol(), QStringLiteral("time_ms"));
    QCOMPARE(fake.setCommand(ConfigVariant(int64_t(1))), QByteArray());
    // Even identical values count as different, so a comparison with an earlier value never
    // reports a match for a fake request.
    QVERIFY(!fake.valuesEqual(ConfigVariant(int64_t(1)), ConfigVariant(int64_t(1))));
    QCOMPARE(fake.valueCount(nullptr), 1u);
}

void TestRequests::setValueText_data()
{
    QTest::addColumn<ConfigVariant>("value");
    QTest::addColumn<QString>("text");
    // The usual short form where it is exact...
    QTest::newRow("0.5") << ConfigVariant(0.5f) << "0.5";
    QTest::newRow("0.1") << ConfigVariant(0.1f) << "0.1";
    // The short form may use an exponent, and then the exponent has at least two digits.
    QTest::newRow("1e-05") << ConfigVariant(1e-5f) << "1e-05";
    QTest::newRow("1e6") << ConfigVariant(1000000.0f) << "1e+06";
    // ...and the digits a float needs where six would change it.
    QTest::newRow("1234567") << ConfigVariant(1234567.0f) << "1234567";
    // This is 2^24 - 1, which needs eight digits; rounded to six it would read back as another
    // number.
    QTest::newRow("16777215") << ConfigVariant(16777215.0f) << "16777215";
    QTest::newRow("8 digits") << ConfigVariant(0.123456791f) << "0.12345679";
    // Nine significant digits are enough to tell any two floats apart, so the text never needs
    // more than the nine used here.
    QTest::newRow("9 digits") << ConfigVariant(0.104274996f) << "0.104274996";
    QTest::newRow("float list") << ConfigVariant(QList<float>{1234567.0f, 0.25f}) << "1234567,0.25";
    QTest::newRow("int") << ConfigVariant(int64_t(-12)) << "-12";
    QTest::newRow("bool") << ConfigVariant(true) << "1";
    // A switch is sent as 0 or 1, so a stored state of 2 goes out as 1.
    QTest::newRow("switch") << ConfigVariant(gui::common::OnOffSwitch{2}) << "1";
    QTest::newRow("latin-1 text") << ConfigVariant(QString::fromLatin1("\xb5V")) << QString::fromLatin1("\"\xb5V\"");
    // Each item is quoted on its own, and the commas stand outside the quotes.
    QTest::newRow("text list") << ConfigVariant(QList<QString>{"a", "b"}) << "\"a\",\"b\"";
}

void TestRequests::setValueText()
{
    QFETCH(ConfigVariant, value);
    QFETCH(QString, text);
    QCOMPARE(IMeasurandRequest::setValueText(value), text);
    // A single float must also read back as exactly the same value, which shows that enough digits
    // were written. Lists are compared only by their text.
    if (const float* f = std::get_if<float>(&value))
        QCOMPARE(text.toFloat(), *f);
}

void TestRequests::setTextRejectsUnsendableCharacters_data()
{
    QTest::addColumn<ConfigVariant>("value");
    QTest::addColumn<QString>("code");
    // The whole value is refused; it is neither cut at the line break nor sent with the break
    // removed.
    QTest::newRow("line feed") << ConfigVariant(QStringLiteral("a\nurng 1000")) << "U+000a";
    QTest::newRow("carriage return") << ConfigVariant(QStringLiteral("a\r")) << "U+000d";
    QTest::newRow("zero") << ConfigVariant(QString(QChar(0))) << "U+0000";
    QTest::newRow("delete") << ConfigVariant(QString(QChar(0x7F))) << "U+007f";
    // U+03A9 lies above U+00FF and has no Latin-1 byte, so converting the command would lose the
    // character.
    QTest::newRow("outside latin-1") << ConfigVariant(QString(QChar(0x03A9))) << "U+03a9";
    // One bad item, here a tab in the second text, is enough to refuse the whole list.
    QTest::newRow("in a list") << ConfigVariant(QList<QString>{"ok", "b\td"}) << "U+0009";
}

void TestRequests::setTextRejectsUnsendableCharacters()
{
    QFETCH(ConfigVariant, value);
    QFETCH(QString, code);
    const ChannelMeasurandRequest channel("sctrac", 0);
    const QString message = whatOf([&] { channel.setCommand(value); });
    QVERIFY2(message.contains("cannot be sent") && message.contains(code), qPrintable(message));
    // The variable-length request puts its command together itself, so the refusal is checked on
    // that path as well.
    const VarListMeasurandRequestP7 varList("sctrac", 0);
    QVERIFY(!whatOf([&] { varList.setCommand(value); }).isEmpty());
}

void TestRequests::valuesEqual_data()
{
    QTest::addColumn<ConfigVariant>("a");
    QTest::addColumn<ConfigVariant>("b");
    QTest::addColumn<bool>("equal");
    // The tolerance is relative to the size of the values: a difference of 5e-6 at 1.0 passes, and
    // 2e-5 in the next row does not.
    QTest::newRow("floats within 1e-5") << ConfigVariant(1.0f) << ConfigVariant(1.000005f) << true;
    QTest::newRow("floats 2e-5 apart") << ConfigVariant(1.0f) << ConfigVariant(1.00002f) << false;
    // A difference of 1 at a million is 1e-6 and passes, while the 100 in the next row is 1e-4 and
    // fails.
    QTest::newRow("large float rounded") << ConfigVariant(1000000.0f) << ConfigVariant(1000001.0f) << true;
    QTest::newRow("large float off") << ConfigVariant(1000000.0f) << ConfigVariant(1000100.0f) << false;
    // The two are only 1e-7 apart but differ by a factor of two. A fixed tolerance of 1e-5 would
    // wrongly call them equal.
    QTest::newRow("tiny floats differ") << ConfigVariant(1e-7f) << ConfigVariant(2e-7f) << false;
    // Against zero a relative tolerance gives no room, so even 1e-9 is different.
    QTest::newRow("tiny float vs zero") << ConfigVariant(0.0f) << ConfigVariant(1e-9f) << false;
    QTest::newRow("zeros") << ConfigVariant(0.0f) << ConfigVariant(-0.0f) << true;
    QTest::newRow("negative") << ConfigVariant(-2.0f) << ConfigVariant(-2.00001f) << true;
    QTest::newRow("float vs int") << ConfigVariant(1.0f) << ConfigVariant(int64_t(1)) << false;
    // Both mean on, but they are different alternatives of the variant, and those are never equal.
    QTest::newRow("bool vs switch") << ConfigVariant(true) << ConfigVariant(gui::common::OnOffSwitch{1}) << false;
    QTest::newRow("ints") << ConfigVariant(int64_t(5)) << ConfigVariant(int64_t(5)) << true;
    QTest::newRow("texts") << ConfigVariant(QStringLiteral("a")) << ConfigVariant(QStringLiteral("b")) << false;
    QTest::newRow("float lists exact") << ConfigVariant(QList<float>{1.0f}) << ConfigVariant(QList<float>{1.0f})
                                       << true;
    // The tolerance is for single floats only. The same pair that passes in the first row is
    // different here because lists are compared exactly.
    QTest::newRow("float lists not tolerant")
        << ConfigVariant(QList<float>{1.0f}) << ConfigVariant(QList<float>{1.000005f}) << false;
}

void TestRequests::valuesEqual()
{
    QFETCH(ConfigVariant, a);
    QFETCH(ConfigVariant, b);
    QFETCH(bool, equal);
    const ChannelMeasurandRequest request("x", 0);
    QCOMPARE(request.valuesEqual(a, b), equal);
    // The comparison must not depend on which value comes first, so each row is checked both ways.
    QCOMPARE(request.valuesEqual(b, a), equal);
}

void TestRequests::xmlRoundTrip_data()
{
    QTest::addColumn<PMeasurandRequest>("request");
    // An empty request of the same kind, which the test reads the stored element into; no factory
    // takes part in choosing the class.
    QTest::addColumn<PMeasurandRequest>("fresh");
    QTest::newRow("channel") << PMeasurandRequest(new ChannelMeasurandRequest("utrms", 3))
                             << PMeasurandRequest(new ChannelMeasurandRequest);
    QTest::newRow("list") << PMeasurandRequest(new ListMeasurandRequest("huam", 1, 2, 13, 4))
                          << PMeasurandRequest(new ListMeasurandRequest);
    QTest::newRow("fake") << PMeasurandRequest(new FakeMeasurandRequest("time_ms", "*tst? 21"))
                          << PMeasurandRequest(new FakeMeasurandRequest);
    QTest::newRow("parametrized") << PMeasurandRequest(new ChannelParametrizedMeasurandRequest("vdim", 2, "Uils"))
                                  << PMeasurandRequest(new ChannelParametrizedMeasurandRequest);
}

void TestRequests::xmlRoundTrip()
{
    QFETCH(PMeasurandRequest, request);
    QFETCH(PMeasurandRequest, fresh);
    QDomDocument doc;
    QDomElement e = doc.createElement(request->tagName());
    request->serializeChecked(e);
    fresh->deserializeChecked(e);
    QCOMPARE(fresh->queryCommand(), request->queryCommand());
    QCOMPARE(fresh->symbol(), request->symbol());
    // The hash must follow the query text after a read; a stale one would make the request
    // impossible to find as a key.
    QCOMPARE(fresh->hash(), request->hash());
}

void TestRequests::xmlKeepsStoredCase()
{
    QDomDocument doc;
    ChannelMeasurandRequest request;
    request.deserializeChecked(element(doc, "channelMeasurandRequest", {{"symbol", "UTRMS"}, {"channel", "0"}}));
    QCOMPARE(request.symbol(), QStringLiteral("UTRMS"));
    QCOMPARE(request.queryCommand(), QByteArray("utrms?"));
    // The symbol is lowered again when the set text is built, since the stored capitals are still
    // in the field.
    QCOMPARE(request.setCommand(ConfigVariant(true)), QByteArray("utrms 1"));

    QDomElement stored = written(doc, request);
    // Writing uses the symbol as it was read, so storing a request again does not change the case
    // in the file.
    QCOMPARE(stored.attribute("symbol"), QStringLiteral("UTRMS"));
    QCOMPARE(stored.attribute("channel"), QStringLiteral("0"));

    FakeMeasurandRequest fake;
    fake.deserializeChecked(element(doc, "fakeMeasurandRequest", {{"symbol", "TIME_MS"}, {"requestString", "*TST? 21"}}));
    QCOMPARE(fake.symbol(), QStringLiteral("TIME_MS"));
    // The request string of a fake is taken as stored, capitals included, although the constructor
    // would have lowered it. The two ways of making it therefore give different query bytes and do
    // not compare as the same key.
    QCOMPARE(fake.queryCommand(), QByteArray("*TST? 21"));
}

void TestRequests::xmlMissingNumbers_data()
{
    QTest::addColumn<PMeasurandRequest>("request");
    QTest::addColumn<QString>("tag");
    // Written as name=value pairs separated by commas, which the test splits up, so neither names
    // nor values may contain a comma.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("message");
    QTest::newRow("channel without channel") << PMeasurandRequest(new ChannelMeasurandRequest("p", 1))
                                             << "channelMeasurandRequest" << "symbol=x"
                                             << "error parsing xml text to uint: ''";
    // The number is read as unsigned, so a minus sign is an error and does not wrap to a large
    // channel.
    QTest::newRow("channel negative") << PMeasurandRequest(new ChannelMeasurandRequest("p", 1))
                                      << "channelMeasurandRequest" << "symbol=x,channel=-1"
                                      << "error parsing xml text to uint: '-1'";
    QTest::newRow("group without group") << PMeasurandRequest(new GroupMeasurandRequest)
                                         << "groupMeasurandRequest" << "symbol=x"
                                         << "error parsing xml text to int: ''";
    QTest::newRow("list bad max") << PMeasurandRequest(new ListMeasurandRequest("p", 1, 0, 1, -1))
                                  << "listMeasurandRequest" << "symbol=x,channel=0,listMin=0,listMax=z"
                                  << "error parsing xml text to uint: 'z'";
    // A parameter that is present must parse. Only a missing one falls back to -1.
    QTest::newRow("list bad parameter") << PMeasurandRequest(new ListMeasurandRequest("p", 1, 0, 1, -1))
                                        << "listMeasurandRequest"
                                        << "symbol=x,channel=0,listMin=0,listMax=1,parameter=q"
                                        << "error parsing xml text to int: 'q'";
}

void TestRequests::xmlMissingNumbers()
{
    QFETCH(PMeasurandRequest, request);
    QFETCH(QString, tag);
    QFETCH(QString, attributes);
    QFETCH(QString, message);
    QMap<QString, QString> map;
    // The first section is the name and the rest of the pair is the value.
    for (const QString& pair : attributes.split(','))
        map.insert(pair.section('=', 0, 0), pair.section('=', 1));
    QDomDocument doc;
    const QDomElement e = element(doc, tag, map);
    // Taken before the read, since each row starts from a different request.
    const QByteArray before = request->queryCommand();
    const QString error = whatOf([&] { request->deserializeChecked(e); });
    // Only the end is compared, because the exception text has a prefix and closes with a line
    // feed.
    QVERIFY2(error.endsWith(message + "\n"), qPrintable(error));
    // A failed read leaves the request as it was.
    QCOMPARE(request->queryCommand(), before);
}

void TestRequests::xmlListWithoutParameter()
{
    QDomDocument doc;
    ListMeasurandRequest request;
    request.deserializeChecked(
        element(doc, "listMeasurandRequest", {{"symbol", "huam"}, {"channel", "1"}, {"listMin", "0"}, {"listMax", "13"}}));
    QCOMPARE(request.parameter(), -1);
    QCOMPARE(request.queryCommand(), QByteArray("huam1? (0:13)"));
    const QDomElement stored = written(doc, request);
    // The default becomes explicit when written, so an element read without the attribute gains
    // "-1" on the next save.
    QCOMPARE(stored.attribute("parameter"), QStringLiteral("-1"));
}

void TestRequests::xmlReversedListRejected()
{
    QDomDocument doc;
    ListMeasurandRequest request("huam", 1, 0, 13, -1);
    const QString error = whatOf([&] {
        request.deserializeChecked(element(doc, "listMeasurandRequest",
                                           {{"symbol", "huam"}, {"channel", "1"}, {"listMin", "7"}, {"listMax", "3"}}));
    });
    QVERIFY2(error.endsWith("list measurand lower index cannot be greater than upper index 7 > 3\n"), qPrintable(error));
    // Both the range and the cached query have to be untouched: new bounds with the old query
    // would make the count disagree with the reply.
    QCOMPARE(request.valueCount(nullptr), 14u);
    QCOMPARE(request.queryCommand(), QByteArray("huam1? (0:13)"));
}

void TestRequests::listCountOverflowRejected()
{
    QDomDocument doc;
    ListMeasurandRequest request("huam", 1, 0, 13, -1);
    // The range 0..4294967295 holds 2^32 values, one more than a 32-bit count can express; max -
    // min + 1 would wrap to 0.
    const QString error = whatOf([&] {
        request.deserializeChecked(element(doc, "listMeasurandRequest",
                                           {{"symbol", "huam"}, {"channel", "1"}, {"listMin", "0"}, {"listMax", "4294967295"}}));
    });
    QVERIFY2(error.endsWith("list measurand range 0:4294967295 holds more values than can be counted\n"), qPrintable(error));
    QCOMPARE(request.valueCount(nullptr), 14u);

    // One short of the whole width still counts.
    request.deserializeChecked(element(doc, "listMeasurandRequest",
                                       {{"symbol", "huam"}, {"channel", "1"}, {"listMin", "1"}, {"listMax", "4294967295"}}));
    QCOMPARE(request.valueCount(nullptr), 4294967295u);
}

void TestRequests::keysGoByQueryText()
{
    const PMeasurandRequest a(new ChannelMeasurandRequest("utrms", 1));
    const PMeasurandRequest b(new ChannelMeasurandRequest("UTRMS", 1));
    // A different kind and symbol, but the query "utrms1?" is the same bytes as that of the first
    // request.
    const PMeasurandRequest sameTextOtherKind(new FakeMeasurandRequest("u", "utrms1?"));
    const PMeasurandRequest c(new ChannelMeasurandRequest("utrms", 2));

    MeasurandRequestSet set;
    set.insert(a);
    set.insert(b);
    set.insert(sameTextOtherKind);
    // All three have the query "utrms1?", so the set keeps one entry.
    QCOMPARE(set.size(), 1);
    QVERIFY(set.contains(MeasurandRequestKey(b)));
    QVERIFY(!set.contains(MeasurandRequestKey(c)));
    set.insert(c);
    QCOMPARE(set.size(), 2);

    QMap<MeasurandRequestKey, int> ordered;
    ordered.insert(a, 1);
    // Replaces the value stored under the equal key of the first request, which is why the lookup
    // below finds 2 and the map has two entries.
    ordered.insert(b, 2);
    ordered.insert(c, 3);
    QCOMPARE(ordered.size(), 2);
    QCOMPARE(ordered.value(sameTextOtherKind), 2);

    QHash<MeasurandRequestKey, QString> labels;
    labels.insert(a, "first");
    // A lookup through a different request object works because hashing and equality both go by
    // the query text and not by the pointer.
    QCOMPARE(labels.value(b), QStringLiteral("first"));
}

// A request whose hash is fixed, to stand for two query texts whose 32-bit hashes collide.
class CollidingRequest : public ChannelMeasurandRequest
{
public:
    using ChannelMeasurandRequest::ChannelMeasurandRequest;
    uint32_t hash() const override { return 42; }
};

void TestRequests::keysWithCollidingHashesStayApart()
{
    const MeasurandRequestKey a(PMeasurandRequest(new CollidingRequest("p", 1)));
    const MeasurandRequestKey b(PMeasurandRequest(new CollidingRequest("q", 1)));
    // Makes sure that the hashes really collide; otherwise the checks below would pass without
    // reaching the comparison of texts.
    QCOMPARE(a.hash(), b.hash());
    QVERIFY(a != b);
    // One key has to sort before the other. If neither did, QMap would take "p1?" and "q1?" for
    // the same key and the second entry would replace the first.
    QVERIFY(a < b || b < a);
    QMap<MeasurandRequestKey, int> ordered{{a, 1}, {b, 2}};
    QCOMPARE(ordered.size(), 2);
    QCOMPARE(ordered.value(b), 2);
}

void TestRequests::varListTexts()
{
    const VarListMeasurandRequestP7 request("UILS", 0);
    QCOMPARE(request.symbol(), QStringLiteral("uils"));
    QCOMPARE(request.queryCommand(), QByteArray("uils?"));
    QCOMPARE(request.headerSize(), 4u);
    // This kind has no way to give a parameter; its constructor passes -1 on to the base.
    QCOMPARE(request.parameter(), -1);
    const VarListMeasurandRequestP7 onChannel("iils", 2);
    QCOMPARE(onChannel.queryCommand(), QByteArray("iils2?"));
    QCOMPARE(onChannel.setCommand(ConfigVariant(int64_t(3))), QByteArray("iils2 3"));
}

void TestRequests::varListEquality()
{
    const VarListMeasurandRequestP7 a("uils", 0);
    const VarListMeasurandRequestP7 b("UILS", 0);
    QVERIFY(a.equals(b));
    // Equal requests must have equal hashes, or a hash container could hold both.
    QCOMPARE(a.hash(), b.hash());
    const ParametrizedVarList p1("uils", 0, 1);
    const ParametrizedVarList p2("uils", 0, 2);
    // Unlike fixed lists, where the parameter is ignored for containment, a differing parameter
    // makes these requests different.
    QVERIFY(!p1.equals(p2));
    QVERIFY(p1.queryCommand() != p2.queryCommand());
    QVERIFY(!a.equals(ChannelMeasurandRequest("iils", 0)));
}

namespace {
// The count goes into the first 4 bytes and any elements after it are zero. The callers pass only
// a count, since valueCount() reads nothing else.
QByteArray countBytes(float count, int elements = 0, int elementSize = 4)
{
    QByteArray bytes(4 + elements * elementSize, '\0');
    std::memcpy(bytes.data(), &count, 4);
    return bytes;
}
} // namespace

void TestRequests::varListCount_data()
{
    QTest::addColumn<float>("count");
    QTest::addColumn<uint>("expected");
    QTest::newRow("3") << 3.0f << 3u;
    QTest::newRow("0") << 0.0f << 0u;
    // Negative zero compares equal to zero, so it passes the lower bound and gives no elements.
    QTest::newRow("negative zero") << -0.0f << 0u;
    // The fraction is cut off and not rounded: 2.9 gives 2, and 0.5 below gives 0.
    QTest::newRow("fraction truncated") << 2.9f << 2u;
    QTest::newRow("below one") << 0.5f << 0u;
    // The upper limit is itself allowed, and as 2^24 it is exact in a float.
    QTest::newRow("largest") << float(VarListMeasurandRequestP7::MaxValueCount) << VarListMeasurandRequestP7::MaxValueCount;
}

void TestRequests::varListCount()
{
    QFETCH(float, count);
    QFETCH(uint, expected);
    const VarListMeasurandRequestP7 request("uils", 0);
    QCOMPARE(request.valueCount(countBytes(count).constData()), expected);
}

void TestRequests::varListBadCount_data()
{
    QTest::addColumn<float>("count");
    // Every ordered comparison with NaN is false, so it is caught because the test asks whether
    // the count lies inside the range.
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
    QTest::newRow("negative") << -1.0f;
    QTest::newRow("too large") << float(VarListMeasurandRequestP7::MaxValueCount) * 2.0f;
    // Five thousand million does not fit into 32 bits, and casting such a float to uint32_t is
    // undefined, so the range has to be tested first.
    QTest::newRow("beyond 32 bits") << 5e9f;
}

void TestRequests::varListBadCount()
{
    QFETCH(float, count);
    const VarListMeasurandRequestP7 request("uils", 0);
    const QString error = whatOf([&] { request.valueCount(countBytes(count).constData()); });
    QVERIFY2(error.contains("invalid element count") && error.contains("'uils'"), qPrintable(error));

    // Null is reported with a message of its own, before an attempt to read a count.
    QCOMPARE(whatOf([&] { request.valueCount(nullptr); }).section(": ", 1),
             QStringLiteral("dataPtr is NULL and measurand 'uils' is of variable length\n"));
}

void TestRequests::varListNotStored()
{
    QDomDocument doc;
    QDomElement e = doc.createElement("varlistMeasurandRequest");
    const VarListMeasurandRequestP7 request("uils", 0);
    const QString message = QStringLiteral("variable length list measurand request does not support serialization\n");
    QVERIFY(whatOf([&] { request.serializeChecked(e); }).endsWith(message));
    // The refusal comes before anything is written, so the element has no half-stored attributes.
    QVERIFY(e.attributes().isEmpty());
    // Reading is refused with the same message as writing, whatever the element holds.
    VarListMeasurandRequestP7 target("iils", 0);
    QVERIFY(whatOf([&] { target.deserializeChecked(e); }).endsWith(message));
}

void TestRequests::parametrizedRequest()
{
    const ChannelParametrizedMeasurandRequest request("VDIM", 0, "UiLs");
    QCOMPARE(request.symbol(), QStringLiteral("vdim"));
    QCOMPARE(request.stringParameter(), QStringLiteral("UiLs"));
    QCOMPARE(request.channel(), 0u);
    QCOMPARE(request.valueCount(nullptr), 1u);

    QDomDocument doc;
    const QDomElement e = written(doc, request);
    // The string parameter is stored in its given mixed case, while the symbol has already been
    // lowered by the constructor.
    QCOMPARE(e.attribute("stringParameter"), QStringLiteral("UiLs"));
    QCOMPARE(e.attribute("symbol"), QStringLiteral("vdim"));
    ChannelParametrizedMeasurandRequest read;
    // The object is created here by its class, so the read does not depend on looking up the tag.
    read.deserializeChecked(e);
    QCOMPARE(read.queryCommand(), QByteArray("vdim? 'UiLs'"));
    QCOMPARE(read.stringParameter(), QStringLiteral("UiLs"));
}

// Supplies main() without a GUI application, which is enough because the tests open no windows.
// The moc output must follow the class, as it is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRequests)
#include "test_requests.moc"
