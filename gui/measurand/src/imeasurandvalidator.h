#pragma once

#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/measurand/src/measurand.h"
#include "gui/measurand/src/measuranddata.h"

#include <QHash>
#include <QList>
#include <QString>

namespace gui::measurand {

// The symbol table of one instrument model: turns requests for the symbols the model has into
// measurands with their facts and rejects all others. Keys are lower case.
class IMeasurandValidator
{
public:
    IMeasurandValidator();
    virtual ~IMeasurandValidator();

    IMeasurandValidator(const IMeasurandValidator&) = delete;
    IMeasurandValidator& operator=(const IMeasurandValidator&) = delete;

    // Enters the class's rows.
    virtual bool fill() = 0;
    // Whether the table holds the request's symbol (case-insensitive); nothing else counts.
    virtual bool knows(PMeasurandRequest request);
    // The request (shared, not copied) with its facts; throws "unknown measurand request '%1'"
    // naming the query text.
    virtual Measurand createMeasurand(PMeasurandRequest request);

    // One measurand per request, in order. A failure is logged and thrown on; nothing is returned.
    QList<Measurand> createMeasurands(const MeasurandRequestSet& requests);
    QList<Measurand> createMeasurands(const QList<PMeasurandRequest>& requests);

    const QHash<QString, MeasurandData>& table() const { return m_table; }

protected:
    // Rich-text display name, with an optional subscript.
    static QString displayName(const QString& text, const QString& subscript = QString());

    QHash<QString, MeasurandData> m_table;

private:
    template <typename Requests>
    QList<Measurand> createAll(const Requests& requests);
};

using PMeasurandValidator = QSharedPointer<IMeasurandValidator>;

} // namespace gui::measurand
