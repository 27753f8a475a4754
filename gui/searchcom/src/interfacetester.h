#pragma once

#include "gui/com/hal/src/iconnectionparameters.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

namespace gui::searchcom {

class IInterfaceDetector;
class ParameterTester;

// Lists the interfaces of one kind, opens each in turn and probes every one that opens in a
// parameter-tester thread of its own, all side by side. Runs in a thread of its own; start()
// returns once every probe has ended. The parameter testers live as long as this object, so
// that abort() from another thread never reaches one that is gone.
class InterfaceTester : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of the detector.
    explicit InterfaceTester(IInterfaceDetector* detector);
    // Only once start() has returned (or never ran).
    ~InterfaceTester() override;

public slots:
    // Ends with testingFinished(). An interface whose opening or probe fails is logged at
    // Warning and counts as finished; the others go on.
    void start();
    // No parameter tester starts after the next interface that opens; the running ones stop
    // before their next set. Safe from any thread.
    void abort();

signals:
    // The number of listed interfaces, also those that will not open.
    void addingInterfaces(int number);
    // One per interface that opened (when its probing has ended) or whose search failed;
    // emitted in the thread that finished it.
    void interfaceFinished();
    void testingFinished();
    void abortTesting();

private:
    void testInterfaces(const QList<gui::com::PConnectionParameters>& interfaces);
    void startParameterTester(const gui::com::PConnectionParameters& interface);

    std::unique_ptr<IInterfaceDetector> m_detector;
    std::atomic<bool> m_aborted{false};
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::vector<std::unique_ptr<ParameterTester>> m_parameterTesters;
};

} // namespace gui::searchcom
