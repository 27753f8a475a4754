#pragma once

#include "gui/model/src/itimestamphandler.h"

namespace gui::model {

// The older generation (S1x, S1, M4, P7): "TIME_MS" and "DATE_MS", read with "*TST? 21" and
// "*TST? 20", together one 64-bit count of µs.
class P7TimestampHandler : public ITimestampHandler
{
public:
    explicit P7TimestampHandler(gui::measurand::IMeasurandValidator* validator);

    int64_t timestampFromBinary(QByteArray& record) override;
    int64_t timestampFromText(QByteArray& reply) override;
    void addTimestampMeasurands() override;
};

} // namespace gui::model
