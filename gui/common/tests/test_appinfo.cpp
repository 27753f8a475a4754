/*
 * Takes version and name objects through their text form, their XML form and their error paths.
 * Where a slot has a partner ending in _data, Qt Test runs it once for each row the partner adds.
 * The round trip writes an object to XML text, parses that text again and reads it into a second
 * object, so writer and reader are checked against each other. Failures are compared by exact
 * message, after errorOf has cut off the file and line. Each slot builds its own objects, so the
 * slots depend on no order.
 */
#include "gui/common/src/applicationinfo.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/xmlcheck.h"

#include <QDomDocument>
#include <QtTest>

using namespace gui::common;
using testsupport::errorOf;
using testsupport::parse;

namespace {

// The element takes the object's own tag name because serializeChecked throws on any other. An
// indent of -1 keeps toString from adding spaces or line breaks.
QString toXml(const IXmlSerializable& object)
{
    QDomDocument document;
    QDomElement element = document.createElement(object.tagName());
    object.serializeChecked(element);
    document.appendChild(element);
    return document.toString(-1);
}

} // namespace

class TestAppInfo : public QObject
{
    Q_OBJECT

private slots:
    void versionText_data()
    {
        // A row value must have exactly the column's type, which is why the numbers below carry
        // the u suffix: a plain 1 is an int and would stop the test with an assertion.
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<QString>("expected");
        // The minor number is padded to two digits, so 8 gives "08" and 1.08 stays distinct from
        // 1.8.
        QTest::newRow("1.08") << 1u << 8u << "1.08";
        QTest::newRow("2.15") << 2u << 15u << "2.15";
        QTest::newRow("0.00") << 0u << 0u << "0.00";
        QTest::newRow("minor 99") << 1u << 99u << "1.99";
        // The largest 32-bit unsigned value; passed through a signed int it would come out as -1.
        QTest::newRow("large major") << 4294967295u << 1u << "4294967295.01";
    }

    void versionText()
    {
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QFETCH(QString, expected);
        QCOMPARE(ApplicationVersion(major, minor).toString(), expected);
        QCOMPARE(ApplicationInfo(QStringLiteral("o"), QStringLiteral("a"), major, minor).version().toString(), expected);
    }

    void minorAbove99IsRejected()
    {
        // 100 is the first minor number refused: 99 still passes, as the row "minor 99" shows.
        // Both constructors must raise the same text.
        const QString expected = QStringLiteral("app version minor number must be <99, was: 100");
        QCOMPARE(errorOf([] { ApplicationVersion(1, 100); }), expected);
        QCOMPARE(errorOf([] { ApplicationInfo(QStringLiteral("o"), QStringLiteral("a"), 1, 100); }), expected);
    }

