/*
 * Builds the query text once, in the constructor, and returns it unchanged afterwards, while a set
 * text is put together anew on each call. Both texts are made from the symbol, the channel suffix
 * and the optional parameter. XML storage is refused in both directions, and counting the elements
 * of a reply is left to subclasses.
 */
#include "gui/measurand/src/varlistmeasurandrequestbase.h"

#include "gui/common/src/errormessage.h"

namespace gui::measurand {

VarListMeasurandRequestBase::VarListMeasurandRequestBase(const QString& symbol, uint channel, int parameter)
    : m_symbol(symbol.toLower())
    , m_channel(channel)
    , m_parameter(parameter)
{
    // Channel 0 adds no digit: "UILS" gives "uils?" on channel 0 and "uils2?" on channel 2.
    QString query = m_channel != 0 ? QStringLiteral("%1%2?").arg(m_symbol, QString::number(m_channel))
                                   : QStringLiteral("%1?").arg(m_symbol);
    if (m_parameter != -1)
        query += QStringLiteral(" %1").arg(m_parameter);
    m_cmd = query.toLatin1();
}

VarListMeasurandRequestBase::~VarListMeasurandRequestBase() = default;

QString VarListMeasurandRequestBase::tagName() const
{
    return QStringLiteral("varlistMeasurandRequest");
}

void VarListMeasurandRequestBase::serialize(QDomElement&) const
{
    THROW_ERROR("variable length list measurand request does not support serialization");
}

void VarListMeasurandRequestBase::deserialize(const QDomElement&)
{
    THROW_ERROR("variable length list measurand request does not support serialization");
}

bool VarListMeasurandRequestBase::equals(const IMeasurandRequest& other) const
{
    if (IMeasurandRequest::equals(other))
        return true;
    // The cast gives null for a request of another kind, which then counts as different.
    const auto* varList = dynamic_cast<const VarListMeasurandRequestBase*>(&other);
    return varList && m_symbol.compare(varList->m_symbol, Qt::CaseInsensitive) == 0 && m_channel == varList->m_channel
           && m_parameter == varList->m_parameter;
}

const QString& VarListMeasurandRequestBase::symbol() const
{
    return m_symbol;
}

QByteArray VarListMeasurandRequestBase::queryCommand() const
{
    return m_cmd;
}

QByteArray VarListMeasurandRequestBase::setCommand(const gui::common::ConfigVariant& value) const
{
    QString command = m_channel != 0 ? QStringLiteral("%1%2 ").arg(m_symbol.toLower(), QString::number(m_channel))
                                     : QStringLiteral("%1 ").arg(m_symbol.toLower());
    // The parameter precedes the value, so channel 2, parameter 5 and value 7 give "uils2 5,7".
    if (m_parameter != -1)
        command += QStringLiteral("%1,").arg(m_parameter);
    command += setValueText(value);
    return command.toLatin1();
}

} // namespace gui::measurand
