/*
 * Builds the read and set texts of a quantity that belongs to a channel group. The query is stored
 * and rebuilt when loading changes the symbol or group, while the set text is made on each call
 * from the same two members. The group is a separate parameter here, not digits joined to the
 * symbol.
 */
#include "gui/measurand/src/groupmeasurandrequest.h"

#include "gui/common/src/xmlhelper.h"

namespace gui::measurand {

GroupMeasurandRequest::GroupMeasurandRequest()
{
    buildQuery();
}

void GroupMeasurandRequest::buildQuery()
{
    // Group 0 is a real group and is sent, as in sym? 0; only a negative number leaves it out.
    if (m_group < 0)
        m_queryCommand = QStringLiteral("%1?").arg(m_symbol.toLower()).toLatin1();
    else
        m_queryCommand = QStringLiteral("%1? %2").arg(m_symbol.toLower(), QString::number(m_group)).toLatin1();
}

QString GroupMeasurandRequest::tagName() const
{
    return QStringLiteral("groupMeasurandRequest");
}

void GroupMeasurandRequest::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("symbol"), m_symbol);
    element.setAttribute(QStringLiteral("group"), m_group);
}

void GroupMeasurandRequest::deserialize(const QDomElement& element)
{
    const QString symbol = element.attribute(QStringLiteral("symbol"));
    const int group = gui::common::readIntAttribute(element, QStringLiteral("group"));
    // Members change only after both reads, so a read that throws leaves the old request whole.
    m_symbol = symbol;
    m_group = group;
    buildQuery();
}

const QString& GroupMeasurandRequest::symbol() const
{
    return m_symbol;
}

QByteArray GroupMeasurandRequest::queryCommand() const
{
    return m_queryCommand;
}

QByteArray GroupMeasurandRequest::setCommand(const gui::common::ConfigVariant& value) const
{
    const QString valueText = setValueText(value);
    if (m_group < 0)
        return QStringLiteral("%1 %2").arg(m_symbol.toLower(), valueText).toLatin1();
    return QStringLiteral("%1 %2,%3").arg(m_symbol.toLower(), valueText, QString::number(m_group)).toLatin1();
}

uint32_t GroupMeasurandRequest::valueCount(const char*) const
{
    return 1;
}

} // namespace gui::measurand
