#include "gui/measurand/src/varlistmeasurandrequestp7.h"

#include "gui/common/src/errormessage.h"

#include <cstring>

namespace gui::measurand {

VarListMeasurandRequestP7::VarListMeasurandRequestP7(const QString& symbol, uint channel)
    : VarListMeasurandRequestBase(symbol, channel, -1)
{
}

namespace {

// Out of line, so that building the message costs the record path nothing.
[[noreturn]] Q_NEVER_INLINE void throwNoData(const QString& symbol)
{
    THROW_ERROR(QStringLiteral("dataPtr is NULL and measurand '%1' is of variable length").arg(symbol));
}

[[noreturn]] Q_NEVER_INLINE void throwInvalidCount(float count, const QString& symbol)
{
    THROW_ERROR(QStringLiteral("invalid element count %1 of variable length measurand '%2'")
                    .arg(static_cast<double>(count), 0, 'g', 9)
                    .arg(symbol));
}

} // namespace

uint32_t VarListMeasurandRequestP7::valueCount(const char* data) const
{
    if (!data)
        throwNoData(symbol());
    float count = 0.0f;
    std::memcpy(&count, data, sizeof count);
    // A count the record cannot hold would make every reader walk off the end of the record.
    // The range test comes first (it also refuses NaN), so the truncating cast below is defined.
    if (!(count >= 0.0f && count <= static_cast<float>(MaxValueCount)))
        throwInvalidCount(count, symbol());
    return static_cast<uint32_t>(count);
}

uint32_t VarListMeasurandRequestP7::headerSize() const
{
    return 4;
}

} // namespace gui::measurand
