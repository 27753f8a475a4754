#pragma once

#include "gui/common/src/tarvodatatypes.h"
#include "gui/common/src/tarvotypes.h"

#include <QString>
#include <cstdint>

namespace gui::measurand {

// The facts of one quantity on one instrument model.
struct MeasurandData
{
    MeasurandData() = default;
    // dataSize follows from dataType.
    MeasurandData(gui::common::TarvoType tarvoType, int access, const QString& unit, const QString& displayName,
                  TarvoDataType dataType);

    // Bytes of one element; throws for the invalid data type.
    uint32_t elementSize() const;

    gui::common::TarvoType tarvoType = gui::common::InvalidTarvoType;
    int access = -1; // 0 read-only, 1 or 2 writable
    QString unit;
    QString displayName; // rich text
    TarvoDataType dataType = InvalidDataType;
    uint32_t dataSize = 0;
};

} // namespace gui::measurand
