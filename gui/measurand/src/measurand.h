#pragma once

#include "gui/common/src/configvariant.h"
#include "gui/common/src/ixmlserializable.h"
#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/measurand/src/measuranddata.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace gui::measurand {

// One instrument quantity: the shared request that addresses it and its facts on one
// instrument model. Copies share the request. Made by a measurand validator; stored as XML
// with only the instrument type and the request, the facts being rebuilt on reading.
class Measurand : public gui::common::IXmlSerializable
{
public:
    Measurand();
    Measurand(PMeasurandRequest request, const MeasurandData& data);
    ~Measurand() override;

    // By query text; the facts are not compared.
    bool operator==(const Measurand& other) const;
    bool operator!=(const Measurand& other) const { return !(*this == other); }
    // Byte-wise order of the query texts.
    bool operator<(const Measurand& other) const;

    PMeasurandRequest request() const { return m_request; }
    const MeasurandData& data() const { return m_data; }
    QByteArray queryCommand() const;
    QString symbol() const;
    QString displayName() const { return m_data.displayName; }
    QString unit() const { return m_data.unit; }
    TarvoDataType dataType() const { return m_data.dataType; }
    gui::common::TarvoType tarvoType() const { return m_data.tarvoType; }
    bool isWritable() const { return m_data.access == 1 || m_data.access == 2; }

    // Throws for a read-only measurand.
    QByteArray setCommand(const gui::common::ConfigVariant& value) const;

    // `data` points at this measurand's bytes in a value record (needed by variable-length lists).
    uint32_t valueCount(const char* data) const;
    // Bytes this measurand occupies in a value record.
    uint32_t byteSize(const char* data) const;
    // The same, but throws when the measurand does not fit into the `available` bytes at `data`
    // (a variable-length count is read only when its header fits).
    uint32_t byteSize(const char* data, size_t available) const;

    // The reply as one value, or as a list when it holds more than one element or a header.
    // Throws when `raw` is shorter than the reply needs.
    gui::common::ConfigVariant decodeValue(const QByteArray& raw) const;
    // Whether the reply holds the expected (configured) value.
    bool matchesValue(const gui::common::ConfigVariant& expected, const QByteArray& raw) const;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

private:
    const IMeasurandRequest& checkedRequest() const;

    PMeasurandRequest m_request;
    MeasurandData m_data;
};

using MeasurandList = QList<Measurand>;

} // namespace gui::measurand
