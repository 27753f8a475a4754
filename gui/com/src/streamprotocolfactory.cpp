/*
 * Picks the framing classes of a connection: protocolFor() reduces instrument type and link kind
 * to one protocol, and the create functions build from it, so a mux and demux made with the same
 * arguments match.
 */
#include "gui/com/src/streamprotocolfactory.h"

#include "gui/common/src/errormessage.h"

namespace gui::com {

namespace {

enum class Protocol { P7, P9Light, P9Full };

Protocol protocolFor(const IConnectionParameters* linkParameters, gui::common::TarvoType type)
{
    switch (type) {
    case gui::common::TarvoS1x:
    case gui::common::TarvoS1:
    case gui::common::TarvoM4:
    case gui::common::TarvoP7:
        return Protocol::P7;
    case gui::common::TarvoP9:
        // Without link parameters a P9 counts as P9Full.
        if (linkParameters && linkParameters->connectionType() == ConnectionTypeUnix)
            return Protocol::P9Light;
        return Protocol::P9Full;
    default:
        // Reached from createMux() first, so an open attempt fails here before any framing object
        // exists.
        THROW_ERROR("unsupported device");
    }
}

} // namespace

IMux* createMux(const IConnectionParameters& linkParameters, gui::common::TarvoType type)
{
    switch (protocolFor(&linkParameters, type)) {
    case Protocol::P7:
        return new MuxP7();
    case Protocol::P9Light:
        return new MuxP9Light();
    case Protocol::P9Full:
        break;
    }
    return new MuxP9Full();
}

IDemux* createDemux(const IConnectionParameters& linkParameters, gui::common::TarvoType type)
{
    switch (protocolFor(&linkParameters, type)) {
    case Protocol::P7:
        return new DemuxP7();
    case Protocol::P9Light:
        return new DemuxP9Light();
    case Protocol::P9Full:
        break;
    }
    return new DemuxP9Full();
}

IStreamIdManager* createStreamIdManager(gui::common::TarvoType type)
{
    // Both P9 framings share one id manager, so the link kind does not matter and null is enough.
    if (protocolFor(nullptr, type) == Protocol::P7)
        return new StreamIdManagerP7();
    return new StreamIdManagerP9();
}

} // namespace gui::com
