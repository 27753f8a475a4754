/*
 * Checks how objects and values are written to XML and read back, and what the XML reader accepts
 * or refuses, down to the line and column it reports. A small family of shapes stands in for real
 * polymorphic types in the tests of tags, factory and collections. Generated texts drive the
 * reader past its limits of 64 levels and 64 attributes. Many texts are read in several ways,
 * whole or with the children of one element held out in batches, and the outcomes must agree. Each
 * test slot runs once per row of its _data slot.
 */
#include "gui/common/src/errormessage.h"
#include "gui/common/src/ixmlserializable.h"
#include "gui/common/src/tpolymorphfactory.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/xmlcheck.h"

#include <QDomDocument>
#include <QtTest>
#include <charconv>

using namespace gui::common;
using testsupport::errorOf;
using testsupport::nodesOf;
using testsupport::parse;

namespace {

// A small polymorphic family, shaped like the recording columns.
class Shape : public IXmlSerializable
{
public:
    // The shared registry of the tags that may occur in a collection of shapes. A new subclass has
    // to be registered there too, or reading its tag fails as an unregistered type.
    static const TPolymorphFactory<Shape>& factory();
    int size = 0;

protected:
    void serialize(QDomElement& element) const override { element.setAttribute(QStringLiteral("size"), size); }
    // When the attribute cannot be read, readIntAttribute() throws before the assignment, so size
    // keeps its former value.
    void deserialize(const QDomElement& element) override { size = readIntAttribute(element, QStringLiteral("size")); }
};

// Differs from Square only in its tag, which the checked read and write compare with the tag of
// the element they are given.
class Circle : public Shape
{
public:
    QString tagName() const override { return QStringLiteral("circle"); }
};

class Square : public Shape
{
public:
    QString tagName() const override { return QStringLiteral("square"); }
};

const TPolymorphFactory<Shape>& Shape::factory()
{
    // Built by the lambda at the first call and constant from then on, so later calls get the same
    // registry without registering again.
    static const TPolymorphFactory<Shape> factory = [] {
        TPolymorphFactory<Shape> f;
        f.registerType(QStringLiteral("circle"), []() -> Shape* { return new Circle; });
        // The creators return a plain new object; whoever calls create() owns it.
        f.registerType(QStringLiteral("square"), []() -> Shape* { return new Square; });
        return f;
    }();
    return factory;
}

// `levels` elements <a>, one inside the other, around `inner`.
QByteArray nested(int levels, const QByteArray& inner = QByteArray())
{
    // Each level takes three characters on one line, so the opening tag of level n starts at
    // column 3 * (n - 1) + 1. The expected columns further down rest on this: level 65 starts at
    // column 193.
    return QByteArray("<a>").repeated(levels) + inner + QByteArray("</a>").repeated(levels);
}

// An element <a v0="1" v1="1" ...>, written into one buffer: a string for each of a million
// attributes would keep the sanitizers' allocator busy for seconds and hundreds of megabytes.
QByteArray attributes(int count)
{
    QByteArray text;
    // Room for the two characters at each end and 14 per attribute. The longest attribute of a
    // million, v999999 with its leading space and value, takes 12, so the buffer does not grow on
    // the way.
    text.reserve(qsizetype(count) * 14 + 4);
    text.append("<a");
    char number[16];
    for (int i = 0; i < count; ++i) {
        // std::to_chars writes no terminating null, so the length comes from the returned end
        // pointer. 16 characters hold any 32 bit int, sign included.
        const char* end = std::to_chars(number, number + sizeof number, i).ptr;
        text.append(" v").append(number, end - number).append("=\"1\"");
    }
    return text.append("/>");
}

// Children <c i="..."/> of a held out element, child `bad` with `badAttributes` besides. Each value
// is padded to 120 digits, so that a few hundred children fill more than one 64 KiB batch of the
// held out text: reading and comparing them costs by the node, not by the byte.
QByteArray paddedChildren(int count, const char* separator, int bad = -1, const char* badAttributes = "")
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        // One child takes 129 bytes without its separator: 6 before the number, 120 digits, the
        // quote and the two closing characters. 600 children are thus at least 77,400 bytes, more
        // than one batch of 65,536.
        text.append("<c i=\"").append(QByteArray::number(i).rightJustified(120, '0')).append('"');
        // The default of -1 matches no index, so all children are then well-formed. The extra
        // attributes go behind i, where a second i makes the element invalid.
        if (i == bad)
            text.append(badAttributes);
        text.append("/>").append(separator);
    }
    return text;
}

// What a text reads as, "root:<tag>" or why it is refused, on each road a text is read: as UTF-8,
// as text, and with the children of r/h held out.
QStringList readOnEachRoad(const QByteArray& xml)
{
    // Takes document and reason by reference, which matters below: the parse call stands in the
    // same argument list, and the arguments may be evaluated in any order. The lambda body looks
    // at both only after the parse has filled them.
    const auto outcome = [](bool ok, const QDomDocument& document, const QString& reason) {
        return ok ? QStringLiteral("root:") + document.documentElement().tagName() : reason;
    };
    QStringList outcomes;
    QDomDocument whole;
    QString reason;
    outcomes << outcome(parseXmlDocument(whole, xml, &reason), whole, reason);
    QDomDocument fromText;
    outcomes << outcome(parseXmlDocument(fromText, QString::fromUtf8(xml), &reason), fromText, reason);
    XmlDocumentParts parts;
    // Only the split read is called here, no batch is read back. An error inside r/h must
    // therefore already be reported by this call for the third outcome to match the other two.
    const bool partsRead = parseXmlDocument(parts, xml, {QStringLiteral("r"), QStringLiteral("h")}, &reason);
    outcomes << outcome(partsRead, parts.document, reason);
    return outcomes;
}

} // namespace

