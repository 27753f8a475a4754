#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <cstdint>

// Element types of binary instrument values.
enum TarvoDataType : int32_t {
    InvalidDataType = -1,
    BoolDataType = 0,
    Float32DataType = 1,
    Float64DataType = 2,
    Int16DataType = 3,
    Int32DataType = 4,
    Int64DataType = 5,
    UInt16DataType = 6,
    UInt32DataType = 7,
    UInt64DataType = 8,
    Timestamp64DataType = 9,
    CharDataType = 10,
};

// Converts between a data-type code, its stored text and its width in bytes.
class TarvoDataTypeSerializer
{
public:
    explicit TarvoDataTypeSerializer(TarvoDataType value);
    explicit TarvoDataTypeSerializer(const QString& text);

    // Throws "TarvoDataTypeSerializer error: illegal enum value" for an unknown code.
    void setValue(TarvoDataType value);
    TarvoDataType value() const { return m_value; }
    QString toString() const;
    int byteSize() const;

private:
    void buildTables();

    TarvoDataType m_value = InvalidDataType;
    QHash<int, QString> m_codeToText;
    QHash<QString, int> m_textToCode;
    QHash<int, int> m_codeToWidth;
};

namespace gui::common {

// Reply format of one stream.
enum DataFormat : int32_t {
    TextDataFormat = 0,
    BinaryDataFormat = 1,
};

// Registers "gui::common::DataFormat", "gui::common::ConfigVariant" and the fixed-width integer
// names ("size_t", "uint16_t", ..., "int64_t") for queued signal/slot calls. Runs at static
// initialization too; calling it again is harmless.
void registerCommonMetaTypes();

} // namespace gui::common

Q_DECLARE_METATYPE(gui::common::DataFormat)
