#pragma once

#include "gui/searchcom/src/idevicedetector.h"

#include <QList>
#include <QObject>
#include <atomic>
#include <memory>

namespace gui::searchcom {

// Tries the parameter sets of one interface in order until an instrument answers, in a thread
// of its own. A failure of the link ends the interface (logged at Warning), not the search.
class ParameterTester : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the detector.
    ParameterTester(IDeviceDetector* detector, QList<gui::com::PConnectionParameters> parameterSets);
    ~ParameterTester() override;

public slots:
    // Ends with testingFinished(), whatever happened.
    void start();
    // Stops before the next set; a probe under way runs to its end. Safe from any thread.
    void abort();

signals:
    void testingFinished();

private:
    std::unique_ptr<IDeviceDetector> m_detector;
    QList<gui::com::PConnectionParameters> m_parameterSets;
    std::atomic<bool> m_aborted{false};
};

} // namespace gui::searchcom
