#include "didarad/standards/src/sourcerequest.h"

namespace didarad::standards {

using gui::measurand::PMeasurandRequest;

SourceRequest::SourceRequest(PMeasurandRequest request)
    : m_request(std::move(request))
{
}

const PMeasurandRequest& SourceRequest::switchTo(const gui::storage::IMeasuringValueSource& source)
{
    m_source = &source;
    m_own = m_request;
    m_checkedFloat = false;
    if (source.contains(m_request)) {
        // For part of a list the source's own request is the whole list: only an equal query
        // text reads the same bytes.
        PMeasurandRequest own = source.measurand(m_request).request();
        if (own && own->queryCommand() == m_request->queryCommand())
            m_own = std::move(own);
    }
    return m_own;
}

} // namespace didarad::standards
