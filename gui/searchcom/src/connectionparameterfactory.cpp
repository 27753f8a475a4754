/*
 * Maps each link parameter class to its element tag, so that stored parameters can be recreated
 * from the tag alone; the shared factory is filled by the same registration function that callers
 * may use on a factory of their own.
 */
#include "gui/searchcom/src/connectionparameterfactory.h"

#include "gui/com/hal/src/connectionparametersgpib.h"
#include "gui/com/hal/src/connectionparametersrs232.h"
#include "gui/com/hal/src/connectionparameterstcp.h"
#include "gui/com/hal/src/connectionparametersunix.h"
#include "gui/com/hal/src/connectionparametersusbtmc.h"

namespace gui::com {

namespace {

template <typename Parameters>
IConnectionParameters* create()
{
    return new Parameters();
}

template <typename Parameters>
void enter(ConnectionParameterFactory& factory)
{
    // A temporary object supplies the tag, so the key comes from the class itself.
    factory.registerType(Parameters().tagName(), &create<Parameters>);
}

} // namespace

void registerConnectionParameterTypes(ConnectionParameterFactory& factory)
{
    enter<ConnectionParametersGPIB>(factory);
    enter<ConnectionParametersRS232>(factory);
    enter<ConnectionParametersTCP>(factory);
    enter<ConnectionParametersUSBTMC>(factory);
    enter<ConnectionParametersUnix>(factory);
}

const ConnectionParameterFactory& connectionParameterFactory()
{
    // Filled before it becomes const, so no thread sees a half-built table.
    static const ConnectionParameterFactory factory = [] {
        ConnectionParameterFactory built;
        registerConnectionParameterTypes(built);
        return built;
    }();
    return factory;
}

} // namespace gui::com
