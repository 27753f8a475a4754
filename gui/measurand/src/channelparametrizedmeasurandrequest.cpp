/*
 * Appends a quoted text parameter to the channel request's query. The base class builds its part
 * first and this class then replaces the stored query, so the inherited queryCommand(), and with
 * it the hash and the comparison, include the parameter. Construction and loading from XML follow
 * the same order.
 */
#include "gui/measurand/src/channelparametrizedmeasurandrequest.h"

namespace gui::measurand {

ChannelParametrizedMeasurandRequest::ChannelParametrizedMeasurandRequest() = default;

ChannelParametrizedMeasurandRequest::ChannelParametrizedMeasurandRequest(const QString& symbol, int channel,
                                                                         const QString& stringParameter)
    : ChannelMeasurandRequest(symbol, static_cast<uint>(channel))
    , m_stringParameter(stringParameter)
{
    buildParametrizedQuery();
}

ChannelParametrizedMeasurandRequest::~ChannelParametrizedMeasurandRequest() = default;

void ChannelParametrizedMeasurandRequest::buildParametrizedQuery()
{
    // The symbol is lowered but the parameter keeps its case: VDIM, 3 and Uils give vdim3? 'Uils'.
    m_queryCommand = buildQuery(m_symbol, m_channel) + QStringLiteral(" '%1'").arg(m_stringParameter).toLatin1();
}

QString ChannelParametrizedMeasurandRequest::tagName() const
{
    return QStringLiteral("channelParametrizedMeasurandRequest");
}

void ChannelParametrizedMeasurandRequest::serialize(QDomElement& element) const
{
    ChannelMeasurandRequest::serialize(element);
    element.setAttribute(QStringLiteral("stringParameter"), m_stringParameter);
}

void ChannelParametrizedMeasurandRequest::deserialize(const QDomElement& element)
{
    const QString stringParameter = element.attribute(QStringLiteral("stringParameter"));
    ChannelMeasurandRequest::deserialize(element);
    m_stringParameter = stringParameter;
    // Must come after the base call, which rebuilds the query without the parameter.
    buildParametrizedQuery();
}

const QString& ChannelParametrizedMeasurandRequest::stringParameter() const
{
    return m_stringParameter;
}

} // namespace gui::measurand
