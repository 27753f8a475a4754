#pragma once

#include "gui/storage/src/imeasuringvaluesource.h"
#include "gui/storage/src/qstringformatadapter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace gui::storage {

// Display texts of a value source's values and timestamps. One formatter per measurand is
// chosen when this is built; a "vdim" companion measurand, when the source holds one, fixes
// the decade a value is shown in. Texts are empty once the source is gone.
class FormattedValueSource : public QObject
{
    Q_OBJECT

public:
    // Throws "source not available" for a null source.
    explicit FormattedValueSource(IMeasuringValueSource* source);
    ~FormattedValueSource() override;

    // Null once the source is gone.
    IMeasuringValueSource* source() const { return m_source.data(); }
    // Both throw "source not available" once the source is gone.
    QList<gui::measurand::Measurand> measurands() const;
    size_t valueCount() const;

    QString timestampText(size_t valueIndex) const;
    // Throws "current values list empty!" for a source without records.
    QString lastValueText(const gui::measurand::PMeasurandRequest& request) const;
    QString valueText(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const;
    // One text per element of the request's value.
    QStringList valueTexts(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const;
    QStringList lastValueTexts(const gui::measurand::PMeasurandRequest& request) const;
    QString joinedValueText(const QString& separator, const gui::measurand::PMeasurandRequest& request,
                            size_t valueIndex) const;
    QString listValueText(const gui::measurand::PMeasurandRequest& request, uint listIndex, size_t valueIndex) const;
    // The decade the instrument fixes for that record, or INT_MAX for a per-value decade.
    int fixedDecade(const gui::measurand::PMeasurandRequest& request, size_t valueIndex) const;

private:
    struct Entry
    {
        gui::measurand::QStringFormatAdapter formatter;
        gui::measurand::PMeasurandRequest decadeRequest;  // null without a companion held by the source
    };

    const Entry& entry(const gui::measurand::PMeasurandRequest& request) const;
    int decadeOf(const Entry& entry, size_t valueIndex) const;
    size_t lastIndex() const;

    QPointer<IMeasuringValueSource> m_source;
    QHash<gui::measurand::MeasurandRequestKey, Entry> m_formatters;
    gui::measurand::QStringFormatAdapter m_timestampFormatter;
};

} // namespace gui::storage
