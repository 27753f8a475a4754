/*
 * Supplies what the request kinds share: comparison and hashing by query text, comparison of
 * configured and read-back values, and formatting of values for set commands. MeasurandRequestKey
 * wraps a request for use in containers and takes its query and hash once. setValueText() writes
 * floats itself and checks texts before printConfigVariant() formats them.
 */
#include "gui/measurand/src/imeasurandrequest.h"

#include "gui/common/src/errormessage.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace gui::measurand {

using gui::common::ConfigVariant;

bool IMeasurandRequest::equals(const IMeasurandRequest& other) const
{
    return &other == this || queryCommand() == other.queryCommand();
}

bool IMeasurandRequest::valuesEqual(const ConfigVariant& a, const ConfigVariant& b) const
{
    const float* fa = std::get_if<float>(&a);
    const float* fb = std::get_if<float>(&b);
    if (fa && fb) {
        // Settles equal infinities, whose difference would be NaN and fail the test below.
        if (*fa == *fb)
            return true;
        // Relative to the larger magnitude: an absolute bound would let a wrong tiny setting
        // pass and reject a good large one whose read-back is merely rounded.
        const double da = *fa;
        const double db = *fb;
        // Near 1000 the bound is about 0.01, so 1000.005 passes and 1000.02 does not. Zero matches
        // only zero.
        return std::fabs(da - db) <= 1e-5 * std::max(std::fabs(da), std::fabs(db));
    }
    if (a.which() != b.which())
        return false;
    return a == b;
}

uint32_t IMeasurandRequest::headerSize() const
{
    return 0;
}

uint32_t IMeasurandRequest::hash() const
{
    return static_cast<uint32_t>(qHash(queryCommand()));
}

namespace {

void checkSendableText(const QString& text)
{
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // Rejects a line feed (0x0A), DEL and the euro sign (0x20AC); the micro sign (0xB5)
        // passes.
        if (code < 0x20 || code == 0x7F || code > 0xFF)
            THROW_ERROR(QStringLiteral("set value text contains a character that cannot be sent "
                                       "to the instrument: U+%1")
                            .arg(code, 4, 16, QLatin1Char('0')));
    }
}

// The usual 6-digit form when it reads back as the same float, otherwise up to 9 significant
// digits, which always do: a set value is never rounded on its way to the instrument.
QString floatText(float value)
{
    QString text;
    // 1234567 gives 1.23457e+06 at 6 digits, which reads back as 1234570, so the loop goes on to 7
    // digits and returns 1234567. NaN equals nothing and ends with its 9-digit form.
    for (int precision = 6; precision <= 9; ++precision) {
        text = QString::number(static_cast<double>(value), 'g', precision);
        bool ok = false;
        if (text.toFloat(&ok) == value && ok)
            break;
    }
    return text;
}

} // namespace

QString IMeasurandRequest::setValueText(const ConfigVariant& value)
{
    if (const float* f = std::get_if<float>(&value))
        return floatText(*f);
    if (const QList<float>* list = std::get_if<QList<float>>(&value)) {
        QStringList parts;
        parts.reserve(list->size());
        for (float f : *list)
            parts.append(floatText(f));
        return parts.join(QLatin1Char(','));
    }
    if (const QString* text = std::get_if<QString>(&value))
        checkSendableText(*text);
    if (const QList<QString>* texts = std::get_if<QList<QString>>(&value)) {
        for (const QString& text : *texts)
            checkSendableText(text);
    }
    return gui::common::printConfigVariant(value);
}

MeasurandRequestKey::MeasurandRequestKey(PMeasurandRequest request)
    : m_request(std::move(request))
{
    // A key without a request keeps an empty query and hash 0. Both values are copies, so
    // deserializing the request later does not change the key's place in a container.
    if (m_request) {
        m_query = m_request->queryCommand();
        m_hash = m_request->hash();
    }
}

bool MeasurandRequestKey::operator==(const MeasurandRequestKey& other) const
{
    return m_request == other.m_request || (m_request && other.m_request && m_query == other.m_query);
}

bool MeasurandRequestKey::operator<(const MeasurandRequestKey& other) const
{
    if (m_hash != other.m_hash)
        return m_hash < other.m_hash;
    return m_query < other.m_query;
}

size_t qHash(const MeasurandRequestKey& key, size_t seed) noexcept
{
    // Hashes the same text that == compares, so equal keys share a bucket.
    return qHash(key.queryCommand(), seed);
}

} // namespace gui::measurand
