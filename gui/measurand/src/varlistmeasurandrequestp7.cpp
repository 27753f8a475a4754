#include "gui/measurand/src/varlistmeasurandrequestp7.h"

#include "gui/common/src/errormessage.h"

#include <cmath>
#include <cstring>

namespace gui::measurand {

VarListMeasurandRequestP7::VarListMeasurandRequestP7(const QString& symbol, uint channel)
    : VarListMeasurandRequestBase(symbol, channel, -1)
{
}

uint32_t VarListMeasurandRequestP7::valueCount(const char* data) const
{
    if (!data)
        THROW_ERROR(QStringLiteral("dataPtr is NULL and measurand '%1' is of variable length").arg(symbol()));
    float count = 0.0f;
    std::memcpy(&count, data, sizeof count);
    // A count the record cannot hold would make every reader walk off the end of the record.
    if (!std::isfinite(count) || count < 0.0f || count != std::trunc(count)
        || count > static_cast<float>(MaxValueCount))
        THROW_ERROR(QStringLiteral("invalid element count %1 of variable length measurand '%2'")
                        .arg(static_cast<double>(count), 0, 'g', 9)
                        .arg(symbol()));
    return static_cast<uint32_t>(count);
}

uint32_t VarListMeasurandRequestP7::headerSize() const
{
    return 4;
}

} // namespace gui::measurand
