#pragma once

#include "gui/common/src/configvariant.h"
#include "gui/common/src/ixmlserializable.h"
#include "gui/measurand/src/ihashable.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <cstdint>

namespace gui::measurand {

// One instrument quantity as the instrument's command language addresses it: builds the query
// text that reads it and the set text that writes it. Texts carry no terminator.
class IMeasurandRequest : public gui::common::IXmlSerializable, public gui::common::IHashable
{
public:
    ~IMeasurandRequest() override = default;

    // True for this very object or an equal query text (byte for byte).
    virtual bool equals(const IMeasurandRequest& other) const;
    virtual const QString& symbol() const = 0;
    virtual QByteArray queryCommand() const = 0;
    virtual QByteArray setCommand(const gui::common::ConfigVariant& value) const = 0;
    // Whether a value read back from the instrument is the configured one: floats within a
    // relative 1e-5 of the larger magnitude, anything else of the same alternative and equal.
    virtual bool valuesEqual(const gui::common::ConfigVariant& a, const gui::common::ConfigVariant& b) const;
    // Elements in one reply; `data` points at the request's bytes in a value record and may be
    // null for the kinds of fixed size.
    virtual uint32_t valueCount(const char* data) const = 0;
    // Bytes of a reply in front of the first element.
    virtual uint32_t headerSize() const;

    // Qt's hash of the query text, seedless so it is the same in every process.
    uint32_t hash() const override;

    // The parameter text of a set command. Floats get up to 9 significant digits, as many as
    // they need to read back as the same float; texts with control characters or characters outside
    // Latin-1 are rejected, as they would break or corrupt the command stream.
    static QString setValueText(const gui::common::ConfigVariant& value);
};

using PMeasurandRequest = QSharedPointer<IMeasurandRequest>;

// Key for hashed and ordered containers of requests. Qt's own == and qHash of a shared pointer
// go by identity; two keys here are the same when their query texts are equal byte for byte.
// The hash only picks the bucket.
class MeasurandRequestKey
{
public:
    MeasurandRequestKey() = default;
    MeasurandRequestKey(PMeasurandRequest request); // implicit on purpose: keys are built from handles

    const PMeasurandRequest& request() const { return m_request; }
    const QByteArray& queryCommand() const { return m_query; }
    uint32_t hash() const { return m_hash; }

    bool operator==(const MeasurandRequestKey& other) const;
    bool operator!=(const MeasurandRequestKey& other) const { return !(*this == other); }
    // Orders by hash, then by query text, consistent with ==.
    bool operator<(const MeasurandRequestKey& other) const;

private:
    PMeasurandRequest m_request;
    QByteArray m_query;
    uint32_t m_hash = 0;
};

size_t qHash(const MeasurandRequestKey& key, size_t seed = 0) noexcept;

using MeasurandRequestSet = QSet<MeasurandRequestKey>;

} // namespace gui::measurand
