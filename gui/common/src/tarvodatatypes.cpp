/*
 * Converts element type codes to text and byte widths through hashes that each serializer fills
 * from one constant row array, and registers the types that queued signals carry. Both
 * constructors fill the hashes before they check or look up their argument, so a constructed
 * object holds a value that has a row. The registration is separate from this and runs during
 * static initialization through a namespace-level object.
 */
#include "gui/common/src/tarvodatatypes.h"

#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"

#include <cstddef>

namespace {

struct DataTypeRow
{
    TarvoDataType code;
    const char* text;
    // In bytes; 0 for the invalid type, so a caller that divides by it must check first.
    int width;
};

// A code without a row here is refused by setValue(), and a repeated code or text would replace
// the earlier entry in the hashes.
const DataTypeRow dataTypeRows[] = {
    {InvalidDataType, "invalid", 0},   {BoolDataType, "bool", 8},     {Float32DataType, "f32", 4},
    {Float64DataType, "f64", 8},       {Int16DataType, "i16", 2},     {Int32DataType, "i32", 4},
    {Int64DataType, "i64", 8},         {UInt16DataType, "u16", 2},    {UInt32DataType, "u32", 4},
    {UInt64DataType, "u64", 8},        {Timestamp64DataType, "ts64", 8}, {CharDataType, "char", 1},
};

} // namespace

TarvoDataTypeSerializer::TarvoDataTypeSerializer(TarvoDataType value)
{
    buildTables();
    setValue(value);
}

TarvoDataTypeSerializer::TarvoDataTypeSerializer(const QString& text)
{
    buildTables();
    // The match is exact: "f32" is found, while "F32" or an empty text throws.
    const auto it = m_textToCode.constFind(text);
    if (it == m_textToCode.constEnd())
        THROW_ERROR("TarvoDataTypeSerializer error: could not get enum value for string");
    m_value = static_cast<TarvoDataType>(*it);
}

void TarvoDataTypeSerializer::buildTables()
{
    for (const DataTypeRow& row : dataTypeRows) {
        const QString text = QString::fromLatin1(row.text);
        m_codeToText.insert(row.code, text);
        m_textToCode.insert(text, row.code);
        m_codeToWidth.insert(row.code, row.width);
    }
    if (m_codeToText.size() != m_codeToWidth.size())
        THROW_ERROR("TarvoDataTypeSerializer initialization error");
}

void TarvoDataTypeSerializer::setValue(TarvoDataType value)
{
    // InvalidDataType passes because it has a row; a code such as 11 throws and leaves the old
    // value in place.
    if (!m_codeToText.contains(value))
        THROW_ERROR("TarvoDataTypeSerializer error: illegal enum value");
    m_value = value;
}

QString TarvoDataTypeSerializer::toString() const
{
    return m_codeToText.value(m_value);
}

int TarvoDataTypeSerializer::byteSize() const
{
    const auto it = m_codeToWidth.constFind(m_value);
    if (it == m_codeToWidth.constEnd())
        THROW_ERROR("TarvoDataTypeSerializer error: could not get byte size");
    return *it;
}

namespace gui::common {

void registerCommonMetaTypes()
{
    // The names are typedefs of the real types of this build, so signatures written with
    // either name match in queued connections.
    static const bool done = [] {
        // Runs on the first call only: a static's initializer is executed once, even when several
        // threads call at the same time.
        qRegisterMetaType<DataFormat>("gui::common::DataFormat");
        qRegisterMetaType<ConfigVariant>("gui::common::ConfigVariant");
        qRegisterMetaType<std::size_t>("size_t");
        qRegisterMetaType<uint16_t>("uint16_t");
        qRegisterMetaType<uint32_t>("uint32_t");
        qRegisterMetaType<uint64_t>("uint64_t");
        qRegisterMetaType<int16_t>("int16_t");
        qRegisterMetaType<int32_t>("int32_t");
        qRegisterMetaType<int64_t>("int64_t");
        return true;
    }();
    (void)done;
}

namespace {
// Registration before the entry point. configvariant.cpp references registerCommonMetaTypes()
// too, so this object file is linked whenever either type is used.
const struct MetaTypeRegistrar
{
    MetaTypeRegistrar() { registerCommonMetaTypes(); }
} metaTypeRegistrar;
} // namespace

} // namespace gui::common