// The tests are independent of each other; apart from the constant shape registry they share no
// state. Every document, object and reason is local to the slot that uses it.
class TestXml : public QObject
{
    Q_OBJECT

private slots:
    // Tags are compared by case as well, so Circle is not circle. A refusal in either direction
    // must leave its target as it was, which is what the checks after each error look at.
    void checkedWrappersCompareTagExactly()
    {
        QDomDocument document;
        QDomElement wrong = document.createElement(QStringLiteral("Circle"));
        Circle circle;
        circle.size = 3;
        QCOMPARE(errorOf([&] { circle.serializeChecked(wrong); }),
                 QStringLiteral("serialization error: wrong tag name: Circle (expected: circle)"));
        QVERIFY(wrong.attributes().isEmpty());
        // The element gets a valid size that differs from that of the object. Had the refused read
        // gone on to the attributes, the circle would hold 9 instead of 3.
        wrong.setAttribute(QStringLiteral("size"), 9);
        QCOMPARE(errorOf([&] { circle.deserializeChecked(wrong); }),
                 QStringLiteral("deserialization error: wrong tag name: Circle (expected: circle)"));
        QCOMPARE(circle.size, 3);
    }

    // Goes through text rather than handing over the same DOM tree, so the object must survive
    // both the writing and the parsing.
    void nestedObjectRoundTripThroughText()
    {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("root"));
        document.appendChild(root);
        Square square;
        square.size = -17;
        serializeChild(root, square);
        const QString text = document.toString();

        QDomDocument readBack;
        const QDomElement readRoot = parse(readBack, text);
        Square copy;
        deserializeChild(readRoot, copy);
        QCOMPARE(copy.size, -17);

