#include "gui/common/src/errormessage.h"
#include "gui/common/src/ixmlserializable.h"
#include "gui/common/src/tpolymorphfactory.h"
#include "gui/common/src/xmlhelper.h"
#include "gui/common/tests/errorcheck.h"
#include "gui/common/tests/xmlcheck.h"

#include <QDomDocument>
#include <QtTest>

using namespace gui::common;
using testsupport::errorOf;
using testsupport::parse;

namespace {

// A small polymorphic family, shaped like the recording columns.
class Shape : public IXmlSerializable
{
public:
    static const TPolymorphFactory<Shape>& factory();
    int size = 0;

protected:
    void serialize(QDomElement& element) const override { element.setAttribute(QStringLiteral("size"), size); }
    void deserialize(const QDomElement& element) override { size = readIntAttribute(element, QStringLiteral("size")); }
};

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
    static const TPolymorphFactory<Shape> factory = [] {
        TPolymorphFactory<Shape> f;
        f.registerType(QStringLiteral("circle"), []() -> Shape* { return new Circle; });
        f.registerType(QStringLiteral("square"), []() -> Shape* { return new Square; });
        return f;
    }();
    return factory;
}

} // namespace

class TestXml : public QObject
{
    Q_OBJECT

private slots:
    void checkedWrappersCompareTagExactly()
    {
        QDomDocument document;
        QDomElement wrong = document.createElement(QStringLiteral("Circle"));
        Circle circle;
        circle.size = 3;
        QCOMPARE(errorOf([&] { circle.serializeChecked(wrong); }),
                 QStringLiteral("serialization error: wrong tag name: Circle (expected: circle)"));
        QVERIFY(wrong.attributes().isEmpty());
        wrong.setAttribute(QStringLiteral("size"), 9);
        QCOMPARE(errorOf([&] { circle.deserializeChecked(wrong); }),
                 QStringLiteral("deserialization error: wrong tag name: Circle (expected: circle)"));
        QCOMPARE(circle.size, 3);
    }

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

        Circle missing;
        QCOMPARE(errorOf([&] { deserializeChild(readRoot, missing); }),
                 QStringLiteral("deserialization error: wrong tag name:  (expected: circle)"));
    }

    void attributeReaders_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("xml"); // attribute part; empty means no attribute
        QTest::addColumn<QString>("expected"); // value as text, or the failure text
        QTest::addColumn<bool>("ok");

        QTest::newRow("uint") << "uint" << "v=\"4294967295\"" << "4294967295" << true;
        QTest::newRow("uint missing") << "uint" << "" << "error parsing xml text to uint: ''" << false;
        QTest::newRow("uint negative") << "uint" << "v=\"-1\"" << "error parsing xml text to uint: '-1'" << false;
        QTest::newRow("uint hex") << "uint" << "v=\"0x10\"" << "error parsing xml text to uint: '0x10'" << false;
        QTest::newRow("int") << "int" << "v=\"-2147483648\"" << "-2147483648" << true;
        QTest::newRow("int overflow") << "int" << "v=\"2147483648\"" << "error parsing xml text to int: '2147483648'" << false;
        QTest::newRow("int64") << "int64" << "v=\"-9000000000000\"" << "-9000000000000" << true;
        QTest::newRow("int64 text") << "int64" << "v=\"abc\"" << "error parsing xml text to int64_t: 'abc'" << false;
        QTest::newRow("uint16 max") << "uint16" << "v=\"65535\"" << "65535" << true;
        QTest::newRow("uint16 above") << "uint16" << "v=\"65536\"" << "error parsing xml text to uint16_t: '65536'" << false;
        QTest::newRow("uint16 far above") << "uint16" << "v=\"70000\"" << "error parsing xml text to uint16_t: '70000'" << false;
        QTest::newRow("uint16 negative") << "uint16" << "v=\"-1\"" << "error parsing xml text to uint16_t: '-1'" << false;
        QTest::newRow("float") << "float" << "v=\"1.5e-3\"" << "0.0015" << true;
        QTest::newRow("float missing") << "float" << "" << "error parsing xml text to float: ''" << false;
        QTest::newRow("float comma") << "float" << "v=\"1,5\"" << "error parsing xml text to float: '1,5'" << false;
        QTest::newRow("date") << "date" << "v=\"2023-04-05\"" << "2023-04-05" << true;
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
        QVERIFY(!element.isNull());
        const QString name = QStringLiteral("v");
        QString value;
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
        QList<QSharedPointer<Shape>> shapes{QSharedPointer<Shape>(new Circle)};
        const QString raised = errorOf([&] { readPolymorphCollection(parent, QStringLiteral("shapes"), shapes); });
        QCOMPARE(raised.isNull(), error.isNull());
        QCOMPARE(raised, error);
        if (!error.isNull())
            return;
        QStringList got;
        for (const auto& shape : shapes)
            got << QStringLiteral("%1:%2").arg(shape->tagName()).arg(shape->size);
        QCOMPARE(got, expected);
    }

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

    void factoryRegistration()
    {
        TPolymorphFactory<Shape> factory;
        QDomDocument document;
        const QDomElement element = parse(document, QStringLiteral("<circle size=\"4\"/>"));
        QCOMPARE(errorOf([&] { delete factory.create(element); }), QStringLiteral("unregistered type: circle"));

        // A creator whose class does not match the tag fails the checked read, leaking nothing.
        factory.registerType(QStringLiteral("circle"), []() -> Shape* { return new Square; });
        QCOMPARE(errorOf([&] { delete factory.create(element); }),
                 QStringLiteral("deserialization error: wrong tag name: circle (expected: square)"));

        // A second registration replaces the first.
        factory.registerType(QStringLiteral("circle"), []() -> Shape* { return new Circle; });
        QScopedPointer<Shape> shape(factory.create(element));
        QCOMPARE(shape->tagName(), QStringLiteral("circle"));
        QCOMPARE(shape->size, 4);

        const QDomElement unnamed;
        QCOMPARE(errorOf([&] { delete factory.create(unnamed); }), QStringLiteral("unregistered type: "));
    }

    void floatAttributeForm_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("230") << 230.0f << "230";
        QTest::newRow("0.1") << 0.1f << "0.1";
        QTest::newRow("0.01") << 0.01f << "0.01";
        QTest::newRow("23.5") << 23.5f << "23.5";
        QTest::newRow("6 digits") << 1.2345678f << "1.23457";
        QTest::newRow("negative") << -0.5f << "-0.5";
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

QTEST_GUILESS_MAIN(TestXml)
#include "test_xml.moc"
