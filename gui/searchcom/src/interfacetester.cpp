/*
 * Opens the listed interfaces one after another and gives each that opens a ParameterTester in a
 * new thread, so opening is serial and probing parallel. start() occupies its own thread until the
 * last probe has ended. Found devices go from the device detector through the interface detector,
 * which all probes of this kind share.
 */
#include "gui/searchcom/src/interfacetester.h"

#include "gui/searchcom/src/iinterfacedetector.h"
#include "gui/common/src/logger.h"
#include "gui/searchcom/src/parametertester.h"

namespace gui::searchcom {

using gui::com::PConnectionParameters;

InterfaceTester::InterfaceTester(IInterfaceDetector* detector) : m_detector(detector) {}

InterfaceTester::~InterfaceTester() = default;

void InterfaceTester::start()
{
    QList<PConnectionParameters> interfaces;
    try {
        // When listing throws, the list stays empty: 0 is announced, nothing is probed, and
        // testingFinished() still comes, which Search relies on to end this thread.
        interfaces = m_detector->enumerateInterfaces();
    } catch (const std::exception& error) {
        gui::common::Logger::instance()->log(gui::common::Warning, QStringLiteral("listing interfaces failed: %1")
                                                                       .arg(QString::fromUtf8(error.what()).trimmed()));
    }
    emit addingInterfaces(int(interfaces.size()));
    testInterfaces(interfaces);
    emit testingFinished();
}

void InterfaceTester::abort()
{
    m_aborted = true;
    emit abortTesting();
}

void InterfaceTester::testInterfaces(const QList<PConnectionParameters>& interfaces)
{
    for (const PConnectionParameters& interface : interfaces) {
        try {
            // An interface that stays shut emits no interfaceFinished(); Search makes up the
            // difference with its closing count.
            if (!m_detector->canOpen(interface))
                continue;
            // Looked at only once an interface has opened, so an abort still costs one open.
            if (m_aborted)
                break;
            startParameterTester(interface);
        } catch (const std::exception& error) {
            logSearchFailure(*interface, error);
            emit interfaceFinished();
        }
    }
    // finished() is connected directly, so the interfaceFinished() of a probe has been emitted by
    // the time its wait() returns.
    for (const auto& thread : m_threads)
        thread->wait();
}

void InterfaceTester::startParameterTester(const PConnectionParameters& interface)
{
    auto thread = std::make_unique<QThread>();
    // If this throws, the thread has not started and is simply released; testInterfaces() logs the
    // failure and counts the interface as finished.
    const QList<PConnectionParameters> sets = m_detector->makeParameterSets(interface);
    IDeviceDetector* deviceDetector = m_detector->createDeviceDetector();
    auto tester = std::make_unique<ParameterTester>(deviceDetector, sets);
    deviceDetector->moveToThread(thread.get());
    tester->moveToThread(thread.get());

    // Direct, because the tester's thread is busy in start() and would handle a queued abort only
    // after the last set.
    connect(this, &InterfaceTester::abortTesting, tester.get(), &ParameterTester::abort, Qt::DirectConnection);
    connect(deviceDetector, &IDeviceDetector::deviceFound, m_detector.get(), &IInterfaceDetector::foundDevice,
            Qt::DirectConnection);
    connect(thread.get(), &QThread::started, tester.get(), &ParameterTester::start, Qt::QueuedConnection);
    connect(tester.get(), &ParameterTester::testingFinished, thread.get(), &QThread::quit, Qt::DirectConnection);
    connect(thread.get(), &QThread::finished, this, &InterfaceTester::interfaceFinished, Qt::DirectConnection);
    // An abort that came before the connection above.
    if (m_aborted)
        tester->abort();

    thread->start();
    m_parameterTesters.push_back(std::move(tester));
    m_threads.push_back(std::move(thread));
}

} // namespace gui::searchcom