        // The root holds a square but no circle. The absent child shows up as an element with an
        // empty tag, hence the two spaces in the expected message.
        Circle missing;
        QCOMPARE(errorOf([&] { deserializeChild(readRoot, missing); }),
                 QStringLiteral("deserialization error: wrong tag name:  (expected: circle)"));
    }

    // Each row names a reader, the attribute it gets and either the value turned back into text or
    // the exact error. The limits of each integer type are there as the last value that fits, the
    // first that does not, or both.
    void attributeReaders_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("xml"); // attribute part; empty means no attribute
        QTest::addColumn<QString>("expected"); // value as text, or the failure text
        QTest::addColumn<bool>("ok");

        QTest::newRow("uint") << "uint" << "v=\"4294967295\"" << "4294967295" << true;
        // A missing attribute reads as empty text and is an error; no reader falls back to a
        // default value.
        QTest::newRow("uint missing") << "uint" << "" << "error parsing xml text to uint: ''" << false;
        QTest::newRow("uint negative") << "uint" << "v=\"-1\"" << "error parsing xml text to uint: '-1'" << false;
        QTest::newRow("uint hex") << "uint" << "v=\"0x10\"" << "error parsing xml text to uint: '0x10'" << false;
        QTest::newRow("int") << "int" << "v=\"-2147483648\"" << "-2147483648" << true;
        QTest::newRow("int overflow") << "int" << "v=\"2147483648\"" << "error parsing xml text to int: '2147483648'" << false;
        QTest::newRow("int64") << "int64" << "v=\"-9000000000000\"" << "-9000000000000" << true;
        QTest::newRow("int64 text") << "int64" << "v=\"abc\"" << "error parsing xml text to int64_t: 'abc'" << false;
        QTest::newRow("uint16 max") << "uint16" << "v=\"65535\"" << "65535" << true;
        // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, both of which look
        // valid. The rows require the range check to come before any narrowing.
        QTest::newRow("uint16 above") << "uint16" << "v=\"65536\"" << "error parsing xml text to uint16_t: '65536'" << false;
        QTest::newRow("uint16 far above") << "uint16" << "v=\"70000\"" << "error parsing xml text to uint16_t: '70000'" << false;
        QTest::newRow("uint16 negative") << "uint16" << "v=\"-1\"" << "error parsing xml text to uint16_t: '-1'" << false;
        QTest::newRow("float") << "float" << "v=\"1.5e-3\"" << "0.0015" << true;
        QTest::newRow("float missing") << "float" << "" << "error parsing xml text to float: ''" << false;
        // Only a point separates decimals, whatever the locale of the user.
        QTest::newRow("float comma") << "float" << "v=\"1,5\"" << "error parsing xml text to float: '1,5'" << false;
        QTest::newRow("date") << "date" << "v=\"2023-04-05\"" << "2023-04-05" << true;
        // Slashes and numbers without leading zeros are accepted in year, month, day order; the
        // result is the same date as from the dashed form.
        QTest::newRow("date slashes") << "date" << "v=\"2023/4/5\"" << "2023-04-05" << true;
        QTest::newRow("date points") << "date" << "v=\"05.04.2023\"" << "error parsing xml text to date: '05.04.2023'" << false;
        QTest::newRow("date impossible") << "date" << "v=\"2023-02-30\"" << "error parsing xml text to date: '2023-02-30'" << false;
        QTest::newRow("time") << "time" << "v=\"23:59:58\"" << "23:59:58" << true;
        QTest::newRow("time short") << "time" << "v=\"12:34\"" << "error parsing xml text to time: '12:34'" << false;
        QTest::newRow("time hour 24") << "time" << "v=\"24:00:00\"" << "error parsing xml text to time: '24:00:00'" << false;
    }

    void attributeReaders()
    {
        QFETCH(QString, reader);
        QFETCH(QString, xml);
        QFETCH(QString, expected);
        QFETCH(bool, ok);

        QDomDocument document;
        const QDomElement element = parse(document, QStringLiteral("<e %1/>").arg(xml));
        // A row with broken markup must stop here, or the error of a missing attribute could be
        // mistaken for the one expected from the reader.
        QVERIFY(!element.isNull());
        const QString name = QStringLiteral("v");
        QString value;
        // The lambda stores the value only if the reader returns, so after an error value stays
        // empty. errorOf() gives a null string when nothing was thrown, which the checks below use
        // to tell success from failure.
        const QString error = errorOf([&] {
            if (reader == QLatin1String("uint"))
                value = QString::number(readUIntAttribute(element, name));
            else if (reader == QLatin1String("int"))
                value = QString::number(readIntAttribute(element, name));
            else if (reader == QLatin1String("int64"))
                value = QString::number(readInt64Attribute(element, name));
            else if (reader == QLatin1String("uint16"))
                value = QString::number(readUInt16Attribute(element, name));
            else if (reader == QLatin1String("float"))
                value = QString::number(readFloatAttribute(element, name));
            else if (reader == QLatin1String("date"))
                value = readDateAttribute(element, name).toString(Qt::ISODate);
            else if (reader == QLatin1String("time"))
                value = readTimeAttribute(element, name).toString(Qt::ISODate);
        });
        if (ok) {
            QVERIFY2(error.isNull(), qPrintable(error));
            QCOMPARE(value, expected);
        } else {
            QCOMPARE(error, expected);
        }
    }

    // The collection element must exist but may be empty, and it may hold nothing except elements
    // of registered types. A single bad entry fails the whole read; good entries before it do not
    // rescue it.
    void polymorphCollection_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QStringList>("expected"); // tag:size per entry
        QTest::addColumn<QString>("error");

        QTest::newRow("two entries in order")
            << "<p><shapes><square size=\"2\"/><circle size=\"1\"/></shapes></p>"
            << QStringList{"square:2", "circle:1"} << QString();
        QTest::newRow("empty collection") << "<p><shapes/></p>" << QStringList{} << QString();
        QTest::newRow("missing collection") << "<p><other/></p>" << QStringList{}
                                            << "error parsing polymorph collection node shapes";
        QTest::newRow("comment between entries")
            << "<p><shapes><circle size=\"1\"/><!-- x --><square size=\"2\"/></shapes></p>" << QStringList{}
            << "error parsing polymorph xml nodes";
        QTest::newRow("text inside") << "<p><shapes>text<circle size=\"1\"/></shapes></p>" << QStringList{}
                                     << "error parsing polymorph xml nodes";
        QTest::newRow("unregistered type") << "<p><shapes><circle size=\"1\"/><triangle/></shapes></p>"
                                           << QStringList{} << "unregistered type: triangle";
        QTest::newRow("bad field of an entry") << "<p><shapes><circle size=\"big\"/></shapes></p>"
                                               << QStringList{} << "error parsing xml text to int: 'big'";
    }

    void polymorphCollection()
    {
        QFETCH(QString, xml);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);

        QDomDocument document;
        const QDomElement parent = parse(document, xml);
        // The list starts with one circle in it. A successful read must replace the contents
        // rather than append: the row with the empty collection expects no entry at all.
        QList<QSharedPointer<Shape>> shapes{QSharedPointer<Shape>(new Circle)};
        const QString raised = errorOf([&] { readPolymorphCollection(parent, QStringLiteral("shapes"), shapes); });
        // QString treats null and empty as equal, so the comparison of the texts alone would not
        // notice an exception with an empty message. This line compares whether there was a
        // failure at all.
        QCOMPARE(raised.isNull(), error.isNull());
        QCOMPARE(raised, error);
        // After a failure nothing is checked about the list, so callers cannot take from this test
        // what it then holds.
        if (!error.isNull())
            return;
        QStringList got;
        for (const auto& shape : shapes)
            got << QStringLiteral("%1:%2").arg(shape->tagName()).arg(shape->size);
        QCOMPARE(got, expected);
    }

    // The full exception text begins with the name of the source file and an opening parenthesis,
    // a part that errorOf() leaves out. The rows make sure that the name is that of the file where
    // the failure arose, even when the factory fails inside a collection read.
    void failuresNameTheirSource_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("source");
        QTest::newRow("attribute reader") << "<p><shapes><circle size=\"x\"/></shapes></p>" << "xmlhelper.h(";
        QTest::newRow("missing collection") << "<p/>" << "xmlhelper.h(";
        QTest::newRow("comment in collection") << "<p><shapes><!-- x --></shapes></p>" << "xmlhelper.h(";
        QTest::newRow("unregistered type") << "<p><shapes><triangle/></shapes></p>" << "tpolymorphfactory.h(";
    }

    void failuresNameTheirSource()
    {
        QFETCH(QString, xml);
        QFETCH(QString, source);
        QDomDocument document;
        const QDomElement parent = parse(document, xml);
        QList<QSharedPointer<Shape>> shapes;
        const QString what =
            testsupport::whatOf([&] { readPolymorphCollection(parent, QStringLiteral("shapes"), shapes); });
        QVERIFY2(what.startsWith(source), qPrintable(what));
    }

    // Uses a factory of its own, since registrations would otherwise change the shared one that
    // the collection tests rely on.
    void factoryRegistration()
    {
        TPolymorphFactory<Shape> factory;
        QDomDocument document;
        const QDomElement element = parse(document, QStringLiteral("<circle size=\"4\"/>"));
        // create() hands its object to the caller. The delete matters only if the expected
        // exception does not come; the test then fails without a leak on top.
        QCOMPARE(errorOf([&] { delete factory.create(element); }), QStringLiteral("unregistered type: circle"));

        // A creator whose class does not match the tag fails the checked read, leaking nothing.
        factory.registerType(QStringLiteral("circle"), []() -> Shape* { return new Square; });
        QCOMPARE(errorOf([&] { delete factory.create(element); }),
                 QStringLiteral("deserialization error: wrong tag name: circle (expected: square)"));

        // A second registration replaces the first.
        factory.registerType(QStringLiteral("circle"), []() -> Shape* { return new Circle; });
        // The scoped pointer takes over the object, so it is freed even when one of the
        // comparisons below fails and leaves the slot early.
        QScopedPointer<Shape> shape(factory.create(element));
        QCOMPARE(shape->tagName(), QStringLiteral("circle"));
        QCOMPARE(shape->size, 4);

        // A null element has an empty tag, which is looked up like any other and reported as not
        // registered. The message ends right behind the colon and space.
        const QDomElement unnamed;
        QCOMPARE(errorOf([&] { delete factory.create(unnamed); }), QStringLiteral("unregistered type: "));
    }

    // What is read, as "root:<tag>", or why not.
    void readDocument_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("outcome");

        const QString tooDeep = QStringLiteral("elements nested deeper than 64 levels");
        QTest::newRow("declaration and root")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<recordHeader idn=\"x\"/>\n") << "root:recordHeader";
        QTest::newRow("type without declarations") << QByteArray("<!DOCTYPE device>\n<connectionParameters/>")
                                                   << "root:connectionParameters";
        QTest::newRow("64 levels") << nested(64) << "root:a";
        QTest::newRow("64 levels, the last empty") << nested(63, "<b/>") << "root:a";
        // The 65th opening tag stands behind 64 tags of three characters: 64 * 3 + 1 = 193. The
        // rows with 100,000 and 200,000 levels expect the same place, so reading must stop at the
        // first level too many and not go on to the end.
        QTest::newRow("65 levels") << nested(65) << "line 1, column 193: " + tooDeep;
        // An empty element counts as a level like any other; here it is the 65th and stands where
        // the 65th opening tag would.
        QTest::newRow("65 levels, the last empty") << nested(64, "<b/>") << "line 1, column 193: " + tooDeep;
        QTest::newRow("100,000 levels") << nested(100000) << "line 1, column 193: " + tooDeep;
        QTest::newRow("200,000 levels, unclosed") << QByteArray("<a>").repeated(200000) << "line 1, column 193: " + tooDeep;
        // The root is level 1, so the 64th <a> is level 65. It follows 63 tags on its line, which
        // gives column 63 * 3 + 1 = 190; columns start again after a line break.
        QTest::newRow("deep after a line") << "<r>\n" + nested(64) + "</r>" << "line 2, column 190: " + tooDeep;
        // Level 64 is reached three times, with a return to level 1 between. The limit is on the
        // depth at one place, not on the number of elements.
        QTest::newRow("levels closed again") << "<r>" + nested(63).repeated(3) + "</r>" << "root:r";
        // The <b> is already level 64, so a single <a> counted from the comment, the CDATA section
        // or the instruction would go over the limit. The '>' in one value and the quote inside
        // the other must not end the tag early.
        QTest::newRow("markup in comments, values and text sections")
            << nested(63, "<!-- <a><a> --><![CDATA[<a><a>]]><?pi <a> ?><b v=\"&gt;>\" w='\"'/>") << "root:a";
        QTest::newRow("64 attributes") << attributes(64) << "root:a";
        // 2 characters of tag, 10 attributes of 7 and 54 of 8 make 504. A space follows, so the
        // name of the 65th attribute begins at column 506.
        QTest::newRow("65 attributes") << attributes(65) << "line 1, column 506: more than 64 attributes in one element";
        QTest::newRow("a million attributes") << attributes(1000000) << "line 1, column 506: more than 64 attributes in one element";
        QTest::newRow("names with colon, dot, dash, digit") << QByteArray("<a:b c.d-1=\"1\" e:f=\"2\"/>") << "root:a:b";
        QTest::newRow("name of letters beyond ASCII") << QByteArray("<\xc3\xa4 \xc3\xb6=\"1\"/>") << "root:\u00e4";
        // One bit flipped in "idn": 'd' (0x64) to '$' (0x24), to 0x44 'D', to 0xe4.
        QTest::newRow("attribute name with '$'") << QByteArray("<h idn=\"1\" i$n=\"1\"/>") << "line 1, column 12: invalid attribute name";
        // A changed letter is still a valid name. The reader can only refuse what XML forbids in a
        // name, so this damage goes through unnoticed.
        QTest::newRow("attribute name of another letter") << QByteArray("<h iDn=\"1\"/>") << "root:h";
        // The reported column is where the name begins, not where the bad character stands: the
        // name starts at column 4, the control character is at column 5.
        QTest::newRow("attribute name with a control character")
            << QByteArray("<h i\x04n=\"1\"/>") << "line 1, column 4: invalid attribute name";
        QTest::newRow("attribute name with DEL") << QByteArray("<h i\x7fn=\"1\"/>") << "line 1, column 4: invalid attribute name";
        QTest::newRow("attribute name with a multiplication sign")
            << QByteArray("<h i\xc3\x97n=\"1\"/>") << "line 1, column 4: invalid attribute name";
        // Broken UTF-8 is reported at the offending byte itself, here the third of its line,
        // unlike a bad character in a name, which is reported at the start of the name.
        QTest::newRow("attribute name with a byte that is no UTF-8")
            << QByteArray("<h\n i\xe4n=\"1\"/>") << "line 2, column 3: invalid UTF-8";
        QTest::newRow("element name with a control character") << QByteArray("<h\x01 v=\"1\"/>") << "line 1, column 2: invalid element name";
        // What a reader puts where a character stood that XML cannot hold: a name never holds one.
        QTest::newRow("attribute name with U+FFFD")
            << QByteArray("<h i\xef\xbf\xbdn=\"1\"/>") << "line 1, column 4: invalid attribute name";
        QTest::newRow("element name with U+FFFD") << QByteArray("<\xef\xbf\xbd/>") << "line 1, column 2: invalid element name";
        // U+FFFD is a legal XML character, so values may hold it. This has to stay so, because it
        // is what replaces characters that XML cannot hold.
        QTest::newRow("U+FFFD in a value") << QByteArray("<h v=\"\xef\xbf\xbd\"/>") << "root:h";
        QTest::newRow("vertical tab in a value") << QByteArray("<h v=\"a\x0b\"/>") << "line 1, column 8: Unexpected ''.";
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf<a/>") << "root:a";
        // Refused at the opening bracket, column 13, before any entity is declared. Otherwise &e;
        // could bring in elements that are not visible as markup in the text.
        QTest::newRow("own entity declarations")
            << QByteArray("<!DOCTYPE a [<!ENTITY e \"<a><a>\">]><a>&e;</a>")
            << "line 1, column 13: internal document type declarations are not read";
        QTest::newRow("not well-formed") << QByteArray("<a><b></a>") << "line 1, column 10: Opening and ending tag mismatch.";
        QTest::newRow("empty") << QByteArray() << "line 1, column 0: Premature end of document.";
    }

    void readDocument()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, outcome);
        QDomDocument document;
        QString reason;
        const bool read = parseXmlDocument(document, xml, &reason);
        QCOMPARE(read ? QStringLiteral("root:") + document.documentElement().tagName() : reason, outcome);
        // A refused document must come back without a root element, so that a caller who overlooks
        // the result does not go on with half of the content.
        QCOMPARE(document.isNull() || document.documentElement().isNull(), !read);
    }

    // Text from a setting holds UTF-16, where a name may hold half of a character.
    void readDocumentFromText()
    {
        QDomDocument document;
        QString reason;
        // U+10000 is valid in a name but takes two UTF-16 units, so a check unit by unit would
        // wrongly refuse it.
        QVERIFY(parseXmlDocument(document, QStringLiteral("<a \U00010000=\"1\"/>"), &reason));
        QString halved = QStringLiteral("<a x=\"1\"/>");
        // Index 3 is the attribute name x; it becomes a high surrogate without its partner. The
        // column in the reason counts from 1, hence 4.
        halved[3] = QChar(0xD800);
        QVERIFY(!parseXmlDocument(document, halved, &reason));
        QCOMPARE(reason, QStringLiteral("line 1, column 4: invalid attribute name"));
        // The same document held a root from the successful read above, so this also shows that a
        // failed read does not leave the former content behind.
        QVERIFY(document.documentElement().isNull());
    }

    // A comment whose opener overlaps its end ("<!-->", "<!--->") ends at the next "-->", as the
    // parser reads it. What stands behind it is held to the limits on every road a text is read,
    // in the element held out of a document too, and refused where it stands.
    void limitsBehindAnOverlappingComment_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("outcome");

        const QString tooDeep = QStringLiteral("elements nested deeper than 64 levels");
        const QString tooMany = QStringLiteral("more than 64 attributes in one element");
        // The comment text behind either opener holds </x>. A scan that took the opener for a
        // whole comment would meet an end tag without a start and lose step with the parser.
        for (const char* opener : {"<!-->", "<!--->"}) {
            // Inside r/h, two levels down: the 63rd <a> is the 65th level.
            const QByteArray before = QByteArray("<r><h>") + opener + " </x> -->";
            // 62 opening tags precede the refused one. For the first opener, before is 20
            // characters long, so the column is 20 + 186 + 1 = 207.
            const QString deep = QStringLiteral("line 1, column %1: ").arg(before.size() + 62 * 3 + 1) + tooDeep;
            // The name of the 65th attribute.
            const QString many = QStringLiteral("line 1, column %1: ").arg(before.size() + attributes(64).size()) + tooMany;
            const auto row = [&](const char* what, const QByteArray& behind, const QString& outcome) {
                QTest::addRow("%s then %s", opener, what) << before + behind + "</h></r>" << outcome;
            };
            row("62 levels", nested(62), "root:r");
            row("63 levels", nested(63), deep);
            row("1,000 levels", nested(1000), deep);
            row("100,000 levels", nested(100000), deep);
            row("64 attributes", attributes(64), "root:r");
            row("65 attributes", attributes(65), many);
            row("40,000 attributes", attributes(40000), many);
        }
        QTest::newRow("<!---> then a comment text") << QByteArray("<r><h><!--->x--><a/></h></r>") << "root:r";
        QTest::newRow("end tag in a comment") << QByteArray("<r><h><!-- </h> --><a/></h></r>") << "root:r";
    }

    void limitsBehindAnOverlappingComment()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, outcome);
        // A single expected outcome for all three roads: they must agree in the root tag, or in
        // the reason with its line and column.
        QCOMPARE(readOnEachRoad(xml), QStringList(3, outcome));
    }

    // A document type declaration stands before the root element; one that stands later is
    // refused where it stands, on every road a text is read, in the element held out too.
    void documentTypeAfterTheRootBegins_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("outcome");

        const QString refused = QStringLiteral("document type declaration after the root element begins");
        QTest::newRow("in the held element") << QByteArray("<r><h><!DOCTYPE x><c/></h></r>") << "line 1, column 7: " + refused;
        QTest::newRow("in the held element, references behind it")
            << QByteArray("<r><h><!DOCTYPE x SYSTEM \"x.dtd\"><c/>&e;<c a=\"&e;\"/></h></r>") << "line 1, column 7: " + refused;
        // The place is that of the declaration, column 7, and not that of its bracket. Being
        // behind the start of the root is thus reported before the inner declarations are.
        QTest::newRow("in the held element, with declarations")
            << QByteArray("<r><h><!DOCTYPE x [<!ENTITY e \"<c/>\">]>&e;</h></r>") << "line 1, column 7: " + refused;
        QTest::newRow("in a child of the held element") << QByteArray("<r><h><c>\n <!DOCTYPE x></c></h></r>")
                                                        << "line 2, column 2: " + refused;
        QTest::newRow("in the root, before the held element") << QByteArray("<r><!DOCTYPE x><h/></r>") << "line 1, column 4: " + refused;
        QTest::newRow("in the root, behind the held element") << QByteArray("<r><h/><!DOCTYPE x></r>") << "line 1, column 8: " + refused;
        QTest::newRow("behind the root") << QByteArray("<r><h/></r>\n<!DOCTYPE x>") << "line 2, column 1: " + refused;
        QTest::newRow("before the root") << QByteArray("<!DOCTYPE r>\n<r><h><c/></h></r>") << "root:r";
        // Both stand before the root, so the rule about the place does not apply. The parser
        // refuses the second one and reports it at its closing '>', column 24.
        QTest::newRow("two before the root")
            << QByteArray("<!DOCTYPE r><!DOCTYPE r><r><h/></r>") << "line 1, column 24: Multiple DTD sections are not allowed";
    }

    void documentTypeAfterTheRootBegins()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, outcome);
        QCOMPARE(readOnEachRoad(xml), QStringList(3, outcome));
    }

    // Read with the children of one element held out and built back in batches, a text gives the
    // same document as read whole, node for node, or fails with the same reason at the same place.
    void readDocumentInParts_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("path");
        // Zero stands for texts where nothing is held out, and -1 for texts that are refused; in
        // the latter case the number is not looked at.
        QTest::addColumn<int>("batches"); // at least

        const QStringList path{"r", "h"};
        QTest::newRow("one child") << QByteArray("<r><a/><h><c i=\"1\"/></h><z/></r>") << path << 1;
        // 1,200 children of 130 bytes are 156,000 bytes, more than two times 64 KiB, so children
        // and line breaks have to be cut apart between batches and joined again.
        QTest::newRow("1,200 children on lines") << "<r>\n<a/>\n<h>\n" + paddedChildren(1200, "\n") + "</h>\n<z/>\n</r>\n" << path << 2;
        QTest::newRow("1,200 children on one line") << "<r><a/><h>" + paddedChildren(1200, "") + "</h><z/></r>" << path << 2;
        QTest::newRow("text and comments among them")
            << "<r><h>t<!-- x -->" + paddedChildren(600, "\n<!-- x -->t") + "</h></r>" << path << 2;
        QTest::newRow("text sections, instructions and references among them")
            << "<r><h>" + paddedChildren(600, "<![CDATA[ ]]><?p q?>&lt;&#x41; <![CDATA[<c/>]]>") + "</h></r>" << path << 2;
        // With an external type named, an unknown entity is no error and the reference stays in
        // the document. The batches must keep to this as well, although the declaration stands far
        // in front of them.
        QTest::newRow("references an external type leaves open")
            << "<!DOCTYPE r SYSTEM \"r.dtd\"><r><h>" + paddedChildren(600, "&e;x&f;") + "<c a=\"&e;\"/></h></r>" << path << 2;
        // The first h on the path is the held one even when it is empty. The child of the second h
        // stays in the main document, so there is no batch.
        QTest::newRow("empty, then another") << QByteArray("<r><h/><h><c/></h></r>") << path << 0;
        QTest::newRow("only the first held out") << "<r><h>" + paddedChildren(3, "") + "</h><h>" + paddedChildren(3, "") + "</h></r>" << path << 1;
        // The path must match from the root step by step. Here h lies below x, so nothing is held
        // out and the document is complete as read.
        QTest::newRow("not on the path") << "<r><x><h>" + paddedChildren(3, "") + "</h></x></r>" << path << 0;
        QTest::newRow("path of another root") << "<q><h>" + paddedChildren(3, "") + "</h></q>" << path << 0;
        // Refused where the whole text is refused.
        QTest::newRow("attribute twice in a late child, on lines")
            << "<r>\n<h>\n" + paddedChildren(1200, "\n", 900, " i=\"2\"") + "</h>\n</r>" << path << -1;
        // With everything on one line, the column alone tells the place. It has to count from the
        // start of the whole text and not from that of a batch.
        QTest::newRow("attribute twice in a late child, on one line")
            << "<r><h>" + paddedChildren(1200, "", 900, " i=\"2\"") + "</h></r>" << path << -1;
        // 134,427 bytes precede this child, more than two times 64 KiB, so the error lies well
        // beyond the first batch.
        QTest::newRow("unknown entity in a late child") << "<r><h>\n" + paddedChildren(1200, "\n", 1034, " e=\"&x;\"") + "</h></r>" << path << -1;
        QTest::newRow("unknown entity behind")
            << "<r><h>\n" + paddedChildren(1200, "\n") + "</h>\n<z e=\"&x;\"/></r>" << path << -1;
        QTest::newRow("tag mismatch in a late child") << "<r><h>" + paddedChildren(1200, "\n") + "<c></d></h></r>" << path << -1;
        QTest::newRow("document type among late children")
            << "<r><h>\n" + paddedChildren(1200, "\n") + "<!DOCTYPE c>\n" + paddedChildren(10, "\n") + "</h></r>" << path << -1;
        QTest::newRow("document type, then references among late children")
            << "<r><h>\n" + paddedChildren(1200, "\n") + "<!DOCTYPE c SYSTEM \"c.dtd\">\n" + paddedChildren(10, "&e;\n") + "</h></r>" << path << -1;
        // With r and h above them, the 63rd of the 70 nested elements is level 65. Depth inside
        // the held element counts from the root of the document.
        QTest::newRow("nested too deep in a child")
            << "<r><h>" + paddedChildren(100, "\n") + QByteArray("<c>").repeated(70) + QByteArray("</c>").repeated(70) + "</h></r>" << path << -1;
    }

    // Reads the text whole as the reference, then in parts, puts the children from the batches
    // back into the held element and compares both trees. For a refused text it compares the
    // reasons instead.
    void readDocumentInParts()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, path);
        QFETCH(int, batches);

        QDomDocument whole;
        QString wholeReason;
        const bool read = parseXmlDocument(whole, xml, &wholeReason);
        XmlDocumentParts parts;
        QString reason;
        bool partsRead = parseXmlDocument(parts, xml, path, &reason);
        // The held element, to which the batches give back its children.
        QDomElement held = parts.document.documentElement();
        // If the root is not the first name of the path, nothing was held out, and a null element
        // stands for that. The loop below then does not search at all.
        if (held.tagName() != path.first())
            held = QDomElement();
        // firstChildElement() takes the first match at each step, the same choice the reader makes
        // when it holds out only the first h.
        for (qsizetype k = 1; k < path.size() && !held.isNull(); ++k)
            held = held.firstChildElement(path.at(k));
        if (partsRead) {
            QVERIFY2(parts.batchCount() >= batches, qPrintable(QString::number(parts.batchCount())));
            // As soon as there are batches, the held element itself must be completely empty. A
            // child left in it would come up twice after the batches are put back.
            QVERIFY(parts.batchCount() == 0 || !held.hasChildNodes());
        }
        // The batches must be taken in rising order, since each one is appended behind what the
        // earlier ones gave. The loop does not run for a refused text.
        for (int b = 0; partsRead && b < parts.batchCount(); ++b) {
            QDomDocument batch;
            parts.readBatch(b, batch);
            QVERIFY(!held.isNull());
            // The nodes belong to the document of the batch, so a deep copy is made for the target
            // document. The copy leaves the original in its place, which keeps nextSibling()
            // valid. All nodes are taken, not only elements, because text and comments must come
            // back too.
            for (QDomNode node = batch.documentElement().firstChild(); !node.isNull(); node = node.nextSibling())
                held.appendChild(parts.document.importNode(node, true));
        }
        QCOMPARE(partsRead, read);
        if (read)
            QCOMPARE(nodesOf(parts.document), nodesOf(whole));
        else
            QCOMPARE(reason, wholeReason);
    }

    // A held out element of elements only: whatever else the parser would build among its
    // children is refused where it stands, in the first batch or a late one; read in a child and
    // beside the element, and everywhere when the element may hold anything.
    void heldElementsOnly_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("error");

        const auto refused = [](int line, int column, const char* what) {
            return QStringLiteral("line %1, column %2: %3 inside <h>, which holds elements only").arg(line).arg(column).arg(QLatin1String(what));
        };
        QTest::newRow("elements and space") << QByteArray("<r><h>\n <c/>\t<c/>\n</h></r>") << QString();
        QTest::newRow("comment") << QByteArray("<r><h><c/><!-- x --></h></r>") << refused(1, 11, "a comment");
        QTest::newRow("processing instruction") << QByteArray("<r><h><?p q?><c/></h></r>") << refused(1, 7, "a processing instruction");
        // Space between the children is allowed, so the place is that of the first other
        // character: column 3, behind two spaces.
        QTest::newRow("text behind space") << QByteArray("<r><h><c/>\n  t</h></r>") << refused(2, 3, "text");
        QTest::newRow("character reference") << QByteArray("<r><h>&#x41;</h></r>") << refused(1, 7, "text");
        // The section holds nothing but a space, yet it is refused: its kind counts, not its
        // content.
        QTest::newRow("CDATA section of a space") << QByteArray("<r><h><c/> <![CDATA[ ]]></h></r>") << refused(1, 12, "a CDATA section");
        // The declaration takes 27 characters and the tags before the reference 10, so it stands
        // at column 38. Without the external type the text would already fail for the unknown
        // entity.
        QTest::newRow("reference an external type leaves open")
            << QByteArray("<!DOCTYPE r SYSTEM \"r.dtd\"><r><h><c/>&e;</h></r>") << refused(1, 38, "an entity reference");
        QTest::newRow("comment behind 600 children")
            << "<r>\n<h>\n" + paddedChildren(600, "\n") + "<!-- x --></h></r>" << refused(603, 1, "a comment");
        QTest::newRow("inside a child") << QByteArray("<r><h><c><!-- x -->t<?p?></c></h></r>") << QString();
        QTest::newRow("beside the element") << QByteArray("<r><!-- x -->t<h><c/></h><?p?></r>") << QString();
    }

    void heldElementsOnly()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, error);
        const QStringList path{QStringLiteral("r"), QStringLiteral("h")};
        XmlDocumentParts parts;
        QString reason;
        // The default mode has to accept every row first. A refusal below then comes from
        // ElementsOnly alone and not from a text that is malformed anyway.
        QVERIFY2(parseXmlDocument(parts, xml, path, &reason), qPrintable(reason));
        // Rows that are accepted expect an empty reason, so nothing from the first read may remain
        // in it.
        reason.clear();
        QCOMPARE(parseXmlDocument(parts, xml, path, &reason, HeldChildren::ElementsOnly), error.isNull());
        QCOMPARE(reason, error);
    }

    // The characters XML cannot hold, as writers replace them by U+FFFD and forms drop them; a
    // half of a surrogate pair is one only where it stands alone.
    void nonXmlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QString>("removed");

        const QChar fffd(QChar::ReplacementCharacter);
        const auto row = [&](const char* name, const QString& inner, const QString& replacedInner, const QString& removedInner) {
            // Each sample is set between two letters, so a replacement or removal that takes a
            // neighbour along shows up.
            QTest::newRow(name) << QStringLiteral("a") + inner + QStringLiteral("b") << QStringLiteral("a") + replacedInner + QStringLiteral("b")
                                << QStringLiteral("a") + removedInner + QStringLiteral("b");
        };
        for (const char32_t c : {0x0, 0x1, 0x8, 0xB, 0xC, 0xE, 0x1B, 0x1F, 0xFFFE, 0xFFFF}) {
            const QByteArray name = "U+" + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0');
            row(name.constData(), QString(QChar(char16_t(c))), QString(fffd), QString());
        }
        // Mostly the edges of the allowed ranges: 0xD7FF and 0xE000 enclose the surrogates, 0xFFFD
        // lies just below the two refused values, and 0x10FFFF is the last code point. The control
        // characters 0x7F and 0x85 are allowed as well.
        for (const char32_t c : {0x9, 0xA, 0xD, 0x20, 0x7F, 0x85, 0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x10FFFF}) {
            const QByteArray name = "U+" + QByteArray::number(uint(c), 16).toUpper().rightJustified(4, '0') + " stays";
            // Code points from 0x10000 on become two UTF-16 units here, a high and a low
            // surrogate. These rows therefore check that a proper pair is left alone.
            const QString kept = QString::fromUcs4(&c, 1);
            row(name.constData(), kept, kept, kept);
        }
        row("high half alone", QString(QChar(0xD800)), QString(fffd), QString());
        row("low half alone", QString(QChar(0xDC00)), QString(fffd), QString());
        // Both halves are there, but a pair is high before low. Each counts as standing alone, so
        // there are two replacements.
        row("halves in the wrong order", QString(QChar(0xDC00)) + QChar(0xD800), QString(fffd) + fffd, QString());
        row("high half at the end", QStringLiteral("x") + QChar(0xDBFF), QStringLiteral("x") + fffd, QStringLiteral("x"));
        // The literals are split because a hex escape runs on over following hex digits: "\x0b1"
        // would be one character.
        row("several", QStringLiteral("\x0b" "1" "\x0c" "2" "\x1b"), QString(fffd) + QStringLiteral("1") + fffd + QStringLiteral("2") + fffd,
            QStringLiteral("12"));
    }

    void nonXmlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, replaced);
        QFETCH(QString, removed);
        // Each forbidden character is a single UTF-16 unit, so the number of units lost by removal
        // is the count that all the functions must return.
        const qsizetype bad = text.size() - removed.size();

        QString replacing = text;
        QCOMPARE(replaceNonXmlCharacters(replacing), bad);
        QCOMPARE(replacing, replaced);
        QString removing = text;
        QCOMPARE(removeNonXmlCharacters(removing), bad);
        QCOMPARE(removing, removed);
        // UTF-8 holds no half of a pair.
        if (QString::fromUtf8(text.toUtf8()) == text) {
            QByteArray utf8 = text.toUtf8();
            // The count is in characters, not bytes: U+FFFE takes three bytes in UTF-8 and counts
            // once. The text may also grow, as U+0001 goes from one byte to the three of U+FFFD.
            QCOMPARE(replaceNonXmlCharacters(utf8), bad);
            QCOMPARE(utf8, replaced.toUtf8());
        }
        // What a writer makes of them reads back as written.
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("e"));
        element.setAttribute(QStringLiteral("v"), text);
        document.appendChild(element);
        // Starts at a value that documentText() cannot rightly report, so a count that is never
        // set does not pass for zero.
        qsizetype count = -1;
        const QString written = documentText(document, 1, count);
        QCOMPARE(count, bad);
        QDomDocument read;
        QString reason;
        QVERIFY2(parseXmlDocument(read, written.toUtf8(), &reason), qPrintable(reason));
        // XML turns a bare tab or line break inside an attribute value into a space. The rows for
        // 0x9, 0xA and 0xD thus also demand that the writer escapes them.
        QCOMPARE(read.documentElement().attribute(QStringLiteral("v")), replaced);
    }

    void floatAttributeForm_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("230") << 230.0f << "230";
        QTest::newRow("0.1") << 0.1f << "0.1";
        QTest::newRow("0.01") << 0.01f << "0.01";
        QTest::newRow("23.5") << 23.5f << "23.5";
        // Six significant digits are written, so a float does not always read back exactly:
        // 1.2345678 becomes 1.23457. In return 0.1f comes out as 0.1 and not with the digits of
        // its binary value.
        QTest::newRow("6 digits") << 1.2345678f << "1.23457";
        QTest::newRow("negative") << -0.5f << "-0.5";
        // A value with more than six digits before the point switches to the exponent form, which
        // readFloatAttribute() has to accept; attributeReaders_data() has a row with an exponent.
        QTest::newRow("large") << 1.5e7f << "1.5e+07";
    }

    void floatAttributeForm()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("e"));
        writeFloatAttribute(element, QStringLiteral("v"), value);
        QCOMPARE(element.attribute(QStringLiteral("v")), text);
    }
};

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestXml)
#include "test_xml.moc"
