/*
 * Looks requests up by symbol in m_table, which a subclass fills, and joins a found request with
 * its row of facts into a Measurand. The list versions run through one template that calls
 * createMeasurand() per request and logs a failure before passing it on. The table must be filled
 * first, since the lookups here only read it.
 */
#include "gui/measurand/src/imeasurandvalidator.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"

namespace gui::measurand {

IMeasurandValidator::IMeasurandValidator() = default;

IMeasurandValidator::~IMeasurandValidator() = default;

bool IMeasurandValidator::knows(PMeasurandRequest request)
{
    return m_table.contains(request->symbol().toLower());
}

Measurand IMeasurandValidator::createMeasurand(PMeasurandRequest request)
{
    if (!knows(request)) {
        const QByteArray query = request->queryCommand();
        // Only the query up to its first zero byte goes into the message.
        const qsizetype end = query.indexOf('\0');
        THROW_ERROR(QStringLiteral("unknown measurand request '%1'")
                        .arg(QString::fromLatin1(end < 0 ? query : query.left(end))));
    }
    // knows() has accepted the symbol by now; without that check value() would return a default
    // row for an unknown one.
    const MeasurandData data = m_table.value(request->symbol().toLower());
    return Measurand(request, data);
}

template <typename Requests>
QList<Measurand> IMeasurandValidator::createAll(const Requests& requests)
{
    QList<Measurand> measurands;
    measurands.reserve(requests.size());
    try {
        for (const auto& request : requests) {
            // A set holds keys, which wrap the request handle; a list holds the handles
            // themselves.
            if constexpr (std::is_same_v<Requests, MeasurandRequestSet>)
                measurands.append(createMeasurand(request.request()));
            else
                measurands.append(createMeasurand(request));
        }
    } catch (const base::ErrorMessage& error) {
        gui::common::Logger::instance()->log(gui::common::Error, QString::fromUtf8(error.what()));
        throw;
    }
    return measurands;
}

QList<Measurand> IMeasurandValidator::createMeasurands(const MeasurandRequestSet& requests)
{
    return createAll(requests);
}

QList<Measurand> IMeasurandValidator::createMeasurands(const QList<PMeasurandRequest>& requests)
{
    return createAll(requests);
}

QString IMeasurandValidator::displayName(const QString& text, const QString& subscript)
{
    if (subscript.isEmpty())
        return text;
    return text + QLatin1String("<span style=\"vertical-align:sub;\">") + subscript + QLatin1String("</span>");
}

} // namespace gui::measurand
