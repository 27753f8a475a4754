#pragma once

#include <cstdint>

namespace gui::common {

// Something that hashes to a stable 32-bit value. Only for bucketing: equal hashes do not
// make two objects the same.
class IHashable
{
public:
    virtual uint32_t hash() const = 0;

protected:
    ~IHashable() = default;
};

} // namespace gui::common
