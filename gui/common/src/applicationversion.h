#pragma once

#include "gui/common/src/ixmlserializable.h"

#include <cstdint>

namespace gui::common {

// Major and minor version number; stored as <applicationVersion major=".." minor=".."/>.
class ApplicationVersion : public IXmlSerializable
{
public:
    // Throws "app version minor number must be <99, was: %1" for a minor number above 99.
    ApplicationVersion(uint32_t majorVersion = 0, uint32_t minorVersion = 0);

    uint32_t majorVersion() const { return m_major; }
    uint32_t minorVersion() const { return m_minor; }

    // "1.08": the minor number in two digits at least.
    QString toString() const;

    QString tagName() const override;
    void serialize(QDomElement& element) const override;
    void deserialize(const QDomElement& element) override;

    bool operator==(const ApplicationVersion& other) const
    {
        return m_major == other.m_major && m_minor == other.m_minor;
    }
    bool operator!=(const ApplicationVersion& other) const { return !(*this == other); }

private:
    uint32_t m_major;
    uint32_t m_minor;
};

} // namespace gui::common
