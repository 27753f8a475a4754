#include "gui/common/src/xmlhelper.h"

#include <limits>

namespace gui::common {

uint readUIntAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok)
        throwXmlParseError("uint", text);
    return value;
}

int readIntAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throwXmlParseError("int", text);
    return value;
}

int64_t readInt64Attribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        throwXmlParseError("int64_t", text);
    return value;
}

uint16_t readUInt16Attribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > std::numeric_limits<uint16_t>::max())
        throwXmlParseError("uint16_t", text);
    return static_cast<uint16_t>(value);
}

float readFloatAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok)
        throwXmlParseError("float", text);
    return value;
}

QDate readDateAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        date = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
    if (!date.isValid())
        throwXmlParseError("date", text);
    return date;
}

QTime readTimeAttribute(const QDomElement& element, const QString& name)
{
    const QString text = element.attribute(name, QString());
    const QTime time = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        throwXmlParseError("time", text);
    return time;
}

void writeFloatAttribute(QDomElement& element, const QString& name, float value)
{
    element.setAttribute(name, QString::number(static_cast<double>(value), 'g', 6));
}

} // namespace gui::common
