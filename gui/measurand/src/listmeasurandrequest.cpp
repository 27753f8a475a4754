/*
 * Builds the query for an index range of a list quantity and reports how many elements the reply
 * holds. The constructor and the XML loader both pass the range through checkRange() before
 * storing it and then rebuild the query, so valueCount() can compute the size without a check of
 * its own. Comparison is looser than the base class's: a request also equals one with a narrower
 * range inside its own.
 */
#include "gui/measurand/src/listmeasurandrequest.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/xmlhelper.h"

#include <limits>

namespace gui::measurand {

ListMeasurandRequest::ListMeasurandRequest()
{
    buildQuery();
}

ListMeasurandRequest::ListMeasurandRequest(const QString& symbol, uint channel, uint listMin, uint listMax,
                                           int parameter)
{
    // Comes first, so a bad range throws before a member is set.
    checkRange(listMin, listMax);
    m_symbol = symbol.toLower();
    m_channel = channel;
    m_listMin = listMin;
    m_listMax = listMax;
    m_parameter = parameter;
    buildQuery();
}

void ListMeasurandRequest::checkRange(uint listMin, uint listMax)
{
    // This test must precede the next one, whose subtraction would wrap for a reversed range: 5:3
    // would give 4294967294.
    if (listMin > listMax)
        THROW_ERROR(QStringLiteral("list measurand lower index cannot be greater than upper index %1 > %2")
                        .arg(listMin)
                        .arg(listMax));
    // The element count listMax - listMin + 1 must fit its 32 bits; 0:4294967295 would wrap to 0.
    if (listMax - listMin == std::numeric_limits<uint>::max())
        THROW_ERROR(QStringLiteral("list measurand range %1:%2 holds more values than can be counted")
                        .arg(listMin)
                        .arg(listMax));
}

void ListMeasurandRequest::buildQuery()
{
    QString query = m_symbol.toLower();
    // Channel 0 and a negative parameter add nothing to the text: huam with channel 0, range 0:13
    // and parameter -1 gives huam? (0:13).
    if (m_channel != 0)
        query += QString::number(m_channel);
    query += QLatin1String("? ");
    if (m_parameter >= 0)
        query += QStringLiteral("%1,").arg(m_parameter);
    // arg() fills the lowest placeholder first, so %2 takes listMin and %3 takes listMax although
    // there is no %1.
    query += QStringLiteral("(%2:%3)").arg(m_listMin).arg(m_listMax);
    m_queryCommand = query.toLatin1();
}

QString ListMeasurandRequest::tagName() const
{
    return QStringLiteral("listMeasurandRequest");
}

void ListMeasurandRequest::serialize(QDomElement& element) const
{
    element.setAttribute(QStringLiteral("symbol"), m_symbol);
    element.setAttribute(QStringLiteral("channel"), m_channel);
    element.setAttribute(QStringLiteral("listMin"), m_listMin);
    element.setAttribute(QStringLiteral("listMax"), m_listMax);
    element.setAttribute(QStringLiteral("parameter"), m_parameter);
}

void ListMeasurandRequest::deserialize(const QDomElement& element)
{
    using gui::common::readIntAttribute;
    using gui::common::readUIntAttribute;
    const QString symbol = element.attribute(QStringLiteral("symbol"));
    const uint channel = readUIntAttribute(element, QStringLiteral("channel"));
    const uint listMin = readUIntAttribute(element, QStringLiteral("listMin"));
    const uint listMax = readUIntAttribute(element, QStringLiteral("listMax"));
    // A missing parameter attribute keeps the present value, which is -1 (none) in a new request.
    int parameter = m_parameter;
    if (element.hasAttribute(QStringLiteral("parameter")))
        parameter = readIntAttribute(element, QStringLiteral("parameter"));
    // A reversed or whole-width range would give a wrapped-around element count and reads far
    // past a record.
    checkRange(listMin, listMax);
    m_symbol = symbol;
    m_channel = channel;
    m_listMin = listMin;
    m_listMax = listMax;
    m_parameter = parameter;
    buildQuery();
}

bool ListMeasurandRequest::equals(const IMeasurandRequest& other) const
{
    // The result is not symmetric: 0:13 equals 2:5, but 2:5 does not equal 0:13.
    // MeasurandRequestKey compares the query texts instead, so containers are not affected by
    // this.
    if (IMeasurandRequest::equals(other))
        return true;
    const auto* list = dynamic_cast<const ListMeasurandRequest*>(&other);
    if (!list)
        return false;
    // Symbols read from a recording keep their case.
    return m_symbol.compare(list->m_symbol, Qt::CaseInsensitive) == 0 && m_channel == list->m_channel
           && m_listMin <= list->m_listMin
           && list->m_listMax <= m_listMax;
}

const QString& ListMeasurandRequest::symbol() const
{
    return m_symbol;
}

QByteArray ListMeasurandRequest::queryCommand() const
{
    return m_queryCommand;
}

QByteArray ListMeasurandRequest::setCommand(const gui::common::ConfigVariant&) const
{
    return QByteArray();
}

uint32_t ListMeasurandRequest::valueCount(const char*) const
{
    // Both ends count, so 0:13 gives 14. checkRange() keeps the sum from wrapping to 0.
    return m_listMax - m_listMin + 1;
}

} // namespace gui::measurand
