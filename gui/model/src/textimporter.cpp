/*
 * Converts one number in text form into the bytes a binary reply would hold. import() maps the
 * run-time data type code to a C++ type, importAs() has parse() read the text as that type, and
 * littleEndianBytes() lays out the result. Text that cannot be read raises an error naming the
 * type and the text, so no substitute value gets into a record. There is no shared state.
 */
#include "gui/model/src/textimporter.h"

#include "gui/common/src/errormessage.h"
#include "gui/common/src/tarvodatatypes.h"

#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace gui::model {

// Picks the name at compile time for the error text of parse(); a type outside the list gets a
// fallback name instead of failing to compile.
template <typename T>
const char* TextImporter::typeName()
{
    if constexpr (std::is_same_v<T, float>)
        return "float";
    else if constexpr (std::is_same_v<T, double>)
        return "double";
    else if constexpr (std::is_same_v<T, int16_t>)
        return "int16_t";
    else if constexpr (std::is_same_v<T, int32_t>)
        return "int32_t";
    else if constexpr (std::is_same_v<T, int64_t>)
        return "int64_t";
    else if constexpr (std::is_same_v<T, uint16_t>)
        return "uint16_t";
    else if constexpr (std::is_same_v<T, uint32_t>)
        return "uint32_t";
    else if constexpr (std::is_same_v<T, uint64_t>)
        return "uint64_t";
    else
        return "unsupported type";
}

template <typename T>
T TextImporter::parse(const QByteArray& text)
{
    bool ok = false;
    // ok starts as false and only a successful conversion sets it, so a blank text, which skips
    // the conversion, ends in the same error as a malformed one.
    T value{};
    // Qt 6 reads a text of nothing but white space as the float 0; a blank field holds no value.
    if (!text.trimmed().isEmpty()) {
        if constexpr (std::is_same_v<T, float>)
            value = text.toFloat(&ok);
        else if constexpr (std::is_same_v<T, double>)
            value = text.toDouble(&ok);
        else if constexpr (std::is_same_v<T, int16_t>)
            // The 16-bit types keep the low 16 bits of a valid 32-bit number.
            value = static_cast<int16_t>(static_cast<uint16_t>(text.toInt(&ok, 10)));
        else if constexpr (std::is_same_v<T, int32_t>)
            value = text.toInt(&ok, 10);
        else if constexpr (std::is_same_v<T, int64_t>)
            value = text.toLongLong(&ok, 10);
        else if constexpr (std::is_same_v<T, uint16_t>)
            value = static_cast<uint16_t>(text.toUInt(&ok, 10));
        else if constexpr (std::is_same_v<T, uint32_t>)
            value = text.toUInt(&ok, 10);
        else if constexpr (std::is_same_v<T, uint64_t>)
            value = text.toULongLong(&ok, 10);
    }
    if (!ok)
        THROW_ERROR(QStringLiteral("error parsing text to binary %1: '%2'")
                        .arg(QString::fromLatin1(typeName<T>()), QString::fromLatin1(text)));
    return value;
}

// The template bodies live in this source file, so other source files can link only against the
// types instantiated here. A new type needs its line here as well as its branches in parse() and
// typeName().
template float TextImporter::parse<float>(const QByteArray&);
template double TextImporter::parse<double>(const QByteArray&);
template int16_t TextImporter::parse<int16_t>(const QByteArray&);
template int32_t TextImporter::parse<int32_t>(const QByteArray&);
template int64_t TextImporter::parse<int64_t>(const QByteArray&);
template uint16_t TextImporter::parse<uint16_t>(const QByteArray&);
template uint32_t TextImporter::parse<uint32_t>(const QByteArray&);
template uint64_t TextImporter::parse<uint64_t>(const QByteArray&);
template const char* TextImporter::typeName<float>();
template const char* TextImporter::typeName<double>();
template const char* TextImporter::typeName<int16_t>();
template const char* TextImporter::typeName<int32_t>();
template const char* TextImporter::typeName<int64_t>();
template const char* TextImporter::typeName<uint16_t>();
template const char* TextImporter::typeName<uint32_t>();
template const char* TextImporter::typeName<uint64_t>();

namespace {

// Makes the byte order independent of the host: a uint32_t of 258 gives 02 01 00 00.
template <typename U>
QByteArray littleEndianBytes(U bits)
{
    // The buffer may start uninitialized because the next call writes all sizeof(U) bytes.
    QByteArray bytes(static_cast<qsizetype>(sizeof(U)), Qt::Uninitialized);
    qToLittleEndian<U>(bits, bytes.data());
    return bytes;
}

template <typename T>
QByteArray importAs(const QByteArray& text)
{
    const T value = TextImporter::parse<T>(text);
    if constexpr (std::is_same_v<T, float>) {
        uint32_t bits;
        // Copies the bit pattern instead of converting the number, since a cast would turn 1.5
        // into 1. As a float, 1.5 is 0x3FC00000 and comes out as 00 00 C0 3F.
        std::memcpy(&bits, &value, sizeof bits);
        return littleEndianBytes(bits);
    } else if constexpr (std::is_same_v<T, double>) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return littleEndianBytes(bits);
    } else {
        // The unsigned type of the same width keeps the two's complement bits, so an int16_t of -2
        // becomes FE FF.
        return littleEndianBytes(static_cast<std::make_unsigned_t<T>>(value));
    }
}

} // namespace

QByteArray TextImporter::import(const QByteArray& text, int dataType)
{
    switch (dataType) {
    case Float32DataType:
        return importAs<float>(text);
    case Float64DataType:
        return importAs<double>(text);
    // "40000" is accepted here although it exceeds the int16_t range: its low 16 bits, 0x9C40, are
    // kept and come out as 40 9C, the same bytes UInt16DataType gives.
    case Int16DataType:
        return importAs<int16_t>(text);
    case Int32DataType:
        return importAs<int32_t>(text);
    case Int64DataType:
    // A timestamp is read like any signed 64-bit integer, without a change of unit.
    case Timestamp64DataType:
        return importAs<int64_t>(text);
    case UInt16DataType:
        return importAs<uint16_t>(text);
    case UInt32DataType:
        return importAs<uint32_t>(text);
    case UInt64DataType:
        return importAs<uint64_t>(text);
    // Codes without a text form end here, so a new data type must get its own case before text
    // replies can carry it.
    default:
        THROW_ERROR("cannot convert text to binary invalid data type");
    }
}

} // namespace gui::model
