/*
 * Holds a ready-made query text beside the symbol that names it. The symbol serves for looking the
 * request up in a validator's table and is not added to the query. Nothing can be set through it,
 * and as its values compare as unequal, Measurand::matchesValue() returns false whenever decoding
 * succeeds.
 */
#include "gui/measurand/src/fakemeasurandrequest.h"

namespace gui::measurand {

FakeMeasurandRequest::FakeMeasurandRequest() = default;

FakeMeasurandRequest::FakeMeasurandRequest(const QString& symbol, const QString& requestString)
    : m_symbol(symbol.toLower())
    , m_requestString(requestString.toLower())
{
}

QString FakeMeasurandRequest::tagName() const
{
    return QStringLiteral("fakeMeasurandRequest");
}

void FakeMeasurandRequest::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("symbol"), m_symbol);
    element.setAttribute(QStringLiteral("requestString"), m_requestString);
}

void FakeMeasurandRequest::deserialize(const QDomElement& element)
{
    // Both texts are taken as stored; only the constructor lowers them.
    m_symbol = element.attribute(QStringLiteral("symbol"));
    m_requestString = element.attribute(QStringLiteral("requestString"));
}

const QString& FakeMeasurandRequest::symbol() const
{
    return m_symbol;
}

QByteArray FakeMeasurandRequest::queryCommand() const
{
    // Converted on each call, so loading needs no rebuild step.
    return m_requestString.toLatin1();
}

QByteArray FakeMeasurandRequest::setCommand(const gui::common::ConfigVariant&) const
{
    return QByteArray();
}

bool FakeMeasurandRequest::valuesEqual(const gui::common::ConfigVariant&, const gui::common::ConfigVariant&) const
{
    return false;
}

uint32_t FakeMeasurandRequest::valueCount(const char*) const
{
    return 1;
}

} // namespace gui::measurand
