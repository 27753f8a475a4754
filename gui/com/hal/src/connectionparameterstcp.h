#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"

#include <cstdint>

namespace gui::com {

// An IPv4 host and a TCP port. Filled from stored XML or copied.
class ConnectionParametersTCP : public IConnectionParameters
{
public:
    ConnectionParametersTCP() = default;
    ConnectionParametersTCP(const ConnectionParametersTCP& other) = default;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    // Throws "TCP host address '%1' is not an IPv4 address" (the text shortened to 200
    // characters) for a host name, an IPv6 or a damaged text.
    void deserialize(const QDomElement& element) override;
    bool equals(const IConnectionParameters& other) const override;
    int connectionType() const override;
    QString describe() const override;

    // IPv4 address, first dotted number in the most significant byte.
    uint32_t hostAddress() const { return m_hostAddress; }
    uint16_t port() const { return m_port; }

private:
    uint32_t m_hostAddress = 0;
    uint16_t m_port = 5025;
};

} // namespace gui::com
