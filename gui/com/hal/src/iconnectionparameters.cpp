#include "gui/com/hal/src/iconnectionparameters.h"

namespace gui::com {

// Every kind's destructor refers to this one, which keeps the registration below linked in
// wherever connection parameters are used.
IConnectionParameters::~IConnectionParameters() = default;

QString shortenedForMessage(const QString& text)
{
    constexpr qsizetype shown = 200;
    return text.size() > shown ? text.left(shown - 3) + QStringLiteral("...") : text;
}

namespace {
// Queued signals carry the shared pointer under this name; it must be known before main runs.
const int registeredParametersType =
    qRegisterMetaType<gui::com::PConnectionParameters>("gui::com::PConnectionParameters");
} // namespace

} // namespace gui::com
