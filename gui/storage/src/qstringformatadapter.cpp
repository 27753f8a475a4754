/*
 * Turns the address of a raw value into display text through a formatter chosen by number. The
 * constructors lead to one that takes a formatter pointer; a measurand supplies the unit and, for
 * a format type of -1, the number that fits its data type. createFormatter shortens the unit
 * first, which lets format write into a fixed stack buffer. setFixedDecade and setFlags reach only
 * formatters that are also an IFloatFormatter and do nothing for others.
 */
#include "gui/storage/src/qstringformatadapter.h"

#include "format/src/binaryformatter.h"
#include "format/src/charformatter.h"
#include "format/src/exponentialformatter.h"
#include "format/src/integerformatter.h"
#include "format/src/prefixformatter.h"
#include "format/src/scientificformatter.h"
#include "format/src/timestampformatter.h"
#include "gui/common/src/errormessage.h"

#include <memory>
#include <string>

namespace gui::measurand {

namespace {

// Room for the longest number, prefix and padding of any formatter beside a unit of
// MaxUnitBytes.
constexpr size_t kBufferSize = 64 + QStringFormatAdapter::MaxUnitBytes;

std::string boundedUnit(const QString& unit)
{
    QByteArray utf8 = unit.toUtf8();
    const qsizetype zero = utf8.indexOf('\0');
    if (zero >= 0)
        utf8.truncate(zero);
    if (utf8.size() > QStringFormatAdapter::MaxUnitBytes) {
        // The byte at end is the first one dropped. If it is the second byte of a two-byte
        // character, end moves back by one, so the whole character goes and the unit ends one byte
        // below the limit.
        qsizetype end = QStringFormatAdapter::MaxUnitBytes;
        // Step back over continuation bytes so that no character is cut in half.
        while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
            --end;
        utf8.truncate(end);
    }
    return utf8.toStdString();
}

template <int Bits>
format::IFormatter* unsignedInteger()
{
    auto* f = new format::IntegerFormatter<Bits>();
    // The signed and unsigned cases of createFormatter share one template per width; this setting
    // is what tells them apart.
    f->setSigned(false);
    return f;
}

template <typename T>
format::IFormatter* prefix(const std::string& unit)
{
    auto* f = new T(unit.c_str());
    f->setFlags(1);
    return f;
}

} // namespace

// The object returned is new, and the adapter's constructor takes it into m_formatter. A number
// without a case, such as 14 or -1, throws before anything is allocated.
format::IFormatter* QStringFormatAdapter::createFormatter(int formatType, const QString& unit)
{
    const std::string text = boundedUnit(unit);
    format::IFormatter* f = nullptr;
    switch (formatType) {
    case 0: f = new format::BinaryFormatter(); break;
    case 1: f = new format::IntegerFormatter<16>(); break;
    case 2: f = new format::IntegerFormatter<32>(); break;
    case 3: f = new format::IntegerFormatter<64>(); break;
    case 4: f = unsignedInteger<16>(); break;
    case 5: f = unsignedInteger<32>(); break;
    case 6: f = unsignedInteger<64>(); break;
    case 7: f = new format::ExponentialFormatter<0>(); break;
    case 8: f = new format::ExponentialFormatter<1>(); break;
    case 9: f = new format::ScientificFormatter<0>(); break;
    case 10: f = new format::ScientificFormatter<1>(); break;
    case 11: f = prefix<format::PrefixFormatter<0>>(text); break;
    case 12: f = prefix<format::PrefixFormatter<1>>(text); break;
    case 13: f = new format::TimestampFormatter(8); break;
    case 15: f = new format::CharFormatter(); break;
    default:
        THROW_ERROR(QStringLiteral("invalid format type: %1").arg(formatType));
    }
    f->unit = text;
    return f;
}

int QStringFormatAdapter::defaultFormatType(TarvoDataType dataType)
{
    switch (dataType) {
    // Bool is formatted as a signed 64-bit integer, matching checkStoredType, which accepts
    // int64_t reads for it.
    case BoolDataType: return 3;
    case Float32DataType: return 11;
    case Float64DataType: return 12;
    case Int16DataType: return 1;
    case Int32DataType: return 2;
    case Int64DataType: return 3;
    case UInt16DataType: return 4;
    case UInt32DataType: return 5;
    case UInt64DataType: return 6;
    case Timestamp64DataType: return 13;
    case CharDataType: return 15;
    // Passed on by the measurand constructor, this ends in createFormatter as "invalid format
    // type: -1".
    default: return -1;
    }
}

QStringFormatAdapter::QStringFormatAdapter() = default;

// Both members refer to one object. The cast gives null for a formatter without the float
// interface and for a null pointer, and the setters test for that.
QStringFormatAdapter::QStringFormatAdapter(format::IFormatter* formatter)
    : m_formatter(formatter)
    , m_float(dynamic_cast<format::IFloatFormatter*>(formatter))
{
}

QStringFormatAdapter::QStringFormatAdapter(int formatType, const QString& unit)
    : QStringFormatAdapter(createFormatter(formatType, unit))
{
}

QStringFormatAdapter::QStringFormatAdapter(const Measurand& measurand, int formatType)
    : QStringFormatAdapter(createFormatter(formatType == -1 ? defaultFormatType(measurand.dataType()) : formatType,
                                           measurand.unit()))
{
}

void QStringFormatAdapter::setFixedDecade(int decade)
{
    if (m_float)
        m_float->setFixedDecade(decade);
}

void QStringFormatAdapter::setFlags(unsigned int flags)
{
    if (m_float)
        m_float->setFlags(flags);
}

QString QStringFormatAdapter::format(const void* value) const
{
    if (!m_formatter)
        return QString();
    if (m_formatter->unit.size() > size_t(MaxUnitBytes)) {
        // Someone gave the shared formatter a longer unit: room for it on the heap.
        std::unique_ptr<char[]> buffer(new char[kBufferSize + m_formatter->unit.size()]);
        const size_t count = m_formatter->writeDisplayValue(value, buffer.get());
        return QString::fromUtf8(buffer.get(), qsizetype(count));
    }
    char buffer[kBufferSize];
    // The value is untyped here, so it must address an element of the type the formatter was
    // chosen for. The returned count sets the length of the text; no terminating zero is looked
    // for.
    const size_t count = m_formatter->writeDisplayValue(value, buffer);
    return QString::fromUtf8(buffer, qsizetype(count));
}

} // namespace gui::measurand
