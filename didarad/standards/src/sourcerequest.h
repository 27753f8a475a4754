#pragma once

#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/storage/src/imeasuringvaluesource.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace didarad::standards {

// Where an instrument has no valid value it sends 9.91E37, the SCPI not-a-number (and this
// system writes that text for one): a finite value of that magnitude or more is read as NaN.
// The infinities stay what they are.
inline bool isNotANumberCode(float value)
{
    return std::fabs(value) >= 9.9e37f && std::isfinite(value);
}

inline float instrumentValue(float value)
{
    return isNotANumberCode(value) ? std::numeric_limits<float>::quiet_NaN() : value;
}

// A test's request as it reads one source with it: the source's own request object of the same
// query text where there is one, which the source finds by address instead of by text. Follows
// whichever source it is given; a request the source lacks is used as it is (and fails there).
class SourceRequest
{
public:
    explicit SourceRequest(gui::measurand::PMeasurandRequest request = {});

    const gui::measurand::PMeasurandRequest& request() const { return m_request; }
    const gui::measurand::PMeasurandRequest& on(const gui::storage::IMeasuringValueSource& source)
    {
        return &source == m_source ? m_own : switchTo(source);
    }
    // The address of the request's f32 bytes in the record; throws when the source lacks the
    // request or does not hold it as f32. A source's measurands are fixed while it is tested, so
    // the type is checked once per source, not on every record.
    const char* floatRecord(const gui::storage::IMeasuringValueSource& source, size_t valueIndex)
    {
        const gui::measurand::PMeasurandRequest& request = on(source);
        if (!m_checkedFloat) {
            source.checkMeasurandType<float>(request);
            m_checkedFloat = true;
        }
        return source.rawValue(request, valueIndex);
    }
    // The f32 value in the record, checked as floatRecord() checks it; see instrumentValue().
    float floatValue(const gui::storage::IMeasuringValueSource& source, size_t valueIndex)
    {
        float value;
        std::memcpy(&value, floatRecord(source, valueIndex), sizeof value);
        return instrumentValue(value);
    }

private:
    const gui::measurand::PMeasurandRequest& switchTo(const gui::storage::IMeasuringValueSource& source);

    gui::measurand::PMeasurandRequest m_request;
    gui::measurand::PMeasurandRequest m_own;
    const gui::storage::IMeasuringValueSource* m_source = nullptr;
    bool m_checkedFloat = false;
};

} // namespace didarad::standards
