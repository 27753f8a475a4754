#pragma once

#include "gui/searchcom/src/connectabledevice.h"

#include <QList>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace gui::searchcom {

class IInterfaceDetector;
class InterfaceTester;

// The search for instruments on all serial ports and GPIB listeners at once. Each interface
// kind gets a tester thread, and each interface that opens a parameter-tester thread, so the
// search takes about as long as its slowest interface.
//
// Signals come from the search's worker threads: connect them queued (or automatic) to
// receivers in the GUI thread. interfacesToSearch() carries the running total of listed
// interfaces, interfacesFinished() the number of interfaces done so far and at the end the
// total (the bar is full), then searchFinished() comes once, also after an abort. A failing
// port or driver ends only its own interface (logged at Warning).
class Search : public QThread
{
    Q_OBJECT

public:
    // Makes the detectors, in the search thread; the search owns them.
    using DetectorFactory = std::function<QList<IInterfaceDetector*>()>;

    // Searches serial ports and the GPIB boards.
    Search();
    explicit Search(DetectorFactory detectors);
    // Aborts and waits for a search that is still running.
    ~Search() override;

    // An RS232InterfaceDetector and a GPIBInterfaceDetector, in this order.
    static QList<IInterfaceDetector*> defaultDetectors();

    bool isAborted() const { return m_aborted; }

signals:
    void interfacesToSearch(int number);
    void interfacesFinished(int number);
    void searchFinished();
    void deviceFound(gui::com::ConnectableDevice device);
    void abortSearch();

public slots:
    // From then on no device is relayed and no counter moves; no further probe starts (after
    // at most one more open per kind); probes under way run to their end. Call it from the
    // thread that owns the search.
    void abort();

protected:
    void run() override;

protected slots:
    void foundDevice(gui::com::ConnectableDevice device);
    void addInterfacesToSearch(int number);
    void updateFinishedInterfaces();

private:
    void createTesterThread(IInterfaceDetector* detector);

    DetectorFactory m_detectorFactory;
    // Changed in the testers' threads, so that the final count is complete when run() reads it.
    std::atomic<int> m_interfaceCount{0};
    std::atomic<int> m_finishedCount{0};
    std::atomic<bool> m_aborted{false};
    // Kept until the search goes, in its owner's thread, where abort() is called.
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::vector<std::unique_ptr<InterfaceTester>> m_testers;
};

} // namespace gui::searchcom