    void versionForm()
    {
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("applicationVersion"));
        ApplicationVersion(1, 8).serializeChecked(element);
        // Exactly two attributes and no children, so anything added to the form fails here. The
        // minor number is written as "8", without the padding toString uses.
        QCOMPARE(element.attributes().count(), 2);
        QCOMPARE(element.attribute(QStringLiteral("major")), QStringLiteral("1"));
        QCOMPARE(element.attribute(QStringLiteral("minor")), QStringLiteral("8"));
        QVERIFY(!element.hasChildNodes());
    }

    void infoRoundTrip_data()
    {
        QTest::addColumn<QString>("orgName");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::newRow("plain") << "Org" << "App" << 1u << 8u;
        QTest::newRow("empty names") << "" << "" << 0u << 0u;
        // These characters have a meaning in XML and must survive being escaped on writing and
        // restored on parsing.
        QTest::newRow("markup and quotes") << "A & B <Labs>" << "\"quoted\" 'app'" << 3u << 99u;
        QTest::newRow("non-ASCII") << QStringLiteral("M\u00fcller GmbH") << QStringLiteral("\u20ac-Meter") << 12u << 1u;
    }

    void infoRoundTrip()
    {
        QFETCH(QString, orgName);
        QFETCH(QString, appName);
        QFETCH(uint, major);
        QFETCH(uint, minor);
        const ApplicationInfo info(orgName, appName, major, minor);
        const QString xml = toXml(info);

        QDomDocument document;
        const QDomElement element = parse(document, xml);
        QCOMPARE(element.tagName(), QStringLiteral("applicationInfo"));
        QCOMPARE(element.elementsByTagName(QStringLiteral("applicationVersion")).count(), 1);
        // text() gathers the text of all descendants, so an empty result shows that the names and
        // numbers sit in attributes alone.
        QVERIFY(element.text().isEmpty());

        // These starting values differ from those of every row, so a field the reader skips can't
        // pass by chance.
        ApplicationInfo copy(QStringLiteral("x"), QStringLiteral("y"), 7, 7);
        copy.deserializeChecked(element);
        QCOMPARE(copy.orgName(), orgName);
        QCOMPARE(copy.appName(), appName);
        QCOMPARE(copy.version().majorVersion(), major);
        QCOMPARE(copy.version().minorVersion(), minor);
        QVERIFY(copy == info);
    }

    // The limit of 99 holds in the constructors, not in reading: 150 is taken and printed as
    // "1.150", so two digits are the least width, not the most. The absent name attributes replace
    // "o" and "a" with empty text.
    void readingAcceptsWhatTheConstructorRejects()
    {
        QDomDocument document;
        const QDomElement element = parse(document,
            QStringLiteral("<applicationInfo><applicationVersion major=\"1\" minor=\"150\"/></applicationInfo>"));
        ApplicationInfo info(QStringLiteral("o"), QStringLiteral("a"), 0, 0);
        info.deserializeChecked(element);
        QCOMPARE(info.orgName(), QString());
        QCOMPARE(info.appName(), QString());
        QCOMPARE(info.version().toString(), QStringLiteral("1.150"));
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("error");
        // Shows how far reading got before it threw. "O" means the name was already replaced when
        // the version failed, so a failed read can leave a half-changed object; "old" means the
        // element's own tag was refused first.
        QTest::addColumn<QString>("orgNameAfter");
        // With no child found the tag name in the message is empty, which leaves two spaces before
        // the bracket.
        QTest::newRow("no version child")
            << "<applicationInfo orgName=\"O\" appName=\"A\"/>"
            << "deserialization error: wrong tag name:  (expected: applicationVersion)" << "O";
        QTest::newRow("version child in other case")
            << "<applicationInfo orgName=\"O\"><ApplicationVersion major=\"1\" minor=\"2\"/></applicationInfo>"
            << "deserialization error: wrong tag name:  (expected: applicationVersion)" << "O";
        // A missing attribute reads as empty text and fails as a number, not as a missing
        // attribute.
        QTest::newRow("major missing")
            << "<applicationInfo orgName=\"O\"><applicationVersion minor=\"2\"/></applicationInfo>"
            << "error parsing xml text to uint: ''" << "O";
        QTest::newRow("minor not a number")
            << "<applicationInfo orgName=\"O\"><applicationVersion major=\"1\" minor=\"0x2\"/></applicationInfo>"
            << "error parsing xml text to uint: '0x2'" << "O";
        QTest::newRow("wrong element")
            << "<applicationVersion major=\"1\" minor=\"2\"/>"
            << "deserialization error: wrong tag name: applicationVersion (expected: applicationInfo)" << "old";
    }

    void badInput()
    {
        QFETCH(QString, xml);
        QFETCH(QString, error);
        QFETCH(QString, orgNameAfter);
        QDomDocument document;
        const QDomElement element = parse(document, xml);
        ApplicationInfo info(QStringLiteral("old"), QStringLiteral("old"), 5, 5);
        // If nothing is thrown errorOf returns a null string, which differs from every expected
        // text, so a missing error fails too.
        QCOMPARE(errorOf([&] { info.deserializeChecked(element); }), error);
        QCOMPARE(info.orgName(), orgNameAfter);
    }

    void writingIntoAnotherClassesElementFails()
    {
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("applicationVersion"));
        const ApplicationInfo info(QStringLiteral("O"), QStringLiteral("A"), 1, 8);
        QCOMPARE(errorOf([&] { info.serializeChecked(element); }),
                 QStringLiteral("serialization error: wrong tag name: applicationVersion (expected: applicationInfo)"));
        // The tag is checked before anything is written, so the refused element stays untouched.
        QVERIFY(element.attributes().isEmpty());
        QVERIFY(!element.hasChildNodes());
    }
};

QTEST_GUILESS_MAIN(TestAppInfo)
#include "test_appinfo.moc"
