#pragma once

// Interface kinds whose behaviour a test writes as tokens, so that a search finds exactly the
// devices a row names, in the order the test lets them through.
//
// Tokens of one kind, blank-separated: name, "+" it opens, a digit: the instrument answers at
// that parameter set (of four), "!" its opening (or, when it opens, its probe) throws, "~" its
// first probe waits at a gate named like the interface. A leading "?" makes the kind's listing
// wait at the gate "list:<kind>". A found instrument is reported with serial port parameters
// named "<interface>#<set>" and the identification "QVN,TarvoP9,<interface>,1.0".
//
//     Script script;
//     script.addKind("rs232", "a+1 b+1~");
//     Search search(script.detectors());

#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/common/src/errormessage.h"
#include "gui/searchcom/src/idevicedetector.h"
#include "gui/searchcom/src/iinterfacedetector.h"
#include "gui/searchcom/src/search.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStringList>
#include <map>
#include <memory>
#include <stdexcept>

namespace testsupport {

// A worker thread stops at pass() until the test opens the gate; the test can wait for it to
// arrive there first.
struct Gate
{
    QSemaphore arrived;
    QSemaphore opened;
    void pass()
    {
        arrived.release();
        opened.acquire();
    }
    // For the test's thread: true when a worker has arrived within the time; it stays counted.
    bool waitForArrival(int timeoutMs)
    {
        if (!arrived.tryAcquire(1, timeoutMs))
            return false;
        arrived.release();
        return true;
    }
    void open() { opened.release(); }
};

// How one interface behaves.
struct Interface
{
    QString name;
    bool opens = false;
    int answersAt = 0;
    bool throws = false;
    bool gated = false;
};

// Everything the scripted kinds do, noted in one list ("open:a", "detect:a#1").
struct Script
{
    QMutex mutex;
    QStringList calls;
    std::map<QString, Interface> interfaces;
    std::map<QString, std::unique_ptr<Gate>> gates; // made before the search starts
    QList<std::pair<QString, QStringList>> kinds;

    // Adds an interface kind; "-" leaves it out.
    void addKind(const QString& kind, QString tokens)
    {
        if (tokens == QLatin1String("-"))
            return;
        if (tokens.startsWith(QLatin1Char('?'))) {
            gates[QStringLiteral("list:") + kind] = std::make_unique<Gate>();
            tokens.remove(0, 1);
        }
        static const QRegularExpression token(QStringLiteral("^([a-z])(\\+(\\d)?)?(!)?(~)?$"));
        QStringList names;
        for (const QString& text : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = token.match(text);
            if (!match.hasMatch())
                throw std::invalid_argument("bad interface token: " + text.toStdString());
            Interface interface{match.captured(1), match.hasCaptured(2), match.captured(3).toInt(), match.hasCaptured(4),
                                match.hasCaptured(5)};
            if (interface.gated)
                gates[interface.name] = std::make_unique<Gate>();
            interfaces[interface.name] = interface;
            names << interface.name;
        }
        kinds.append({kind, names});
    }

    // The detectors of the kinds added, for Search(DetectorFactory); the script must outlive
    // the search.
    gui::searchcom::Search::DetectorFactory detectors();

    Gate& gate(const QString& name) { return *gates.at(name); }

    // A failed check must not leave a search's threads waiting at a gate for ever: call it before
    // the search is destroyed (a scope guard declared after the search).
    void openAllGates()
    {
        for (auto& gate : gates)
            gate.second->opened.release(100);
    }

    void note(const QString& call)
    {
        QMutexLocker lock(&mutex);
        calls << call;
    }
    void passGate(const QString& name)
    {
        const auto gate = gates.find(name);
        if (gate != gates.end())
            gate->second->pass();
    }

    static QString interfaceName(const gui::com::PConnectionParameters& parameters)
    {
        return parameters.staticCast<gui::com::ConnectionParametersRS232>()->interface();
    }
    static gui::com::PConnectionParameters parameters(const QString& name)
    {
        auto parameters = QSharedPointer<gui::com::ConnectionParametersRS232>::create();
        parameters->setInterface(name);
        return parameters;
    }
};

class ScriptedDeviceDetector : public gui::searchcom::IDeviceDetector
{
public:
    explicit ScriptedDeviceDetector(Script& script) : m_script(script) {}

    bool detect(gui::com::PConnectionParameters set) override
    {
        const QString setName = Script::interfaceName(set);
        const QString name = setName.section(QLatin1Char('#'), 0, 0);
        const int number = setName.section(QLatin1Char('#'), 1).toInt();
        m_script.note(QStringLiteral("detect:") + setName);
        if (number == 1)
            m_script.passGate(name);
        const Interface& interface = m_script.interfaces.at(name);
        if (interface.throws)
            throw std::runtime_error("the port went away");
        if (interface.answersAt != number)
            return false;
        emit deviceFound(gui::com::ConnectableDevice(set, gui::common::ScpiIdn("QVN,TarvoP9," + name.toLatin1() + ",1.0")));
        return true;
    }

private:
    Script& m_script;
};

class ScriptedInterfaceDetector : public gui::searchcom::IInterfaceDetector
{
public:
    ScriptedInterfaceDetector(Script& script, QString kind, QStringList names)
        : m_script(script), m_kind(std::move(kind)), m_names(std::move(names))
    {
    }

    QList<gui::com::PConnectionParameters> enumerateInterfaces() override
    {
        m_script.passGate(QStringLiteral("list:") + m_kind);
        QList<gui::com::PConnectionParameters> list;
        for (const QString& name : m_names)
            list << Script::parameters(name);
        return list;
    }

    bool canOpen(gui::com::PConnectionParameters interface) override
    {
        const QString name = Script::interfaceName(interface);
        m_script.note(QStringLiteral("open:") + name);
        const Interface& behaviour = m_script.interfaces.at(name);
        if (behaviour.throws && !behaviour.opens)
            THROW_ERROR("error in rs232: windows error code 5");
        return behaviour.opens;
    }

    QList<gui::com::PConnectionParameters> makeParameterSets(gui::com::PConnectionParameters interface) override
    {
        QList<gui::com::PConnectionParameters> sets;
        for (int set = 1; set <= 4; ++set)
            sets << Script::parameters(QStringLiteral("%1#%2").arg(Script::interfaceName(interface)).arg(set));
        return sets;
    }

    gui::searchcom::IDeviceDetector* createDeviceDetector() override { return new ScriptedDeviceDetector(m_script); }

private:
    Script& m_script;
    QString m_kind;
    QStringList m_names;
};

inline gui::searchcom::Search::DetectorFactory Script::detectors()
{
    return [this] {
        QList<gui::searchcom::IInterfaceDetector*> detectors;
        for (const auto& [kind, names] : kinds)
            detectors << new ScriptedInterfaceDetector(*this, kind, names);
        return detectors;
    };
}

} // namespace testsupport
