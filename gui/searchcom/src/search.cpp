/*
 * Runs one InterfaceTester thread per detector and merges their signals into common totals. run()
 * wires all testers, starts them, waits for them and then sends the closing signals. The slots are
 * connected directly and run in worker threads, so the counters they share are atomic, and final
 * once the waits return. An abort silences the relaying slots but not the closing signals.
 */
#include "gui/searchcom/src/search.h"

#include "gui/searchcom/src/gpibinterfacedetector.h"
#include "gui/searchcom/src/interfacetester.h"
#include "gui/searchcom/src/rs232interfacedetector.h"

namespace gui::searchcom {

Search::Search() : Search(&Search::defaultDetectors) {}

Search::Search(DetectorFactory detectors) : m_detectorFactory(std::move(detectors)) {}

Search::~Search()
{
    if (isRunning())
        abort();
    // run() returns only after the tester threads have ended, so none of them still uses the
    // testers or counters when the members go.
    wait();
}

QList<IInterfaceDetector*> Search::defaultDetectors()
{
    return {new RS232InterfaceDetector(), new GPIBInterfaceDetector()};
}

void Search::abort()
{
    // Set before the signal: a tester connected after it finds the flag (createTesterThread).
    m_aborted = true;
    emit abortSearch();
}

void Search::run()
{
    for (IInterfaceDetector* detector : m_detectorFactory())
        createTesterThread(detector);
    for (const auto& thread : m_threads)
        thread->start();
    for (const auto& thread : m_threads)
        thread->wait();
    // Interfaces that did not open were not counted as finished: with 3 listed and 1 of them shut,
    // the count stops at 2 and this sends 3.
    emit interfacesFinished(m_interfaceCount);
    emit searchFinished();
}

void Search::createTesterThread(IInterfaceDetector* detector)
{
    connect(detector, &IInterfaceDetector::deviceFound, this, &Search::foundDevice, Qt::DirectConnection);
    auto thread = std::make_unique<QThread>();
    auto tester = std::make_unique<InterfaceTester>(detector);
    tester->moveToThread(thread.get());

    connect(thread.get(), &QThread::started, tester.get(), &InterfaceTester::start, Qt::QueuedConnection);
    connect(tester.get(), &InterfaceTester::addingInterfaces, this, &Search::addInterfacesToSearch, Qt::DirectConnection);
    connect(tester.get(), &InterfaceTester::interfaceFinished, this, &Search::updateFinishedInterfaces,
            Qt::DirectConnection);
    connect(tester.get(), &InterfaceTester::testingFinished, thread.get(), &QThread::quit, Qt::DirectConnection);
    // Direct, because the tester's thread is inside start() and would handle a queued call only
    // afterwards.
    connect(this, &Search::abortSearch, tester.get(), &InterfaceTester::abort, Qt::DirectConnection);
    if (m_aborted)
        tester->abort();

    m_testers.push_back(std::move(tester));
    m_threads.push_back(std::move(thread));
}

void Search::foundDevice(gui::com::ConnectableDevice device)
{
    if (!m_aborted)
        emit deviceFound(device);
}

void Search::addInterfacesToSearch(int number)
{
    // The sum is added and read in one atomic step: kinds listing 4 and 1 interfaces send 4 and 5,
    // or 1 and 5.
    if (!m_aborted)
        emit interfacesToSearch(m_interfaceCount += number);
}

void Search::updateFinishedInterfaces()
{
    if (!m_aborted)
        emit interfacesFinished(++m_finishedCount);
}

} // namespace gui::searchcom
