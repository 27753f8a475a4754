/*
 * Turns a symbol and a channel number into the text that reads a quantity and the text that sets
 * it. The query is built on construction and again after loading from XML, and queryCommand()
 * hands out that stored text, while the set text is put together on each call. The stored query is
 * protected, so a subclass can replace it with a longer one.
 */
#include "gui/measurand/src/channelmeasurandrequest.h"

#include "gui/common/src/xmlhelper.h"

namespace gui::measurand {

ChannelMeasurandRequest::ChannelMeasurandRequest()
{
    m_queryCommand = buildQuery(m_symbol, m_channel);
}

ChannelMeasurandRequest::ChannelMeasurandRequest(const QString& symbol, uint channel)
    : m_symbol(symbol.toLower())
    , m_channel(channel)
{
    // Built in the body because m_queryCommand is declared before m_symbol and m_channel, so an
    // initializer would read them before they exist.
    m_queryCommand = buildQuery(m_symbol, m_channel);
}

QByteArray ChannelMeasurandRequest::buildQuery(const QString& symbol, uint channel)
{
    if (channel == 0)
        return QStringLiteral("%1?").arg(symbol.toLower()).toLatin1();
    return QStringLiteral("%1%2?").arg(symbol.toLower(), QString::number(channel)).toLatin1();
}

QString ChannelMeasurandRequest::tagName() const
{
    return QStringLiteral("channelMeasurandRequest");
}

void ChannelMeasurandRequest::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("symbol"), m_symbol);
    element.setAttribute(QStringLiteral("channel"), m_channel);
}

void ChannelMeasurandRequest::deserialize(const QDomElement& element)
{
    const QString symbol = element.attribute(QStringLiteral("symbol"));
    const uint channel = gui::common::readUIntAttribute(element, QStringLiteral("channel"));
    // Assigned only after both reads, so a read that throws leaves the request as it was. The
    // symbol keeps its recorded case; buildQuery() lowers it.
    m_symbol = symbol;
    m_channel = channel;
    m_queryCommand = buildQuery(m_symbol, m_channel);
}

const QString& ChannelMeasurandRequest::symbol() const
{
    return m_symbol;
}

QByteArray ChannelMeasurandRequest::queryCommand() const
{
    return m_queryCommand;
}

QByteArray ChannelMeasurandRequest::setCommand(const gui::common::ConfigVariant& value) const
{
    const QString valueText = setValueText(value);
    if (m_channel == 0)
        return QStringLiteral("%1 %2").arg(m_symbol.toLower(), valueText).toLatin1();
    return QStringLiteral("%1%2 %3").arg(m_symbol.toLower(), QString::number(m_channel), valueText).toLatin1();
}

uint32_t ChannelMeasurandRequest::valueCount(const char*) const
{
    return 1;
}

uint ChannelMeasurandRequest::channel() const
{
    return m_channel;
}

} // namespace gui::measurand
