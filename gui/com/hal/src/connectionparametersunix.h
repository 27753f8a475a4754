#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"

namespace gui::com {

// The name of a local-socket server. Filled from stored XML or copied.
class ConnectionParametersUnix : public IConnectionParameters
{
public:
    ConnectionParametersUnix() = default;
    ConnectionParametersUnix(const ConnectionParametersUnix& other) = default;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    // Throws for a name that cannot name a local socket: empty, with a zero character, or longer
    // than a socket path can be (107 bytes); the name shortened to 200 characters.
    void deserialize(const QDomElement& element) override;
    bool equals(const IConnectionParameters& other) const override;
    int connectionType() const override;
    QString describe() const override;

    const QString& serverName() const { return m_serverName; }

private:
    QString m_serverName;
};

} // namespace gui::com
