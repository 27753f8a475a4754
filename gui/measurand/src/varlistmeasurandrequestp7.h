#pragma once

#include "gui/measurand/src/varlistmeasurandrequestbase.h"

namespace gui::measurand {

// Variable-length list of the P7 generation: a reply starts with its element count as a
// 4-byte float, followed by that many elements.
class VarListMeasurandRequestP7 : public VarListMeasurandRequestBase
{
public:
    // Above this a float no longer holds every whole count, so larger counts are garbage.
    static constexpr uint32_t MaxValueCount = 1u << 24;

    VarListMeasurandRequestP7(const QString& symbol, uint channel);

    // Reads the count at `data`, dropping a fraction. Throws for null data and for a count that
    // is not a number, negative or above MaxValueCount.
    uint32_t valueCount(const char* data) const override;
    // 4: the count in front of the elements.
    uint32_t headerSize() const override;
};

} // namespace gui::measurand
