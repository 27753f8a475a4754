#pragma once

#include "gui/measurand/src/imeasurandrequest.h"
#include "gui/storage/src/imeasuringvaluesource.h"

#include <cstring>

namespace didarad::standards {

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
    // The f32 value in the record; throws when the source lacks the request or does not hold it
    // as f32.
    float floatValue(const gui::storage::IMeasuringValueSource& source, size_t valueIndex)
    {
        const gui::measurand::PMeasurandRequest& request = on(source);
        source.checkMeasurandType<float>(request);
        float value;
        std::memcpy(&value, source.rawValue(request, valueIndex), sizeof value);
        return value;
    }

private:
    const gui::measurand::PMeasurandRequest& switchTo(const gui::storage::IMeasuringValueSource& source);

    gui::measurand::PMeasurandRequest m_request;
    gui::measurand::PMeasurandRequest m_own;
    const gui::storage::IMeasuringValueSource* m_source = nullptr;
};

} // namespace didarad::standards
