/*
 * Prints a ConfigVariant as an instrument command parameter, tests its numbers against a
 * ConfigRange, and turns raw bytes into readable text. Printing visits the variant with Printer,
 * which passes single values to the printScalar overloads and lists to printList; that uses the
 * same overloads, so a list element looks like the single value. The range check and the byte
 * escaping are independent of printing and share no state with it.
 */
#include "gui/common/src/configvariant.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvodatatypes.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace gui::common {

namespace {

QString printScalar(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString printScalar(float value)
{
    // Six significant digits hide the noise of widening to double: 0.1f prints as 0.1, not
    // 0.100000001, while 1234567 becomes 1.23457e+06.
    return QString::number(static_cast<double>(value), 'g', 6);
}

QString printScalar(int64_t value)
{
    return QString::number(static_cast<qlonglong>(value));
}

QString printScalar(const QString& value)
{
    QString result;
    result.reserve(value.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : value) {
        // An embedded quote is doubled so that it does not end the text: a"b becomes "a""b".
        if (c == QLatin1Char('"'))
            result += QLatin1Char('"');
        result += c;
    }
    result += QLatin1Char('"');
    return result;
}

template <typename T>
QString printList(const QList<T>& values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (const T& value : values)
        parts.append(printScalar(value));
    return parts.join(QLatin1Char(','));
}

struct Printer
{
    QString operator()(const InvalidConfigValue&) const { THROW_ERROR("print called on an invalid variant!"); }
    QString operator()(bool value) const { return printScalar(value); }
    QString operator()(float value) const { return printScalar(value); }
    QString operator()(int64_t value) const { return printScalar(value); }
    QString operator()(const QString& value) const { return printScalar(value); }
    // Any value but zero counts as on, so 1 and 2 both print as 1.
    QString operator()(const OnOffSwitch& value) const { return printScalar(value.value != 0); }
    template <typename T>
    QString operator()(const QList<T>& values) const { return printList(values); }
};

// Makes sure the meta-type registrations are linked into every program that uses this type.
const struct MetaTypeRegistrar
{
    MetaTypeRegistrar() { registerCommonMetaTypes(); }
} metaTypeRegistrar;

} // namespace

bool ConfigRange::holds(const ConfigVariant& value) const
{
    // NaN and the infinities fail even under the default unlimited range. An empty list passes
    // below, since std::all_of is true for no elements.
    const auto number = [this](double v) { return std::isfinite(v) && v >= lowest && v <= highest; };
    if (const auto* single = std::get_if<float>(&value))
        return number(double(*single));
    if (const auto* integer = std::get_if<int64_t>(&value))
        return number(double(*integer));
    if (const auto* floats = std::get_if<QList<float>>(&value))
        return std::all_of(floats->cbegin(), floats->cend(), [&number](float v) { return number(double(v)); });
    if (const auto* integers = std::get_if<QList<int64_t>>(&value))
        return std::all_of(integers->cbegin(), integers->cend(), [&number](int64_t v) { return number(double(v)); });
    return true;
}

QString printConfigVariant(const ConfigVariant& value)
{
    return std::visit(Printer{}, value.base());
}

QByteArray escapeChar(const QChar& character)
{
    // toLatin1() gives 0 for a character outside Latin-1, which is then shown as \0.
    const auto byte = static_cast<unsigned char>(character.toLatin1());
    switch (byte) {
    case 0:
        return QByteArrayLiteral("\\0");
    case 8:
        return QByteArrayLiteral("\\b");
    case 9:
        return QByteArrayLiteral("\\t");
    case 10:
        return QByteArrayLiteral("\\n");
    case 11:
        return QByteArrayLiteral("\\v");
    case 12:
        return QByteArrayLiteral("\\f");
    case 13:
        return QByteArrayLiteral("\\r");
    default:
        break;
    }
    // The number is the byte read as signed: 27 becomes \d[27], 255 becomes \d[-1]. Bytes 128 to
    // 254 pass unchanged as Latin-1.
    if (byte < 32 || byte == 127 || byte == 255)
        return "\\d[" + QByteArray::number(static_cast<int>(static_cast<signed char>(byte))) + ']';
    return QByteArray(1, static_cast<char>(byte));
}

QByteArray escapeBytes(const QByteArray& bytes)
{
    QByteArray result;
    result.reserve(bytes.size());
    for (const char byte : bytes)
        result += escapeChar(QChar::fromLatin1(byte));
    return result;
}

} // namespace gui::common
