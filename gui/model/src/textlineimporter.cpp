/*
 * Cuts a text reply into fields and each field into values, and appends the bytes TextImporter
 * makes of them to one record. Any mismatch or unreadable value throws, so a partial record is
 * never returned.
 */
#include "gui/model/src/textlineimporter.h"

#include "gui/common/src/errormessage.h"
#include "gui/model/src/textimporter.h"

#include <QString>

namespace gui::model {

QByteArray TextLineImporter::import(QByteArray reply, QList<gui::measurand::Measurand> measurands)
{
    const QList<QByteArray> fields = reply.split(';');
    // Only a shortage is an error: for two measurands "1;2;3" passes and the "3" is not read.
    if (fields.size() < measurands.size())
        THROW_ERROR(QStringLiteral("wrong number of reply textData: was: %1 expected at least: %2")
                        .arg(fields.size())
                        .arg(measurands.size()));

    QByteArray record;
    for (qsizetype i = 0; i < measurands.size(); ++i)
        record += importMeasurand(fields.at(i), measurands.at(i));
    return record;
}

QByteArray TextLineImporter::importMeasurand(QByteArray field, const gui::measurand::Measurand& measurand)
{
    const QList<QByteArray> texts = field.split(',');
    const qint64 count = static_cast<qint64>(measurand.valueCount(nullptr));
    // The count must match exactly, or all later values would shift in the record. An empty field
    // still splits into one empty text, so with a count of one it gets past this check and is
    // refused by TextImporter.
    if (texts.size() != count)
        THROW_ERROR(QStringLiteral("wrong number of reply data in list measurand: was: %1 expected: %2")
                        .arg(texts.size())
                        .arg(count));

    const int dataType = static_cast<int>(measurand.dataType());
    QByteArray bytes;
    for (const QByteArray& text : texts)
        bytes += TextImporter::import(text, dataType);
    return bytes;
}

} // namespace gui::model
