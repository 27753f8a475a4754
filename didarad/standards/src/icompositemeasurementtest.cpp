#include "didarad/standards/src/icompositemeasurementtest.h"

#include "gui/common/src/errormessage.h"

#include <QMap>
#include <algorithm>
#include <cstring>

namespace didarad::standards {

using didarad::common::ICompositeTest;
using gui::measurand::PMeasurandRequest;
using gui::storage::IMeasuringValueSource;

ICompositeMeasurementTest::ICompositeMeasurementTest() = default;

void ICompositeMeasurementTest::addTest(ICompositeTest* test)
{
    if (!qobject_cast<ICompositeMeasurementTest*>(test))
        THROW_ERROR("a measurement test takes only measurement tests as children");
    ICompositeTest::addTest(test);
}

void ICompositeMeasurementTest::addMeasurandRequest(const QString& symbol, gui::measurand::IMeasurandRequest* request)
{
    const PMeasurandRequest shared(request);
    const QByteArray query = shared->queryCommand();
    const bool known = std::any_of(m_requests.cbegin(), m_requests.cend(),
                                   [&](const PMeasurandRequest& r) { return r->queryCommand() == query; });
    if (!known)
        m_requests.append(shared);
    m_requestsBySymbol.insert(symbol, shared);
}

PMeasurandRequest ICompositeMeasurementTest::measurandRequest(const QString& symbol) const
{
    return m_requestsBySymbol.value(symbol);
}

void ICompositeMeasurementTest::collectRequests(QList<PMeasurandRequest>& requests) const
{
    requests.append(m_requests);
    for (const ICompositeTest* child : children())
        static_cast<const ICompositeMeasurementTest*>(child)->collectRequests(requests);
}

QList<PMeasurandRequest> ICompositeMeasurementTest::measurandRequests() const
{
    QList<PMeasurandRequest> all;
    collectRequests(all);
    // The first request of each query text in tree order stands for it.
    QMap<QByteArray, PMeasurandRequest> byQuery;
    for (const PMeasurandRequest& request : std::as_const(all)) {
        const QByteArray query = request->queryCommand();
        if (!byQuery.contains(query))
            byQuery.insert(query, request);
    }
    return byQuery.values();
}

void ICompositeMeasurementTest::checkValueSource(const IMeasuringValueSource& source) const
{
    QList<PMeasurandRequest> all;
    collectRequests(all);
    for (const PMeasurandRequest& request : std::as_const(all))
        source.checkMeasurandType<float>(request);
}

bool ICompositeMeasurementTest::check(const IMeasuringValueSource&, size_t)
{
    setState(didarad::common::Ok);
    return true;
}

bool ICompositeMeasurementTest::test(const IMeasuringValueSource& valueSource, size_t valueIndex)
{
    const int64_t t = valueSource.timestamp(valueIndex);
    if (!m_started) {
        m_started = true;
        m_startTimestamp = t;
    }
    m_lastTimestamp = t;
    m_elapsedTime = t - m_startTimestamp;

    bool ok = check(valueSource, valueIndex);
    const QList<ICompositeTest*> walk = children();
    for (ICompositeTest* child : walk) {
        if (child->children().isEmpty() && child->state() == didarad::common::Failed) {
            ok = false;
            continue;
        }
        ok = static_cast<ICompositeMeasurementTest*>(child)->test(valueSource, valueIndex) && ok;
    }
    emit updated();
    if (isRoot() && state() == didarad::common::Ok)
        emit allTestsOk();
    return ok;
}

float ICompositeMeasurementTest::floatValue(const IMeasuringValueSource& source, const PMeasurandRequest& request,
                                            size_t valueIndex)
{
    source.checkMeasurandType<float>(request);
    float value;
    std::memcpy(&value, source.rawValue(request, valueIndex), sizeof value);
    return value;
}

} // namespace didarad::standards
