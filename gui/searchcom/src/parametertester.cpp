/*
 * Probes the parameter sets of one interface one at a time, ending at the first answer, the first
 * failure or an abort.
 */
#include "gui/searchcom/src/parametertester.h"

namespace gui::searchcom {

ParameterTester::ParameterTester(IDeviceDetector* detector, QList<gui::com::PConnectionParameters> parameterSets)
    : m_detector(detector), m_parameterSets(std::move(parameterSets))
{
}

ParameterTester::~ParameterTester() = default;

void ParameterTester::start()
{
    for (const gui::com::PConnectionParameters& parameters : std::as_const(m_parameterSets)) {
        if (m_aborted)
            break;
        try {
            if (m_detector->detect(parameters))
                break;
        } catch (const std::exception& error) {
            logSearchFailure(*parameters, error);
            break;
        }
    }
    // Each way out of the loop leads here, since this signal quits the thread that InterfaceTester
    // waits for.
    emit testingFinished();
}

void ParameterTester::abort()
{
    m_aborted = true;
}

} // namespace gui::searchcom
