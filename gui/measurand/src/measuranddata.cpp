/*
 * Works out the element size of a quantity once, when its facts are built, and refuses to report
 * one for the invalid type.
 */
#include "gui/measurand/src/measuranddata.h"

#include "gui/common/src/errormessage.h"

namespace gui::measurand {

MeasurandData::MeasurandData(gui::common::TarvoType tarvoType, int access, const QString& unit,
                             const QString& displayName, TarvoDataType dataType)
    : tarvoType(tarvoType)
    , access(access)
    , unit(unit)
    , displayName(displayName)
    , dataType(dataType)
    , dataSize(static_cast<uint32_t>(TarvoDataTypeSerializer(dataType).byteSize()))
{
}

uint32_t MeasurandData::elementSize() const
{
    // A default-built object has dataSize 0; throwing here keeps that zero out of callers' length
    // arithmetic.
    if (dataType == InvalidDataType)
        THROW_ERROR("measurand data error: invalid data type");
    return dataSize;
}

} // namespace gui::measurand
