/*
 * Probes one parameter set by opening a link, asking for an identification and emitting the
 * instrument found. detect() owns the link, judge() repeats query() on it while the replies are
 * unusable, and query() does a single exchange. An empty reply stands for silence: query() returns
 * it after a failed clear or write, and judge() gives up on it.
 */
#include "gui/searchcom/src/idevicedetector.h"

#include "gui/com/hal/src/icomhal.h"
#include "gui/common/src/configvariant.h"
#include "gui/common/src/errormessage.h"
#include "gui/common/src/logger.h"

#include <memory>

namespace gui::searchcom {

using gui::common::Logger;
using gui::common::ScpiIdn;

namespace {
constexpr int writeTimeoutMs = 1000;
constexpr int readTimeoutMs = 2000;
constexpr int replyCapacity = 1000;
} // namespace

IDeviceDetector::IDeviceDetector() = default;

IDeviceDetector::~IDeviceDetector() = default;

bool IDeviceDetector::detect(gui::com::PConnectionParameters parameters)
{
    const std::unique_ptr<gui::com::IComHAL> link(gui::com::createComHAL(*parameters));
    if (!link->connect(*parameters))
        return false;
    const ScpiIdn idn = judge(link.get(), 2);
    if (idn.isValid())
        emit deviceFound(gui::com::ConnectableDevice(parameters, idn));
    link->disconnect();
    return idn.isValid();
}

ScpiIdn IDeviceDetector::judge(gui::com::IComHAL* link, int attempts)
{
    // With the 2 that detect() passes, attempts runs 2, 1, 0, so three queries at most. A garbled
    // reply earns another try, silence does not.
    for (; attempts >= 0; --attempts) {
        const QByteArray reply = query(link);
        if (reply.isEmpty())
            break;
        // Only the parsing is guarded, so an exception out of query() passes through judge() and
        // detect() to ParameterTester::start().
        try {
            return ScpiIdn(reply);
        } catch (const base::ErrorMessage&) {
            Logger::instance()->log(gui::common::Warning,
                                    QStringLiteral("read invalid idn from %1: '%2'")
                                        .arg(link->parameters().describe(),
                                             QString::fromLatin1(gui::common::escapeBytes(reply))));
        }
    }
    return ScpiIdn();
}

QByteArray IDeviceDetector::query(gui::com::IComHAL* link)
{
    if (!link->clearDevice())
        return QByteArray();
    link->flushInput();
    if (link->write(QByteArrayLiteral("*idn?\n"), writeTimeoutMs) == 0)
        return QByteArray();
    QByteArray reply(replyCapacity, '\0');
    // The buffer goes in at its full 1000 bytes and is cut to the returned count; a count of 0
    // makes the reply empty.
    reply.resize(link->readUntil(reply, readTimeoutMs, '\n'));
    return reply;
}

void logSearchFailure(const gui::com::IConnectionParameters& interface, const std::exception& error)
{
    Logger::instance()->log(gui::common::Warning, QStringLiteral("searching %1 failed: %2")
                                                      .arg(interface.describe(), QString::fromUtf8(error.what()).trimmed()));
}

} // namespace gui::searchcom
