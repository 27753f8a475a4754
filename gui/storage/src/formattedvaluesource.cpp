/*
 * Turns the raw values of a measuring source into display text, looked up by measurand request and
 * value index. The constructor prepares one formatter per distinct request, together with an
 * optional companion request whose value gives the decade to display in. The text methods then
 * find that entry, copy its formatter, fix the decade for the value index and format the raw data.
 * Without a source they return empty results, while measurands() and valueCount() throw. A request
 * that has no entry is an error everywhere except in fixedDecade().
 */
#include "gui/storage/src/formattedvaluesource.h"

#include "format/src/ifloatformatter.h"
#include "gui/measurand/src/channelmeasurandrequest.h"
#include "gui/measurand/src/channelparametrizedmeasurandrequest.h"
#include "gui/measurand/src/listmeasurandrequest.h"

#include <climits>

namespace gui::storage {

using gui::measurand::ChannelMeasurandRequest;
using gui::measurand::ChannelParametrizedMeasurandRequest;
using gui::measurand::ListMeasurandRequest;
using gui::measurand::Measurand;
using gui::measurand::MeasurandRequestKey;
using gui::measurand::PMeasurandRequest;
using gui::measurand::QStringFormatAdapter;

namespace {

const QString decadeSymbol = QStringLiteral("vdim");

// Builds the request under which a source may offer the decade of a value: for symbol S on channel
// 2 it is "vdim" with parameter 2 and S. Other kinds of request have no companion and yield null.
PMeasurandRequest companionOf(const PMeasurandRequest& request)
{
    if (const auto* channel = dynamic_cast<const ChannelMeasurandRequest*>(request.data()))
        return PMeasurandRequest(
            new ChannelParametrizedMeasurandRequest(decadeSymbol, int(channel->channel()), channel->symbol()));
    if (const auto* list = dynamic_cast<const ListMeasurandRequest*>(request.data()))
        return PMeasurandRequest(new ChannelParametrizedMeasurandRequest(decadeSymbol, int(list->channel()), list->symbol()));
    return PMeasurandRequest();
}

} // namespace

// The source must not be null: measurands() throws in that case, before the source is used further
// down.
FormattedValueSource::FormattedValueSource(IMeasuringValueSource* source)
    : QObject(nullptr)
    , m_source(source)
    , m_timestampFormatter(13, QString())
{
    const QList<Measurand> list = measurands();
    for (const Measurand& m : list) {
        const MeasurandRequestKey key(m.request());
        // The first measurand of a query text is the one whose value is read.
        if (m_formatters.contains(key))
            continue;
        Entry entry{QStringFormatAdapter(m, -1), PMeasurandRequest()};
        entry.formatter.setFlags(format::IFloatFormatter::SignBlank | format::IFloatFormatter::PadUnit
                                 | format::IFloatFormatter::AlignPoint);
        // The companion is kept only if the source really has it. Otherwise decadeRequest stays
        // null, and decadeOf() leaves the choice of decade to the formatter.
        const PMeasurandRequest companion = companionOf(m.request());
        if (companion && source->contains(companion))
            entry.decadeRequest = companion;
        m_formatters.insert(key, entry);
    }
}

FormattedValueSource::~FormattedValueSource() = default;

QList<Measurand> FormattedValueSource::measurands() const
{
    if (!m_source)
        THROW_ERROR("source not available");
    return m_source->measurands();
}

size_t FormattedValueSource::valueCount() const
{
    if (!m_source)
        THROW_ERROR("source not available");
    return m_source->valueCount();
}

QString FormattedValueSource::timestampText(size_t valueIndex) const
{
    if (!m_source)
        return QString();
    const int64_t timestamp = m_source->timestamp(valueIndex);
    // The formatter takes the address of the raw value, so the timestamp needs a local variable
    // that outlives the call.
    return m_timestampFormatter.format(&timestamp);
}

// The returned reference points into the map. It stays valid because entries are inserted only in
// the constructor.
const FormattedValueSource::Entry& FormattedValueSource::entry(const PMeasurandRequest& request) const
{
    // A key is built only from a request that is not null; a null one is treated as not found.
    const auto it = request ? m_formatters.constFind(MeasurandRequestKey(request)) : m_formatters.constEnd();
    if (it == m_formatters.constEnd()) {
        // The query may contain null bytes. qstrnlen() cuts the text at the first of them and
        // never reads past the array's size.
        const QByteArray query = request ? request->queryCommand() : QByteArray();
        THROW_ERROR(QStringLiteral("request %1 cannot be found in formatter map")
                        .arg(QString::fromLatin1(query.constData(), qstrnlen(query.constData(), size_t(query.size())))));
    }
    return it.value();
}

// The caller has to check the source first. The count is unsigned, so without the check for zero
// an empty source would give a huge index instead of an error.
size_t FormattedValueSource::lastIndex() const
{
    const size_t count = m_source->valueCount();
    if (count == 0)
        THROW_ERROR("current values list empty!");
    return count - 1;
}

// INT_MAX stands for "no fixed decade" here and in fixedDecade().
int FormattedValueSource::decadeOf(const Entry& entry, size_t valueIndex) const
{
    if (!entry.decadeRequest)
        return INT_MAX;
    // The type is checked before the copy, which reads eight bytes from the raw pointer whatever
    // is stored there.
    m_source->checkMeasurandType<int64_t>(entry.decadeRequest);
    int64_t decade = 0;
    std::memcpy(&decade, m_source->rawValue(entry.decadeRequest, valueIndex), sizeof decade);
    // A decade without a row in the formatters' table means the decade is chosen per value.
    if (decade < format::IFloatFormatter::MinDecade || decade > format::IFloatFormatter::MaxDecade)
        return INT_MAX;
    // The range check above makes this narrowing lossless.
    return int(decade);
}

// Unlike the text methods, this one treats a null or unknown request as having no fixed decade and
// does not throw.
int FormattedValueSource::fixedDecade(const PMeasurandRequest& request, size_t valueIndex) const
{
    if (!m_source || !request)
        return INT_MAX;
    const auto it = m_formatters.constFind(MeasurandRequestKey(request));
    return it == m_formatters.constEnd() ? INT_MAX : decadeOf(it.value(), valueIndex);
}

QString FormattedValueSource::lastValueText(const PMeasurandRequest& request) const
{
    if (!m_source)
        return QString();
    const Entry& e = entry(request);
    const size_t index = lastIndex();
    // The decade applies to this one value, so it is set on a copy; the shared entry stays
    // unchanged for the next call.
    QStringFormatAdapter formatter = e.formatter;
    formatter.setFixedDecade(decadeOf(e, index));
    return formatter.format(m_source->lastRawValue(request));
}

QString FormattedValueSource::valueText(const PMeasurandRequest& request, size_t valueIndex) const
{
    if (!m_source)
        return QString();
    const Entry& e = entry(request);
    QStringFormatAdapter formatter = e.formatter;
    formatter.setFixedDecade(decadeOf(e, valueIndex));
    return formatter.format(m_source->rawValue(request, valueIndex));
}

QStringList FormattedValueSource::valueTexts(const PMeasurandRequest& request, size_t valueIndex) const
{
    QStringList texts;
    if (!m_source)
        return texts;
    const Entry& e = entry(request);
    const QList<const void*> pointers = m_source->valuePointers(request, valueIndex);
    QStringFormatAdapter formatter = e.formatter;
    // The decade is fixed once for the whole list, so all its elements are shown in the same one.
    formatter.setFixedDecade(decadeOf(e, valueIndex));
    texts.reserve(pointers.size());
    for (const void* p : pointers)
        texts.append(formatter.format(p));
    return texts;
}

QStringList FormattedValueSource::lastValueTexts(const PMeasurandRequest& request) const
{
    if (!m_source)
        return QStringList();
    // Called only for its check: an unknown request is reported as such even when the source has
    // no values, where lastIndex() would throw first.
    entry(request);
    return valueTexts(request, lastIndex());
}

QString FormattedValueSource::joinedValueText(const QString& separator, const PMeasurandRequest& request,
                                              size_t valueIndex) const
{
    if (!m_source)
        return QString();
    return valueTexts(request, valueIndex).join(separator);
}

QString FormattedValueSource::listValueText(const PMeasurandRequest& request, uint listIndex, size_t valueIndex) const
{
    if (!m_source)
        return QString();
    const Entry& e = entry(request);
    // One cell of a table: a list of every element's address would cost as much as the row.
    const void* value = m_source->valuePointer(request, valueIndex, listIndex);
    QStringFormatAdapter formatter = e.formatter;
    // The decade depends on the value index alone, so a single cell gets the same decade as in the
    // full row from valueTexts().
    formatter.setFixedDecade(decadeOf(e, valueIndex));
    return formatter.format(value);
}

} // namespace gui::storage
