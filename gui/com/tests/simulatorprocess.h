#pragma once

#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/common/tests/helperprocess.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <signal.h>

// The instrument simulator as a child process, listening on one link of the asked kind:
// "tcp" (a free port on 127.0.0.1), "local" (a local socket of a unique name), "pty" (a
// pseudo-terminal in a temporary folder) or "gpib" (a local socket that the test GPIB driver
// forwards its listener at board 0, primary address 9 to; the test loads that driver through
// QVN_GPIB_LIBRARY itself). It ends with the test, however the test ends.
class SimulatorProcess
{
public:
    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tarvosim"); }
    static bool available() { return QFileInfo(program()).isExecutable(); }

    static constexpr int gpibAddress = 9;

    ~SimulatorProcess()
    {
        if (m_link == QLatin1String("gpib"))
            qunsetenv("QVN_FAKE_GPIB_SIMULATOR");
        stop();
    }

    // Starts the simulator and waits until it reports the link ready; a local socket is given the
    // name `address` when there is one.
    bool start(const QString& link, const QStringList& options, const QString& address = QString())
    {
        m_link = link;
        m_options = options;
        m_address = link == QLatin1String("local") ? address : QString();
        return launch();
    }

    // Ends the simulator (as a lost instrument) and starts it again on the same link and address,
    // so that a client can reconnect with the parameters it had.
    bool restart()
    {
        stop();
        return launch();
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // Killed as an instrument is lost, the simulator leaves its socket file behind.
        if ((m_link == QLatin1String("local") || m_link == QLatin1String("gpib")) && !m_address.isEmpty())
            QLocalServer::removeServer(m_address);
        // And the link to its terminal, whose number the next terminal made on the machine takes:
        // a client that reconnects would reach whatever simulator that is.
        if (m_link == QLatin1String("pty") && !m_address.isEmpty() && QFileInfo(m_address).isSymLink())
            QFile::remove(m_address);
    }

    // The instrument hangs: it keeps its link open but answers nothing until thawed (what was
    // sent meanwhile is answered then).
    bool freeze() { return signalProcess(SIGSTOP); }
    bool thaw() { return signalProcess(SIGCONT); }
    // The link breaks (a cable pulled, a serial adapter reset) while the instrument stays on: it
    // keeps its settings and serves the next connection. A frozen one breaks it when thawed.
    bool dropLink() { return signalProcess(SIGUSR1); }

    // Connection parameters for the link, as the device connector would store them.
    std::unique_ptr<gui::com::IConnectionParameters> parameters() const
    {
        QDomDocument document;
        if (m_link == QLatin1String("tcp")) {
            QDomElement element = document.createElement(QStringLiteral("connectionParametersTCP"));
            element.setAttribute(QStringLiteral("hostAddress"), QStringLiteral("127.0.0.1"));
            element.setAttribute(QStringLiteral("port"), m_address);
            auto parameters = std::make_unique<gui::com::ConnectionParametersTCP>();
            parameters->deserialize(element);
            return parameters;
        }
        if (m_link == QLatin1String("gpib")) {
            auto parameters = std::make_unique<gui::com::ConnectionParametersGPIB>();
            parameters->setBoard(0);
            parameters->setPrimaryAddress(gpibAddress);
            return parameters;
        }
        if (m_link == QLatin1String("local")) {
            QDomElement element = document.createElement(QStringLiteral("connectionParametersUnix"));
            element.setAttribute(QStringLiteral("serverName"), m_address);
            auto parameters = std::make_unique<gui::com::ConnectionParametersUnix>();
            parameters->deserialize(element);
            return parameters;
        }
        auto parameters = std::make_unique<gui::com::ConnectionParametersRS232>();
        parameters->setInterface(m_address);
        parameters->setBaudrate(115200);
        parameters->setFlowControl(0);
        return parameters;
    }

    // The parameters' own XML element as text, as the device connector remembers it.
    QString parametersElement() const
    {
        const std::unique_ptr<gui::com::IConnectionParameters> link = parameters();
        QDomDocument document;
        QDomElement element = document.createElement(link->tagName());
        link->serializeChecked(element);
        document.appendChild(element);
        return document.toString(-1).trimmed();
    }

    QProcess& process() { return m_process; }

private:
    bool signalProcess(int signalNumber)
    {
        return m_process.state() == QProcess::Running && ::kill(pid_t(m_process.processId()), signalNumber) == 0;
    }

    bool launch()
    {
        const QString link = m_link;
        QStringList arguments = m_options;
        if (link == QLatin1String("tcp")) {
            arguments << QStringLiteral("--tcp") << (m_address.isEmpty() ? QStringLiteral("0") : m_address);
        } else if (link == QLatin1String("local") || link == QLatin1String("gpib")) {
            static int serial = 0;
            if (m_address.isEmpty())
                m_address = QStringLiteral("tarvosim-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
            arguments << QStringLiteral("--local") << m_address;
        } else {
            m_address = m_folder.filePath(QStringLiteral("tty"));
            arguments << QStringLiteral("--pty") << m_address;
        }
        m_process.setProgram(program());
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testsupport::endWithTest(m_process);
        testsupport::skipLeakCheck(m_process);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
                const QString prefix = QStringLiteral("listening %1 ").arg(link == QLatin1String("gpib") ? QStringLiteral("local") : link);
                if (!line.startsWith(prefix))
                    continue;
                const QString where = line.mid(prefix.size());
                if (link == QLatin1String("tcp"))
                    m_address = where.section(QLatin1Char(':'), -1);
                if (link == QLatin1String("gpib"))
                    qputenv("QVN_FAKE_GPIB_SIMULATOR", QByteArray::number(gpibAddress) + ':' + m_address.toLocal8Bit());
                return true;
            }
            if (!m_process.waitForReadyRead(10000))
                return false;
        }
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_link;
    QStringList m_options;
    QString m_address;
};
